#pragma once

#include "MathConstants.h"
#include "SpectralHistoryRead.h"
#include "WideVectors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace vesk
{

namespace detail
{
/** The speeds of gear set 1 Octaves, 2 Fifths or 3 Ratchet (count 0 for any other value). */
inline const float* gearTable (int gears, int& count) noexcept
{
    static constexpr float octaves[] = { -2.0f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f };
    static constexpr float fifths[] = { -2.0f, -4.0f / 3.0f, -1.0f, -2.0f / 3.0f, 0.0f, 2.0f / 3.0f, 1.0f, 4.0f / 3.0f, 2.0f };
    static constexpr float ratchet[] = { -2.0f, -1.0f, 0.0f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f };

    switch (gears)
    {
        case 1:
            count = 7;
            return octaves;
        case 2:
            count = 9;
            return fifths;
        case 3:
            count = 8;
            return ratchet;
        default:
            count = 0;
            return nullptr;
    }
}
} // namespace detail

/** Snaps n speeds u[k] into out[k] to the nearest entry of a gear set (1 Octaves, 2 Fifths, 3 Ratchet); of
    two equally near entries the smaller wins. Gear 0 (or any other value) copies the speeds. The table entries
    run in the outer loop so that the comparisons run over many values at once; distance is n floats of scratch. */
inline void snapSpeedsToGear (int gears, const float* __restrict u, float* __restrict out, float* __restrict distance, int n) noexcept
{
    int count = 0;
    const float* table = detail::gearTable (gears, count);

    if (table == nullptr)
    {
        std::copy (u, u + n, out);
        return;
    }

    const float first = table[0];

    for (int k = 0; k < n; ++k)
    {
        out[k] = first;
        distance[k] = std::abs (u[k] - first);
    }

    for (int i = 1; i < count; ++i)
    {
        const float t = table[i];

        for (int k = 0; k < n; ++k)
        {
            // Both stores unconditional (a select of loaded values), so the loop vectorises.
            const float d = std::abs (u[k] - t);
            const float dk = distance[k], ok = out[k];
            const bool closer = d < dk;
            distance[k] = std::min (d, dk);
            out[k] = closer ? t : ok;
        }
    }
}

/** The Speed lane: a second read position per bin that moves through the tail history at its own playback
    speed, in Free mode (an offset that runs away from the bin's delay) or Loop mode (two crossfaded heads
    looping behind the delay). The result enters the wet output only. */
template <int Order>
class SpeedLane
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;

    /** Values the per-bin step needs, fixed for one hop. */
    struct Hop
    {
        bool active = false;
        int mode = 0; // 0 Loop, 1 Free
        int rangeFrames = 2;
        int oldRangeFrames = 2;
        bool rangeChanged = false;
        bool physicsActive = false;
        float amount = 1.0f; // smoothed speed amount
        float physics = 1.0f; // smoothed physics
        float decay98 = 0.98f;
        float smoothCoef = 1.0f;
    };

    /** Clears the lane's state; the mode seen by the previous hop becomes speedMode. */
    void reset (int speedMode) noexcept
    {
        clearArrays();
        speedRe.fill (0.0f);
        speedIm.fill (0.0f);
        syncPhase = 0.0f;
        lastMode = speedMode;
        lastRangeFrames = -1;
    }

    /** For a lane in the state reset() leaves that takes over from hops that ran without it (inactive):
        the mode and range they saw last, as beginHop would have kept them. */
    void resume (int lastSpeedMode, int lastSpeedRangeFrames) noexcept
    {
        lastMode = lastSpeedMode;
        lastRangeFrames = lastSpeedRangeFrames;
    }

    /** The seeding after a reset zeroes the free offsets and the mix. */
    void clearOnSeed() noexcept
    {
        freeOffset.fill (0.0f);
        mix.fill (0.0f);
    }

    /** Any thread: asks the next hop to clear the lane state once. */
    void requestReset() noexcept { resetRequest.store (1, std::memory_order_release); }

    /** Per-hop preparation before the bins. binDelay (k) returns the bin's delay in hops for this hop.
        syncBeats is the host position in beats at this hop divided by the sync division, used only when
        syncedRestart holds. */
    template <typename BinDelayFn>
    Hop beginHop (bool active, int speedMode, int speedRangeFrames, int historyFrames, bool syncedRestart, double syncBeats, float smoothAmount, float smoothPhysics, float decay98, float smoothCoef, BinDelayFn&& binDelay) noexcept
    {
        const bool previous = resetRequest.exchange (0, std::memory_order_acq_rel) != 0;

        if (! active && (wasActive || previous))
            clearArrays();

        wasActive = active;

        if (active && speedMode != lastMode)
        {
            if (speedMode == 1)
            {
                for (int k = 0; k < numBins; ++k)
                    freeOffset[(size_t) k] = -loopPos[(size_t) k];
            }
            else
            {
                for (int k = 0; k < numBins; ++k)
                {
                    const float d = binDelay (k);
                    const float L = std::max (2.0f, std::min ((float) (historyFrames - 1) - d, (float) speedRangeFrames));
                    const float x = -freeOffset[(size_t) k];
                    loopPos[(size_t) k] = x - std::floor (x / L) * L;
                }
            }
        }

        lastMode = speedMode;

        Hop hop;
        hop.active = active;
        hop.mode = speedMode;
        hop.rangeFrames = speedRangeFrames;
        hop.rangeChanged = active && speedRangeFrames != lastRangeFrames && lastRangeFrames >= 2;
        hop.oldRangeFrames = lastRangeFrames;
        lastRangeFrames = speedRangeFrames;

        if (active && syncedRestart)
        {
            const double p = syncBeats;
            const auto phase = (float) ((p - std::floor (p)) * 6.283185307179586);

            if (phase < syncPhase)
                loopPos.fill (0.0f);

            syncPhase = phase;
        }

        hop.physicsActive = active && std::abs (smoothPhysics - 1.0f) > 1.0e-4f;
        hop.amount = smoothAmount;
        hop.physics = smoothPhysics;
        hop.decay98 = decay98;
        hop.smoothCoef = smoothCoef;
        return hop;
    }

    /** One bin: g is the speed after the gears, d the bin's delay in hops, (curRe, curIm) the delayed bin.
        Fills speedRe/speedIm[k] and moves mix[k]. */
    void processBin (const Hop& hop, int k, float g, float d, const SpectralHistoryView& tail, float advance, float advCos, float advSin, float curRe, float curIm) noexcept
    {
        const auto uk = (size_t) k;
        const int F = tail.frames;
        const float maxDelay = (float) (F - 1);
        const bool amountOn = hop.amount >= 0.02f;
        const bool stopped = amountOn && std::abs (g) <= 0.02f;
        bool moving = amountOn && std::abs (g) > 0.02f && std::abs (g - 1.0f) > 0.02f;
        float target = 0.0f;
        float outRe = 0.0f, outIm = 0.0f;

        auto readAt = [&] (float delay, float& re, float& im)
        {
            delay = std::clamp (delay, 1.0f, maxDelay);

            if (g >= 0.0f)
                readHistoryFractional (tail, k, delay, advance, advCos, advSin, re, im);
            else
                readHistoryConjugated (tail, k, delay, re, im);
        };

        if (hop.mode == 1)
        {
            float off = moving ? freeOffset[uk] + (g - 1.0f) : freeOffset[uk] * hop.decay98;
            off = std::clamp (off, d - maxDelay, d - 1.0f);
            freeOffset[uk] = off;
            target = (moving || stopped) ? hop.amount : 0.0f;
            mix[uk] += (target - mix[uk]) * hop.smoothCoef;

            if (! stopped)
                readAt (d - off, outRe, outIm);

            if (hop.physicsActive)
                applyPhysics (hop, uk, moving, g, advance, outRe, outIm);
        }
        else
        {
            float L = std::min (maxDelay - d, (float) hop.rangeFrames);
            const bool valid = L >= 2.0f;
            L = std::max (L, 2.0f);

            if (hop.rangeChanged)
                loopPos[uk] *= L / std::max (2.0f, std::min (maxDelay - d, (float) hop.oldRangeFrames));

            moving = moving && valid;

            if (moving)
            {
                float p = loopPos[uk] + 1.0f - g;
                p -= fastFloor (p / L) * L;
                loopPos[uk] = p;
                const float a = 0.5f - 0.5f * fastCos (6.2831853f * p / L);
                float q = p + 0.5f * L;
                q -= fastFloor (q / L) * L;

                float r1 = 0.0f, i1 = 0.0f, r2 = 0.0f, i2 = 0.0f;
                readAt (p + d, r1, i1);
                readAt (q + d, r2, i2);
                outRe = r1 * a + r2 * (1.0f - a);
                outIm = i1 * a + i2 * (1.0f - a);
                target = hop.amount;

                if (hop.physicsActive)
                    applyPhysics (hop, uk, true, g, advance, outRe, outIm);
            }
            else
            {
                loopPos[uk] *= hop.decay98;

                if (hop.physicsActive)
                    physicsPhase[uk] *= hop.decay98;

                if (stopped)
                {
                    target = hop.amount;
                }
                else
                {
                    outRe = curRe;
                    outIm = curIm;
                    target = 0.0f;
                }
            }

            mix[uk] += (target - mix[uk]) * hop.smoothCoef;
        }

        speedRe[uk] = outRe;
        speedIm[uk] = outIm;
    }

    /** processBin() of every bin in Loop mode (hop.mode 0), in passes: the loop positions and read delays,
        the history reads, then the phase turns, crossfade and physics over all bins at once. Each bin sees
        exactly the operations of processBin(). Only the first `bins` bins are processed. */
    VESK_WIDE_CLONES
    void processLoopBins (const Hop& hop, const float* __restrict g, const float* __restrict d, const SpectralHistoryView& tail, const float* __restrict advance, const float* __restrict advCos, const float* __restrict advSin, const float* __restrict curRe, const float* __restrict curIm, int bins = numBins) noexcept
    {
        const float maxDelay = (float) (tail.frames - 1);

        // 1. Loop positions, crossfade weights, read delays, mix.
        if (hop.rangeChanged)
            rescaleLoops (hop, d, maxDelay, bins);

        findLoopPositions (hop, g, d, maxDelay, bins);
        moveLoops (hop, d, maxDelay, bins);

        // 2. History reads of both heads: where each head's two rows lie, then the reads of the moving bins,
        // the rows interpolated, the fraction's phase turn still to come (a head running backwards reads its
        // whole row conjugated). The rows land all over the history: those of a bin a few bins ahead are
        // fetched early. The reads stay in line: in a function of their own the compiler lays out their
        // branches otherwise, and the pass costs about 1.6 % more.
        locateHeadRows (tail, bins);

        constexpr int prefetchAhead = 32;
        const float* __restrict hist = tail.data;

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;

            if (k + prefetchAhead < bins && state[uk + prefetchAhead] == 2)
            {
                const auto j = uk + prefetchAhead;
                __builtin_prefetch (hist + rowNewer1[j]);
                __builtin_prefetch (hist + rowOlder1[j]);
                __builtin_prefetch (hist + rowNewer2[j]);
                __builtin_prefetch (hist + rowOlder2[j]);
            }

            if (state[uk] != 2)
                continue;

            const float* x1 = hist + rowNewer1[uk];
            const float* y1 = hist + rowNewer2[uk];

            if (g[k] >= 0.0f)
            {
                const float ac = advCos[k], as = advSin[k];
                const auto interpolate = [ac, as] (const float* newer, const float* older, float f, float& re, float& im)
                {
                    // The older row advanced by one hop's phase.
                    const float x2r = older[0] * ac - older[1] * as;
                    const float x2i = older[1] * ac + older[0] * as;
                    re = newer[0] + (x2r - newer[0]) * f;
                    im = newer[1] + (x2i - newer[1]) * f;
                };

                interpolate (x1, hist + rowOlder1[uk], readFrac1[uk], readRe1[uk], readIm1[uk]);
                interpolate (y1, hist + rowOlder2[uk], readFrac2[uk], readRe2[uk], readIm2[uk]);
            }
            else
            {
                readRe1[uk] = x1[0];
                readIm1[uk] = -x1[1];
                readRe2[uk] = y1[0];
                readIm2[uk] = -y1[1];
            }
        }

        // 3. Phase turns, crossfade, physics, output.
        turnAndCrossfadeHeads (g, advance, bins);
        selectOutput (curRe, curIm, bins);

        if (hop.physicsActive)
            turnByPhysics (hop, g, advance, bins);
    }

    /** Output chain: the speed read replaces the wet bin by the bin's mix weight. */
    void mixInto (int k, float& re, float& im) const noexcept
    {
        const auto uk = (size_t) k;
        re += (speedRe[uk] - re) * mix[uk];
        im += (speedIm[uk] - im) * mix[uk];
    }

    std::array<float, (size_t) numBins> freeOffset {};
    std::array<float, (size_t) numBins> loopPos {};
    std::array<float, (size_t) numBins> physicsPhase {};
    std::array<float, (size_t) numBins> mix {};
    std::array<float, (size_t) numBins> speedRe {};
    std::array<float, (size_t) numBins> speedIm {};
    std::array<float, (size_t) numBins> laneSpeed {}, gearSpeed {}, gearDistance {}; // per-hop scratch: each bin's speed before and after the gears
    // Per-hop scratch of processLoopBins()
    std::array<float, (size_t) numBins> fadePhase {}, headDelay1 {}, headDelay2 {};
    std::array<float, (size_t) numBins> readRe1 {}, readIm1 {}, readFrac1 {}, readRe2 {}, readIm2 {}, readFrac2 {};
    std::array<float, (size_t) numBins> turnCos1 {}, turnSin1 {}, turnCos2 {}, turnSin2 {}, fadeCos {};
    std::array<int32_t, (size_t) numBins> state {};
    std::array<int32_t, (size_t) numBins> rowNewer1 {}, rowOlder1 {}, rowNewer2 {}, rowOlder2 {}; // history offsets of each head's rows
    float syncPhase = 0.0f;
    int lastMode = 0;
    int lastRangeFrames = -1;
    bool wasActive = false;
    std::atomic<uint8_t> resetRequest { 0 };

private:
    //==============================================================================
    // The passes of processLoopBins(), in order (inlined into each of its builds)

    /** The loop positions scaled to a range that changed. */
    VESK_ALWAYS_INLINE void rescaleLoops (const Hop& hop, const float* d, float maxDelay, int bins) noexcept
    {
        for (int k = 0; k < bins; ++k)
        {
            const float dk = d[k];
            const float L = std::max (std::min (maxDelay - dk, (float) hop.rangeFrames), 2.0f);
            loopPos[(size_t) k] *= L / std::max (2.0f, std::min (maxDelay - dk, (float) hop.oldRangeFrames));
        }
    }

    /** Every bin's state (2 moving, 1 stopped, 0 held), loop length and both candidate head positions, held
        in the head arrays until moveLoops(). Both branches of a bin are computed and the result selected,
        so the pass vectorises (the selected values are those of processBin()). */
    VESK_ALWAYS_INLINE void findLoopPositions (const Hop& hop, const float* g, const float* d, float maxDelay, int bins) noexcept
    {
        const bool amountOn = hop.amount >= 0.02f;
        const float rangeFrames = (float) hop.rangeFrames;

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            const float gk = g[k], dk = d[k];
            const bool stopped = amountOn & (std::abs (gk) <= 0.02f);
            const bool turning = ((int) amountOn & (int) (std::abs (gk) > 0.02f) & (int) (std::abs (gk - 1.0f) > 0.02f)) != 0;
            float L = std::min (maxDelay - dk, rangeFrames);
            const bool valid = L >= 2.0f;
            L = std::max (L, 2.0f);
            const bool moving = turning & valid;

            float p = loopPos[uk] + 1.0f - gk;
            p -= fastFloor (p / L) * L;
            float q = p + 0.5f * L;
            q -= fastFloor (q / L) * L;

            state[uk] = 2 * (int32_t) moving + (int32_t) (stopped & ! moving); // 2 moving, 1 stopped, 0 held
            fadePhase[uk] = L;
            headDelay1[uk] = p;
            headDelay2[uk] = q;
        }
    }

    /** The moving bins take the new position, the others decay; the crossfade phase and both heads' read
        delays; the mix moves toward the amount (moving or stopped) or 0. */
    VESK_ALWAYS_INLINE void moveLoops (const Hop& hop, const float* d, float maxDelay, int bins) noexcept
    {
        const bool decayPhysics = hop.physicsActive;
        const float decay98 = hop.decay98, amount = hop.amount, smoothCoef = hop.smoothCoef;

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            const bool moving = state[uk] == 2;
            const float L = fadePhase[uk], p = headDelay1[uk], q = headDelay2[uk], dk = d[k];

            loopPos[uk] = moving ? p : loopPos[uk] * decay98;
            physicsPhase[uk] *= (decayPhysics & ! moving) ? decay98 : 1.0f; // x 1 leaves it exactly
            fadePhase[uk] = moving ? 6.2831853f * p / L : 0.0f;
            const float h1 = p + dk, h2 = q + dk; // std::clamp (h, 1, maxDelay), written out by value
            headDelay1[uk] = moving ? (h1 < 1.0f ? 1.0f : (maxDelay < h1 ? maxDelay : h1)) : 1.0f;
            headDelay2[uk] = moving ? (h2 < 1.0f ? 1.0f : (maxDelay < h2 ? maxDelay : h2)) : 1.0f;

            const float target = state[uk] != 0 ? amount : 0.0f;
            mix[uk] += (target - mix[uk]) * smoothCoef;
        }
    }

    /** Where each head's two rows lie in the history and the fraction between them, over all bins at once
        (a bin that does not move reads the newest rows, and its values are not used). */
    VESK_ALWAYS_INLINE void locateHeadRows (const SpectralHistoryView& tail, int bins) noexcept
    {
        const SpectralHistoryView rows = tail;
        const int F1 = rows.frames - 1, rowStride = rows.bins * 2;

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            const auto rowsOf = [=] (float delay, int32_t& older, int32_t& newer, float& frac)
            {
                const auto i = (int) delay;
                frac = delay - (float) i;
                const int i2 = std::min (F1, i + 1);
                newer = (rows.rowAt (i) * rowStride) + 2 * k;
                older = (rows.rowAt (i2) * rowStride) + 2 * k;
            };

            rowsOf (headDelay1[uk], rowOlder1[uk], rowNewer1[uk], readFrac1[uk]);
            rowsOf (headDelay2[uk], rowOlder2[uk], rowNewer2[uk], readFrac2[uk]);
        }
    }


    /** Both heads' reads turned back by their fraction's phase (forward heads only) and crossfaded into
        readRe1 / readIm1: the moving value, selected by selectOutput(). */
    VESK_ALWAYS_INLINE void turnAndCrossfadeHeads (const float* g, const float* advance, int bins) noexcept
    {
        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            float s1, c1, s2, c2, sa, ca;
            fastSinCos (readFrac1[uk] * advance[k], s1, c1);
            fastSinCos (readFrac2[uk] * advance[k], s2, c2);
            fastSinCos (fadePhase[uk], sa, ca);
            turnCos1[uk] = c1;
            turnSin1[uk] = s1;
            turnCos2[uk] = c2;
            turnSin2[uk] = s2;
            fadeCos[uk] = ca;
        }

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            const bool forward = g[k] >= 0.0f;
            const float c1 = turnCos1[uk], s1 = turnSin1[uk], c2 = turnCos2[uk], s2 = turnSin2[uk];
            const float a = 0.5f - 0.5f * fadeCos[uk];

            const float y1r = readRe1[uk], y1i = readIm1[uk], y2r = readRe2[uk], y2i = readIm2[uk];
            const float r1 = forward ? y1r * c1 + y1i * s1 : y1r;
            const float i1 = forward ? y1i * c1 - y1r * s1 : y1i;
            const float r2 = forward ? y2r * c2 + y2i * s2 : y2r;
            const float i2 = forward ? y2i * c2 - y2r * s2 : y2i;
            readRe1[uk] = r1 * a + r2 * (1.0f - a); // the moving value, selected below
            readIm1[uk] = i1 * a + i2 * (1.0f - a);
        }
    }

    /** Every bin's output: the crossfaded heads while moving, silence while stopped, the delayed bin
        (curRe, curIm) while held. A pass of its own, so that each pass has few enough selects to vectorise. */
    VESK_ALWAYS_INLINE void selectOutput (const float* curRe, const float* curIm, int bins) noexcept
    {
        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            const int st = state[uk];
            const float cr = curRe[k], ci = curIm[k], mr = readRe1[uk], mi = readIm1[uk];
            const float heldRe = st == 1 ? 0.0f : cr;
            const float heldIm = st == 1 ? 0.0f : ci;
            speedRe[uk] = st == 2 ? mr : heldRe;
            speedIm[uk] = st == 2 ? mi : heldIm;
        }
    }

    /** The physics: every moving bin's output turned by a phase that runs with its speed's distance from 1. */
    VESK_ALWAYS_INLINE void turnByPhysics (const Hop& hop, const float* g, const float* advance, int bins) noexcept
    {
        const float physicsScale = hop.physics - 1.0f;

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            const bool moving = state[uk] == 2;
            float s = physicsScale * (g[k] - 1.0f) * advance[k];
            s -= fastFloor (s / twoPiF + 0.5f) * twoPiF;
            float ph = physicsPhase[uk] + s;
            ph = ph > piF ? ph - twoPiF : (ph < -piF ? ph + twoPiF : ph);
            ph = moving ? ph : physicsPhase[uk];
            physicsPhase[uk] = ph;

            float sn, c;
            fastSinCos (ph, sn, c);
            const float re = speedRe[uk], im = speedIm[uk];
            speedRe[uk] = moving ? re * c - im * sn : re;
            speedIm[uk] = moving ? im * c + re * sn : im;
        }
    }

    void clearArrays() noexcept
    {
        freeOffset.fill (0.0f);
        mix.fill (0.0f);
        loopPos.fill (0.0f);
        physicsPhase.fill (0.0f);
    }

    void applyPhysics (const Hop& hop, size_t k, bool moving, float g, float advance, float& re, float& im) noexcept
    {

        if (! moving)
        {
            physicsPhase[k] *= hop.decay98;
        }
        else
        {
            float s = (hop.physics - 1.0f) * (g - 1.0f) * advance;
            s -= fastFloor (s / twoPiF + 0.5f) * twoPiF;
            float ph = physicsPhase[k] + s;

            if (ph > piF)
                ph -= twoPiF;
            else if (ph < -piF)
                ph += twoPiF;

            physicsPhase[k] = ph;
        }

        float sn, c;
        fastSinCos (physicsPhase[k], sn, c);
        const float r = re * c - im * sn;
        im = im * c + re * sn;
        re = r;
    }
};

} // namespace vesk
