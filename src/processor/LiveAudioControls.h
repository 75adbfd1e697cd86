#pragma once

#include "dsp/OutputMeters.h"
#include "processor/AudioControls.h"
#include "processor/DisplayBlock.h"
#include "processor/EngineSet.h"
#include "processor/MidiKeyInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** The audio controls over what runs: the engines' freeze slots (changed under the framework's callback
    lock), the key input's pads, the display block's reset request and editor count, and the output
    meters' DSP peak. The processor owns it beside them. */
class LiveAudioControls final : public AudioControls
{
public:
    LiveAudioControls (const juce::AudioProcessor& hostProcessor, EngineSet& runningEngines, MidiKeyInput& keyInput,
                       DisplayBlock& displayBlock, OutputMeters& outputMeters) noexcept
        : host (hostProcessor), engines (runningEngines), midiKey (keyInput), display (displayBlock), meters (outputMeters)
    {
    }

    void captureFreezePad (int pad) override;
    void clearFreezePad (int pad) override;
    void clearAllFreezePads() override;
    bool isFreezePadFilled (int pad) const noexcept override { return midiKey.isPadFilled (pad); }
    void setPadAuditioned (int pad, bool held) noexcept override { midiKey.setPadAuditioned (pad, held); }

    void requestEngineReset() noexcept override { display.resetRequested.exchange (1); }
    void resetDspPeak() noexcept override { meters.dspPeak.store (0.0f); }
    void editorOpened() noexcept override { display.openEditorCount.fetch_add (1); }
    void editorClosed() noexcept override;

    /** Clears one freeze slot in every engine; nothing for a slot outside the pads. */
    void clearFreezeSlotInEngines (int slot) noexcept;

private:
    const juce::AudioProcessor& host;
    EngineSet& engines;
    MidiKeyInput& midiKey;
    DisplayBlock& display;
    OutputMeters& meters;

    JUCE_DECLARE_NON_COPYABLE (LiveAudioControls)
};

} // namespace vesk
