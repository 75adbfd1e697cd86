#pragma once

#include "FastTrig.h"
#include "WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace vesk
{

/** One-pole coefficients of the stereo stage for a hop of hopSeconds. */
struct StereoStageCoefs
{
    float guardSlow = 1.0f, guardFast = 1.0f, guardMid = 1.0f;
    float transFlux = 1.0f, transFast = 1.0f, transSlow = 1.0f;

    static StereoStageCoefs forHop (double hopSeconds) noexcept
    {
        const auto coef = [hopSeconds] (double tau)
        { return (float) (1.0 - std::exp (-hopSeconds / tau)); };
        StereoStageCoefs c;
        c.guardSlow = coef (0.08);
        c.guardFast = coef (0.005);
        c.guardMid = coef (0.2);
        c.transFlux = coef (0.5);
        c.transFast = coef (0.005);
        c.transSlow = coef (0.15);
        return c;
    }
};

/** Per-bin maps of the engine that the stereo stage reads (B entries each). spreadCos, spreadSin and
    spreadSign already carry lowRise. */
struct StereoBinMaps
{
    const int* band24 = nullptr;
    const float* lowRise = nullptr;
    const float* spreadSign = nullptr;
    const float* spreadCos = nullptr;
    const float* spreadSin = nullptr;
};

/** The left engine's smoothed values and latched tables for one frame of the stereo stage. */
struct StereoFrameControls
{
    float width = 1.0f, spread = 0.0f, stereoMorph = 0.0f, monoGuard = 0.0f, transWidth = 0.0f;
    float widthModOffset = 0.0f; // the motion matrix's width offset
    float swirlPhase = 0.0f;
    const float* widthLane = nullptr; // Width lane, B values, 0.5 neutral
    const float* bandWeights = nullptr; // stereo band table, B values
    const float* modeTable = nullptr; // stereo mode table, 4 floats per bin
    bool displayActive = false;
};

/** True when an engine's own parameters (targets or smoothed copies) call for the joint stereo path. */
inline bool stereoStageNeeded (float width, float smoothWidth, float spread, float smoothSpread, float monoGuard, float smoothMonoGuard, float transWidth, float smoothTransWidth) noexcept
{
    return std::abs (width - 1.0f) > 1.0e-4f || std::abs (smoothWidth - 1.0f) > 1.0e-4f || spread > 1.0e-4f
           || smoothSpread > 1.0e-4f || monoGuard > 1.0e-4f || smoothMonoGuard > 1.0e-4f || transWidth > 1.0e-4f
           || smoothTransWidth > 1.0e-4f;
}

/** State of the stereo frame stage (mono guard and transient width) for an engine of numBins bins. */
template <int numBins>
struct StereoStageState
{
    static constexpr int numBands = 24;

    std::array<float, (size_t) numBands> bandCorrelation {}, bandGain {};
    std::array<float, (size_t) numBands> crossAverage {}, leftPowerAverage {}, rightPowerAverage {};
    std::array<float, (size_t) numBins> midPowerPrev {};
    float fluxAverage = -1.0f;
    float transientGain = 1.0f;
    std::array<float, (size_t) numBins> widthScratch {}, sideReScratch {}, sideImScratch {}; // work arrays of one frame

    StereoStageState() noexcept { reset(); }

    void reset() noexcept
    {
        bandCorrelation.fill (1.0f);
        bandGain.fill (1.0f);
        crossAverage.fill (0.0f);
        leftPowerAverage.fill (0.0f);
        rightPowerAverage.fill (0.0f);
        midPowerPrev.fill (0.0f);
        fluxAverage = -1.0f;
        transientGain = 1.0f;
    }
};

/** The spread of the side signal by the stereo mode table (left re, left im, right re, right im per bin),
    optionally morphed toward the right pair; one bin at a time into side (re, im). */
template <int numBins, bool morphing>
void stereoSpreadByMode (const float* __restrict aRe, const float* __restrict aIm, const float* __restrict bRe, const float* __restrict bIm, const float* __restrict modes, const float* __restrict lowRise, float spread, float morphAmount, float* __restrict sideRe, float* __restrict sideIm) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float mRe = (aRe[k] + bRe[k]) * 0.5f, mIm = (aIm[k] + bIm[k]) * 0.5f;
        float u = modes[4 * k], v = modes[4 * k + 1];

        if constexpr (morphing)
        {
            u += (modes[4 * k + 2] - modes[4 * k]) * morphAmount;
            v += (modes[4 * k + 3] - modes[4 * k + 1]) * morphAmount;
            const float r = std::sqrt (u * u + v * v);
            const float mag = r < 0.25f ? 0.25f : r; // std::max (r, 0.25f)
            u /= mag;
            v /= mag;
        }

        const float amount = spread * lowRise[k];
        const float tRe = mRe * u - mIm * v;
        const float tIm = mRe * v + mIm * u;
        sideRe[k] += (tRe - sideRe[k]) * amount;
        sideIm[k] += (tIm - sideIm[k]) * amount;
    }
}

namespace detail
{
/** The mono guard's gain of every band: each band's gain glides toward narrowing it by its averaged
    negative correlation, then is smoothed with its neighbours. */
template <int numBins, size_t numBands>
VESK_ALWAYS_INLINE void monoGuardGains (StereoStageState<numBins>& st, const StereoStageCoefs& coefs, float monoGuard, std::array<float, numBands>& guardGain) noexcept
{
    for (int b = 0; b < (int) numBands; ++b)
    {
        const float target = 1.0f - std::clamp (-st.bandCorrelation[(size_t) b], 0.0f, 1.0f) * monoGuard;
        float& g = st.bandGain[(size_t) b];
        g += (target - g) * (g > target ? coefs.guardFast : coefs.guardMid);
    }

    for (int b = 0; b < (int) numBands; ++b)
    {
        const float below = st.bandGain[(size_t) std::max (b - 1, 0)];
        const float above = st.bandGain[(size_t) std::min (b + 1, (int) numBands - 1)];
        guardGain[(size_t) b] = 0.25f * below + 0.5f * st.bandGain[(size_t) b] + 0.25f * above;
    }
}

/** Transient width: the spectral flux of the mid signal against its own average moves the transient
    gain, which narrows the image on a transient. */
template <int numBins>
VESK_ALWAYS_INLINE void updateTransientGain (StereoStageState<numBins>& st, const StereoStageCoefs& coefs, float transWidth, const float* lRe, const float* lIm, const float* rRe, const float* rIm) noexcept
{
    // The powers and their rises in a pass that vectorises (the side scratch arrays are free until the
    // side is formed below), then the two sums in bin order, without a branch on the rise's sign.
    {
        float* __restrict power = st.sideReScratch.data();
        float* __restrict rises = st.sideImScratch.data();
        float* __restrict previous = st.midPowerPrev.data();

        for (int k = 0; k < numBins; ++k)
        {
            const float mRe = (lRe[k] + rRe[k]) * 0.5f;
            const float mIm = (lIm[k] + rIm[k]) * 0.5f;
            const float p = mRe * mRe + mIm * mIm;
            const float rise = p - previous[k];
            rises[k] = rise > 0.0f ? rise : 0.0f;
            previous[k] = p;
            power[k] = p;
        }
    }

    double powerSum = 0.0, fluxSum = 0.0;

    for (int k = 0; k < numBins; ++k)
    {
        fluxSum += (double) st.sideImScratch[(size_t) k];
        powerSum += (double) st.sideReScratch[(size_t) k];
    }

    float r = 0.0f;

    if (powerSum > 1.0e-12 && std::isfinite (powerSum) && std::isfinite (fluxSum))
    {
        r = (float) (fluxSum / powerSum);

        if (st.fluxAverage < 0.0f)
            st.fluxAverage = r;
        else
            st.fluxAverage += (r - st.fluxAverage) * coefs.transFlux;
    }

    const float x = std::clamp ((r / std::max (st.fluxAverage, 1.0e-9f) - 1.3f) * 2.0f, 0.0f, 1.0f) * transWidth;
    const float target = 1.0f - x;
    st.transientGain += (target - st.transientGain) * (st.transientGain > target ? coefs.transFast : coefs.transSlow);

    if (! std::isfinite (st.transientGain))
        st.transientGain = 1.0f;

    if (! std::isfinite (st.fluxAverage))
        st.fluxAverage = -1.0f;
}

/** Each band's cross power and the powers of both sides into the sums, kept in registers while the bins
    stay in one band (the same additions in the same order as adding into the arrays bin by bin). */
template <int numBins, size_t numBands>
VESK_ALWAYS_INLINE void sumBandPowers (const int* band24, const float* lRe, const float* lIm, const float* rRe, const float* rIm, std::array<double, numBands>& crossSum, std::array<double, numBands>& leftSum, std::array<double, numBands>& rightSum) noexcept
{
    auto band = (size_t) band24[0];
    double cross = 0.0, left = 0.0, right = 0.0;

    for (int k = 0; k < numBins; ++k)
    {
        if ((size_t) band24[k] != band)
        {
            crossSum[band] = cross;
            leftSum[band] = left;
            rightSum[band] = right;
            band = (size_t) band24[k];
            cross = crossSum[band];
            left = leftSum[band];
            right = rightSum[band];
        }

        const float aRe = lRe[k], aIm = lIm[k], bRe = rRe[k], bIm = rIm[k];
        cross += (double) aRe * bRe + (double) aIm * bIm;
        left += (double) aRe * aRe + (double) aIm * aIm;
        right += (double) bRe * bRe + (double) bIm * bIm;
    }

    crossSum[band] = cross;
    leftSum[band] = left;
    rightSum[band] = right;
}

/** The side s = (a - b) / 2 of every bin, turned by the spread: by the stereo mode table (morphed toward
    its right pair when morphOn), or by the engine's spread coefficients. */
template <int numBins>
VESK_ALWAYS_INLINE void formSide (const StereoFrameControls& ctl, const StereoBinMaps& maps, bool spreadOn, bool morphOn, float morphAmount, const float* lRe, const float* lIm, const float* rRe, const float* rIm, float* sideRe, float* sideIm) noexcept
{
    const float spread = ctl.spread;

    // The spectra are only read here; the last pass of the frame writes them.
    const float* __restrict aRes = lRe;
    const float* __restrict aIms = lIm;
    const float* __restrict bRes = rRe;
    const float* __restrict bIms = rIm;

    for (int k = 0; k < numBins; ++k)
    {
        sideRe[k] = (aRes[k] - bRes[k]) * 0.5f;
        sideIm[k] = (aIms[k] - bIms[k]) * 0.5f;
    }

    if (! spreadOn)
        return;

    const float* __restrict lowRise = maps.lowRise;

    if (ctl.modeTable != nullptr)
    {
        const float* __restrict modes = ctl.modeTable;

        // One loop with the morph and one without, neither with a branch inside.
        if (morphOn)
            stereoSpreadByMode<numBins, true> (aRes, aIms, bRes, bIms, modes, lowRise, spread, morphAmount, sideRe, sideIm);
        else
            stereoSpreadByMode<numBins, false> (aRes, aIms, bRes, bIms, modes, lowRise, spread, morphAmount, sideRe, sideIm);
    }
    else
    {
        const float* __restrict spreadCos = maps.spreadCos;
        const float* __restrict spreadSin = maps.spreadSin;
        const float* __restrict spreadSign = maps.spreadSign;

        for (int k = 0; k < numBins; ++k)
        {
            const float mRe = (aRes[k] + bRes[k]) * 0.5f, mIm = (aIms[k] + bIms[k]) * 0.5f;
            const float zRe = 0.2f * spread * spreadCos[k];
            const float zIm = 0.2f * spread * spreadSin[k] + spread * spreadSign[k];
            sideRe[k] += mRe * zRe - mIm * zIm;
            sideIm[k] += mRe * zIm + mIm * zRe;
        }
    }
}

/** The width q of every bin: the width (by the Width lane), the band weights, the mono guard's band gain,
    the transient gain and the motion matrix's width, each where it is on. */
template <int numBins, size_t numBands>
VESK_ALWAYS_INLINE void binWidths (const StereoStageState<numBins>& st, const StereoFrameControls& ctl, const StereoBinMaps& maps, const std::array<float, numBands>& guardGain, bool guardOn, bool transOn, bool widthModOn, float widthMod, float* width) noexcept
{
    if (ctl.widthLane != nullptr)
    {
        const float* __restrict lane = ctl.widthLane;

        for (int k = 0; k < numBins; ++k)
            width[k] = 2.0f * lane[k] * ctl.width;
    }
    else
    {
        std::fill (width, width + numBins, ctl.width);
    }

    if (ctl.bandWeights != nullptr)
    {
        const float* __restrict weights = ctl.bandWeights;

        for (int k = 0; k < numBins; ++k)
            width[k] *= weights[k];
    }

    if (guardOn)
        for (int k = 0; k < numBins; ++k)
            width[k] *= guardGain[(size_t) maps.band24[k]];

    if (transOn)
    {
        const float g = st.transientGain;

        for (int k = 0; k < numBins; ++k)
            width[k] *= g;
    }

    if (widthModOn)
        for (int k = 0; k < numBins; ++k)
            width[k] *= widthMod;
}

/** Every bin back from mid and side: a = m + q s, b = m - q s. */
template <int numBins>
VESK_ALWAYS_INLINE void applyWidths (const float* width, const float* sideRe, const float* sideIm, float* lRe, float* lIm, float* rRe, float* rIm) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float mRe = (lRe[k] + rRe[k]) * 0.5f, mIm = (lIm[k] + rIm[k]) * 0.5f;
        const float q = width[k];
        lRe[k] = mRe + q * sideRe[k];
        lIm[k] = mIm + q * sideIm[k];
        rRe[k] = mRe - q * sideRe[k];
        rIm[k] = mIm - q * sideIm[k];
    }
}

/** Each band's averaged cross power and side powers moved toward this frame's sums, and the band's
    correlation from them (1 where both sides are silent); averages that are no longer finite start again. */
template <int numBins, size_t numBands>
VESK_ALWAYS_INLINE void updateBandCorrelation (StereoStageState<numBins>& st, const StereoStageCoefs& coefs, const std::array<double, numBands>& crossSum, const std::array<double, numBands>& leftSum, const std::array<double, numBands>& rightSum) noexcept
{
    for (int b = 0; b < (int) numBands; ++b)
    {
        const auto i = (size_t) b;

        if (std::isfinite (crossSum[i]) && std::isfinite (leftSum[i]) && std::isfinite (rightSum[i]))
        {
            const auto glide = [&coefs] (float avg, double sum)
            { return (float) ((double) avg + (sum - (double) avg) * (double) coefs.guardSlow); };
            st.crossAverage[i] = glide (st.crossAverage[i], crossSum[i]);
            st.leftPowerAverage[i] = glide (st.leftPowerAverage[i], leftSum[i]);
            st.rightPowerAverage[i] = glide (st.rightPowerAverage[i], rightSum[i]);
        }

        if (! std::isfinite (st.crossAverage[i]) || ! std::isfinite (st.leftPowerAverage[i])
            || ! std::isfinite (st.rightPowerAverage[i]))
        {
            st.crossAverage[i] = st.leftPowerAverage[i] = st.rightPowerAverage[i] = 0.0f;
        }

        const double d = std::sqrt ((double) st.leftPowerAverage[i] * (double) st.rightPowerAverage[i]);
        st.bandCorrelation[i] = d > 1.0e-9 ? (float) std::clamp ((double) st.crossAverage[i] / d, -1.0, 1.0) : 1.0f;
    }
}
} // namespace detail

/** The stereo frame stage on the two wet spectra of a pair (numBins bins each): width, Width lane,
    spread with the stereo modes, the band weights, the mono guard and the transient width. */
template <int numBins>
VESK_WIDE_CLONES void processStereoFrameBins (StereoStageState<numBins>& st, const StereoStageCoefs& coefs, const StereoFrameControls& ctl, const StereoBinMaps& maps, float* __restrict lRe, float* __restrict lIm, float* __restrict rRe, float* __restrict rIm) noexcept
{
    constexpr int numBands = StereoStageState<numBins>::numBands;

    const bool spreadOn = ctl.spread > 1.0e-4f;
    const bool widthOn = std::abs (ctl.width - 1.0f) > 1.0e-4f;
    const float widthMod = std::clamp (1.0f + ctl.widthModOffset, 0.0f, 2.0f);
    const bool widthModOn = std::abs (widthMod - 1.0f) > 1.0e-6f;
    const bool morphOn = ctl.modeTable != nullptr && ctl.stereoMorph > 1.0e-4f;
    const float morphAmount = morphOn ? (0.5f + 0.5f * std::sin (ctl.swirlPhase)) * ctl.stereoMorph : 0.0f;
    const bool guardOn = ctl.monoGuard > 1.0e-4f;
    const bool transOn = ctl.transWidth > 1.0e-4f;

    if (! (spreadOn || widthOn || ctl.widthLane != nullptr || ctl.bandWeights != nullptr || widthModOn || guardOn
           || transOn))
        return;

    const bool measure = guardOn || ctl.displayActive;

    // Mono guard: narrow only the bands whose averaged correlation is negative.
    std::array<float, (size_t) numBands> guardGain {};

    if (guardOn)
        detail::monoGuardGains<numBins> (st, coefs, ctl.monoGuard, guardGain);

    std::array<double, (size_t) numBands> crossSum {}, leftSum {}, rightSum {};

    if (transOn)
        detail::updateTransientGain<numBins> (st, coefs, ctl.transWidth, lRe, lIm, rRe, rIm);

    if (measure)
        detail::sumBandPowers<numBins> (maps.band24, lRe, lIm, rRe, rIm, crossSum, leftSum, rightSum);

    // Per bin: mid m = (a + b) / 2, side s = (a - b) / 2, the spread turning the side, the width q, then
    // a = m + q s and b = m - q s. Done in passes whose conditions are fixed for the frame, so that each
    // vectorises; every bin sees the same operations in the same order as in one loop.
    float* __restrict sideRe = st.sideReScratch.data();
    float* __restrict sideIm = st.sideImScratch.data();
    float* __restrict width = st.widthScratch.data();

    detail::formSide<numBins> (ctl, maps, spreadOn, morphOn, morphAmount, lRe, lIm, rRe, rIm, sideRe, sideIm);
    detail::binWidths<numBins> (st, ctl, maps, guardGain, guardOn, transOn, widthModOn, widthMod, width);
    detail::applyWidths<numBins> (width, sideRe, sideIm, lRe, lIm, rRe, rIm);

    if (measure)
        detail::updateBandCorrelation<numBins> (st, coefs, crossSum, leftSum, rightSum);
}

namespace detail
{
template <bool withLane>
VESK_WIDE_CLONES void panRotation (const float* __restrict panLane, float panDepth, float panOffset, int numBins, float* __restrict lRe, float* __restrict lIm, float* __restrict rRe, float* __restrict rIm) noexcept
{
    constexpr float quarterPi = 0.7853982f;

    for (int k = 0; k < numBins; ++k)
    {
        float t = 0.0f;

        if constexpr (withLane)
            t = 2.0f * panLane[k] - 1.0f;

        const float v = std::clamp (t * panDepth + panOffset, -1.0f, 1.0f);
        const float a = std::abs (v);
        const float w = (v + 1.0f) * quarterPi;
        float sw, cw;
        fastSinCos (w, sw, cw);
        const float c = cw / (cw + sw);
        const float s = sw / (cw + sw);

        const float sumRe = lRe[k] + rRe[k];
        const float sumIm = lIm[k] + rIm[k];
        lRe[k] = (1.0f - a) * lRe[k] + a * sumRe * c;
        rRe[k] = (1.0f - a) * rRe[k] + a * sumRe * s;
        lIm[k] = (1.0f - a) * lIm[k] + a * sumIm * c;
        rIm[k] = (1.0f - a) * rIm[k] + a * sumIm * s;
    }
}
} // namespace detail

/** Pan rotation of the two wet spectra: panLane (B values, 0.5 centre) or null, the Pan lane depth and the
    motion matrix's pan offset. Position +1 moves a bin fully right, -1 fully left; the moved part keeps
    L + R. Does nothing without a lane and without an offset. */
inline void applyPanRotation (const float* panLane, float panDepth, float panOffset, int numBins, float* __restrict lRe, float* __restrict lIm, float* __restrict rRe, float* __restrict rIm) noexcept
{
    if (panLane == nullptr && panOffset == 0.0f)
        return;

    // One loop with the lane and one without, neither with a branch inside.
    if (panLane != nullptr)
        detail::panRotation<true> (panLane, panDepth, panOffset, numBins, lRe, lIm, rRe, rIm);
    else
        detail::panRotation<false> (panLane, panDepth, panOffset, numBins, lRe, lIm, rRe, rIm);
}

} // namespace vesk
