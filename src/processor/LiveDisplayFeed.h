#pragma once

#include "processor/DisplayBlock.h"
#include "processor/DisplayFeed.h"
#include "processor/EngineSet.h"
#include "processor/MidiKeyInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** The display feed over what runs: the framework's processor (rate, latency, channels), the engines
    (FFT size, display spectra), the output meters, the key input and the display block. It only
    reads them, without a lock; the processor owns it beside them. */
class LiveDisplayFeed final : public DisplayFeed
{
public:
    /** rateOfPreparation is the rate the engines were prepared at, used while the framework has none. */
    LiveDisplayFeed (const juce::AudioProcessor& hostProcessor, const double& rateOfPreparation, const EngineSet& runningEngines,
                     const OutputMeters& outputMeters, const MidiKeyInput& keyInput, const DisplayBlock& displayBlock) noexcept
        : host (hostProcessor), preparedRate (rateOfPreparation), engines (runningEngines), meters (outputMeters), midiKey (keyInput), display (displayBlock)
    {
    }

    double getSampleRate() const noexcept override { return host.getSampleRate(); }
    int getLatencySamples() const noexcept override { return host.getLatencySamples(); }
    int getMainBusNumInputChannels() const noexcept override { return host.getMainBusNumInputChannels(); }
    int getActiveOrder() const noexcept override { return engines.getActiveOrder(); }
    double getBinWidthHz() const override;
    float delayMsAt (float x) const override;

    const OutputMeters& getOutputMeters() const noexcept override { return meters; }
    /** The 128-band input display spectrum of the running engine's left channel; silence until the
        running pair is made. */
    bool copyActiveInputSpectrum (float* out128) const override;
    /** The output's, with the band the 2048-point pair leaves out under Multi-Res from the 512-point pair. */
    bool copyActiveOutputSpectrum (float* out128) const override;

    int getDetectedKey() const noexcept override { return midiKey.detectedKey.load(); }
    float getKeyConfidence() const noexcept override { return midiKey.keyConfidence.load(); }
    int getEffectiveKeyRoot() const noexcept override { return midiKey.effectiveKeyRoot.load(); }
    int getEffectiveScaleIndex() const noexcept override { return midiKey.effectiveScaleIndex.load(); }
    int getLastMidiPitchClass() const noexcept override { return midiKey.getLastMidiPitchClass(); }

    float getLfo1RateHz() const noexcept override { return display.lfo1RateHz.load (std::memory_order_relaxed); }
    float getModulationSourceValue (int source) const noexcept override { return display.modulationSourceValue (source); }
    float getStoryPosition() const noexcept override { return display.storyPosition.load (std::memory_order_relaxed); }

private:
    /** The framework's rate; a processor prepared without it (tests, tools) shows its prepared rate. */
    double currentRate() const noexcept;

    const juce::AudioProcessor& host;
    const double& preparedRate;
    const EngineSet& engines;
    const OutputMeters& meters;
    const MidiKeyInput& midiKey;
    const DisplayBlock& display;

    JUCE_DECLARE_NON_COPYABLE (LiveDisplayFeed)
};

} // namespace vesk
