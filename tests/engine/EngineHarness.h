#pragma once

// Plays the processor's part for engine tests: fills the parameter block, publishes tables, and drives
// engines sample by sample in blocks, as the audio callback does.

#include "engine/SpectralFrameEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk::test
{

template <int Order>
using Engine = SpectralFrameEngine<Order>;

//==============================================================================
// Parameter blocks

/** The block the audio callback hands over with every parameter at its default. */
inline EngineParams defaultEngineParams()
{
    return EngineParams {};
}

/** Every effect neutral and the wet signal a pure delayed copy of the input: mix 1, no feedback,
    and every bin delayed by the whole base delay (dlyShift +1 pushes the delay curve to its top).
    With delayMs giving a whole number of hops the output is the input delayed by N + d x H. */
inline EngineParams neutralWetParams (float delayMs = 400.0f)
{
    EngineParams p;
    p.mix = 1.0f;
    p.feedback = 0.0f;
    p.delayMs = delayMs;
    p.dlyShift = 1.0f;
    return p;
}

/** Delay in ms that gives exactly `hops` hops at the sample rate for an engine order. */
inline float delayMsForHops (int hops, int order, double sampleRate)
{
    const int hop = (1 << order) / 4;
    return (float) ((double) hops * hop * 1000.0 / sampleRate);
}

//==============================================================================
// Engines

/** A heap engine (engines are large), prepared like the processor does (4 s of history). */
template <int Order>
std::unique_ptr<Engine<Order>> makePreparedEngine (double sampleRate, double maxSeconds = 4.0)
{
    auto e = std::make_unique<Engine<Order>>();
    e->prepare (sampleRate, maxSeconds);
    return e;
}

/** The rows of an engine's history (the delays it can hold are 1 .. rows - 1). */
template <int Order>
int historyRows (const Engine<Order>& e)
{
    return e.historyFloats() > 0 ? (int) (e.historyFloats() / ((size_t) Engine<Order>::numBins * 2)) - 1 : 0;
}

/** Sets the parameters and restarts the engine from them, so nothing glides in from the defaults
    (setParams, reset, setParams: the values that reset takes from the block are current too). */
template <int Order>
void startWith (Engine<Order>& e, const EngineParams& p)
{
    e.setParams (p);
    e.reset();
    e.setParams (p);
}

/** Writes a table into the ring's next slot with fill (slot&) and publishes it. */
template <typename Ring, typename Fill>
void publishTable (Ring& ring, Fill&& fill)
{
    auto& slot = ring.nextSlot();
    fill (slot);
    ring.publish();
}

/** Publishes a table whose entries are all `value`. */
template <typename Ring, typename Value>
void publishConstant (Ring& ring, Value value)
{
    publishTable (ring, [value] (auto& slot)
                  { slot.fill (value); });
}

/** Runs one engine over a signal in blocks; setParams with p before every block, like the callback. */
template <int Order>
std::vector<float> runMono (Engine<Order>& e, const std::vector<float>& in, const EngineParams& p, int blockSize = 512)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<float> out (in.size());

    for (size_t start = 0; start < in.size(); start += (size_t) blockSize)
    {
        e.setParams (p);
        const size_t end = std::min (in.size(), start + (size_t) blockSize);

        for (size_t i = start; i < end; ++i)
            out[i] = e.processSample (in[i]);
    }

    return out;
}

/** A left/right pair of one order, as the processor holds them. */
template <int Order>
struct EnginePair
{
    explicit EnginePair (double sampleRate)
        : left (makePreparedEngine<Order> (sampleRate)), right (makePreparedEngine<Order> (sampleRate))
    {
        right->setStereoLfoPhase (1.0f);
    }

    /** Per block: channel signs, low-latency flags, setParams. */
    void setParams (EngineParams p, bool lowLatency = false)
    {
        left->setLowLatency (lowLatency);
        right->setLowLatency (lowLatency);
        p.channelSign = 1.0f;
        left->setParams (p);
        p.channelSign = -1.0f;
        right->setParams (p);
    }

    void startWith (const EngineParams& p, bool lowLatency = false)
    {
        setParams (p, lowLatency);
        left->reset();
        right->reset();
        setParams (p, lowLatency);
    }

    /** Each engine on its own channel (the per-channel path), in place. */
    void processChannels (float* l, float* r, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            l[i] = left->processSample (l[i]);
            r[i] = right->processSample (r[i]);
        }
    }

    /** Runs a stereo signal in blocks with p set before every block; returns the output in place. */
    void run (std::vector<float>& l, std::vector<float>& r, const EngineParams& p, int blockSize = 512, bool lowLatency = false)
    {
        juce::ScopedNoDenormals noDenormals;

        for (size_t start = 0; start < l.size(); start += (size_t) blockSize)
        {
            setParams (p, lowLatency);
            const auto n = (int) std::min ((size_t) blockSize, l.size() - start);
            processChannels (l.data() + start, r.data() + start, n);
        }
    }

    template <typename Fn>
    void forEach (Fn&& fn)
    {
        fn (*left);
        fn (*right);
    }

    std::unique_ptr<Engine<Order>> left, right;
};

//==============================================================================
// Signals

inline std::vector<float> impulse (size_t length, size_t at, float amplitude = 1.0f)
{
    std::vector<float> x (length, 0.0f);

    if (at < length)
        x[at] = amplitude;

    return x;
}

inline std::vector<float> sine (size_t length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    std::vector<float> x (length);

    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * frequency * (double) i / sampleRate);

    return x;
}

/** Uniform noise in -amplitude .. amplitude from a fixed seed. */
inline std::vector<float> noise (size_t length, uint32_t seed = 12345u, float amplitude = 0.5f)
{
    std::vector<float> x (length);

    for (auto& v : x)
        v = amplitude * lcgBipolar (seed);

    return x;
}

inline double rms (const std::vector<float>& x, size_t start, size_t length)
{
    double sum = 0.0;
    const size_t end = std::min (x.size(), start + length);

    for (size_t i = start; i < end; ++i)
        sum += (double) x[i] * (double) x[i];

    return end > start ? std::sqrt (sum / (double) (end - start)) : 0.0;
}

/** Amplitude of the sine at frequency hz in x[start .. start + length) (a projection: exact for a steady
    tone whose whole periods fill the window, blind to tones on other bin centres of a length-long DFT). */
inline double toneAmplitude (const std::vector<float>& x, size_t start, size_t length, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * 3.14159265358979323846 * hz / sampleRate;

    for (size_t i = start; i < std::min (x.size(), start + length); ++i)
    {
        re += (double) x[i] * std::cos (w * (double) i);
        im += (double) x[i] * std::sin (w * (double) i);
    }

    return 2.0 * std::hypot (re, im) / (double) length;
}

/** Energy of x between loHz and hiHz: a Hann-windowed DFT of the whole of x, summed over its bins in
    the range. */
inline double bandEnergy (const std::vector<float>& x, double loHz, double hiHz, double sampleRate)
{
    const size_t n = x.size();
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    double sum = 0.0;

    for (size_t k = (size_t) std::ceil (loHz * (double) n / sampleRate); (double) k * sampleRate / (double) n <= hiHz && k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;

        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) n);
            re += w * (double) x[i] * std::cos (twoPi * (double) (k * i % n) / (double) n);
            im += w * (double) x[i] * std::sin (twoPi * (double) (k * i % n) / (double) n);
        }

        sum += re * re + im * im;
    }

    return sum;
}

/** Largest |a[i] - b[i - lag]| over i in [from, a.size()). */
inline double maxDelayedError (const std::vector<float>& a, const std::vector<float>& b, size_t lag, size_t from = 0)
{
    double worst = 0.0;

    for (size_t i = std::max (from, lag); i < a.size(); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i - lag]));

    return worst;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;

    return true;
}

} // namespace vesk::test
