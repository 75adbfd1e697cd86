// The plug-in state block as a host hands it over: the state reader's parsing for every input
// (block, XML, tree, "CURVE" child), TavrinAudioProcessor::setStateInformation for a share.

#include "FuzzSupport.h"

#include "model/StateBlob.h"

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

    // parseStateBlob and setStateInformation both take an int size. Larger inputs are skipped so
    // that the cast below cannot wrap.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto xml = vesk::parseStateBlob (data, (int) size);
    // The expected outcome is decided from the parser alone: the processor should take a block
    // only if it reads as XML with a PARAMS root.
    const auto accepted = xml != nullptr && xml->hasTagName ("PARAMS");

    if (accepted)
        checkCurveParse (vesk::normaliseLoadedState (juce::ValueTree::fromXml (*xml)));

    if (! wantsProcessorCheck (data, size))
        return 0;

    auto& p = processorAtBaseline();

    juce::MemoryBlock before (baselineState()), after;

    p.setStateInformation (data, (int) size);

    // A rejected block must leave getStateInformation byte-for-byte at the baseline.
    // processorUnchanged then lets the next input skip reapplying the baseline.
    if (! accepted)
    {
        p.getStateInformation (after);
        VESK_FUZZ_CHECK (before == after, "a rejected block changed the state: " + describeDifference (before, after));
        processorUnchanged();
        return 0;
    }

    checkProcessorInvariants (p);
    VESK_FUZZ_CHECK (p.laneDocument().getUndoHistory().isUndoEmpty() && p.laneDocument().getUndoHistory().isRedoEmpty(), "a state load left undo entries");
    // After any accepted block the Delay lane must report itself as drawn, whatever the block
    // contained.
    VESK_FUZZ_CHECK (p.laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::delay), "the Delay lane is not drawn after a load");
    checkStateRoundTrip (p);
    if (wantsAudioCheck (data, size))
        checkAudioIsFinite (p);

    checkProcessorInvariants (p);
    checkHomeIsTidy();
    return 0;
}
} // namespace
