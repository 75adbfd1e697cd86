#pragma once

#include "FastTrig.h"
#include "MathConstants.h"
#include "WideVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vesk
{

/** Expected phase advance of every bin over one hop of N/4 samples (pi k / 2), with its cosine and sine.
    The cosine and sine are taken exactly from k mod 4 (1, j, -1, -j), so repeated rotations never drift. */
inline void fillBinAdvance (float* advance, float* cosTable, float* sinTable, int numBins) noexcept
{
    static constexpr float cosQ[4] = { 1.0f, 0.0f, -1.0f, 0.0f };
    static constexpr float sinQ[4] = { 0.0f, 1.0f, 0.0f, -1.0f };

    for (int k = 0; k < numBins; ++k)
    {
        advance[k] = (float) (3.14159265358979323846 * 0.5 * (double) k);
        cosTable[k] = cosQ[k & 3];
        sinTable[k] = sinQ[k & 3];
    }
}

/** Phase-vocoder pitch shift of one spectrum per hop (hop = N/4) with formant handling,
    identity phase locking around peaks and phase reset on transients. */
template <int Order>
class PhaseVocoderShimmer
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int lastBin = fftSize / 2;
    static constexpr int numBins = lastBin + 1;

    PhaseVocoderShimmer() noexcept
    {
        // The third-octave window of every envelope point depends only on the bin.
        constexpr double sixthOctave = 1.12246204831;

        for (int l = 0; l <= lastBin; ++l)
        {
            envelopeLo[(size_t) l] = std::clamp ((int) std::floor ((double) l / sixthOctave), 0, lastBin);
            envelopeHi[(size_t) l] = std::clamp ((int) std::ceil ((double) l * sixthOctave), 0, lastBin);
            envelopeInvCount[(size_t) l] = 1.0 / (double) (envelopeHi[(size_t) l] - envelopeLo[(size_t) l] + 1);
        }
    }

    void reset() noexcept
    {
        prevPhase.fill (0.0f);
        synthPhase.fill (0.0f);
        prevMag.fill (0.0f);
        fluxAverage = 0.0f;
    }

    /** Shifts (inRe, inIm) by ratio into (outRe, outIm). highDamp and lowWeight are the per-bin range
        weights used above and below unison, shimmerCoef the per-hop flux-average coefficient.
        Bins whose input is silent and whose shifted source is silent take a short path that gives the
        same outputs and state as the whole computation (under Multi-Res the 2048-point engines hand
        over spectra that are silent above their live band). */
    VESK_WIDE_CLONES
    void process (const float* __restrict inRe, const float* __restrict inIm, float ratio, float formantRatio, const float* __restrict highDamp, const float* __restrict lowWeight, float shimmerCoef, float* __restrict outRe, float* __restrict outIm) noexcept
    {
        if (! (ratio > 0.0f))
            ratio = 1.0f;

        if (! (formantRatio > 0.0f))
            formantRatio = 1.0f;

        const double r = (double) ratio;

        // The input is silent from bin `top` up.
        int top = numBins;

        if (skipSilentTop)
            while (top > 0 && inRe[top - 1] == 0.0f && inIm[top - 1] == 0.0f)
                --top;

        // 1. analysis
        const auto peakMag = (double) analyse (inRe, inIm, top);

        // 2. resampling along the frequency axis
        updateMaps (r, (double) formantRatio);
        const int band = resample (r, top);

        // 3. envelope, 4. formant correction, 5. energy preservation
        const double magFloor = peakMag * 1.0e-7;
        buildEnvelope (band, magFloor);
        correctFormants (band, magFloor);

        // 6. range weighting
        weightRange (ratio, highDamp, lowWeight);

        // 7. transient test
        if (isTransient (top, shimmerCoef))
        {
            resetPhases (band, outRe, outIm);
            return;
        }

        // 8. peaks, 9. phase propagation with identity phase locking
        const int last = findPeaks (band);
        propagatePhases (band, last, r, outRe, outIm);
    }

    /** Whether silent bins take the short path; tests switch it off to compare with the whole computation. */
    bool skipSilentTop = true;

    // State kept from hop to hop. The phases stay within -pi .. pi, so single precision keeps them to
    // about 2e-7 radians; every hop's advance is reduced modulo 2 pi before it is added.
    std::array<float, (size_t) numBins> prevPhase {};
    std::array<float, (size_t) numBins> synthPhase {};
    std::array<float, (size_t) numBins> prevMag {};
    float fluxAverage = 0.0f;

private:
    static constexpr int K = lastBin;

    //==============================================================================
    // The steps of process(), in order (inlined into each of its builds)

    /** Every bin's magnitude, phase and instantaneous frequency (in bins) below top, the phases kept for
        the next hop; returns the peak magnitude. */
    VESK_ALWAYS_INLINE float analyse (const float* inRe, const float* inIm, int top) noexcept
    {
        float peakMagF = 1.0e-20f;

        for (int k = 0; k < top; ++k)
        {
            const float reF = inRe[k];
            const float imF = inIm[k];
            mag[(size_t) k] = std::sqrt (reF * reF + imF * imF);
        }

        std::fill (mag.begin() + top, mag.end(), 0.0f);

        {
            // Four running maxima side by side (the maximum does not depend on the order).
            float m4[4] = { peakMagF, peakMagF, peakMagF, peakMagF };
            int k = 0;

            for (; k + 3 < top; k += 4)
                for (int j = 0; j < 4; ++j)
                {
                    const float m = mag[(size_t) (k + j)];
                    m4[j] = m > m4[j] ? m : m4[j];
                }

            for (; k < top; ++k)
            {
                const float m = mag[(size_t) k];
                m4[0] = m > m4[0] ? m : m4[0];
            }

            for (int j = 0; j < 4; ++j)
                peakMagF = m4[j] > peakMagF ? m4[j] : peakMagF;
        }

        for (int k = 0; k < top; ++k)
        {
            const float a = fastAtan2 (inIm[k], inRe[k]);
            analysisPhase[(size_t) k] = mag[(size_t) k] > 1.0e-12f ? a : 0.0f;
        }

        std::fill (analysisPhase.begin() + top, analysisPhase.end(), 0.0f);

        // The expected advance k pi / 2 is taken modulo 2 pi as (k mod 4) quarter turns, which leaves the
        // principal value as it is and keeps single precision exact enough at every bin.
        for (int k = 0; k <= K; ++k)
        {
            const float phase = analysisPhase[(size_t) k];
            float dev = phase - prevPhase[(size_t) k] - (float) (k & 3) * halfPiF;
            prevPhase[(size_t) k] = phase;

            // Principal value, -pi .. pi.
            dev -= roundToInteger (dev * (1.0f / twoPiF)) * twoPiF;
            freq[(size_t) k] = dev * (2.0f / piF) + (float) k;
        }

        return peakMagF;
    }

    /** The shifted magnitude, frequency and source phase of every bin from its source bins (maps of
        updateMaps()); returns the band: bins from there up read silent (or no) source bins, and their
        shifted magnitude and source phase are 0 (the source index only grows with the bin). */
    VESK_ALWAYS_INLINE int resample (double r, int top) noexcept
    {
        const int band = (int) (std::partition_point (sourceIndex.begin(), sourceIndex.end(), [top] (int32_t i)
                                                      { return i >= 0 && i < top; })
                                - sourceIndex.begin());

        // Every bin below the band has a source.
        for (int j = 0; j < band; ++j)
        {
            const auto uj = (size_t) j;
            const auto i0 = (size_t) sourceIndex[uj], i1 = (size_t) sourceNext[uj], n = (size_t) sourceNearest[uj];
            shiftedMag[uj] = (float) ((double) mag[i0] + ((double) mag[i1] - (double) mag[i0]) * sourceFrac[uj]);
            shiftedFreq[uj] = (float) (r * (double) freq[n]);
            sourcePhase[uj] = analysisPhase[n];
        }

        std::fill (shiftedMag.begin() + band, shiftedMag.end(), 0.0f);
        std::fill (sourcePhase.begin() + band, sourcePhase.end(), 0.0f);
        return band;
    }

    /** The third-octave geometric-mean envelope of the magnitudes (floored at magFloor), at the points the
        bins below the band read. */
    VESK_ALWAYS_INLINE void buildEnvelope (int band, double magFloor) noexcept
    {
        cumLog[0] = 0.0;

        const auto magFloorF = (float) magFloor;
        int envelopeEnd = 0; // envelope points 0 .. envelopeEnd - 1

        if (band > 0)
        {
            const auto last = (size_t) band - 1;
            envelopeEnd = std::min (std::max (shiftIndex[last], formantIndex[last]) + 1, K) + 1;
        }

        const int logEnd = envelopeEnd > 0 ? envelopeHi[(size_t) envelopeEnd - 1] + 1 : 0;

        for (int k = 0; k < logEnd; ++k)
            logMag[(size_t) k] = fastLog (std::max (mag[(size_t) k], magFloorF));

        for (int k = 0; k < logEnd; ++k)
            cumLog[(size_t) k + 1] = cumLog[(size_t) k] + (double) logMag[(size_t) k];

        // The indexed reads first, then the exponentials in a loop that vectorises.
        for (int l = 0; l < envelopeEnd; ++l)
        {
            const auto ul = (size_t) l;
            const double meanLog = (cumLog[(size_t) envelopeHi[ul] + 1] - cumLog[(size_t) envelopeLo[ul]]) * envelopeInvCount[ul];
            envelope[ul] = (float) meanLog;
        }

        for (int l = 0; l < envelopeEnd; ++l)
            envelope[(size_t) l] = fastExp (envelope[(size_t) l]);
    }

    /** The shifted magnitudes below the band weighted by the envelope at m / F over the envelope at m / r,
        then all of them scaled so that their energy is what it was before. */
    VESK_ALWAYS_INLINE void correctFormants (int band, double magFloor) noexcept
    {
        // The envelope reads first (indexed loads), then the weights and each bin's energy before and after
        // in a loop that vectorises, then the sums (silent bins add nothing).
        readBetween (envelope.data(), shiftIndex.data(), shiftNext.data(), shiftFrac.data(), band, envShifted.data());
        readBetween (envelope.data(), formantIndex.data(), formantNext.data(), formantFrac.data(), band, envFormant.data());

        for (int m = 0; m < band; ++m)
        {
            // std::clamp (b / std::max (a, floor), 0, 4), written out by value so that no branch remains.
            const auto um = (size_t) m;
            const double a = (double) envShifted[um];
            const double q = (double) envFormant[um] / (a < magFloor ? magFloor : a);
            const double w = q < 0.0 ? 0.0 : (4.0 < q ? 4.0 : q);
            const double v = (double) shiftedMag[um];
            const double scaled = v * w;
            shiftedMag[um] = (float) scaled;
            energyBefore[um] = v * v;
            energyAfter[um] = scaled * scaled;
        }

        double before4[4] = {}, after4[4] = {};
        addInLanes (energyBefore.data(), band, before4);
        addInLanes (energyAfter.data(), band, after4);

        const double before = (before4[0] + before4[1]) + (before4[2] + before4[3]);
        const double after = (after4[0] + after4[1]) + (after4[2] + after4[3]);

        if (after > 1.0e-20)
        {
            const auto g = (float) std::sqrt (before / after);

            for (int m = 0; m <= K; ++m)
                shiftedMag[(size_t) m] *= g;
        }
    }

    /** The shifted magnitudes damped at the top for a shift up, weighted at the bottom for a shift down. */
    VESK_ALWAYS_INLINE void weightRange (float ratio, const float* highDamp, const float* lowWeight) noexcept
    {
        if (ratio > 1.0f)
            for (int k = 0; k <= K; ++k)
                shiftedMag[(size_t) k] *= highDamp[k];
        else if (ratio < 1.0f)
            for (int k = 0; k <= K; ++k)
                shiftedMag[(size_t) k] *= lowWeight[k];
    }

    /** Whether this hop's rise in magnitude (its spectral flux against the whole magnitude) marks a
        transient; the magnitudes are kept for the next hop and the flux average moves on. Silent bins add
        nothing. */
    VESK_ALWAYS_INLINE bool isTransient (int top, float shimmerCoef) noexcept
    {
        for (int k = 0; k < top; ++k)
        {
            const double rise = (double) mag[(size_t) k] - (double) prevMag[(size_t) k];
            magRise[(size_t) k] = rise > 0.0 ? rise : 0.0;
        }

        double flux4[4] = {}, total4[4] = {};
        addInLanes (magRise.data(), top, flux4);
        addInLanes (mag.data(), top, total4);

        const double flux = (flux4[0] + flux4[1]) + (flux4[2] + flux4[3]);
        const double total = (total4[0] + total4[1]) + (total4[2] + total4[3]);
        prevMag = mag;

        const auto u = (float) (total > 1.0e-9 ? flux / total : 0.0);
        const bool transient = u > 0.3f && u > 2.0f * fluxAverage;
        fluxAverage += (u - fluxAverage) * shimmerCoef;
        return transient;
    }

    /** On a transient every bin takes its source phase as it is: the output and the synthesis phases. */
    VESK_ALWAYS_INLINE void resetPhases (int band, float* outRe, float* outIm) noexcept
    {
        for (int k = 0; k < band; ++k)
        {
            const float ph = wrap (sourcePhase[(size_t) k]);
            synthPhase[(size_t) k] = ph;
            float s, c;
            fastSinCos (ph, s, c);
            outRe[k] = shiftedMag[(size_t) k] * c;
            outIm[k] = shiftedMag[(size_t) k] * s;
        }

        // Above the band the source phase is 0.
        fillFrom (band, wrap (0.0f), outRe, outIm);
    }

    /** The peaks of the shifted magnitudes below the band and every such bin's nearest peak (the lower one
        of two as near) into peak, -1 without any; returns the highest peak, -1 when there is none. */
    VESK_ALWAYS_INLINE int findPeaks (int band) noexcept
    {
        float maxShifted = 0.0f;

        {
            // Four running maxima side by side (the maximum does not depend on the order).
            float m4[4] = {};
            int k = 0;

            for (; k + 3 < band; k += 4)
                for (int j = 0; j < 4; ++j)
                    m4[j] = std::max (m4[j], shiftedMag[(size_t) (k + j)]);

            for (; k < band; ++k)
                m4[0] = std::max (m4[0], shiftedMag[(size_t) k]);

            for (int j = 0; j < 4; ++j)
                maxShifted = std::max (maxShifted, m4[j]);
        }

        const float threshold = maxShifted * 1.0e-5f;

        // The shifted magnitudes with two zero bins on either side, so every bin has four neighbours.
        float* padded = paddedMag.data();
        padded[0] = padded[1] = padded[K + 3] = padded[K + 4] = 0.0f;
        std::copy (shiftedMag.begin(), shiftedMag.begin() + std::min (band + 2, numBins), padded + 2);

        for (int j = 0; j < band; ++j)
        {
            const float v = padded[j + 2];
            isPeak[(size_t) j] = (v > threshold) & (v > padded[j + 1]) & (v > padded[j]) & (v > padded[j + 3]) & (v > padded[j + 4]);
        }

        int last = -1;

        for (int j = 0; j < band; ++j)
        {
            if (isPeak[(size_t) j])
                last = j;

            peak[(size_t) j] = last;
        }

        int next = -1;

        for (int j = band - 1; j >= 0; --j)
        {
            if (isPeak[(size_t) j])
                next = j;

            if (next >= 0)
            {
                const int below = peak[(size_t) j];

                if (below < 0 || (next - j) < (j - below))
                    peak[(size_t) j] = next;
            }
        }

        return last;
    }

    /** Every bin's synthesis phase moved on by its shifted frequency; a peak runs on its own advance and the
        bins around it keep their source phase's offset from it (identity phase locking). The output is
        the shifted magnitude at that phase. `last` is the highest peak (-1: none). */
    VESK_ALWAYS_INLINE void propagatePhases (int band, int last, double r, float* outRe, float* outIm) noexcept
    {
        // Without any peak every bin runs on its own advance, so every bin is worked out.
        const int phaseBand = last >= 0 ? band : numBins;

        for (int j = band; j < phaseBand; ++j)
        {
            const int i = sourceIndex[(size_t) j];
            const auto f = (float) (r * (double) freq[(size_t) sourceNearest[(size_t) j]]);
            shiftedFreq[(size_t) j] = i >= 0 ? f : 0.0f;
            peak[(size_t) j] = -1;
        }

        // Every bin's advance over one hop, f pi / 2, modulo 2 pi: whole quarter turns of f exactly, then
        // its fraction.
        for (int j = 0; j < phaseBand; ++j)
        {
            const float f = shiftedFreq[(size_t) j];
            const float whole = std::floor (f);
            const auto quarters = (float) ((int32_t) whole & 3);
            advance[(size_t) j] = wrap (quarters * halfPiF + (f - whole) * halfPiF);
        }

        for (int p = 0; p < band; ++p)
            if (peak[(size_t) p] == p)
                synthPhase[(size_t) p] = wrap (synthPhase[(size_t) p] + advance[(size_t) p]);

        for (int j = 0; j < phaseBand; ++j)
        {
            const int p = peak[(size_t) j];
            float ph;

            if (p < 0)
                ph = synthPhase[(size_t) j] + advance[(size_t) j];
            else if (p == j)
                ph = synthPhase[(size_t) j];
            else
                ph = sourcePhase[(size_t) j] - sourcePhase[(size_t) p] + synthPhase[(size_t) p];

            synthPhase[(size_t) j] = wrap (ph);
        }

        for (int j = 0; j < phaseBand; ++j)
        {
            float s, c;
            fastSinCos (synthPhase[(size_t) j], s, c);
            outRe[j] = shiftedMag[(size_t) j] * c;
            outIm[j] = shiftedMag[(size_t) j] * s;
        }

        // Above the band every bin locks to the highest peak, with a source phase of 0.
        if (phaseBand < numBins)
            fillFrom (band, wrap (0.0f - sourcePhase[(size_t) last] + synthPhase[(size_t) last]), outRe, outIm);
    }

    //==============================================================================
    /** Nearest integer (ties to even) without a library call; |x| below 2^22. */
    static float roundToInteger (float x) noexcept
    {
        constexpr float magic = 12582912.0f; // 1.5 x 2^23
        return (x + magic) - magic;
    }

    /** out[m] = table read between i0[m] and i1[m] at fraction frac[m], for n values (a free function of
        plain pointers, so that the indexed reads vectorise). */
    static void readBetween (const float* __restrict table, const int32_t* __restrict i0, const int32_t* __restrict i1, const float* __restrict frac, int n, float* __restrict out) noexcept
    {
        for (int m = 0; m < n; ++m)
        {
            const float a = table[i0[m]], b = table[i1[m]];
            out[m] = a + (b - a) * frac[m];
        }
    }

    /** Adds x[k] to sum k mod 4 of acc, in order: four partial sums side by side (they differ from one
        running sum only in double rounding), in a form that runs as one vector of four sums. */
    template <typename T>
    static void addInLanes (const T* __restrict x, int n, double* __restrict acc) noexcept
    {
        double a0 = acc[0], a1 = acc[1], a2 = acc[2], a3 = acc[3];
        int k = 0;

        for (; k + 3 < n; k += 4)
        {
            a0 += (double) x[k];
            a1 += (double) x[k + 1];
            a2 += (double) x[k + 2];
            a3 += (double) x[k + 3];
        }

        acc[0] = a0;
        acc[1] = a1;
        acc[2] = a2;
        acc[3] = a3;

        for (; k < n; ++k)
            acc[k & 3] += (double) x[k];
    }

    /** From bin `from` up: the synthesis phase ph, and the shifted magnitude turned to it as the output. */
    void fillFrom (int from, float ph, float* __restrict outRe, float* __restrict outIm) noexcept
    {
        float s, c;
        fastSinCos (ph, s, c);

        for (int j = from; j < numBins; ++j)
        {
            synthPhase[(size_t) j] = ph;
            outRe[j] = shiftedMag[(size_t) j] * c;
            outIm[j] = shiftedMag[(size_t) j] * s;
        }
    }

    /** Into -pi .. pi. */
    static float wrap (float x) noexcept
    {
        return x - roundToInteger (x * (1.0f / twoPiF)) * twoPiF;
    }

    /** The source bins of the resampling for ratio r and the envelope positions m / r and m / F of the
        formant correction (index and fraction, as an interpolated envelope read takes them); made again
        only when a ratio changes. */
    void updateMaps (double r, double F) noexcept
    {
        if (r != mapRatio)
        {
            mapRatio = r;

            for (int j = 0; j <= K; ++j)
            {
                const auto uj = (size_t) j;
                const double s = (double) j / r;
                const auto i = (int64_t) s;
                const bool outside = ! (s < (double) (K + 1)) || i > K;
                sourceIndex[uj] = outside ? -1 : (int32_t) i;
                sourceNext[uj] = outside ? 0 : (int32_t) std::min (i + 1, (int64_t) K);
                sourceNearest[uj] = outside ? 0 : (int32_t) std::clamp ((int64_t) (s + 0.5), (int64_t) 0, (int64_t) K);
                sourceFrac[uj] = outside ? 0.0 : s - (double) i;

                const auto x = (float) std::clamp ((double) j / r, 0.0, (double) K);
                shiftIndex[uj] = (int32_t) x;
                shiftFrac[uj] = x - (float) shiftIndex[uj];
                shiftNext[uj] = std::min (shiftIndex[uj] + 1, lastBin);
            }
        }

        if (F != mapFormant)
        {
            mapFormant = F;

            for (int j = 0; j <= K; ++j)
            {
                const auto x = (float) std::clamp ((double) j / F, 0.0, (double) K);
                formantIndex[(size_t) j] = (int32_t) x;
                formantFrac[(size_t) j] = x - (float) formantIndex[(size_t) j];
                formantNext[(size_t) j] = std::min (formantIndex[(size_t) j] + 1, lastBin);
            }
        }
    }

    // Work arrays of one call.
    std::array<float, (size_t) numBins> mag {};
    std::array<float, (size_t) numBins> shiftedMag {};
    std::array<float, (size_t) numBins> freq {};
    std::array<float, (size_t) numBins> analysisPhase {};
    std::array<float, (size_t) numBins> shiftedFreq {};
    std::array<float, (size_t) numBins> sourcePhase {};
    std::array<float, (size_t) numBins> advance {}; // every bin's synthesis advance of this hop, wrapped
    std::array<float, (size_t) numBins> envelope {};
    std::array<double, (size_t) numBins + 1> cumLog {};
    std::array<int32_t, (size_t) numBins> peak {};
    std::array<int32_t, (size_t) numBins> envelopeLo {}, envelopeHi {};
    std::array<double, (size_t) numBins> envelopeInvCount {};
    std::array<float, (size_t) numBins> logMag {};
    std::array<float, (size_t) numBins> envShifted {}, envFormant {}; // the envelope at m / r and m / F
    std::array<double, (size_t) numBins> energyBefore {}, energyAfter {}, magRise {}; // per-bin terms of the sums
    std::array<bool, (size_t) numBins> isPeak {};
    std::array<float, (size_t) numBins + 4> paddedMag {};

    // Maps of updateMaps()
    double mapRatio = -1.0, mapFormant = -1.0;
    std::array<int32_t, (size_t) numBins> sourceIndex {}, sourceNearest {}, shiftIndex {}, formantIndex {};
    std::array<int32_t, (size_t) numBins> sourceNext {}, shiftNext {}, formantNext {}; // the index above, within the spectrum
    std::array<double, (size_t) numBins> sourceFrac {};
    std::array<float, (size_t) numBins> shiftFrac {}, formantFrac {};
};

} // namespace vesk
