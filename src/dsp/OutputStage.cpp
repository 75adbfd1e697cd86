/*
 * Runs the output chain on the audio thread and publishes its meters. processBypassLine delays the
 * input by the reported latency in a ring and picks the block's bypass mode. applyOutputGain ramps
 * the gain toward its dB target. processOutputStage oversamples the block, either soft-clips it or
 * runs a look-ahead limiter on the up-sampled samples, then down-samples. applyCrossfade mixes the
 * delayed dry copy back in, using the mode and copy that processBypassLine set for the same block.
 * prepare() allocates and sizes everything first; switching the limiter or the oversampler resets
 * the limiter so no envelope carries across. Meters are written as relaxed atomics.
 */
#include "OutputStage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #define VESK_OUTPUT_SSE 1
#else
 #define VESK_OUTPUT_SSE 0
#endif

namespace vesk
{

namespace
{
// At 48 kHz this is 2208 samples of fade, and the look-ahead below is 96 samples.
constexpr double crossfadeSeconds = 0.046;
constexpr double lookAheadSeconds = 0.002;
constexpr float limiterCeiling = 0.98f;
constexpr float clipKnee = 0.8f;
// The soft clip is linear up to 0.8, then bends toward 0.8 + 0.2 = 1.0.
constexpr float clipRange = 0.2f;

float smoothingCoefficient (double seconds, double rate) noexcept
{
    // A one-pole coefficient for a time constant of seconds x rate samples; for example, 48
    // samples gives about 0.0206.
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

int clampChannels (int channels, const juce::AudioBuffer<float>& buffer) noexcept
{
    // At most two channels, and never more than the buffer holds.
    return juce::jlimit (0, juce::jmin (2, buffer.getNumChannels()), channels);
}

/** Finite without a branch (a NaN compares false), so that a block is checked a vector at a time. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

/** Whether every sample of the first numChannels channels lies within +-limit (a NaN does not). Compares
    the magnitudes' bit patterns, which order as the magnitudes do, four at a time. */
bool inputStaysWithin (const juce::AudioBuffer<float>& buffer, int numChannels, int n, float limit) noexcept
{
    int32_t limitBits;
    // For non-negative floats, the integer bit patterns order as the values do, so masking off the
    // sign bit lets integer compares test magnitudes. A NaN's pattern lies above any finite limit,
    // so it counts as beyond.
    std::memcpy (&limitBits, &limit, sizeof (limitBits));
    int32_t beyond = 0;
    const float* channel[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };
    int i = 0;

#if VESK_OUTPUT_SSE
    const __m128i magnitude = _mm_set1_epi32 (0x7fffffff), high = _mm_set1_epi32 (limitBits);
    __m128i any = _mm_setzero_si128();

    // Both channels in one loop (a mono block reads its one channel twice).
    for (; i + 4 <= n; i += 4)
    {
        const __m128i l = _mm_castps_si128 (_mm_loadu_ps (channel[0] + i));
        const __m128i r = _mm_castps_si128 (_mm_loadu_ps (channel[1] + i));
        any = _mm_or_si128 (any, _mm_cmpgt_epi32 (_mm_and_si128 (l, magnitude), high));
        any = _mm_or_si128 (any, _mm_cmpgt_epi32 (_mm_and_si128 (r, magnitude), high));
    }

    // The byte mask is non-zero if any lane of either channel exceeded the limit.
    beyond |= _mm_movemask_epi8 (any);
#endif

    // The samples left after the last group of four, or every sample when SSE2 is absent.
    for (; i < n; ++i)
    {
        for (const auto* data : channel)
        {
            int32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            beyond |= (bits & 0x7fffffff) > limitBits ? 1 : 0;
        }
    }

    return beyond == 0;
}

/** Limits both channels to low..high as the framework's clip does: min, then max, four at a time (the
    remainder as its scalar tail does). */
inline void clipStereoInPlace (float* left, float* right, int n, float low, float high) noexcept
{
    int i = 0;

#if VESK_OUTPUT_SSE
    const __m128 lo = _mm_set1_ps (low), hi = _mm_set1_ps (high);

    for (; i + 4 <= n; i += 4)
    {
        _mm_storeu_ps (left + i, _mm_max_ps (_mm_min_ps (_mm_loadu_ps (left + i), hi), lo));
        _mm_storeu_ps (right + i, _mm_max_ps (_mm_min_ps (_mm_loadu_ps (right + i), hi), lo));
    }
#endif

    for (; i < n; ++i)
    {
        left[i] = juce::jmax (juce::jmin (left[i], high), low);
        right[i] = juce::jmax (juce::jmin (right[i], high), low);
    }
}

} // namespace

// Continuous with slope 1 at the knee. Worked example: x = 1.0 gives 0.8 + 0.2 x tanh(1), about
// 0.952, and large inputs approach 1.0 without reaching it.
float softClipSample (float x) noexcept
{
    if (x > clipKnee)
        return clipKnee + clipRange * std::tanh ((x - clipKnee) / clipRange);

    if (x < -clipKnee)
        return -clipKnee + clipRange * std::tanh ((x + clipKnee) / clipRange);

    return x;
}

void OutputMeters::clearScope() noexcept
{
    for (int i = 0; i < scopeSize; ++i)
    {
        scopeLeft[(size_t) i].store (0.0f, std::memory_order_relaxed);
        scopeRight[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }

    scopeWriteIndex.store (0, std::memory_order_relaxed);
}

//==============================================================================
OutputStage::OutputStage() = default;
OutputStage::~OutputStage() = default;

void OutputStage::prepare (double newSampleRate, int maxBlockSize, int numOutputChannels, bool useLimiter, bool use4x, bool bypassOn, float outputDb)
{
    // A non-positive rate falls back to 44100, so the time constants and sizes below stay finite.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlock = juce::jmax (1, maxBlockSize);
    oversamplerChannels = juce::jmax (1, numOutputChannels);

    oversampler2x.prepare (HalfBandOversampler::Kind::iir2x, oversamplerChannels, maxBlock);

    // The 4x is built only where it runs (prepareOversampler4x builds it for a later switch).
    if (use4x)
        oversampler4x.prepare (HalfBandOversampler::Kind::fir4x, oversamplerChannels, maxBlock);
    else
        oversampler4x = HalfBandOversampler();

    latency2x = juce::roundToInt (oversampler2x.getLatencyInSamples());
    // When the 4x is not built, its latency is still computed, so the bypass line can hold either
    // latency.
    latency4x = juce::roundToInt (use4x ? oversampler4x.getLatencyInSamples() : HalfBandOversampler::latencyOf (HalfBandOversampler::Kind::fir4x, oversamplerChannels));

    // 2 ms at the base rate, never under one sample.
    lookAhead = juce::jmax (1, juce::roundToInt (lookAheadSeconds * sampleRate));

    for (auto factor : { 2, 4 })
    {
        auto& c = factor == 2 ? coeffs2x : coeffs4x;
        // Each time is multiplied by the factor but computed at the base rate, which equals the
        // plain time at the up-sampled rate where the coefficient is applied. At 48 kHz and 2x,
        // attack is 0.001 x 48000 = 48 samples at 96 kHz, which is 0.5 ms.
        c.attack = smoothingCoefficient (0.0005 * factor, sampleRate);
        c.release = smoothingCoefficient (0.045 * factor, sampleRate);
        c.recovery = smoothingCoefficient (0.2 * factor, sampleRate);
    }

    // Sized for the longer 4x ring, so selectOversampler can switch ring lengths without
    // allocating.
    limiterRing.setSize (2, 4 * lookAhead);
    selectOversampler (use4x);
    resetLimiter();

    limiterMode = useLimiter;
    outputGain = gainFromDb (outputDb);
    gainDb = outputDb;
    gainOfDb = outputGain;

    // Look-ahead plus the larger latency, with 2048 samples of headroom for setBypassLength.
    bypassCapacity = juce::jmax (1, lookAhead + juce::jmax (latency2x, latency4x) + 2048);
    bypassLine.setSize (2, bypassCapacity);
    bypassLine.clear();
    bypassLength = 1;
    bypassPreviousLength = 1;
    bypassWritePos = 0;
    blockMode = BypassMode::normal;

    dryCopy.setSize (2, maxBlock);
    dryCopy.clear();
    crossfadeStep = 1.0 / juce::jmax (1.0, crossfadeSeconds * sampleRate);
    // The tiny subtraction stops a product that rounds just above an integer, such as
    // 2208.0000000001, from adding a sample.
    crossfadeSamples = (int) std::ceil (juce::jmax (1.0, crossfadeSeconds * sampleRate) - 1.0e-9);
    // Starting bypassed puts the fade at its end, so the first block is fully bypassed.
    crossfadePosition = bypassOn ? 1.0 : 0.0;

    meters.clearScope();
}

void OutputStage::selectOversampler (bool fourX) noexcept
{
    use4xOversampler = fourX;
    runningOversamplerLatency = fourX ? latency4x : latency2x;
    // Either factor gives lookAhead base-rate samples of delay, for example 2 x 96 up-sampled
    // samples at 2x.
    limiterRingLength = (fourX ? 4 : 2) * lookAhead;
    // Copies the chosen coefficient set, so runLimiter reads one set regardless of the factor.
    running = fourX ? coeffs4x : coeffs2x;
}

void OutputStage::resetLimiter() noexcept
{
    limiterRing.clear();
    limiterPos = 0;
    // Unity envelope and gain mean no reduction, and the cleared ring means the next block starts
    // from silence.
    limiterEnvelope = 1.0f;
    limiterGainState = 1.0f;
    meters.limiterGain.store (1.0f, std::memory_order_relaxed);
}

void OutputStage::setLimiterMode (bool shouldUseLimiter) noexcept
{
    resetLimiter();
    limiterMode = shouldUseLimiter;
}

void OutputStage::prepareOversampler4x()
{
    // Allocates, so it runs off the audio thread before setOversampling4x(true) can take effect.
    if (isPrepared() && ! oversampler4x.isPrepared())
        oversampler4x.prepare (HalfBandOversampler::Kind::fir4x, oversamplerChannels, maxBlock);
}

void OutputStage::setOversampling4x (bool shouldUse4x) noexcept
{
    // A switch to a 4x that was never built is ignored, and the current oversampler stays in use.
    if (! isPrepared() || (shouldUse4x && ! oversampler4x.isPrepared()))
        return;

    oversampler2x.reset();
    oversampler4x.reset();
    // The ring length changes with the factor, so the old limiter contents would be misaligned.
    resetLimiter();
    selectOversampler (shouldUse4x);
}

void OutputStage::setBypassLength (int latencySamples) noexcept
{
    if (bypassCapacity <= 0)
        return;

    // Latencies are clamped to 1..bypassCapacity.
    bypassLength = juce::jlimit (1, bypassCapacity, latencySamples);
}

//==============================================================================
OutputStage::BypassMode OutputStage::processBypassLine (juce::AudioBuffer<float>& buffer, int channels, bool bypassOn) noexcept
{
    blockMode = BypassMode::normal;
    const int n = buffer.getNumSamples();

    // A block longer than prepared is not stored, and is played normally.
    if (bypassLength <= 0 || n > maxBlock)
        return blockMode;

    // Clamped because the length may have shrunk below the old write position.
    const int k0 = juce::jmin (bypassLength - 1, bypassWritePos);

    // A longer line exposes slots that hold old samples, so they are cleared before the replay
    // reaches them.
    if (bypassPreviousLength < bypassLength)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (bypassLine.getWritePointer (c, bypassPreviousLength),
                                                bypassLength - bypassPreviousLength);
    }
    else if (bypassPreviousLength > bypassLength)
    {
        // A shorter line would replay samples written at the old length, out of order: it starts
        // from silence instead.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (bypassLine.getWritePointer (c), bypassLength);
    }

    bypassPreviousLength = bypassLength;

    // Full bypass starts only once the fade has reached its end; before that, and while fading
    // back, the block is mixed.
    if (bypassOn && crossfadePosition >= 1.0)
        blockMode = BypassMode::full;
    else if (bypassOn || crossfadePosition > 0.0)
        blockMode = BypassMode::crossfading;

    const int numChannels = clampChannels (channels, buffer);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* io = buffer.getWritePointer (c);
        auto* line = bypassLine.getWritePointer (c);
        auto* dry = dryCopy.getWritePointer (c);
        int k = k0;

        // Played normally, the block only goes into the line: a copy in at most two pieces.
        if (blockMode == BypassMode::normal)
        {
            // Worked example: a length of 100, k0 = 90 and n = 256 give 10 samples at 90..99, then
            // pieces of 100, 100 and 46 from the start. Only the last 100 input samples remain,
            // and the next write position is 46.
            const int first = juce::jmin (n, bypassLength - k0);
            std::memcpy (line + k0, io, sizeof (float) * (size_t) first);

            for (int done = first; done < n;)
            {
                const int piece = juce::jmin (n - done, bypassLength);
                std::memcpy (line, io + done, sizeof (float) * (size_t) piece);
                done += piece;
            }

            continue;
        }

        // Fading or bypassed, the aligned input goes to the dry copy and the block keeps its input for
        // the engines, which run on so that nothing from before the bypass sounds after it.
        for (int j = 0; j < n; ++j)
        {
            // Read before overwrite, so the dry copy is the input from exactly bypassLength
            // samples earlier; a length of 1 delays by one sample.
            dry[j] = line[k];
            line[k] = io[j];

            if (++k >= bypassLength)
                k = 0;
        }
    }

    // Shared by every channel, since each one walks the same positions.
    bypassWritePos = (k0 + n) % bypassLength;
    return blockMode;
}

void OutputStage::applyOutputGain (juce::AudioBuffer<float>& buffer, int channels, float outputDb) noexcept
{
    // The dB rarely changes from block to block: its gain is converted again only when it does (a
    // NaN never equals itself, so it is always converted).
    if (! (outputDb == gainDb))
    {
        gainDb = outputDb;
        gainOfDb = gainFromDb (outputDb);
    }

    const float target = gainOfDb;
    const float start = outputGain;
    const int n = buffer.getNumSamples();
    const int numChannels = clampChannels (channels, buffer);

    // A cleared buffer is left silent, but the gain still jumps to its target below.
    if (! buffer.hasBeenCleared() && n > 0)
    {
        // The gain ramps linearly from the previous block's value. Worked example: start 1.0,
        // target 0.5 and n = 4 give gains 1.0, 0.875, 0.75, 0.625, and the next block starts at
        // 0.5.
        const float delta = (target - start) / (float) n;

        // An unchanged gain: start + j x 0 is start itself (a stereo block in one loop).
        if (delta == 0.0f && numChannels == 2)
        {
            auto* left = buffer.getWritePointer (0);
            auto* right = buffer.getWritePointer (1);

            for (int j = 0; j < n; ++j)
            {
                // finiteOrZero turns infinities and NaNs into silence before they reach the
                // oversampler.
                left[j] = finiteOrZero (left[j] * start);
                right[j] = finiteOrZero (right[j] * start);
            }

            outputGain = target;
            return;
        }

        if (delta == 0.0f)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto* data = buffer.getWritePointer (c);

                for (int j = 0; j < n; ++j)
                    data[j] = finiteOrZero (data[j] * start);
            }

            outputGain = target;
            return;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int j = 0; j < n; ++j)
                data[j] = finiteOrZero (data[j] * (start + (float) j * delta));
        }
    }

    outputGain = target;
}

void OutputStage::processOutputStage (juce::AudioBuffer<float>& buffer, int channels, bool limitOn) noexcept
{
    // Also limited to the channels the oversampler was prepared with.
    const int numChannels = juce::jmin (clampChannels (channels, buffer), oversamplerChannels);
    const int n = buffer.getNumSamples();

    if (! isPrepared() || numChannels <= 0 || n <= 0 || n > maxBlock)
        return;

    auto& os = use4xOversampler ? oversampler4x : oversampler2x;

    // The Clip leaves every sample within its knee as it is: a block whose up-sampled samples all lie
    // there (or any block with the Clip off) is up- and down-sampled in one pass. A block whose input
    // already reaches the knee goes straight to the two-step path instead of running the one pass
    // only to have it declined (the output is the same either way).
    const bool mayStayWithinKnee = ! limitOn || inputStaysWithin (buffer, numChannels, n, clipKnee);

    // With the Clip off, the threshold is infinite, so only the lack of a one-pass form (4x or
    // mono) makes the call decline.
    if (! limiterMode && mayStayWithinKnee
        && os.processUpDown (buffer.getArrayOfWritePointers(), numChannels, n, limitOn ? clipKnee : std::numeric_limits<float>::infinity()))
    {
        // The pass runs two channels only.
        if (limitOn)
            clipStereoInPlace (buffer.getWritePointer (0), buffer.getWritePointer (1), n, -1.0f, 1.0f);

        return;
    }

    auto* const* up = os.processUp (buffer.getArrayOfReadPointers(), numChannels, n);
    // The up-sampled length: 2n or 4n.
    const int upSamples = n * os.getFactor();

    if (limiterMode)
    {
        // The limiter replaces the soft clip. It also runs with the Clip off, as a plain
        // look-ahead delay whose gain relaxes toward 1.
        runLimiter (up, numChannels, upSamples, limitOn);
    }
    else if (limitOn)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = up[c];

            for (int i = 0; i < upSamples; ++i)
                data[i] = softClipSample (data[i]);
        }
    }

    os.processDown (buffer.getArrayOfWritePointers(), numChannels, n);

    if (limitOn)
    {
        // The down-sampling filter's output is not bounded by the clip applied before it, so the
        // block is clipped again at the base rate: to 0.98 after the limiter, or to 1.0 after the
        // soft clip.
        const float ceiling = limiterMode ? limiterCeiling : 1.0f;

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clip (buffer.getWritePointer (c), buffer.getReadPointer (c), -ceiling, ceiling, n);
    }
}

void OutputStage::runLimiter (float* const* up, int channels, int numSamples, bool limitOn) noexcept
{
    auto* l = up[0];
    // With one channel, the right ring still turns over, but only with zeros.
    auto* r = channels > 1 ? up[1] : nullptr;
    auto* ringL = limiterRing.getWritePointer (0);
    auto* ringR = limiterRing.getWritePointer (1);

    float env = limiterEnvelope;
    float gain = limiterGainState;
    float minGain = gain;
    int pos = juce::jlimit (0, limiterRingLength - 1, limiterPos);

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = l[i];
        const float inR = r != nullptr ? r[i] : 0.0f;

        float target = 1.0f;

        if (limitOn)
        {
            const float peak = r != nullptr ? juce::jmax (std::abs (inL), std::abs (inR)) : std::abs (inL);
            // The gain that brings the louder channel to the ceiling. For example, a peak of 1.96
            // gives 0.5, and any peak at or below 0.98 gives 1.
            target = limiterCeiling / juce::jmax (peak, limiterCeiling);
        }

        // The envelope falls at the attack rate and rises at the release rate.
        env += (target - env) * (env > target ? running.attack : running.release);

        // Gain follows a falling envelope at once, but recovers toward a rising one only at the
        // slower recovery rate.
        if (gain >= env)
            gain = env;
        else
            gain += (env - gain) * running.recovery;

        minGain = juce::jmin (minGain, gain);

        // The gain is applied to the sample that entered one ring length ago, so the reduction for
        // a peak begins before that peak leaves the ring.
        float outL = ringL[pos] * gain;
        ringL[pos] = inL;
        float outR = ringR[pos] * gain;
        ringR[pos] = inR;

        // The hard clip catches peaks that the smoothed gain has not fully reached.
        if (limitOn)
        {
            outL = juce::jlimit (-limiterCeiling, limiterCeiling, outL);
            outR = juce::jlimit (-limiterCeiling, limiterCeiling, outR);
        }

        l[i] = outL;

        if (r != nullptr)
            r[i] = outR;

        if (++pos >= limiterRingLength)
            pos = 0;
    }

    limiterPos = pos;
    limiterEnvelope = env;
    limiterGainState = gain;
    // The meter shows the deepest reduction in the block.
    meters.limiterGain.store (minGain, std::memory_order_relaxed);
}

void OutputStage::applyCrossfade (juce::AudioBuffer<float>& buffer, int channels, bool bypassOn) noexcept
{
    if (blockMode == BypassMode::normal)
        return;

    // Never reads past the dry copy, which holds maxBlock samples.
    const int n = juce::jmin (buffer.getNumSamples(), dryCopy.getNumSamples());
    const int numChannels = clampChannels (channels, buffer);

    // Fully bypassed the output is the aligned input itself, bit for bit.
    if (blockMode == BypassMode::full)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, dryCopy, c, 0, n);

        return;
    }

    const double target = bypassOn ? 1.0 : 0.0;
    // Accumulated rounding must not add a sample to the fade.
    const double snap = crossfadeStep * 1.0e-6;

    for (int j = 0; j < n; ++j)
    {
        // Moves one step per sample toward the current target, so a bypass change during a fade
        // turns it back from where it is.
        if (crossfadePosition < target)
            crossfadePosition = crossfadePosition + crossfadeStep >= target - snap ? target : crossfadePosition + crossfadeStep;
        else if (crossfadePosition > target)
            crossfadePosition = crossfadePosition - crossfadeStep <= target + snap ? target : crossfadePosition - crossfadeStep;

        const double a = crossfadePosition * juce::MathConstants<double>::halfPi;
        // Equal-power sine and cosine gains; halfway, both are about 0.707.
        const float dryGain = (float) std::sin (a);
        const float wetGain = (float) std::cos (a);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = buffer.getWritePointer (c);
            out[j] = dryGain * dryCopy.getSample (c, j) + wetGain * out[j];
        }
    }
}

//==============================================================================
void OutputStage::measureLevels (const juce::AudioBuffer<float>& buffer, int n, int channels, std::atomic<float>& peak, std::atomic<float>& rms) noexcept
{
    const int numChannels = juce::jlimit (0, buffer.getNumChannels(), channels);
    n = juce::jlimit (0, buffer.getNumSamples(), n);

    float peakValue = 0.0f;
    double meanSquareSum = 0.0;

    if (! buffer.hasBeenCleared() && n > 0)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* data = buffer.getReadPointer (c);
            double sum = 0.0;

            for (int j = 0; j < n; ++j)
            {
                peakValue = juce::jmax (peakValue, std::abs (data[j]));
                sum += (double) data[j] * (double) data[j];
            }

            // Each channel's mean square is averaged with the others below. Worked example: a
            // full-scale square wave on the left and silence on the right give sqrt(0.5), about
            // 0.707.
            meanSquareSum += sum / n;
        }
    }

    const float rmsValue = numChannels > 0 ? (float) std::sqrt (meanSquareSum / numChannels) : 0.0f;
    peak.exchange (peakValue, std::memory_order_relaxed);
    rms.exchange (rmsValue, std::memory_order_relaxed);
}

void OutputStage::measureInput (const juce::AudioBuffer<float>& buffer, int n, int channels) noexcept
{
    measureLevels (buffer, n, channels, meters.inputPeak, meters.inputRms);
}

void OutputStage::measureOutput (const juce::AudioBuffer<float>& buffer, int n, int channels) noexcept
{
    measureLevels (buffer, n, channels, meters.outputPeak, meters.outputRms);
}

void OutputStage::captureScope (const juce::AudioBuffer<float>& buffer, int n, int channels) noexcept
{
    const int numChannels = juce::jlimit (0, buffer.getNumChannels(), channels);
    n = juce::jmin (n, buffer.getNumSamples());

    if (n <= 0 || numChannels == 0)
        return;

    const auto* l = buffer.getReadPointer (0);
    const auto* r = buffer.getReadPointer (numChannels > 1 ? 1 : 0);

    double lr = 0.0, ll = 0.0, rr = 0.0;

    for (int j = 0; j < n; ++j)
    {
        // A mono block uses channel 0 for both sides, which gives a correlation of 1.
        lr += (double) l[j] * (double) r[j];
        ll += (double) l[j] * (double) l[j];
        rr += (double) r[j] * (double) r[j];
    }

    const double denominator = std::sqrt (ll * rr);
    // Near-silence on either side reports 1 rather than dividing by almost zero.
    const float corr = denominator > 1.0e-12 ? (float) juce::jlimit (-1.0, 1.0, lr / denominator) : 1.0f;
    meters.correlation.store (corr, std::memory_order_relaxed);

    // Decimates to at most 512 points per block: n = 1000 gives a step of 2 and 500 points.
    const int step = juce::jmax (1, (n + OutputMeters::maxScopePointsPerBlock - 1) / OutputMeters::maxScopePointsPerBlock);
    int index = meters.scopeWriteIndex.load (std::memory_order_relaxed);

    for (int j = 0; j < n; j += step)
    {
        meters.scopeLeft[(size_t) index].store (l[j], std::memory_order_relaxed);
        meters.scopeRight[(size_t) index].store (r[j], std::memory_order_relaxed);
        // The ring wraps at 2048 entries; the write index is published after the samples.
        index = (index + 1) % OutputMeters::scopeSize;
    }

    meters.scopeWriteIndex.store (index, std::memory_order_relaxed);
}

void OutputStage::updateDspLoad (double elapsedSeconds, int n) noexcept
{
    if (sampleRate <= 0.0 || n <= 0)
        return;

    // Processing time as a percentage of the block's duration. Worked example: 256 samples at 48
    // kHz last 5.333 ms, so 1.333 ms of work gives 25.
    const float load = (float) (elapsedSeconds * 100.0 / ((double) n / sampleRate));
    const float smoothed = meters.dspLoad.load (std::memory_order_relaxed);
    // A one-pole average that moves 5% of the way toward each new reading.
    meters.dspLoad.store (smoothed + (load - smoothed) * 0.05f, std::memory_order_relaxed);

    // The peak only rises here.
    if (load > meters.dspPeak.load (std::memory_order_relaxed))
        meters.dspPeak.store (load, std::memory_order_relaxed);
}

} // namespace vesk
