#pragma once

#include "dsp/OutputMeters.h"

namespace vesk
{

/** What the editor shows and never writes: the running arrangement as the host sees it, and the
    values the audio thread publishes (meters, scope, DSP load, display spectra, the key, the
    modulation sources, the story's position). LiveDisplayFeed implements it; the user
    interface holds it as a const reference.

    Read on the message thread without a lock: the audio thread stores every value atomically. */
class DisplayFeed
{
public:
    virtual ~DisplayFeed() = default;

    virtual double getSampleRate() const noexcept = 0;
    virtual int getLatencySamples() const noexcept = 0;
    virtual int getMainBusNumInputChannels() const noexcept = 0;
    /** The FFT order of the running engines. */
    virtual int getActiveOrder() const noexcept = 0;
    /** Sample rate (44100 when not prepared) divided by the running FFT size. */
    virtual double getBinWidthHz() const = 0;
    /** The delay in ms that a Delay-lane value x stands for; never below one hop. */
    virtual float delayMsAt (float x) const = 0;

    /** Level meters, correlation, scope rings, gain reduction and DSP load. */
    virtual const OutputMeters& getOutputMeters() const noexcept = 0;
    /** Copies the 128-band input display spectrum of the running engine (silence while none
        runs); false (out untouched) only for a null out. */
    virtual bool copyActiveInputSpectrum (float* out128) const = 0;
    /** The same for the output. */
    virtual bool copyActiveOutputSpectrum (float* out128) const = 0;

    /** The detected key (0..11 minor, 12..23 major, -1 none) and how sure the detector is (0..1). */
    virtual int getDetectedKey() const noexcept = 0;
    virtual float getKeyConfidence() const noexcept = 0;
    /** The key root and scale the engines use now. */
    virtual int getEffectiveKeyRoot() const noexcept = 0;
    virtual int getEffectiveScaleIndex() const noexcept = 0;
    /** The pitch class of the last MIDI note held, -1 when none is held. */
    virtual int getLastMidiPitchClass() const noexcept = 0;

    virtual float getLfo1RateHz() const noexcept = 0;
    /** The live value of a modulation source: 0 LFO 1, 1 LFO 2, any other the envelope. */
    virtual float getModulationSourceValue (int source) const noexcept = 0;
    /** The playing story's position. */
    virtual float getStoryPosition() const noexcept = 0;
};

} // namespace vesk
