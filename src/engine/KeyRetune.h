#pragma once

#include "WideVectors.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace vesk
{

/** Key lock and play-the-tail: moves part of each write-back bin's energy to a target bin (the nearest
    scale degree, or the nearest held note) before the tail is written, gliding between targets with
    equal power and never raising the total energy. */
template <int Order>
class KeyRetune
{
public:
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;

    /** The work arrays of one process call (written before they are read, kept for no later call). */
    struct Work
    {
        std::array<float, (size_t) numBins> keptRe {}, keptIm {};
        std::array<float, (size_t) numBins> energy {}, loudest {}, loudRe {}, loudIm {};
    };

    /** A stage with work arrays of its own. */
    KeyRetune()
        : ownWork (std::make_unique<Work>()), work (*ownWork)
    {
    }

    /** A stage working in shared, which must outlive it and serve no other call at the same time. */
    explicit KeyRetune (Work& shared)
        : work (shared)
    {
    }

    KeyRetune (const KeyRetune&) = delete;
    KeyRetune& operator= (const KeyRetune&) = delete;

    /** Targets back to the bins themselves, crossfades complete, amounts and held levels 0.
        smoothTailPlay keeps its value. */
    void reset() noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            target[(size_t) k] = k;
            prevTarget[(size_t) k] = k;
        }

        fade.fill (1.0f);
        amount.fill (0.0f);
        heldLevel.fill (0.0f);
        moving = false;
    }

    /** Whether the last call still moved energy: the stage keeps running until every amount has
        glided back to 0 after key lock or play-the-tail is released. */
    bool isMoving() const noexcept { return moving; }

    /** Per hop: moves the held-note followers; returns tailOn (some level above 1e-4 and a note map). */
    bool updateHeldNotes (float tailPlay, const float* heldNoteLevel, bool hasNoteMap, float smoothCoef, float noteAttack, float noteRelease) noexcept
    {
        smoothTailPlay += (tailPlay - smoothTailPlay) * smoothCoef;
        bool any = false;

        for (int c = 0; c < 12; ++c)
        {
            const float t = smoothTailPlay * heldNoteLevel[c];
            float& h = heldLevel[(size_t) c];
            h += (t - h) * (t > h ? noteAttack : noteRelease);
            any = any || h > 1.0e-4f;
        }

        return any && hasNoteMap;
    }

    /** Retunes the write-back spectrum (vRe, vIm) into the tail row out (each bin's real part, then its
        imaginary part). keyAmount is the key lock amount (0 when off), scaleMap/noteMap the current maps
        (nullptr when none). Non-finite values are written as 0. Only the first `bins` bins run: the rest
        of the row is written as 0, and what would move up into it is left out. */
    VESK_WIDE_CLONES
    void process (const float* __restrict vRe, const float* __restrict vIm, float* __restrict out, const int32_t* __restrict scaleMap, const int32_t* __restrict noteMap, float keyAmount, bool tailOn, const float* __restrict highRollOff, float glideCoef, int bins = numBins) noexcept
    {
        work.energy.fill (0.0f);
        work.loudest.fill (-1.0f);
        work.loudRe.fill (0.0f);
        work.loudIm.fill (0.0f);

        double before = 0.0;
        moving = false;

        for (int k = 0; k < bins; ++k)
        {
            const auto uk = (size_t) k;
            int t = k;
            float a = 0.0f;
            bool tailTaken = false;

            if (tailOn && noteMap != nullptr && noteMap[k] >= 0)
            {
                const float a2 = heldLevel[(size_t) ((noteMap[k] >> 16) % 12)] * highRollOff[k];

                if (a2 > 1.0e-4f)
                {
                    t = clampBin (noteMap[k] & 0xFFFF);
                    a = a2;
                    tailTaken = true;
                }
            }

            if (! tailTaken && scaleMap != nullptr && keyAmount > 0.0f)
            {
                const float a2 = keyAmount * highRollOff[k];

                if (a2 > 1.0e-4f)
                {
                    t = clampBin (scaleMap[k]);
                    a = a2;
                }
            }

            if (a > 1.0e-4f && t != target[uk])
            {
                prevTarget[uk] = target[uk];
                target[uk] = t;
                fade[uk] = 0.0f;
            }

            amount[uk] += (a - amount[uk]) * glideCoef;
            const float R = amount[uk] > 1.0e-4f ? amount[uk] : 0.0f;
            moving = moving || R > 0.0f;
            fade[uk] = std::min (fade[uk] + glideCoef, 1.0f);
            const float Q = fade[uk];

            const float vr = vRe[k], vi = vIm[k];
            const float v2 = vr * vr + vi * vi;
            before += (double) v2;
            work.keptRe[uk] = vr * (1.0f - R);
            work.keptIm[uk] = vi * (1.0f - R);

            if (R > 0.0f)
            {
                addMoved (prevTarget[uk], std::sqrt (1.0f - Q) * R, v2, vr, vi);
                addMoved (target[uk], std::sqrt (Q) * R, v2, vr, vi);
            }
        }

        for (int t = 0; t < bins; ++t)
        {
            const auto ut = (size_t) t;
            const float p2 = work.loudRe[ut] * work.loudRe[ut] + work.loudIm[ut] * work.loudIm[ut];

            if (work.energy[ut] > 0.0f && p2 > 1.0e-30f)
            {
                const float s = std::sqrt (work.energy[ut] / p2);
                work.keptRe[ut] += work.loudRe[ut] * s;
                work.keptIm[ut] += work.loudIm[ut] * s;
            }
        }

        double after = 0.0;

        for (int k = 0; k < bins; ++k)
            after += (double) work.keptRe[(size_t) k] * work.keptRe[(size_t) k] + (double) work.keptIm[(size_t) k] * work.keptIm[(size_t) k];

        const auto g = (after > before && after > 1.0e-30) ? (float) std::sqrt (before / after) : 1.0f;

        for (int k = 0; k < bins; ++k)
        {
            const float r = work.keptRe[(size_t) k] * g;
            const float i = work.keptIm[(size_t) k] * g;
            out[2 * k] = std::isfinite (r) ? r : 0.0f;
            out[2 * k + 1] = std::isfinite (i) ? i : 0.0f;
        }

        std::fill (out + 2 * bins, out + 2 * numBins, 0.0f);
    }

    float smoothTailPlay = 0.0f;
    std::array<float, 12> heldLevel {};
    std::array<float, (size_t) numBins> amount {};
    std::array<int32_t, (size_t) numBins> target {};
    std::array<int32_t, (size_t) numBins> prevTarget {};
    std::array<float, (size_t) numBins> fade {};

private:
    bool moving = false;
    static int clampBin (int t) noexcept { return std::clamp (t, 0, numBins - 1); }

    void addMoved (int t, float w, float v2, float vr, float vi) noexcept
    {
        if (w <= 1.0e-6f)
            return;

        const auto ut = (size_t) t;
        const float e = w * w * v2;
        work.energy[ut] += e;

        if (e > work.loudest[ut])
        {
            work.loudest[ut] = e;
            work.loudRe[ut] = vr;
            work.loudIm[ut] = vi;
        }
    }

    std::unique_ptr<Work> ownWork; // none when the work arrays are shared
    Work& work;
};

} // namespace vesk
