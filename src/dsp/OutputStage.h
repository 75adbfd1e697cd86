#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "Decibels.h"
#include "HalfBandOversampler.h"
#include "OutputMeters.h"

#include <array>
#include <atomic>
#include <memory>

namespace vesk
{

/** The Clip stage's soft knee: unchanged within +-0.8, approaching +-1 above it. */
float softClipSample (float x) noexcept;

/** Everything between the engines and the host's output buffer that is not spectral:
    the latency-aligned bypass line with its 46 ms equal-power crossfade, the output gain ramp,
    the oversampled Limiter / Clip stage, the meters, correlation, scope and DSP load.

    prepare() allocates; every other call is real-time safe (no allocation, no lock).
    The reconfiguration calls (setLimiterMode, setOversampling4x, setBypassLength) must not
    overlap a block: the processor makes them under its callback lock. */
class OutputStage
{
public:
    enum class BypassMode
    {
        normal,
        crossfading,
        full
    };

    OutputStage();
    ~OutputStage();

    /** Builds the 2x oversampler, and the 4x one only with use4x (its latency is known either way),
        for max (1, numOutputChannels) channels and sizes every buffer for the largest latency any
        setting can produce. The bypass length is set to 1; call
        setBypassLength with the reported latency afterwards. */
    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels, bool limiterMode, bool use4x, bool bypassOn, float outputDb);

    bool isPrepared() const noexcept { return oversampler2x.isPrepared(); }

    //==============================================================================
    /** Limiter look-ahead in samples at the base rate: max (1, round (0.002 x sampleRate)). */
    int getLookAhead() const noexcept { return lookAhead; }
    int getOversamplerLatency (bool fourX) const noexcept { return fourX ? latency4x : latency2x; }
    bool isLimiterMode() const noexcept { return limiterMode; }
    bool is4xSelected() const noexcept { return use4xOversampler; }

    /** Latency this stage adds: the look-ahead in Limiter mode plus the running oversampler's. */
    int getStageLatency() const noexcept { return (limiterMode ? lookAhead : 0) + runningOversamplerLatency; }

    /** The largest latency the bypass line can align to. */
    int getBypassCapacity() const noexcept { return bypassCapacity; }
    int getBypassLength() const noexcept { return bypassLength; }

    //==============================================================================
    /** Switches Limiter / Clip and resets the limiter. */
    void setLimiterMode (bool shouldUseLimiter) noexcept;
    /** Builds the 4x oversampler for the prepared layout unless it is built (allocates: before
        setOversampling4x (true), off the audio thread of a real-time block). */
    void prepareOversampler4x();
    /** Selects the 4x (true) or 2x oversampler, resetting both oversamplers and the limiter. A 4x
        not built yet (prepareOversampler4x) is not selected: nothing changes. */
    void setOversampling4x (bool shouldUse4x) noexcept;
    /** Zeroes the look-ahead ring and returns envelope, gain and the displayed gain to 1. */
    void resetLimiter() noexcept;
    /** Bypass line length = max (1, latency), limited to the prepared capacity. */
    void setBypassLength (int latencySamples) noexcept;

    //==============================================================================
    /** Runs the input through the bypass line (before the engines). The buffer keeps its input; unless
        the mode is normal the latency-aligned input is kept for applyCrossfade. Returns the mode of
        this block. */
    BypassMode processBypassLine (juce::AudioBuffer<float>& buffer, int channels, bool bypassOn) noexcept;

    /** Output gain ramp from the last block's gain to outputDb, then non-finite samples become 0. */
    void applyOutputGain (juce::AudioBuffer<float>& buffer, int channels, float outputDb) noexcept;

    /** Up-samples, runs the Limiter (look-ahead, always in Limiter mode) or the Clip knee, down-samples
        and finally clamps when limitOn. */
    void processOutputStage (juce::AudioBuffer<float>& buffer, int channels, bool limitOn) noexcept;

    /** Equal-power crossfade towards the aligned input (bypassOn) or back to the processed output; in
        full bypass the output becomes the aligned input exactly. Does nothing when the last
        processBypassLine returned normal. */
    void applyCrossfade (juce::AudioBuffer<float>& buffer, int channels, bool bypassOn) noexcept;

    float getCrossfadePosition() const noexcept { return (float) crossfadePosition; }
    int getCrossfadeSamples() const noexcept { return crossfadeSamples; }

    //==============================================================================
    void measureInput (const juce::AudioBuffer<float>& buffer, int n, int channels) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& buffer, int n, int channels) noexcept;
    void captureScope (const juce::AudioBuffer<float>& buffer, int n, int channels) noexcept;
    /** Smoothed and peak processing load from the block's elapsed time. */
    void updateDspLoad (double elapsedSeconds, int n) noexcept;

    static void measureLevels (const juce::AudioBuffer<float>& buffer, int n, int channels, std::atomic<float>& peak, std::atomic<float>& rms) noexcept;

    OutputMeters meters;

private:
    struct LimiterCoefficients
    {
        float attack = 1.0f, release = 1.0f, recovery = 1.0f;
    };

    void selectOversampler (bool fourX) noexcept;
    void runLimiter (float* const* up, int channels, int numSamples, bool limitOn) noexcept;

    double sampleRate = 44100.0;
    int maxBlock = 0;
    int oversamplerChannels = 1;

    // bypass line
    juce::AudioBuffer<float> bypassLine;
    int bypassCapacity = 0;
    int bypassLength = 0;
    int bypassWritePos = 0;
    int bypassPreviousLength = 0;
    BypassMode blockMode = BypassMode::normal;

    // crossfade
    juce::AudioBuffer<float> dryCopy;
    double crossfadePosition = 0.0;
    double crossfadeStep = 0.001;
    int crossfadeSamples = 0;

    float outputGain = 1.0f;
    float gainDb = 0.0f, gainOfDb = 1.0f; // the last dB converted and its gain

    // oversamplers
    HalfBandOversampler oversampler2x, oversampler4x;
    int latency2x = 0, latency4x = 0;
    bool use4xOversampler = false;
    int runningOversamplerLatency = 0;

    // limiter
    int lookAhead = 1;
    juce::AudioBuffer<float> limiterRing;
    int limiterRingLength = 2;
    int limiterPos = 0;
    float limiterEnvelope = 1.0f;
    float limiterGainState = 1.0f;
    bool limiterMode = false;
    LimiterCoefficients coeffs2x, coeffs4x, running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputStage)
};

} // namespace vesk
