// Preset files: the META scan of the preset browser and the file parser for every input;
// for a share of them TavrinAudioProcessor::loadUserPreset (file reader, parser and the preset
// load that keeps the instance settings) and the writer.

#include "FuzzSupport.h"

#include "model/SafeFileWriter.h"

#include "model/PresetLibrary.h"

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

const vesk::fuzz::Target vesk::fuzz::target { vesk::fuzz::ExpandedInput::documentLimit, true, fuzzOneInput };

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    // The parsing, for every input: the META scan of the preset browser and the file parser.
    const auto meta = vesk::presetMetaFromHead (reinterpret_cast<const char*> (data), (int) juce::jmin (size, (size_t) vesk::presetMetaScanBytes));

    vesk::LoadedPreset parsed;
    const auto parsedOk = vesk::parsePresetText (textOf (data, size), parsed);

    if (parsedOk)
        checkCurveParse (parsed.state);

    // A share of the inputs go through the file and into the processor.
    if (! wantsProcessorCheck (data, size))
        return 0;

    auto& p = processorAtBaseline();

    const auto folder = vesk::ensurePresetsFolder();
    writeBytes (folder.getChildFile ("Fuzz").getChildFile ("input.xml"), data, size);

    const auto metaFromFile = vesk::readPresetMeta ("Fuzz/input");
    VESK_FUZZ_CHECK (metaFromFile.author == meta.author && metaFromFile.covers == meta.covers, "the META scan of the file and of its bytes disagree");

    juce::MemoryBlock before (baselineState()), after;

    const auto loaded = p.library().loadUserPreset ("Fuzz/input");
    VESK_FUZZ_CHECK (loaded == (parsedOk && size <= vesk::maxPresetFileBytes), "the file load and the text parser disagree");

    if (! loaded)
    {
        p.getStateInformation (after);
        VESK_FUZZ_CHECK (before == after, "a rejected preset changed the state: " + describeDifference (before, after));
        processorUnchanged();
        checkHomeIsTidy();
        return 0;
    }

    VESK_FUZZ_CHECK (parsed.state.hasType ("PARAMS"), "the parsed state is not a PARAMS tree");
    VESK_FUZZ_CHECK (p.library().getCurrentPresetName() == "input" && p.library().getCurrentPresetCategory() == "Fuzz", "the loaded preset is not the current one");
    VESK_FUZZ_CHECK (p.laneDocument().getUndoHistory().isUndoEmpty() && p.laneDocument().getUndoHistory().isRedoEmpty(), "a preset load left undo entries");
    checkProcessorInvariants (p);

    // Saving the loaded preset and loading it again must give the same state.
    const auto saved = p.library().saveUserPreset ("Saved Fuzz");
    VESK_FUZZ_CHECK (saved == "Saved Fuzz", "the preset could not be saved");
    p.getStateInformation (before);
    VESK_FUZZ_CHECK (p.library().loadUserPreset (saved), "a saved preset does not load");
    p.getStateInformation (after);
    VESK_FUZZ_CHECK (before == after, "a saved preset does not load back to the state it was saved from: " + describeDifference (before, after));

    checkStateRoundTrip (p);
    if (wantsAudioCheck (data, size))
        checkAudioIsFinite (p);

    checkHomeIsTidy();
    return 0;
}
} // namespace
