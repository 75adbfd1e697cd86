/*
 * Tests KeyRetune<9>, which moves complex bins of one spectrum row toward targets from a scale map
 * or, while notes are held, from a note map, with per-bin amounts that glide from hop to hop.
 * RetuneRig owns one retuner, reset once, with an identity scale map, a note map without targets
 * and a fixed varied input. run updates the held notes, processes one hop into the interleaved out
 * row and splits it into outRe and outIm. The tests check the identity map, moves, merging onto
 * one target, energy bounds, held-note priority with an equal-power crossfade, and non-finite
 * input.
 */
#include "engine/KeyRetune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
using namespace vesk;

// 257 bins are bins 0 .. 256 of a 512-point spectrum.
constexpr int B = 257;
using Retune = KeyRetune<9>;

struct RetuneRig
{
    RetuneRig()
        : vRe (B), vIm (B), outRe (B), outIm (B), out (2 * B), rollOff (B, 1.0f), scaleMap (B), noteMap (B, -1), held (12, 0.0f)
    {
        retune->reset();
        std::iota (scaleMap.begin(), scaleMap.end(), 0);

        for (int k = 0; k < B; ++k)
        {
            // The input takes small values that vary from bin to bin: real parts from -0.03 to
            // 0.07, imaginary parts from -0.05 to 0.07.
            vRe[(size_t) k] = 0.01f * (float) ((k * 37) % 11) - 0.03f;
            vIm[(size_t) k] = 0.02f * (float) ((k * 13) % 7) - 0.05f;
        }
    }

    void run (float keyAmount, float glide = 1.0f, bool useNotes = false)
    {
        // The flag updateHeldNotes returns is passed to process as tailOn; without notes the held
        // level passed in is 0.
        const bool tailOn = retune->updateHeldNotes (useNotes ? 1.0f : 0.0f, held.data(), useNotes, 1.0f, 1.0f, 1.0f);
        // Without notes no note map is passed, so only the scale map applies.
        retune->process (vRe.data(), vIm.data(), out.data(), scaleMap.data(), useNotes ? noteMap.data() : nullptr, keyAmount, tailOn, rollOff.data(), glide);

        for (size_t k = 0; k < (size_t) B; ++k)
        {
            outRe[k] = out[2 * k];
            outIm[k] = out[2 * k + 1];
        }
    }

    double energy (const std::vector<float>& re, const std::vector<float>& im) const
    {
        double e = 0.0;
        for (size_t k = 0; k < re.size(); ++k)
            e += (double) re[k] * re[k] + (double) im[k] * im[k];
        return e;
    }

    std::unique_ptr<Retune> retune = std::make_unique<Retune>();
    std::vector<float> vRe, vIm, outRe, outIm, out, rollOff; // out: the tail row as written
    std::vector<int32_t> scaleMap, noteMap;
    std::vector<float> held;
};

TEST (KeyRetune, IdentityMapLeavesTheTailUnchanged)
{
    RetuneRig rig;

    for (int hop = 0; hop < 5; ++hop)
    {
        // Over several gliding hops, bins mapped to themselves must come out as they went in.
        rig.run (1.0f, 0.3f);

        for (int k = 0; k < B; ++k)
        {
            EXPECT_NEAR (rig.outRe[(size_t) k], rig.vRe[(size_t) k], 1e-6f * (1.0f + std::abs (rig.vRe[(size_t) k])));
            EXPECT_NEAR (rig.outIm[(size_t) k], rig.vIm[(size_t) k], 1e-6f * (1.0f + std::abs (rig.vIm[(size_t) k])));
        }
    }
}

TEST (KeyRetune, FullLockWithoutGlideMovesTheBinInOneHop)
{
    RetuneRig rig;
    rig.scaleMap[40] = 42;
    rig.vRe[40] = 3.0f;
    rig.vIm[40] = -4.0f;
    rig.vRe[42] = 0.0f;
    rig.vIm[42] = 0.0f;
    rig.run (1.0f, 1.0f);

    EXPECT_EQ (rig.outRe[40], 0.0f);
    EXPECT_EQ (rig.outIm[40], 0.0f);
    EXPECT_NEAR (rig.outRe[42], 3.0f, 1e-5f);
    EXPECT_NEAR (rig.outIm[42], -4.0f, 1e-5f);
}

TEST (KeyRetune, TwoBinsOnOneTargetSumEnergyWithTheLouderPhase)
{
    RetuneRig rig;
    std::fill (rig.vRe.begin(), rig.vRe.end(), 0.0f);
    std::fill (rig.vIm.begin(), rig.vIm.end(), 0.0f);
    rig.scaleMap[50] = 52;
    rig.scaleMap[51] = 52;
    rig.vRe[50] = 0.0f;
    rig.vIm[50] = 2.0f; // quieter, phase +90 degrees
    rig.vRe[51] = -3.0f;
    rig.vIm[51] = 0.0f; // louder, phase 180 degrees
    rig.run (1.0f, 1.0f);

    // Energies 4 and 9 add to 13, so the target gets magnitude √13 ≈ 3.606 at the louder bin's
    // 180° phase, that is -√13 + 0i.
    EXPECT_NEAR (rig.outRe[52], -std::sqrt (13.0f), 1e-5f);
    EXPECT_NEAR (rig.outIm[52], 0.0f, 1e-6f);
}

TEST (KeyRetune, EnergyNeverRisesAndHighBinsStay)
{
    RetuneRig rig;

    // Many bins pile in pairs onto targets whose own content has the opposite phase.
    for (int k = 20; k < 200; k += 2)
        rig.scaleMap[(size_t) k] = k + 1;

    for (int k = 150; k < B; ++k)
        rig.rollOff[(size_t) k] = 0.0f; // above 7 kHz in the engine

    for (int hop = 0; hop < 8; ++hop)
    {
        rig.run (0.7f, 0.5f);
        // The 1e-6 relative margin allows for float rounding only.
        EXPECT_LE (rig.energy (rig.outRe, rig.outIm), rig.energy (rig.vRe, rig.vIm) * (1.0 + 1e-6));

        for (int k = 150; k < B; ++k)
            EXPECT_EQ (rig.retune->amount[(size_t) k], 0.0f) << k;
    }
}

TEST (KeyRetune, HeldNoteWinsOverKeyLockAndGlidesWithConstantPower)
{
    RetuneRig rig;
    std::fill (rig.vRe.begin(), rig.vRe.end(), 0.0f);
    std::fill (rig.vIm.begin(), rig.vIm.end(), 0.0f);
    rig.vRe[60] = 1.0f;
    rig.scaleMap[60] = 61;
    rig.noteMap[60] = 64 | (4 << 16);
    rig.held[4] = 1.0f;
    rig.run (1.0f, 1.0f, true);

    // The held note's target 64 takes the energy; the scale target 61 gets none.
    EXPECT_NEAR (rig.outRe[64], 1.0f, 1e-6f);
    EXPECT_EQ (rig.outRe[61], 0.0f);

    // Release the note: key lock takes over and the energy crossfades from 64 to 61 with equal power.
    rig.held[4] = 0.0f;
    rig.run (1.0f, 0.25f, true);
    const float q = 0.25f;
    const float r = rig.retune->amount[60];
    // With glide 0.25, target 61 gets a quarter of the power r² and target 64 the rest, so their
    // powers sum to r².
    EXPECT_NEAR (rig.outRe[61] * rig.outRe[61], q * r * r, 1e-5f);
    EXPECT_NEAR (rig.outRe[64] * rig.outRe[64], (1.0f - q) * r * r, 1e-5f);
}

TEST (KeyRetune, NonFiniteValuesAreNotWritten)
{
    RetuneRig rig;
    rig.vRe[30] = std::numeric_limits<float>::infinity();
    rig.vIm[31] = std::numeric_limits<float>::quiet_NaN();
    rig.scaleMap[30] = 33;
    rig.run (1.0f);

    // Infinite and NaN input must not reach any bin of the row, moved or not.
    for (int k = 0; k < B; ++k)
        EXPECT_TRUE (std::isfinite (rig.outRe[(size_t) k]) && std::isfinite (rig.outIm[(size_t) k])) << k;
}

} // namespace
