#include "HalfBandOversampler.h"

#include "engine/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vesk
{

namespace
{
// The framework's first and second stage at maximum quality: transition width and stopband, upwards
// and downwards (its constructor passes exactly these values).
constexpr float firstTransitionUp = 0.10f * 0.5f, firstTransitionDown = 0.12f * 0.5f;
constexpr float firstStopbandUp = -90.0f, firstStopbandDown = -75.0f;
constexpr float secondTransitionUp = 0.10f, secondTransitionDown = 0.12f;
constexpr float secondStopbandUp = -80.0f, secondStopbandDown = -65.0f;

constexpr int chunk = 16; // outputs computed side by side
constexpr int thiranSize = 9; // the delay compensation's ring

void snapToZero (float& x) noexcept
{
    // Without a branch, so that a block's states are snapped side by side.
    x = (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}

/** out[i] = (sum over t of (line[i + t] + line[i + span - t]) x taps[t], in order of t) + centre term,
    for i = 0 .. n-1. Every output adds its terms in the framework's order, so results are bit-equal;
    the outputs of a chunk run side by side, one vector lane each. */
VESK_WIDE_CLONES
void halfBandSums (const float* __restrict line, const float* __restrict taps, int numTaps, int span, const float* __restrict centreLine, float centre, float* __restrict out, int outStride, int n) noexcept
{
    int i = 0;

#if defined(__GNUC__)
    typedef float Lanes8 __attribute__ ((vector_size (32)));

    for (; i + chunk <= n; i += chunk)
    {
        Lanes8 acc0 = {}, acc1 = {};

        for (int t = 0; t < numTaps; ++t)
        {
            const float c = taps[t];
            const float* a = line + i + t;
            const float* b = line + i + span - t;
            Lanes8 a0, a1, b0, b1;
            std::memcpy (&a0, a, sizeof (a0));
            std::memcpy (&a1, a + 8, sizeof (a1));
            std::memcpy (&b0, b, sizeof (b0));
            std::memcpy (&b1, b + 8, sizeof (b1));
            acc0 += (a0 + b0) * c;
            acc1 += (a1 + b1) * c;
        }

        float acc[chunk];
        std::memcpy (acc, &acc0, sizeof (acc0));
        std::memcpy (acc + 8, &acc1, sizeof (acc1));

        for (int j = 0; j < chunk; ++j)
            out[(i + j) * outStride] = centreLine != nullptr ? acc[j] + centreLine[i + j] * centre : acc[j];
    }
#endif

    for (; i < n; ++i)
    {
        float acc = 0.0f;

        for (int t = 0; t < numTaps; ++t)
            acc += (line[i + t] + line[i + span - t]) * taps[t];

        out[i * outStride] = centreLine != nullptr ? acc + centreLine[i] * centre : acc;
    }
}
} // namespace

//==============================================================================
void HalfBandOversampler::FirStage::prepare (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int numChannels, int maxInputSamples)
{
    using Design = juce::dsp::FilterDesign<float>;

    auto evenTaps = [] (const juce::dsp::FIR::Coefficients<float>& c, std::vector<float>& taps, float& centre)
    {
        const int n = (int) c.getFilterOrder() + 1;
        const int half = n / 2;
        const float* raw = c.getRawCoefficients();
        taps.clear();

        for (int k = 0; k < half; k += 2)
            taps.push_back (raw[k]);

        centre = raw[half];
        return half;
    };

    upHistory = evenTaps (*Design::designFIRLowpassHalfBandEquirippleMethod (transitionUp, stopbandUp), upTaps, upCentre);
    downHistory = evenTaps (*Design::designFIRLowpassHalfBandEquirippleMethod (transitionDown, stopbandDown), downTaps, downCentre);
    downOddDelay = downHistory / 2 + 1;
    maxInput = maxInputSamples;

    for (int c = 0; c < maxChannels; ++c)
    {
        const bool used = c < numChannels;
        upLine[(size_t) c].assign (used ? (size_t) (upHistory + maxInput) : 0, 0.0f);
        downEvenLine[(size_t) c].assign (used ? (size_t) (downHistory + maxInput) : 0, 0.0f);
        downOddLine[(size_t) c].assign (used ? (size_t) (downOddDelay + maxInput) : 0, 0.0f);
        output[(size_t) c].assign (used ? (size_t) (2 * maxInput) : 0, 0.0f);
    }
}

void HalfBandOversampler::FirStage::reset() noexcept
{
    for (auto* lines : { &upLine, &downEvenLine, &downOddLine, &output })
        for (auto& l : *lines)
            std::fill (l.begin(), l.end(), 0.0f);
}

void HalfBandOversampler::FirStage::up (const float* input, int channel, int n) noexcept
{
    float* line = upLine[(size_t) channel].data();
    float* out = output[(size_t) channel].data();
    float* fresh = line + upHistory;

    for (int i = 0; i < n; ++i)
        fresh[i] = 2.0f * input[i];

    // Even outputs: the symmetric pairs; odd outputs: the centre tap alone.
    halfBandSums (line, upTaps.data(), (int) upTaps.size(), upHistory, nullptr, 0.0f, out, 2, n);

    const float* centreLine = line + upHistory - (upHistory - 1) / 2;

    for (int i = 0; i < n; ++i)
        out[2 * i + 1] = centreLine[i] * upCentre;

    std::memmove (line, line + n, sizeof (float) * (size_t) upHistory);
}

void HalfBandOversampler::FirStage::down (float* out, int channel, int n) noexcept
{
    const float* in = output[(size_t) channel].data();
    float* even = downEvenLine[(size_t) channel].data();
    float* odd = downOddLine[(size_t) channel].data();

    for (int i = 0; i < n; ++i)
    {
        even[downHistory + i] = in[2 * i];
        odd[downOddDelay + i] = in[2 * i + 1];
    }

    halfBandSums (even, downTaps.data(), (int) downTaps.size(), downHistory, odd, downCentre, out, 1, n);

    std::memmove (even, even + n, sizeof (float) * (size_t) downHistory);
    std::memmove (odd, odd + n, sizeof (float) * (size_t) downOddDelay);
}

//==============================================================================
void HalfBandOversampler::IirStage::Direction::design (float transition, float stopband)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopband);

    // The framework lists the direct path, then the delayed one without its leading delay, and splits
    // the list by count: the larger half is the direct path.
    std::vector<float> all;

    for (int i = 0; i < structure.directPath.size(); ++i)
        all.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        all.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const int total = (int) all.size();
    const int delayedCount = total / 2;
    const int directCount = total - delayedCount;

    coefficients.clear();

    for (int n = 0; n < delayedCount; ++n)
    {
        const float d = all[(size_t) n], l = all[(size_t) (directCount + n)];
        coefficients.push_back ({ d, l, d, l });
    }

    extraDirect.assign (all.begin() + delayedCount, all.begin() + directCount);
    state.assign (coefficients.size(), Lanes {});
    extraState.assign (extraDirect.size(), {});
}

void HalfBandOversampler::IirStage::Direction::reset() noexcept
{
    std::fill (state.begin(), state.end(), Lanes {});
    std::fill (extraState.begin(), extraState.end(), std::array<float, maxChannels> {});
}

HalfBandOversampler::IirStage::Direction::Held HalfBandOversampler::IirStage::Direction::holdSecondChannel() const noexcept
{
    Held h;

    for (size_t s = 0; s < state.size() && s < h.shared.size(); ++s)
        h.shared[s] = { state[s][2], state[s][3] };

    for (size_t s = 0; s < extraState.size() && s < h.extra.size(); ++s)
        h.extra[s] = extraState[s][1];

    return h;
}

void HalfBandOversampler::IirStage::Direction::finishBlock (const Held& held, int numChannels) noexcept
{
    // A one-channel block leaves the second channel's state as it was (its lanes ran on a copy).
    if (numChannels < 2)
    {
        for (size_t s = 0; s < state.size() && s < held.shared.size(); ++s)
        {
            state[s][2] = held.shared[s][0];
            state[s][3] = held.shared[s][1];
        }

        for (size_t s = 0; s < extraState.size() && s < held.extra.size(); ++s)
            extraState[s][1] = held.extra[s];
    }

    // As the framework does after every block, for every channel.
    for (auto& s : state)
        for (auto& v : s)
            snapToZero (v);

    for (auto& s : extraState)
        for (auto& v : s)
            snapToZero (v);
}

void HalfBandOversampler::IirStage::prepare (int numChannels, int maxInputSamples)
{
    upward.design (firstTransitionUp, firstStopbandUp);
    downward.design (firstTransitionDown, firstStopbandDown);

    for (int c = 0; c < maxChannels; ++c)
        output[(size_t) c].assign (c < numChannels ? (size_t) (2 * maxInputSamples) : 0, 0.0f);

    passCapacity = numChannels >= 2 ? maxInputSamples : 0;
    passLanes.assign (numChannels >= 2 ? (size_t) (4 * (3 * maxInputSamples + thiranSize)) : 0, 0.0f);
    reset();
}

void HalfBandOversampler::IirStage::reset() noexcept
{
    upward.reset();
    downward.reset();
    downDelay = {};

    for (auto& o : output)
        std::fill (o.begin(), o.end(), 0.0f);
}

namespace
{
/** One first-order allpass section on every lane, as the framework computes it. */
template <size_t L>
inline void allpassLanes (std::array<float, L>& x, const std::array<float, L>& a, std::array<float, L>& s) noexcept
{
    for (size_t l = 0; l < L; ++l)
    {
        const float y = a[l] * x[l] + s[l];
        s[l] = x[l] - a[l] * y;
        x[l] = y;
    }
}

inline void allpass (float& x, float a, float& s) noexcept
{
    const float y = a * x + s;
    s = x - a * y;
    x = y;
}
} // namespace

#if defined(__GNUC__)
namespace
{
/** The four lanes in one vector register: each lane sees the same multiplications and additions in
    the same order as the lane-by-lane form, so results are equal bit for bit. */
typedef float LaneVector __attribute__ ((vector_size (16)));
typedef int LaneMask __attribute__ ((vector_size (16)));

constexpr size_t maxLaneStages = 16;

/** A direction's sections with their counts known to the compiler, so that every coefficient and
    state stays in a register for the whole block and the samples' chains overlap. The direct path's
    extra sections run on all four lanes too; lanes 1 and 3 (the delayed paths) keep their input. */
template <size_t Stages, size_t Extras>
struct FixedChain
{
    LaneVector a[Stages], s[Stages];
    LaneVector e[Extras > 0 ? Extras : 1] {}, t[Extras > 0 ? Extras : 1] {};

    template <typename Direction>
    static bool fits (const Direction& d) noexcept
    {
        return d.coefficients.size() == Stages && d.extraDirect.size() == Extras;
    }

    template <typename Direction>
    void load (const Direction& d) noexcept
    {
        for (size_t k = 0; k < Stages; ++k)
        {
            std::memcpy (&a[k], d.coefficients[k].data(), sizeof (LaneVector));
            std::memcpy (&s[k], d.state[k].data(), sizeof (LaneVector));
        }

        for (size_t k = 0; k < Extras; ++k)
        {
            const float c = d.extraDirect[k];
            e[k] = LaneVector { c, 0.0f, c, 0.0f };
            t[k] = LaneVector { d.extraState[k][0], 0.0f, d.extraState[k][1], 0.0f };
        }
    }

    template <typename Direction>
    void store (Direction& d) const noexcept
    {
        for (size_t k = 0; k < Stages; ++k)
            std::memcpy (d.state[k].data(), &s[k], sizeof (LaneVector));

        for (size_t k = 0; k < Extras; ++k)
        {
            d.extraState[k][0] = t[k][0];
            d.extraState[k][1] = t[k][2];
        }
    }

    static constexpr size_t sections = Stages + Extras;

    /** Section k of the chain: the shared ones first, then the direct path's extra ones. */
    inline LaneVector section (size_t k, LaneVector x) noexcept
    {
        if (k < Stages)
        {
            const LaneVector y = a[k] * x + s[k];
            s[k] = x - a[k] * y;
            return y;
        }

        const size_t m = k - Stages;
        const LaneVector y = e[m] * x + t[m];
        t[m] = x - e[m] * y;
        const LaneMask direct { -1, 0, -1, 0 };
        return (LaneVector) (((LaneMask) y & direct) | ((LaneMask) x & ~direct));
    }

    inline LaneVector run (LaneVector x) noexcept
    {
        for (size_t k = 0; k < sections; ++k)
            x = section (k, x);

        return x;
    }
};

/** The section counts the framework designs for the two directions at maximum quality; any other
    count runs the general form below. */
using UpChain = FixedChain<3, 1>;
using DownChain = FixedChain<3, 0>;

/** Runs the n + last steps of a pipeline of last sections over n samples: the steps where some
    sections have no sample yet or none left call step (t, std::true_type) to check each section;
    the others call step (t, std::false_type) and run every one. Always inlined: out of line, the
    sections' states and samples would live in memory, and the clones would share the baseline's code. */
template <typename Step>
VESK_ALWAYS_INLINE void runPipelineSteps (int n, int last, Step& step) noexcept
{
    const int steps = n + last;
    const int bodyStart = std::min (last, steps);
    const int bodyEnd = std::max (bodyStart, n);
    int t = 0;

    for (; t < bodyStart; ++t)
        step (t, std::true_type {});

    for (; t < bodyEnd; ++t)
        step (t, std::false_type {});

    for (; t < steps; ++t)
        step (t, std::true_type {});
}

/** Runs n samples through a chain as a pipeline: at step t, section k works on sample t - k, so the
    sections of one step do not wait for each other and run side by side, while each section still
    takes its samples in order with the same operations; output(i, lanes) takes sample i at step
    i + sections, in order. waiting[k] holds the lanes of the sample that section k takes next. */
template <typename Chain, typename Direction, typename Input, typename Output>
inline void runFixedChain (Direction& d, int n, Input&& input, Output&& output) noexcept
{
    constexpr int last = (int) Chain::sections;
    Chain chain;
    chain.load (d);
    LaneVector waiting[(size_t) last + 1] {};

    const auto step = [&] (int t, auto checked) noexcept
    {
        constexpr bool check = decltype (checked)::value;
        const auto live = [t, n] (int k) noexcept
        { return ! check || (t >= k && t - k < n); };

        if (live (last))
            output (t - last, waiting[last]);

#pragma GCC unroll 16
        for (int k = last - 1; k >= 1; --k)
            if (live (k))
                waiting[k + 1] = chain.section ((size_t) k, waiting[k]);

        if (live (0))
            waiting[1] = chain.section (0, input (t));
    };

    runPipelineSteps (n, last, step);

    chain.store (d);
}

/** Runs n samples through one direction's sections with every state held in locals; input(i)
    gives the four lanes of sample i, output(i, lanes) takes them. */
template <typename Direction, typename Input, typename Output>
inline void runAllpassLanes (Direction& d, int n, Input&& input, Output&& output) noexcept
{
    if (UpChain::fits (d))
        return runFixedChain<UpChain> (d, n, input, output);

    if (DownChain::fits (d))
        return runFixedChain<DownChain> (d, n, input, output);

    const size_t stages = std::min (d.coefficients.size(), maxLaneStages);
    const size_t extras = std::min (d.extraDirect.size(), maxLaneStages);
    LaneVector a[maxLaneStages], s[maxLaneStages];
    float e[maxLaneStages], s0[maxLaneStages], s2[maxLaneStages];

    for (size_t k = 0; k < stages; ++k)
    {
        std::memcpy (&a[k], d.coefficients[k].data(), sizeof (LaneVector));
        std::memcpy (&s[k], d.state[k].data(), sizeof (LaneVector));
    }

    for (size_t k = 0; k < extras; ++k)
    {
        e[k] = d.extraDirect[k];
        s0[k] = d.extraState[k][0];
        s2[k] = d.extraState[k][1];
    }

    for (int i = 0; i < n; ++i)
    {
        LaneVector x = input (i);

        for (size_t k = 0; k < stages; ++k)
        {
            const LaneVector y = a[k] * x + s[k];
            s[k] = x - a[k] * y;
            x = y;
        }

        float x0 = x[0], x2 = x[2];

        for (size_t k = 0; k < extras; ++k)
        {
            const float y0 = e[k] * x0 + s0[k];
            s0[k] = x0 - e[k] * y0;
            x0 = y0;
            const float y2 = e[k] * x2 + s2[k];
            s2[k] = x2 - e[k] * y2;
            x2 = y2;
        }

        output (i, LaneVector { x0, x[1], x2, x[3] });
    }

    for (size_t k = 0; k < stages; ++k)
        std::memcpy (d.state[k].data(), &s[k], sizeof (LaneVector));

    for (size_t k = 0; k < extras; ++k)
    {
        d.extraState[k][0] = s0[k];
        d.extraState[k][1] = s2[k];
    }
}
} // namespace
#endif

void HalfBandOversampler::IirStage::up (const float* const* input, int numChannels, int n) noexcept
{
    const float* in0 = input[0];
    const float* in1 = numChannels > 1 ? input[1] : input[0];
    float* out0 = output[0].data();
    float* out1 = numChannels > 1 ? output[1].data() : nullptr;
    const auto held = upward.holdSecondChannel();

#if defined(__GNUC__)
    if (upward.coefficients.size() <= maxLaneStages && upward.extraDirect.size() <= maxLaneStages)
    {
        runAllpassLanes (
            upward, n, [&] (int i)
            { return LaneVector { in0[i], in0[i], in1[i], in1[i] }; },
            [&] (int i, LaneVector x)
            {
                out0[2 * i] = x[0];
                out0[2 * i + 1] = x[1];

                if (out1 != nullptr)
                {
                    out1[2 * i] = x[2];
                    out1[2 * i + 1] = x[3];
                }
            });

        upward.finishBlock (held, numChannels);
        return;
    }
#endif

    const auto stages = upward.coefficients.size();
    const auto extras = upward.extraDirect.size();

    for (int i = 0; i < n; ++i)
    {
        Lanes x { in0[i], in0[i], in1[i], in1[i] };

        for (size_t s = 0; s < stages; ++s)
            allpassLanes (x, upward.coefficients[s], upward.state[s]);

        for (size_t s = 0; s < extras; ++s)
        {
            allpass (x[0], upward.extraDirect[s], upward.extraState[s][0]);
            allpass (x[2], upward.extraDirect[s], upward.extraState[s][1]);
        }

        out0[2 * i] = x[0];
        out0[2 * i + 1] = x[1];

        if (out1 != nullptr)
        {
            out1[2 * i] = x[2];
            out1[2 * i + 1] = x[3];
        }
    }

    upward.finishBlock (held, numChannels);
}

void HalfBandOversampler::IirStage::down (float* const* out, int numChannels, int n) noexcept
{
    const float* in0 = output[0].data();
    const float* in1 = numChannels > 1 ? output[1].data() : in0;
    float* out0 = out[0];
    float* out1 = numChannels > 1 ? out[1] : nullptr;
    const auto held = downward.holdSecondChannel();

#if defined(__GNUC__)
    if (downward.coefficients.size() <= maxLaneStages && downward.extraDirect.size() <= maxLaneStages)
    {
        float delay0 = downDelay[0], delay1 = downDelay[1];

        runAllpassLanes (
            downward, n, [&] (int i)
            { return LaneVector { in0[2 * i], in0[2 * i + 1], in1[2 * i], in1[2 * i + 1] }; },
            [&] (int i, LaneVector x)
            {
                out0[i] = (delay0 + x[0]) * 0.5f;
                delay0 = x[1];

                if (out1 != nullptr)
                {
                    out1[i] = (delay1 + x[2]) * 0.5f;
                    delay1 = x[3];
                }
            });

        downDelay[0] = delay0;
        downDelay[1] = delay1;
        downward.finishBlock (held, numChannels);
        return;
    }
#endif

    const auto stages = downward.coefficients.size();
    const auto extras = downward.extraDirect.size();

    for (int i = 0; i < n; ++i)
    {
        Lanes x { in0[2 * i], in0[2 * i + 1], in1[2 * i], in1[2 * i + 1] };

        for (size_t s = 0; s < stages; ++s)
            allpassLanes (x, downward.coefficients[s], downward.state[s]);

        for (size_t s = 0; s < extras; ++s)
        {
            allpass (x[0], downward.extraDirect[s], downward.extraState[s][0]);
            allpass (x[2], downward.extraDirect[s], downward.extraState[s][1]);
        }

        out0[i] = (downDelay[0] + x[0]) * 0.5f;
        downDelay[0] = x[1];

        if (out1 != nullptr)
        {
            out1[i] = (downDelay[1] + x[2]) * 0.5f;
            downDelay[1] = x[3];
        }
    }

    downward.finishBlock (held, numChannels);
}

bool HalfBandOversampler::IirStage::upDown (float* const* io, int n, float untouchedWithin, ThiranDelay* compensation) noexcept
{
#if defined(__GNUC__)
    if (! UpChain::fits (upward) || ! DownChain::fits (downward))
        return false;

    // Both channels, both directions: the up-sampled lanes of a sample are the lanes the down-sampler
    // takes, so they go straight on; the states are kept until the block is known to be untouched.
    UpChain upChain;
    DownChain downChain;
    upChain.load (upward);
    downChain.load (downward);

    if (n > passCapacity)
        return false;

    // The pass keeps each sample's four up-sampled lanes (for the Clip's range, checked afterwards),
    // the down-sampled output with the delay's last nine inputs before it (both channels, in lanes 0
    // and 2) and the delay's output.
    float* kept = passLanes.data();
    float* delayInput = kept + 4 * passCapacity;
    float* delayed = delayInput + 4 * (thiranSize + passCapacity);
    const int lag1 = compensation != nullptr ? compensation->lag (0) : 0;
    const int lag2 = (lag1 + 1) % thiranSize;
    const LaneVector alpha { compensation != nullptr ? compensation->alpha : 0.0f, 0.0f, compensation != nullptr ? compensation->alpha : 0.0f, 0.0f };
    LaneVector delayState {};

    if (compensation != nullptr)
    {
        compensation->layOut (0, delayInput, 4);
        compensation->layOut (1, delayInput + 2, 4);
        delayState = LaneVector { compensation->state[0], 0.0f, compensation->state[1], 0.0f };
    }
    const float* in0 = io[0];
    const float* in1 = io[1];
    const auto keep = [] (float* to, LaneVector x) noexcept
    { std::memcpy (to, &x, sizeof (x)); };

    // A pipeline: at step t, section k works on sample t - k, so a step's sections are independent of
    // each other and run side by side, while each section still takes its samples in order.
    // waiting[k] holds the lanes of the sample that section k takes next.
    constexpr int upSections = (int) UpChain::sections;
    constexpr int last = upSections + (int) DownChain::sections;
    LaneVector waiting[(size_t) last + 1] {};
    LaneVector previous { 0.0f, downDelay[0], 0.0f, downDelay[1] };

    const auto step = [&] (int t, auto checked) noexcept
    {
        constexpr bool check = decltype (checked)::value;
        const auto live = [t, n] (int k) noexcept
        { return ! check || (t >= k && t - k < n); };

        if (live (last))
        {
            // The down-sampler's sums for both channels in lanes 0 and 2: (the delayed path's last
            // output + the direct path's) x 0.5; then the delay compensation on them.
            const int j = t - last;
            const LaneVector x = waiting[last];
            const LaneVector late { previous[1], previous[1], previous[3], previous[3] };
            const LaneVector sum = (late + x) * 0.5f;
            previous = x;

            if (compensation != nullptr)
            {
                keep (delayInput + 4 * (thiranSize + j), sum);
                LaneVector older, newer;
                std::memcpy (&older, delayInput + 4 * (thiranSize + j - lag2), sizeof (older));
                std::memcpy (&newer, delayInput + 4 * (thiranSize + j - lag1), sizeof (newer));
                delayState = older + alpha * (newer - delayState);
                keep (delayed + 4 * j, delayState);
            }
            else
            {
                keep (delayed + 4 * j, sum);
            }
        }

#pragma GCC unroll 16
        for (int k = last - 1; k >= upSections; --k)
            if (live (k))
                waiting[k + 1] = downChain.section ((size_t) (k - upSections), waiting[k]);

        if (live (upSections - 1))
        {
            const LaneVector x = upChain.section ((size_t) (upSections - 1), waiting[upSections - 1]);
            keep (kept + 4 * (t - upSections + 1), x);
            waiting[upSections] = x;
        }

#pragma GCC unroll 16
        for (int k = upSections - 2; k >= 1; --k)
            if (live (k))
                waiting[k + 1] = upChain.section ((size_t) k, waiting[k]);

        if (live (0))
            waiting[1] = upChain.section (0, LaneVector { in0[t], in0[t], in1[t], in1[t] });
    };

    runPipelineSteps (n, last, step);

    const LaneVector high { untouchedWithin, untouchedWithin, untouchedWithin, untouchedWithin };
    const LaneVector low = -high;
    LaneMask beyond {};

    for (int i = 0; i < n; ++i)
    {
        LaneVector x;
        std::memcpy (&x, kept + 4 * i, sizeof (x));
        beyond |= (x > high) | (x < low);
    }

    if ((beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0)
        return false;

    float* out0 = io[0];
    float* out1 = io[1];

    for (int i = 0; i < n; ++i)
    {
        out0[i] = delayed[4 * i];
        out1[i] = delayed[4 * i + 2];
    }

    if (compensation != nullptr)
    {
        compensation->advance (0, delayInput + 4 * n, 4, n, delayState[0]);
        compensation->advance (1, delayInput + 4 * n + 2, 4, n, delayState[2]);
    }

    upChain.store (upward);
    downChain.store (downward);
    downDelay = { previous[1], previous[3] };
    upward.finishBlock ({}, 2);
    downward.finishBlock ({}, 2);
    return true;
#else
    juce::ignoreUnused (io, n, untouchedWithin, compensation);
    return false;
#endif
}

//==============================================================================
void HalfBandOversampler::ThiranDelay::setDelay (float newDelay) noexcept
{
    const float d = juce::jlimit (0.0f, 8.0f, newDelay);
    whole = (int) std::floor (d);
    fraction = d - (float) whole;

    if (fraction < 0.618f && whole >= 1)
    {
        fraction++;
        whole--;
    }

    alpha = (1.0f - fraction) / (1.0f + fraction);
}

void HalfBandOversampler::ThiranDelay::reset() noexcept
{
    for (auto& l : line)
        l.fill (0.0f);

    writePos = {};
    readPos = {};
    state = {};
}

namespace
{
/** The ring of nine holds the newest inputs, slot w + j the one j samples old; both positions step
    down by one a sample, so the two samples each output reads are always as old as they were at the
    block's start: lag1 and lag2 (0 is the sample just written). The ring is laid out straight here,
    its nine samples before each chunk of new ones, and written back at the end. Channels run side by
    side, each its own chain of steps. */
template <size_t Channels>
void runThiran (std::array<std::array<float, 9>, 2>& rings,
                std::array<int, 2>& writePos,
                std::array<int, 2>& readPos,
                std::array<float, 2>& state,
                int whole,
                float fraction,
                float alpha,
                float* const* samples,
                int n) noexcept
{
    constexpr int size = 9, chunkLength = 64;
    int w0[Channels], r0[Channels], lag1[Channels], lag2[Channels];
    float v[Channels];
    float straight[Channels][size + chunkLength];
    const int wholeSteps = juce::jlimit (0, size - 1, whole);
    const bool wholeDelay = fraction == 0.0f;
    const float a = alpha;

    for (size_t k = 0; k < Channels; ++k)
    {
        w0[k] = juce::jlimit (0, size - 1, writePos[k]);
        r0[k] = juce::jlimit (0, size - 1, readPos[k]);
        v[k] = state[k];
        lag1[k] = (r0[k] - w0[k] + wholeSteps + 2 * size) % size;
        lag2[k] = (lag1[k] + 1) % size;

        for (int j = 1; j <= size; ++j)
            straight[k][size - j] = rings[k][(size_t) ((w0[k] + j) % size)];
    }

    for (int done = 0; done < n;)
    {
        const int length = juce::jmin (chunkLength, n - done);

        for (size_t k = 0; k < Channels; ++k)
            std::memcpy (straight[k] + size, samples[k] + done, sizeof (float) * (size_t) length);

        if (wholeDelay)
        {
            for (size_t k = 0; k < Channels; ++k)
            {
                float* x = samples[k] + done;

                for (int i = 0; i < length; ++i)
                    x[i] = straight[k][size + i - lag1[k]];

                v[k] = x[length - 1];
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                for (size_t k = 0; k < Channels; ++k)
                {
                    const float y = straight[k][size + i - lag2[k]] + a * (straight[k][size + i - lag1[k]] - v[k]);
                    v[k] = y;
                    samples[k][done + i] = y;
                }
            }
        }

        for (size_t k = 0; k < Channels; ++k)
            std::memmove (straight[k], straight[k] + length, sizeof (float) * (size_t) size);

        done += length;
    }

    for (size_t k = 0; k < Channels; ++k)
    {
        const int w = ((w0[k] - n) % size + size) % size;
        const int r = ((r0[k] - n) % size + size) % size;

        for (int j = 1; j <= size; ++j)
            rings[k][(size_t) ((w + j) % size)] = straight[k][size - j];

        writePos[k] = w;
        readPos[k] = r;
        state[k] = v[k];
    }
}
} // namespace

void HalfBandOversampler::ThiranDelay::process (float* const* samples, int numChannels, int n) noexcept
{
    if (numChannels >= 2)
        runThiran<2> (line, writePos, readPos, state, whole, fraction, alpha, samples, n);
    else if (numChannels == 1)
        runThiran<1> (line, writePos, readPos, state, whole, fraction, alpha, samples, n);
}

int HalfBandOversampler::ThiranDelay::lag (int channel) const noexcept
{
    const auto c = (size_t) channel;
    const int w = juce::jlimit (0, thiranSize - 1, writePos[c]);
    const int r = juce::jlimit (0, thiranSize - 1, readPos[c]);
    return (r - w + juce::jlimit (0, thiranSize - 1, whole) + 2 * thiranSize) % thiranSize;
}

void HalfBandOversampler::ThiranDelay::layOut (int channel, float* straight, int stride) const noexcept
{
    const auto c = (size_t) channel;
    const int w = juce::jlimit (0, thiranSize - 1, writePos[c]);

    for (int j = 1; j <= thiranSize; ++j)
        straight[(thiranSize - j) * stride] = line[c][(size_t) ((w + j) % thiranSize)];
}

void HalfBandOversampler::ThiranDelay::advance (int channel, const float* newest, int stride, int n, float lastOutput) noexcept
{
    const auto c = (size_t) channel;
    const int w0 = juce::jlimit (0, thiranSize - 1, writePos[c]);
    const int r0 = juce::jlimit (0, thiranSize - 1, readPos[c]);
    const int w = ((w0 - n) % thiranSize + thiranSize) % thiranSize;

    for (int j = 1; j <= thiranSize; ++j)
        line[c][(size_t) ((w + j) % thiranSize)] = newest[(thiranSize - j) * stride];

    writePos[c] = w;
    readPos[c] = ((r0 - n) % thiranSize + thiranSize) % thiranSize;
    state[c] = lastOutput;
}

//==============================================================================
void HalfBandOversampler::prepare (Kind newKind, int numChannels, int maxBlock)
{
    kind = newKind;
    channels = juce::jlimit (1, maxChannels, numChannels);
    maxInput = juce::jmax (1, maxBlock);

    // The framework's own object gives the latency, with and without the fractional compensation.
    using OS = juce::dsp::Oversampling<float>;
    OS reference ((size_t) channels, kind == Kind::fir4x ? 2 : 1, kind == Kind::fir4x ? OS::filterHalfBandFIREquiripple : OS::filterHalfBandPolyphaseIIR, true, false);
    const float uncompensated = reference.getLatencyInSamples();

    float fractional = 1.0f - (uncompensated - std::floor (uncompensated));

    if (fractional == 1.0f)
        fractional = 0.0f;
    else if (fractional < 0.618f)
        fractional += 1.0f;

    latency = uncompensated + fractional;
    delay.active = fractional > 0.0f;
    delay.setDelay (fractional);

    if (kind == Kind::fir4x)
    {
        fir1.prepare (firstTransitionUp, firstStopbandUp, firstTransitionDown, firstStopbandDown, channels, maxInput);
        fir2.prepare (secondTransitionUp, secondStopbandUp, secondTransitionDown, secondStopbandDown, channels, 2 * maxInput);
    }
    else
    {
        iir.prepare (channels, maxInput);
    }

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    fir1.reset();
    fir2.reset();
    iir.reset();
    delay.reset();
}

float* const* HalfBandOversampler::processUp (const float* const* input, int numChannels, int n) noexcept
{
    numChannels = juce::jlimit (0, channels, numChannels);
    n = juce::jlimit (0, maxInput, n);

    if (kind == Kind::fir4x)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            fir1.up (input[c], c, n);
            fir2.up (fir1.output[(size_t) c].data(), c, 2 * n);
            upPointers[(size_t) c] = fir2.output[(size_t) c].data();
        }
    }
    else
    {
        if (numChannels > 0)
            iir.up (input, numChannels, n);

        for (int c = 0; c < numChannels; ++c)
            upPointers[(size_t) c] = iir.output[(size_t) c].data();
    }

    return upPointers.data();
}

void HalfBandOversampler::processDown (float* const* output, int numChannels, int n) noexcept
{
    numChannels = juce::jlimit (0, channels, numChannels);
    n = juce::jlimit (0, maxInput, n);

    if (kind == Kind::fir4x)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            fir2.down (fir1.output[(size_t) c].data(), c, 2 * n);
            fir1.down (output[c], c, n);
        }
    }
    else if (numChannels > 0)
    {
        iir.down (output, numChannels, n);
    }

    if (delay.active)
        delay.process (output, numChannels, n);
}

bool HalfBandOversampler::processUpDown (float* const* io, int numChannels, int n, float untouchedWithin) noexcept
{
    n = juce::jlimit (0, maxInput, n);

    if (kind != Kind::iir2x || channels < 2 || numChannels != 2)
        return false;

    // The delay compensation runs in the same pass unless its fraction is 0 (a plain delay then). The
    // pass reads both channels at one lag; they always share it (both positions move alike), which
    // is checked all the same.
    const bool delayInPass = delay.active && delay.fraction != 0.0f && delay.lag (0) == delay.lag (1);

    if (! iir.upDown (io, n, untouchedWithin, delayInPass ? &delay : nullptr))
        return false;

    if (delay.active && ! delayInPass)
        delay.process (io, numChannels, n);

    return true;
}

} // namespace vesk
