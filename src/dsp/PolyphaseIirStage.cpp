#include "PolyphaseIirStage.h"

#include "ThiranDelay.h"
#include "engine/WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vesk
{

namespace
{
/** Whether both directions have the section counts the one pass is built for (defined with it). */
bool fitsOnePass (const PolyphaseIirStage::Direction& up, const PolyphaseIirStage::Direction& down) noexcept;

void snapToZero (float& x) noexcept
{
    // Without a branch, so that a block's states are snapped side by side.
    x = (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}
} // namespace

void PolyphaseIirStage::Direction::design (float transition, float stopband)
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

void PolyphaseIirStage::Direction::reset() noexcept
{
    std::fill (state.begin(), state.end(), Lanes {});
    std::fill (extraState.begin(), extraState.end(), std::array<float, maxChannels> {});
}

PolyphaseIirStage::Direction::Held PolyphaseIirStage::Direction::holdSecondChannel() const noexcept
{
    Held h;

    for (size_t s = 0; s < state.size() && s < h.shared.size(); ++s)
        h.shared[s] = { state[s][2], state[s][3] };

    for (size_t s = 0; s < extraState.size() && s < h.extra.size(); ++s)
        h.extra[s] = extraState[s][1];

    return h;
}

void PolyphaseIirStage::Direction::finishBlock (const Held& held, int numChannels) noexcept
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

void PolyphaseIirStage::prepare (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int numChannels, int maxInputSamples)
{
    upward.design (transitionUp, stopbandUp);
    downward.design (transitionDown, stopbandDown);

    for (int c = 0; c < maxChannels; ++c)
        output[(size_t) c].assign (c < numChannels ? (size_t) (2 * maxInputSamples) : 0, 0.0f);

    passCapacity = numChannels >= 2 && fitsOnePass (upward, downward) ? maxInputSamples : 0;
    passLanes.assign (numChannels >= 2 ? (size_t) (4 * (2 * maxInputSamples + ThiranDelay::size)) : 0, 0.0f);
    reset();
}

void PolyphaseIirStage::reset() noexcept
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
/** A lambda always inlined into its caller (and so into each of the caller's clones). Clang takes no
    attribute in that place; its builds (the fuzzers) need no forced inlining. */
#if defined(__clang__)
#define VESK_INLINE_LAMBDA
#else
#define VESK_INLINE_LAMBDA __attribute__ ((always_inline))
#endif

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

    /** store(), with every state snapped to zero as the framework does after a block (without a
        branch, as snapToZero). */
    template <typename Direction>
    void storeSnapped (Direction& d) noexcept
    {
        const auto snapped = [] (LaneVector v) noexcept
        {
            const LaneMask kept = (v < -1.0e-8f) | (v > 1.0e-8f);
            return (LaneVector) ((LaneMask) v & kept);
        };

        for (size_t k = 0; k < Stages; ++k)
            s[k] = snapped (s[k]);

        for (size_t k = 0; k < Extras; ++k)
            t[k] = snapped (t[k]);

        store (d);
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

bool fitsOnePass (const PolyphaseIirStage::Direction& up, const PolyphaseIirStage::Direction& down) noexcept
{
    return UpChain::fits (up) && DownChain::fits (down);
}

/** Which sections of a pipeline step have a sample, given section k. In the body every one; while
    the pipeline fills (step T) those up to T; while it drains (D steps after the last sample went in)
    those beyond D: known to the compiler, so these steps check nothing. A block shorter than the
    pipeline checks each section at run time. */
struct BodyStep
{
    static constexpr bool live (int) noexcept { return true; }
};

template <int T>
struct FillStep
{
    static constexpr bool live (int k) noexcept { return k <= T; }
};

template <int D>
struct DrainStep
{
    static constexpr bool live (int k) noexcept { return k > D; }
};

struct CheckedStep
{
    int t, n;
    bool live (int k) const noexcept { return t >= k && t - k < n; }
};

template <int T, int Last, typename Step>
VESK_ALWAYS_INLINE void runFillSteps (Step& step) noexcept
{
    if constexpr (T < Last)
    {
        step (T, FillStep<T> {});
        runFillSteps<T + 1, Last> (step);
    }
}

template <int D, int Last, typename Step>
VESK_ALWAYS_INLINE void runDrainSteps (int n, Step& step) noexcept
{
    if constexpr (D < Last)
    {
        step (n + D, DrainStep<D> {});
        runDrainSteps<D + 1, Last> (n, step);
    }
}

/** Runs the n + Last steps of a pipeline of Last sections over n samples, in order: step (t, live)
    with live.live (k) telling whether section k has a sample at step t. Always inlined: out of line,
    the sections' states and samples would live in memory, and the clones would share the baseline's
    code. */
template <int Last, typename Step>
VESK_ALWAYS_INLINE void runPipelineSteps (int n, Step& step) noexcept
{
    if (n >= Last)
    {
        runFillSteps<0, Last> (step);

        for (int t = Last; t < n; ++t)
            step (t, BodyStep {});

        runDrainSteps<0, Last> (n, step);
        return;
    }

    for (int t = 0; t < n + Last; ++t)
        step (t, CheckedStep { t, n });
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

    const auto step = [&] (int t, const auto& on) noexcept VESK_INLINE_LAMBDA
    {
        if (on.live (last))
            output (t - last, waiting[last]);

#pragma GCC unroll 16
        for (int k = last - 1; k >= 1; --k)
            if (on.live (k))
                waiting[k + 1] = chain.section ((size_t) k, waiting[k]);

        if (on.live (0))
            waiting[1] = chain.section (0, input (t));
    };

    runPipelineSteps<last> (n, step);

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
#else
namespace
{
bool fitsOnePass (const PolyphaseIirStage::Direction&, const PolyphaseIirStage::Direction&) noexcept
{
    return false;
}
} // namespace
#endif

void PolyphaseIirStage::up (const float* const* input, int numChannels, int n) noexcept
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

void PolyphaseIirStage::down (float* const* out, int numChannels, int n) noexcept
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

VESK_WIDE_CLONES bool PolyphaseIirStage::upDown (float* const* io, int n, float untouchedWithin, ThiranDelay* compensation) noexcept
{
#if defined(__GNUC__)
    // No capacity where the directions do not fit the pass (prepare).
    if (n > passCapacity || ! (untouchedWithin >= 0.0f))
        return false;

    // Both channels, both directions: the up-sampled lanes of a sample are the lanes the down-sampler
    // takes, so they go straight on; the states are kept until the block is known to be untouched.
    UpChain upChain;
    DownChain downChain;
    upChain.load (upward);
    downChain.load (downward);

    // The pass keeps the down-sampled output with the delay's last nine inputs before it (both
    // channels, in lanes 0 and 2) and the block's input lanes, which a declined block gets back.
    constexpr int ringSize = ThiranDelay::size;
    float* delayInput = passLanes.data();
    float* inputLanes = delayInput + 4 * (ringSize + passCapacity);
    const int lag1 = compensation != nullptr ? compensation->lag() : 0;
    const int lag2 = (lag1 + 1) % ringSize;
    const float a = compensation != nullptr ? compensation->getAlpha() : 0.0f;
    const LaneVector alpha { a, 0.0f, a, 0.0f };
    LaneVector delayState {};

    // The delay keeps its last nine inputs in these lanes already.
    static_assert (ThiranDelay::laneCount == lanes);

    if (compensation != nullptr)
    {
        std::memcpy (delayInput, compensation->inputLanes(), sizeof (float) * lanes * ringSize);
        delayState = LaneVector { compensation->getState (0), 0.0f, compensation->getState (1), 0.0f };
    }

    float* newest = delayInput + 4 * ringSize; // the block's delay inputs
    const float* newer = newest - 4 * lag1;
    const float* older = newest - 4 * lag2;
    // The output goes straight into io: sample j is written at step j + last, after its input was
    // taken at step j.
    float* io0 = io[0];
    float* io1 = io[1];
    const auto keep = [] (float* to, LaneVector x) noexcept
    { std::memcpy (to, &x, sizeof (x)); };
    const auto lanesAt = [] (const float* from) noexcept
    {
        LaneVector x;
        std::memcpy (&x, from, sizeof (x));
        return x;
    };

    // Whether the Clip would change an up-sampled sample: its magnitude beyond the range (a NaN, which
    // the Clip keeps, is not).
    const LaneVector high { untouchedWithin, untouchedWithin, untouchedWithin, untouchedWithin };
    const LaneMask magnitude { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
    LaneMask beyond {};

    // A pipeline: at step t, section k works on sample t - k, so a step's sections are independent of
    // each other and run side by side, while each section still takes its samples in order.
    // waiting[k] holds the lanes of the sample that section k takes next.
    constexpr int upSections = (int) UpChain::sections;
    constexpr int last = upSections + (int) DownChain::sections;
    LaneVector waiting[(size_t) last + 1] {};
    LaneVector previous { 0.0f, downDelay[0], 0.0f, downDelay[1] };

    const auto runPass = [&] (auto withDelay) noexcept VESK_INLINE_LAMBDA
    {
        const auto step = [&] (int t, const auto& on) noexcept VESK_INLINE_LAMBDA
        {
            if (on.live (last))
            {
                // The down-sampler's sums for both channels in lanes 0 and 2: (the delayed path's last
                // output + the direct path's) x 0.5; then the delay compensation on them.
                const int j = t - last;
                const LaneVector x = waiting[last];
                const LaneVector late { previous[1], previous[1], previous[3], previous[3] };
                const LaneVector sum = (late + x) * 0.5f;
                previous = x;

                if constexpr (decltype (withDelay)::value)
                {
                    keep (newest + 4 * j, sum);
                    delayState = lanesAt (older + 4 * j) + alpha * (lanesAt (newer + 4 * j) - delayState);
                    io0[j] = delayState[0];
                    io1[j] = delayState[2];
                }
                else
                {
                    io0[j] = sum[0];
                    io1[j] = sum[2];
                }
            }

#pragma GCC unroll 16
            for (int k = last - 1; k >= upSections; --k)
                if (on.live (k))
                    waiting[k + 1] = downChain.section ((size_t) (k - upSections), waiting[k]);

            if (on.live (upSections - 1))
            {
                const LaneVector x = upChain.section ((size_t) (upSections - 1), waiting[upSections - 1]);
                beyond |= (LaneVector) ((LaneMask) x & magnitude) > high;
                waiting[upSections] = x;
            }

#pragma GCC unroll 16
            for (int k = upSections - 2; k >= 1; --k)
                if (on.live (k))
                    waiting[k + 1] = upChain.section ((size_t) k, waiting[k]);

            if (on.live (0))
            {
                const LaneVector x { io0[t], io0[t], io1[t], io1[t] };
                keep (inputLanes + 4 * t, x);
                waiting[1] = upChain.section (0, x);
            }
        };

        runPipelineSteps<last> (n, step);
    };

    if (compensation != nullptr)
        runPass (std::true_type {});
    else
        runPass (std::false_type {});

    if ((beyond[0] | beyond[1] | beyond[2] | beyond[3]) != 0)
    {
        // Declined: io gets its input back, and no state moved.
        for (int i = 0; i < n; ++i)
        {
            io0[i] = inputLanes[4 * i];
            io1[i] = inputLanes[4 * i + 2];
        }

        return false;
    }

    if (compensation != nullptr)
    {
        float lastOutputs[lanes];
        std::memcpy (lastOutputs, &delayState, sizeof (lastOutputs));
        compensation->advance (delayInput + lanes * n, lastOutputs);
    }

    // The framework snaps every state to zero after a block.
    upChain.storeSnapped (upward);
    downChain.storeSnapped (downward);
    downDelay = { previous[1], previous[3] };
    return true;
#else
    juce::ignoreUnused (io, n, untouchedWithin, compensation);
    return false;
#endif
}

} // namespace vesk
