// The plug-in state block as a host hands it over: TavrinAudioProcessor::setStateInformation.

#include "FuzzSupport.h"

#include "model/StateBlob.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vesk::fuzz::initialiseProcess();
    vesk::fuzz::processorAtBaseline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = processorAtBaseline();

    juce::MemoryBlock before, after;
    p.getStateInformation (before);

    p.setStateInformation (data, (int) size);

    const auto xml = vesk::parseStateBlob (data, (int) size);
    const auto accepted = xml != nullptr && xml->hasTagName ("PARAMS");

    if (! accepted)
    {
        p.getStateInformation (after);
        VESK_FUZZ_CHECK (before == after, "a rejected block changed the state: " + describeDifference (before, after));
        return 0;
    }

    checkProcessorInvariants (p);
    VESK_FUZZ_CHECK (p.isUndoEmpty() && p.isRedoEmpty(), "a state load left undo entries");
    VESK_FUZZ_CHECK (p.isDelayLaneDrawn(), "the Delay lane is not drawn after a load");
    checkStateRoundTrip (p);
    if (wantsAudioCheck (data, size))
        checkAudioIsFinite (p);

    checkProcessorInvariants (p);
    checkHomeIsTidy();
    return 0;
}
