// Story files: the parser for every input; for a share of them TavrinAudioProcessor::loadStory
// (file reader, parser and storyboard load) and the story writer.

#include "FuzzSupport.h"

#include "model/LaneTextCodec.h"
#include "model/SafeFileWriter.h"
#include "model/StoryShapeFiles.h"

#include <cmath>

namespace
{

// The comparison tolerates a glide difference of up to 1e-6, because one side's glide comes back
// through the parameter's normalised value. Curves are compared only for the first count steps;
// slots past count are ignored.
bool sameStory (const vesk::StoryFileData& a, const vesk::StoryFileData& b)
{
    if (a.count != b.count || a.bars != b.bars || a.armDelay != b.armDelay || a.armSpeed != b.armSpeed
        || std::abs (a.glide - b.glide) > 1.0e-6f || a.stepShapes != b.stepShapes || a.speedStepShapes != b.speedStepShapes)
        return false;

    for (int s = 0; s < a.count; ++s)
        if (a.delayCurves[(size_t) s] != b.delayCurves[(size_t) s] || a.speedCurves[(size_t) s] != b.speedCurves[(size_t) s])
            return false;

    return true;
}
} // namespace

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

// Inputs are expanded up to the library-file limit, the same cap loadStory applies to the file.
const vesk::fuzz::Target vesk::fuzz::target { vesk::fuzz::ExpandedInput::libraryFileLimit, true, fuzzOneInput };

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    vesk::StoryFileData parsed;
    const auto parsedOk = vesk::parseStoryText (textOf (data, size), parsed);

    if (parsedOk)
    {
        // A successful parse must give 1 to 16 steps, 1 to 8 bars, a glide in 0..1 and every one
        // of the 128 points of each Delay and Speed step in 0..1.
        VESK_FUZZ_CHECK (parsed.count >= 1 && parsed.count <= 16 && parsed.bars >= 1 && parsed.bars <= 8, "parsed count or bars");
        VESK_FUZZ_CHECK (std::isfinite (parsed.glide) && parsed.glide >= 0.0f && parsed.glide <= 1.0f, "parsed glide");

        for (int s = 0; s < parsed.count; ++s)
            for (int i = 0; i < 128; ++i)
                for (const auto v : { parsed.delayCurves[(size_t) s][(size_t) i], parsed.speedCurves[(size_t) s][(size_t) i] })
                    VESK_FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "parsed step value " + juce::String (v));
    }

    // A share of the inputs go through the file and into the processor.
    if (! wantsProcessorCheck (data, size))
        return 0;

    auto& p = processorAtBaseline();
    // The file is written only for the processor share. Inputs that skip the processor never touch
    // the stories folder.
    writeBytes (vesk::storiesFolder().getChildFile ("input.story"), data, size);

    juce::MemoryBlock before (baselineState()), after;

    const auto loaded = p.storyFiles().loadStory ("input");
    // loadStory must succeed exactly when the text parses and the file fits under
    // maxLibraryFileBytes.
    VESK_FUZZ_CHECK (loaded == (parsedOk && size <= vesk::maxLibraryFileBytes), "the file load and the text parser disagree");

    if (! loaded)
    {
        p.getStateInformation (after);
        // A rejected story must leave the whole state block at the baseline, not just the
        // storyboard.
        VESK_FUZZ_CHECK (before == after, "a rejected story changed the state: " + describeDifference (before, after));
        processorUnchanged();
        checkHomeIsTidy();
        return 0;
    }

    const auto& story = p.getStoryboard();
    // The processor's step count and bars must equal the parsed values. The parsed file is the
    // reference, not a default.
    VESK_FUZZ_CHECK (parsed.count >= 1 && parsed.count <= 16 && story.stepCount.load() == parsed.count, "step count");
    VESK_FUZZ_CHECK (story.bars.load() == parsed.bars, "bars");
    VESK_FUZZ_CHECK (std::isfinite (parsed.glide) && parsed.glide >= 0.0f && parsed.glide <= 1.0f, "glide");
    VESK_FUZZ_CHECK (story.tablesValid.load() != 0, "a loaded story has no tables");
    // The story plays only with at least two steps, with the Delay lane not split and with at
    // least one of the two arm flags set. For example, a one-step file with both arms set must
    // load but not play.
    VESK_FUZZ_CHECK (story.isPlaying() == (parsed.count >= 2 && ! p.laneDocument().getLaneModel().isDelaySplit() && (parsed.armDelay || parsed.armSpeed)), "playing flag");
    checkProcessorInvariants (p);

    // What was loaded saves and reads back unchanged.
    vesk::StoryFileData loadedStory, reread;
    // The expected story is rebuilt from the processor's live state rather than from parsed, so
    // the check covers what the writer actually sees after loading.
    loadedStory.count = story.stepCount.load();
    loadedStory.bars = story.bars.load();
    // The glide parameter's normalised value is converted back to plain units, which is why
    // sameStory allows a small glide tolerance.
    loadedStory.glide = p.getParameterTree().getParameter ("glide")->convertFrom0to1 (p.getParameterTree().getParameter ("glide")->getValue());
    loadedStory.armDelay = story.armDelay.load() != 0;
    loadedStory.armSpeed = story.armSpeed.load() != 0;
    loadedStory.stepShapes = vesk::formatStepGenerators (story.steps.delayGenerators.data(), loadedStory.count);
    loadedStory.speedStepShapes = vesk::formatStepGenerators (story.steps.speedGenerators.data(), loadedStory.count);

    for (int s = 0; s < loadedStory.count; ++s)
    {
        loadedStory.delayCurves[(size_t) s] = story.steps.delayCurves[(size_t) s];
        loadedStory.speedCurves[(size_t) s] = story.steps.speedCurves[(size_t) s];
    }

    // The save result is not checked here; reading the file back and comparing it covers a failed
    // save.
    p.storyFiles().saveStory ("Saved Fuzz");
    VESK_FUZZ_CHECK (vesk::readStoryFile ("Saved Fuzz", reread), "a saved story does not read back");
    VESK_FUZZ_CHECK (sameStory (loadedStory, reread), "a saved story reads back different");

    if (wantsAudioCheck (data, size))
        checkAudioIsFinite (p);

    checkHomeIsTidy();
    return 0;
}
} // namespace
