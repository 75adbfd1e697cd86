/*
 * Tests for the stereo frame stage, pan rotation, the stage-needed check and the mode and band
 * table builders, on 33 bins. StageFixture holds a StereoStageState that carries over between run
 * calls. It also holds coefficients for a 128-sample hop at 48 kHz, controls each test sets, and
 * per-bin maps whose StereoBinMaps pointers refer to its own buffers. run rewrites the four
 * spectrum arrays in place. The tests compare results with mid and side arithmetic, mid = (L +
 * R)/2 and side = (L - R)/2, and read the side gain as |side out| / |side in|.
 */
#include "engine/StereoStage.h"
#include "engine/StereoTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using namespace vesk;

// With 33 bins, a 64-point table covers them all.
constexpr int bins = 33;

// A vector indexed by int, as the engine's bin loops are.
template <typename T>
struct Buf : std::vector<T>
{
    using std::vector<T>::vector;
    // Indexing by int mirrors the engine's bin loops, without casts at each use.
    T& operator[] (int i) { return this->data()[i]; }
    const T& operator[] (int i) const { return this->data()[i]; }
};

struct Spectra
{
    Buf<float> lRe = Buf<float> (bins), lIm = Buf<float> (bins);
    Buf<float> rRe = Buf<float> (bins), rIm = Buf<float> (bins);

    // A fixed seed gives the same spectra on every run. Values lie in [-100, 100] and are drawn as
    // left re, left im, right re, right im per bin.
    static Spectra random (unsigned seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> d (-100.0f, 100.0f);
        Spectra s;
        for (int k = 0; k < bins; ++k)
            s.lRe[k] = d (gen), s.lIm[k] = d (gen), s.rRe[k] = d (gen), s.rIm[k] = d (gen);
        return s;
    }

    static Spectra constant (std::complex<float> l, std::complex<float> r)
    {
        Spectra s;
        for (int k = 0; k < bins; ++k)
            s.lRe[k] = l.real(), s.lIm[k] = l.imag(), s.rRe[k] = r.real(), s.rIm[k] = r.imag();
        return s;
    }

    std::complex<float> left (int k) const { return { lRe[k], lIm[k] }; }
    std::complex<float> right (int k) const { return { rRe[k], rIm[k] }; }
};

struct StageFixture
{
    // 128/48000 s ≈ 2.667 ms per hop. The time-constant checks below use this value.
    static constexpr double hopSeconds = 128.0 / 48000.0;
    StereoStageState<bins> state;
    StereoStageCoefs coefs = StereoStageCoefs::forHop (hopSeconds);
    StereoFrameControls ctl;
    Buf<int> band24 = Buf<int> (bins);
    // A rise of 1 in every bin.
    Buf<float> lowRise = Buf<float> (bins, 1.0f);
    Buf<float> spreadSign = Buf<float> (bins), spreadCos = Buf<float> (bins),
               spreadSin = Buf<float> (bins);
    StereoBinMaps maps;

    StageFixture()
    {
        for (int k = 0; k < bins; ++k)
        {
            // k·24/33 assigns bins to 24 bands: bin 13 goes to band 9, bins 14 and 15 to band 10,
            // bin 16 to band 11, and bin 32 is capped at 23.
            band24[k] = std::min (23, k * 24 / bins);
            // Every third bin has sign -1. The cos and sin give each bin a rotation angle of
            // 0.3·k.
            spreadSign[k] = (k % 3 == 0) ? -1.0f : 1.0f;
            spreadCos[k] = std::cos (0.3f * k);
            spreadSin[k] = std::sin (0.3f * k);
        }
        // maps points into this fixture's own buffers. A copied fixture would still point at the
        // original's buffers, so each test uses its fixture where it was built.
        maps = { band24.data(), lowRise.data(), spreadSign.data(), spreadCos.data(), spreadSin.data() };
    }

    // The stage works on the spectra in place. The same state advances one hop per call.
    void run (Spectra& s) { processStereoFrameBins (state, coefs, ctl, maps, s.lRe.data(), s.lIm.data(), s.rRe.data(), s.rIm.data()); }

    // Side gain q of bin k after the stage, from an input whose mid and side are both non-zero.
    static float sideGain (const Spectra& in, const Spectra& out, int k)
    {
        // This needs a non-zero side in the input, or the ratio divides by zero.
        const auto s = (in.left (k) - in.right (k)) * 0.5f;
        const auto sOut = (out.left (k) - out.right (k)) * 0.5f;
        return std::abs (sOut) / std::abs (s);
    }
};

TEST (StereoFrame, NeutralSettingsLeaveSpectraBitExact)
{
    StageFixture fx;
    fx.ctl.displayActive = true;
    fx.ctl.stereoMorph = 1.0f; // a stereo mode alone acts only through spread
    Buf<float> mode (4 * bins);
    // A size of 64 gives 33 bins × 4 floats, exactly the buffer. Mode 2 is used.
    buildStereoModeTable (mode.data(), 64, 2);
    fx.ctl.modeTable = mode.data();

    const auto in = Spectra::random (1);
    auto s = in;
    fx.run (s);
    // The check requires bit-exact equality, not closeness.
    EXPECT_EQ (s.lRe, in.lRe);
    EXPECT_EQ (s.lIm, in.lIm);
    EXPECT_EQ (s.rRe, in.rRe);
    EXPECT_EQ (s.rIm, in.rIm);
}

TEST (StereoFrame, WidthAndWidthLaneScaleTheSide)
{
    const auto in = Spectra::random (2);

    {
        StageFixture fx;
        // Width 2 must double the side and keep the mid, so L = m + 2s and R = m - 2s.
        fx.ctl.width = 2.0f;
        auto s = in;
        fx.run (s);
        for (int k = 0; k < bins; ++k)
        {
            const auto m = (in.left (k) + in.right (k)) * 0.5f, side = (in.left (k) - in.right (k)) * 0.5f;
            EXPECT_LT (std::abs (s.left (k) - (m + 2.0f * side)), 1e-4f);
            EXPECT_LT (std::abs (s.right (k) - (m - 2.0f * side)), 1e-4f);
        }
    }

    // A Width lane of 0 in every bin.
    Buf<float> lane (bins, 0.0f);
    {
        StageFixture fx;
        fx.ctl.widthLane = lane.data();
        auto s = in;
        fx.run (s);
        for (int k = 0; k < bins; ++k)
        {
            EXPECT_EQ (s.left (k), s.right (k)); // a Width lane of 0 makes the wet mono
            EXPECT_LT (std::abs (s.left (k) - (in.left (k) + in.right (k)) * 0.5f), 1e-4f);
        }
    }

    std::fill (lane.begin(), lane.end(), 0.5f);
    {
        StageFixture fx;
        fx.ctl.widthLane = lane.data();
        fx.ctl.widthModOffset = 0.5f; // widthMod 1.5 multiplies the side gain too
        auto s = in;
        fx.run (s);
        for (int k = 0; k < bins; ++k)
            EXPECT_NEAR (StageFixture::sideGain (in, s, k), 1.5f, 1e-4f);
    }

    // The stereo band table scales the side per bin.
    Buf<float> band (bins);
    // Per-bin weights of 0 to 0.6, repeating every 7 bins. Each bin's side gain must equal its
    // weight, including 0 where k is a multiple of 7.
    for (int k = 0; k < bins; ++k)
        band[k] = 0.1f * (float) (k % 7);
    {
        StageFixture fx;
        fx.ctl.bandWeights = band.data();
        auto s = in;
        fx.run (s);
        for (int k = 0; k < bins; ++k)
            EXPECT_NEAR (StageFixture::sideGain (in, s, k), band[k], 1e-4f);
    }
}

TEST (StereoFrame, SpreadDecorrelatesOnlyThroughTheSide)
{
    // Mono input: spread turns part of the mid into side; the mid itself is kept.
    const auto in = Spectra::constant ({ 1.0f, 0.5f }, { 1.0f, 0.5f });
    Buf<float> mode (4 * bins);
    buildStereoModeTable (mode.data(), 64, 3);

    for (bool withTable : { false, true })
    {
        StageFixture fx;
        fx.ctl.spread = 0.5f;
        // The test runs once with no table, where spread uses the fixture's per-bin sign and
        // angle, and once with the mode 3 table.
        fx.ctl.modeTable = withTable ? mode.data() : nullptr;
        auto s = in;
        fx.run (s);
        for (int k = 0; k < bins; ++k)
        {
            const auto m = in.left (k);
            // The mid must come through within 1e-6 whichever spread path runs.
            EXPECT_LT (std::abs ((s.left (k) + s.right (k)) * 0.5f - m), 1e-6f);
            const auto side = (s.left (k) - s.right (k)) * 0.5f;
            std::complex<float> expected;
            if (withTable)
                expected = m * std::complex<float> (mode[4 * k], mode[4 * k + 1]) * 0.5f;
            else
                expected = m * std::complex<float> (0.1f * fx.spreadCos[k], 0.1f * fx.spreadSin[k] + 0.5f * fx.spreadSign[k]);
            EXPECT_LT (std::abs (side - expected), 1e-6f) << k;
        }
    }
}

TEST (StereoFrame, MonoGuardFallsInFiveAndRecoversInTwoHundredMs)
{
    StageFixture fx;
    const double t = StageFixture::hopSeconds;

    // Left and right in antiphase: measured with the display on (guard off), the correlation reaches -1.
    const auto anti = Spectra::constant ({ 1.0f, 0.0f }, { -1.0f, 0.0f });
    fx.ctl.displayActive = true;
    fx.ctl.width = 1.00011f; // keeps the stage running while the guard is off
    for (int i = 0; i < 50; ++i)
    {
        auto s = anti;
        fx.run (s);
    }
    // Bins 4 to 5 fall in band 3. After 50 hops of antiphase, its correlation sits exactly at -1.
    EXPECT_FLOAT_EQ (fx.state.bandCorrelation[3], -1.0f);

    // Guard 1: the side gain falls toward 0 with the 5 ms coefficient.
    fx.ctl.width = 1.0f;
    fx.ctl.monoGuard = 1.0f;
    // t/0.005 ≈ 0.533, so bin 10 (band 7) has a gain of about 0.587 after one hop and 0.118 after
    // four.
    for (int n = 1; n <= 4; ++n)
    {
        auto s = anti;
        fx.run (s);
        EXPECT_NEAR (StageFixture::sideGain (anti, s, 10), std::exp (-n * t / 0.005), 1e-5) << n;
    }

    // Correlated input with a side part: the gain recovers toward 1 with the 200 ms coefficient.
    for (auto& g : fx.state.bandGain)
        g = 0.0f;
    // Zero gains, very large averages and correlation 1 put the state where long in-phase input
    // would leave it. Recovery then starts at once from 0.
    const float big = 1.0e6f;
    fx.state.crossAverage.fill (big);
    fx.state.leftPowerAverage.fill (big);
    fx.state.rightPowerAverage.fill (big);
    fx.state.bandCorrelation.fill (1.0f);
    const auto corr = Spectra::constant ({ 1.0f, 0.0f }, { 0.5f, 0.0f });
    for (int n = 1; n <= 40; ++n)
    {
        auto s = corr;
        fx.run (s);
        if (n % 10 == 0)
        {
            // At n = 10 the expected gain is 1 - e^(-0.133) ≈ 0.125, and at n = 40 it is 1 -
            // e^(-0.533) ≈ 0.413.
            EXPECT_NEAR (StageFixture::sideGain (corr, s, 10), 1.0 - std::exp (-n * t / 0.2), 1e-4) << n;
        }
    }
}

TEST (StereoFrame, MonoGuardCorrelationAveragesOverEightyMs)
{
    StageFixture fx;
    fx.ctl.monoGuard = 1.0f;
    const auto same = Spectra::constant ({ 1.0f, 0.0f }, { 1.0f, 0.0f });
    const auto anti = Spectra::constant ({ 1.0f, 0.0f }, { -1.0f, 0.0f });
    for (int i = 0; i < 400; ++i)
    {
        auto s = same;
        fx.run (s);
    }

    // The averaged cross term moves from +P to -P with 80 ms: it crosses 0 after 0.08 ln 2 s.
    const double crossing = 0.08 * std::log (2.0) / StageFixture::hopSeconds;
    int hops = 0;
    // The 1000-hop cap ends the loop even if the correlation never goes negative.
    while (fx.state.bandCorrelation[5] > 0.0f && hops < 1000)
    {
        auto s = anti;
        fx.run (s);
        ++hops;
    }
    EXPECT_NEAR (hops, crossing, 1.0);
    EXPECT_FLOAT_EQ (fx.state.bandGain[5], 1.0f); // nothing narrowed while it was positive
}

TEST (StereoFrame, MonoGuardSmearsAcrossNeighbourBands)
{
    StageFixture fx;
    fx.ctl.monoGuard = 1.0f;
    fx.state.bandGain.fill (1.0f);
    // Only band 10 starts closed. Its neighbours must show how much of it spreads sideways.
    fx.state.bandGain[10] = 0.0f;
    fx.state.bandCorrelation.fill (1.0f);
    // Bands stay correlated (in-phase input with a side part), so the targets are 1.
    const auto in = Spectra::constant ({ 1.0f, 0.0f }, { 0.5f, 0.0f });
    auto s = in;
    fx.run (s);
    const float g10 = fx.coefs.guardMid; // band 10 recovered one step from 0
    for (int k = 0; k < bins; ++k)
    {
        const int b = fx.band24[k];
        // Each band takes half its own gain and a quarter from each neighbour. Band 10 gives
        // 0.5·g10 + 0.25 + 0.25, and bands 9 and 11 give 0.25·g10 + 0.75.
        const float expected = b == 10 ? 0.5f * g10 + 0.5f : (b == 9 || b == 11) ? 0.25f * g10 + 0.75f
                                                                                 : 1.0f;
        EXPECT_NEAR (StageFixture::sideGain (in, s, k), expected, 1e-5f) << k;
    }
}

TEST (StereoFrame, TransientWidthNarrowsOnAttacksOnly)
{
    StageFixture fx;
    fx.ctl.transWidth = 1.0f;
    const double t = StageFixture::hopSeconds;
    // Both inputs have the same side-to-mid ratio, so only the level jump of ×10 differs.
    const auto quiet = Spectra::constant ({ 0.1f, 0.0f }, { 0.05f, 0.0f });
    const auto loud = Spectra::constant ({ 1.0f, 0.0f }, { 0.5f, 0.0f });

    for (int i = 0; i < 200; ++i)
    {
        auto s = quiet;
        fx.run (s);
        EXPECT_FLOAT_EQ (StageFixture::sideGain (quiet, s, 4), 1.0f); // a steady signal keeps full width
    }

    // A sudden broadband attack: the gain falls toward 0 with 5 ms in the attack hop ...
    auto s = loud;
    fx.run (s);
    // One hop of a 5 ms fall gives e^(-0.533) ≈ 0.587.
    EXPECT_NEAR (StageFixture::sideGain (loud, s, 4), std::exp (-t / 0.005), 1e-5);

    // ... and recovers with 150 ms once the signal is steady again.
    const double g0 = std::exp (-t / 0.005);
    for (int n = 1; n <= 30; ++n)
    {
        s = loud;
        fx.run (s);
        if (n % 10 == 0)
        {
            // Recovery starts from g0 ≈ 0.587 and closes the gap to 1 with a 150 ms time constant.
            EXPECT_NEAR (StageFixture::sideGain (loud, s, 4), 1.0 - (1.0 - g0) * std::exp (-n * t / 0.15), 1e-4);
        }
    }
}

TEST (StereoFrame, NonFiniteInputDoesNotPoisonTheState)
{
    StageFixture fx;
    fx.ctl.monoGuard = 1.0f;
    fx.ctl.transWidth = 1.0f;
    auto bad = Spectra::constant ({ 1.0f, 0.0f }, { 0.5f, 0.0f });
    // An infinity in bin 3 and a NaN in bin 7 enter only the first hop.
    bad.lRe[3] = std::numeric_limits<float>::infinity();
    bad.rIm[7] = std::nanf ("");
    fx.run (bad);

    for (int i = 0; i < 20; ++i)
    {
        auto s = Spectra::constant ({ 1.0f, 0.0f }, { 0.5f, 0.0f });
        fx.run (s);
    }
    // Twenty finite hops later, the transient gain and every band's state must be finite.
    EXPECT_TRUE (std::isfinite (fx.state.transientGain));
    for (int b = 0; b < 24; ++b)
    {
        EXPECT_TRUE (std::isfinite (fx.state.bandCorrelation[(size_t) b]));
        EXPECT_TRUE (std::isfinite (fx.state.bandGain[(size_t) b]));
    }
}

TEST (PanRotation, LaneMovesBinsBetweenChannels)
{
    const auto in = Spectra::random (3);
    Buf<float> lane (bins);

    std::fill (lane.begin(), lane.end(), 0.5f);
    auto s = in;
    // A lane value of 0.5 in every bin leaves both channels bit for bit unchanged.
    applyPanRotation (lane.data(), 1.0f, 0.0f, bins, s.lRe.data(), s.lIm.data(), s.rRe.data(), s.rIm.data());
    EXPECT_EQ (s.lRe, in.lRe);
    EXPECT_EQ (s.rIm, in.rIm);

    // A lane of 1 moves each bin's whole L + R into the right channel and leaves the left near
    // zero. A lane of 0 does the reverse.
    for (float value : { 1.0f, 0.0f })
    {
        std::fill (lane.begin(), lane.end(), value);
        s = in;
        applyPanRotation (lane.data(), 1.0f, 0.0f, bins, s.lRe.data(), s.lIm.data(), s.rRe.data(), s.rIm.data());
        for (int k = 0; k < bins; ++k)
        {
            const auto sum = in.left (k) + in.right (k);
            const auto moved = value > 0.5f ? s.right (k) : s.left (k);
            const auto other = value > 0.5f ? s.left (k) : s.right (k);
            EXPECT_LT (std::abs (moved - sum), 1e-5f * std::abs (sum) + 1e-5f);
            EXPECT_LT (std::abs (other), 1e-6f * std::abs (sum) + 1e-6f);
        }
    }

    // A matrix offset pans without a lane; half way keeps the sum and splits it by cos/sin.
    s = in;
    applyPanRotation (nullptr, 1.0f, 0.5f, bins, s.lRe.data(), s.lIm.data(), s.rRe.data(), s.rIm.data());
    // w = 1.5·π/4 ≈ 1.178 rad, so c = 0.383/(0.383 + 0.924) ≈ 0.293. Half of each channel stays
    // put, and half the sum is split as c to the left and 1 - c to the right.
    const float w = 1.5f * 0.7853982f, c = std::cos (w) / (std::cos (w) + std::sin (w));
    for (int k = 0; k < bins; ++k)
    {
        const auto sum = in.left (k) + in.right (k);
        EXPECT_LT (std::abs (s.left (k) - (0.5f * in.left (k) + 0.5f * sum * c)), 1e-4f);
        // Together, the channels still hold L + R.
        EXPECT_LT (std::abs (s.left (k) + s.right (k) - (0.5f * sum + 0.5f * sum)), 1e-4f);
    }

    // No lane and no offset: nothing happens.
    s = in;
    applyPanRotation (nullptr, 1.0f, 0.0f, bins, s.lRe.data(), s.lIm.data(), s.rRe.data(), s.rIm.data());
    EXPECT_EQ (s.lRe, in.lRe);
}

TEST (StereoStageNeeded, ThresholdsOnTargetsAndSmoothedCopies)
{
    // Deviations of 0.00009 from neutral do not turn the stage on. Deviations of 0.0002 do,
    // whether in the target or in the smoothed copy, as do the other arguments once they exceed
    // 0.0002.
    EXPECT_FALSE (stereoStageNeeded (1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE (stereoStageNeeded (1.00009f, 1.0f, 0.0f, 0.00009f, 0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE (stereoStageNeeded (1.0f, 1.0002f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE (stereoStageNeeded (2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE (stereoStageNeeded (1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0002f));
    EXPECT_TRUE (stereoStageNeeded (1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0002f, 0.0f, 0.0f));
    EXPECT_TRUE (stereoStageNeeded (1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
}

TEST (StereoModeTable, UnitMagnitudeAndKnownValues)
{
    // These sizes and modes, including 0 and 7, must all give unit-magnitude pairs.
    for (int size : { 512, 1024, 2048 })
        for (int mode : { 1, 2, 3, 0, 7 })
        {
            // Each bin holds four floats: left re, left im, right re, right im.
            Buf<float> t ((size_t) (4 * (size / 2 + 1)));
            buildStereoModeTable (t.data(), size, mode);
            for (size_t i = 0; i < t.size(); i += 2)
                EXPECT_NEAR (std::hypot (t[i], t[i + 1]), 1.0f, 1e-6f) << size << " " << mode << " " << i;
        }

    Buf<float> t (4 * 257);
    buildStereoModeTable (t.data(), 512, 2);
    // In mode 2, bins 0 and 256 are 1 + 0i on both sides.
    for (int k : { 0, 256 })
    {
        EXPECT_NEAR (t[4 * k], 1.0f, 1e-6f);
        EXPECT_NEAR (t[4 * k + 1], 0.0f, 1e-6f);
        EXPECT_NEAR (t[4 * k + 2], 1.0f, 1e-6f);
        EXPECT_NEAR (t[4 * k + 3], 0.0f, 1e-6f);
    }
    // Four first-order allpass stages per side, evaluated independently at bin 64 (w = pi/4).
    const auto chain = [] (std::initializer_list<double> cs)
    {
        // Bin 64 of 512 is w = 2π·64/512 = π/4. Its entries start at index 4·64 = 256.
        const std::complex<double> z = std::polar (1.0, -3.14159265358979323846 / 4.0);
        std::complex<double> p = 1.0;
        for (double c : cs)
            p *= (c + z) / (1.0 + c * z);
        return p;
    };
    const auto l = chain ({ 0.6, -0.5, 0.4, -0.3 }), r = chain ({ -0.55, 0.5, -0.4, 0.45 });
    EXPECT_NEAR (t[256], l.real(), 1e-6);
    EXPECT_NEAR (t[257], l.imag(), 1e-6);
    EXPECT_NEAR (t[258], r.real(), 1e-6);
    EXPECT_NEAR (t[259], r.imag(), 1e-6);
    EXPECT_NEAR (t[256], -0.870822, 1e-6);
    EXPECT_NEAR (t[257], 0.491599, 1e-6);
    EXPECT_NEAR (t[258], -0.621487, 1e-6);
    EXPECT_NEAR (t[259], 0.783425, 1e-6);

    buildStereoModeTable (t.data(), 512, 3);
    EXPECT_NEAR (t[0], 0.1699671f, 1e-6f);
    EXPECT_NEAR (t[1], 0.9854497f, 1e-6f);
    EXPECT_NEAR (t[2], 0.1699671f, 1e-6f);
    EXPECT_NEAR (t[3], 0.9854497f, 1e-6f);
    EXPECT_NEAR (t[4 * 37], t[0], 1e-5f); // period of 37 bins on the left
    EXPECT_NEAR (t[4 * 53 + 2], t[2], 1e-5f); // 53 on the right

    buildStereoModeTable (t.data(), 512, 1);
    EXPECT_NEAR (std::atan2 (t[1], t[0]), -2.9547233f, 1e-5f);
    EXPECT_NEAR (std::atan2 (t[3], t[2]), -3.1299066f, 1e-5f);
    EXPECT_NEAR (std::atan2 (t[4 * 256 + 1], t[4 * 256]), -1.1470926f, 1e-5f);
    EXPECT_NEAR (std::atan2 (t[4 * 256 + 3], t[4 * 256 + 2]), 0.2997981f, 1e-5f);
}

TEST (StereoBandTable, MonoMakerAndShuffler)
{
    {
        Buf<float> t (257);
        // df = 93.75 Hz. Bins 0 and 1 give 0, bins 2 to 4 follow the raised cosine, and bin 5
        // (468.75 Hz) onward gives 1. The ramp is 281.25 Hz wide, exactly 3·df.
        buildStereoBandTable (t.data(), 512, 48000.0, 100.0f, 0.0f);
        const double df = 48000.0 / 512.0;
        for (int k = 0; k < 257; ++k)
        {
            const double f = k * df;
            if (f <= 100.0)
            {
                EXPECT_EQ (t[k], 0.0f);
            }
            else if (f >= 381.25)
            {
                EXPECT_EQ (t[k], 1.0f);
            }
            else
            {
                EXPECT_NEAR (t[k], 0.5 - 0.5 * std::cos ((f - 100.0) * 3.14159265358979 / 281.25), 1e-6);
            }
        }
    }
    {
        Buf<float> t (1025);
        // df = 23.4375 Hz. The table is 2 up to 100 Hz, falls without rising, and is 1 from 3500
        // Hz.
        buildStereoBandTable (t.data(), 2048, 48000.0, 0.0f, 1.0f);
        const double df = 48000.0 / 2048.0;
        for (int k = 0; k < 1025; ++k)
        {
            const double f = k * df;
            if (f <= 100.0)
            {
                EXPECT_EQ (t[k], 2.0f);
            }
            else if (f >= 3500.0)
            {
                EXPECT_EQ (t[k], 1.0f);
            }
            else
            {
                // f > 100 Hz means k ≥ 5, so t[k - 1] exists.
                EXPECT_LE (t[k], t[k - 1]);
            }
            // 591.6 Hz lies between bin 25 (585.9 Hz) and bin 26 (609.4 Hz), where the table must
            // cross 1.5.
            if (f < 591.6 && (k + 1) * df > 591.6)
            {
                EXPECT_GT (t[k], 1.5f);
                EXPECT_LT (t[k + 1], 1.5f);
                EXPECT_NEAR (0.5f * (t[k] + t[k + 1]), 1.5f, 0.01f);
            }
        }
    }
    {
        // Both: the product; both off gives all ones.
        Buf<float> a (257), b (257), both (257), none (257);
        buildStereoBandTable (a.data(), 512, 44100.0, 200.0f, 0.0f);
        buildStereoBandTable (b.data(), 512, 44100.0, 0.0f, 0.5f);
        buildStereoBandTable (both.data(), 512, 44100.0, 200.0f, 0.5f);
        buildStereoBandTable (none.data(), 512, 44100.0, 0.0f, 0.0f);
        for (int k = 0; k < 257; ++k)
        {
            // With both set, each bin is the product of the two single tables. With neither set,
            // every bin is exactly 1.
            EXPECT_FLOAT_EQ (both[k], a[k] * b[k]);
            EXPECT_EQ (none[k], 1.0f);
        }
    }
}

} // namespace
