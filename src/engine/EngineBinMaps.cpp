/*
 * Builds, for one FFT order and sample rate, the tables an engine reads each hop, and shares one
 * copy per rate through a mutex-guarded registry of weak pointers. forRate reuses a live copy or
 * builds one under the lock. The parts that do not depend on the rate (windows, seeded curves) are
 * worked out once per order in function-local statics and copied into each instance.
 */
#include "EngineBinMaps.h"

#include "DspHelpers.h"
#include "KeyMaps.h"
#include "MathConstants.h"
#include "PhaseVocoderShimmer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace vesk
{

namespace
{
/** s(u) = u^2 (3 - 2u) for u clamped to 0..1. */
inline double smoothStep (double u) noexcept
{
    u = std::clamp (u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}
} // namespace

/** The maps of one order held now, one entry a rate; an entry lives while an engine holds it. */
template <int Order>
struct HeldBinMaps
{
    std::mutex lock;
    // Weak pointers, so the registry never keeps maps alive; an entry expires when its last engine
    // lets go.
    std::vector<std::weak_ptr<const EngineBinMaps<Order>>> maps;

    static HeldBinMaps& get()
    {
        static HeldBinMaps held;
        return held;
    }

    void dropExpired()
    {
        maps.erase (std::remove_if (maps.begin(), maps.end(), [] (const auto& w)
                                    { return w.expired(); }),
                    maps.end());
    }
};

template <int Order>
std::shared_ptr<const EngineBinMaps<Order>> EngineBinMaps<Order>::forRate (double rate)
{
    // Made under the lock, so two threads asking for a new rate at once get one copy.
    auto& held = HeldBinMaps<Order>::get();
    const std::lock_guard<std::mutex> guard (held.lock);
    held.dropExpired();

    // Rates match only when exactly equal as doubles, so 48000.0 and 48000.0001 build separate
    // copies.
    for (const auto& w : held.maps)
        if (auto maps = w.lock(); maps != nullptr && maps->sampleRate == rate)
            return maps;

    auto made = std::make_shared<EngineBinMaps>();
    // Filled before it is stored or returned, so no other thread sees a half-built copy; it is
    // const from here on.
    made->build (rate);
    held.maps.push_back (made);
    return made;
}

template <int Order>
const EngineBinMaps<Order>& EngineBinMaps<Order>::unprepared() noexcept
{
    static const EngineBinMaps none;
    return none;
}

template <int Order>
int EngineBinMaps<Order>::liveCount()
{
    auto& held = HeldBinMaps<Order>::get();
    const std::lock_guard<std::mutex> guard (held.lock);
    held.dropExpired();
    return (int) held.maps.size();
}

template <int Order>
void EngineBinMaps<Order>::build (double rate)
{
    sampleRate = rate;
    buildWindows();
    buildBinMaps (rate);
    // This step reads lowRise and randomPhase from buildBinMaps, and the diffusion below reads its
    // random curves, so the steps must run in this order.
    buildSpreadCoefficients (rate);
    diffusion.compute (rate, randomCurveA.data(), randomCurveB.data());
}

/** Kaiser analysis window (beta 8), its energy, and the synthesis window that makes the four
    overlapping products sum to one: the same for every rate, worked out once. */
template <int Order>
void EngineBinMaps<Order>::buildWindows()
{
    struct Windows
    {
        std::array<float, (size_t) fftSize> analysis {}, synthesis {};
        double energy = 0.0;
    };

    // Function-local static, so it is worked out once per order on first use, with thread-safe
    // initialisation.
    static const auto windows = []
    {
        auto w = std::make_unique<Windows>();
        const double i0Beta = besselI0 (8.0);

        for (int i = 0; i < fftSize; ++i)
        {
            // x runs -1..1 across the window; 64 (1 - x^2) is beta^2 (1 - x^2) with beta 8, so the
            // centre sample is 1 and both ends 1 / I0(8).
            const double x = 2.0 * (double) i / (double) (fftSize - 1) - 1.0;
            const double i0 = besselI0OfSquare (64.0 * std::max (0.0, 1.0 - x * x));

            w->analysis[(size_t) i] = (float) (i0 / i0Beta);
            w->energy += (double) w->analysis[(size_t) i] * (double) w->analysis[(size_t) i];
        }

        for (int j = 0; j < hopSize; ++j)
        {
            double e = 0.0;

            // fftSize is four hops, so these four samples one hop apart cover each window position
            // once as j spans a hop.
            for (int m = 0; m < 4; ++m)
            {
                const double a = w->analysis[(size_t) (j + m * hopSize)];
                e += a * a;
            }

            for (int m = 0; m < 4; ++m)
            {
                const auto i = (size_t) (j + m * hopSize);
                // Dividing by their squared sum makes analysis times synthesis add to one over the
                // four overlaps; a near-zero sum gets zero instead of a huge gain.
                w->synthesis[i] = e > 1.0e-12 ? (float) ((double) w->analysis[i] / e) : 0.0f;
            }
        }

        return w;
    }();

    analysisWindow = windows->analysis;
    synthesisWindow = windows->synthesis;
    windowEnergy = (float) std::max (windows->energy, 1.0e-9);
    spectrumScale = 2.0f / (windowEnergy * (float) fftSize);
}

/** Every bin's place on the lane axis, the band grids and the weighting curves; the seeded random phase
    and curves. */
template <int Order>
void EngineBinMaps<Order>::buildBinMaps (double rate)
{
    const double fs = rate;
    const double log1000 = std::log (1000.0);
    const double log2Of20 = std::log2 (20.0);
    const double nyquistSpan = std::max (std::log2 (std::max (fs / 2.0, 40.0)) - log2Of20, 1.0e-6);

    for (int k = 0; k < numBins; ++k)
    {
        const auto uk = (size_t) k;
        const double f = (double) k * fs / (double) fftSize;

        highRollOff[uk] = (float) (1.0 - smoothStep ((f - 2500.0) / 4500.0));

        // t is the log position from 20 Hz (0) to 20 kHz (1); about 632 Hz gives t = 0.5, so 127 t
        // = 63.5, index 63, fraction 0.5.
        const double t = std::clamp (std::log (std::max (f, 20.0) / 20.0) / log1000, 0.0, 1.0);
        const int index = std::clamp ((int) std::floor (127.0 * t), 0, 127);
        curveIndex[uk] = index;
        curveFrac[uk] = (float) (127.0 * t - (double) index);
        binLogPos[uk] = f < 20.0 ? 0.0f : (float) t;

        lowRise[uk] = (float) smoothStep ((f - 120.0) / 180.0);
        nyquistLogPos[uk] = (float) std::clamp ((std::log2 (std::max (f, 20.0)) - log2Of20) / nyquistSpan, 0.0, 1.0);
        duckBand[uk] = f < 150.0 ? 0 : (f < 800.0 ? 1 : (f < 4000.0 ? 2 : 3));
        band32[uk] = std::clamp ((int) std::floor (32.0 * (double) nyquistLogPos[uk]), 0, 31);
        band24[uk] = std::clamp ((int) std::floor (24.0 * t), 0, 23);

        binPitchClass[uk] = pitchClassOfBin (k, fftSize, fs);

        // Zero outside 80..3000 Hz, ramping up over 80..160 Hz and fading over 1000..3000 Hz.
        chromaWeight[uk] = (f < 80.0 || f > 3000.0)
                               ? 0.0f
                               : (float) ((1.0 - smoothStep ((f - 1000.0) / 2000.0)) * std::clamp ((f - 80.0) / 80.0, 0.0, 1.0));

        // Full level up to 6 kHz, then eases down to 0.35 at Nyquist; skipped when Nyquist is at
        // or below 6 kHz, where the span would not be positive.
        highDamp[uk] = (f <= 6000.0 || fs / 2.0 <= 6000.0)
                           ? 1.0f
                           : (float) (1.0 - 0.65 * smoothStep ((f - 6000.0) / (fs / 2.0 - 6000.0)));

        lowWeight[uk] = f < 180.0 ? (float) (0.3 + 0.7 * smoothStep (f / 180.0)) : 1.0f;

        // Rounded onto 0..127 over 20 Hz..20 kHz; bin 0 is lifted to 20 Hz, giving index 0.
        const double clampedF = std::clamp (std::max (f, 1.0), 20.0, 20000.0);
        uiBandIndex[uk] = std::clamp ((int) std::lround (127.0 * std::log (clampedF / 20.0) / log1000), 0, 127);
    }

    {
        // Fixed seed, so every build and rate gets the same per-bin phases.
        uint32_t x = 1234567u;

        for (int k = 0; k < numBins; ++k)
            randomPhase[(size_t) k] = lcgBipolar (x) * piF;
    }

    // The seeded curves depend on the order alone: worked out once.
    static const auto randomCurves = []
    {
        auto curves = std::make_unique<std::array<BinTable, 2>>();
        makeRandomCurve ((*curves)[0].data(), numBins, 662151603u, 1.0f);
        makeRandomCurve ((*curves)[1].data(), numBins, 0xA5C3F17Bu, 1.5f);
        return curves;
    }();

    randomCurveA = (*randomCurves)[0];
    randomCurveB = (*randomCurves)[1];
}

/** Phase advance per hop (exact quarter turns) and the spread coefficients. */
template <int Order>
void EngineBinMaps<Order>::buildSpreadCoefficients (double rate)
{
    fillBinAdvance (binAdvance.data(), binAdvanceCos.data(), binAdvanceSin.data(), numBins);

    // Hops in 12 ms at this rate: 48 kHz with a 512-sample hop gives 576 / 512 = 1.125.
    const double a = 0.012 * rate / (double) hopSize;

    for (int k = 0; k < numBins; ++k)
    {
        const auto uk = (size_t) k;
        spreadSign[uk] = lowRise[uk] * (randomPhase[uk] >= 0.0f ? 1.0f : -1.0f);
        // randomPhase / pi * 0.5 + 0.5 maps -pi..pi to 0..1, so each bin's angle is 0.6 to 1.0
        // times a times its advance.
        const double angle = (0.6 + 0.4 * ((double) randomPhase[uk] / pi * 0.5 + 0.5)) * a * (double) binAdvance[uk];
        spreadCos[uk] = (float) std::cos (angle) * lowRise[uk];
        spreadSin[uk] = (float) std::sin (angle) * lowRise[uk];
    }
}

template struct EngineBinMaps<9>;
template struct EngineBinMaps<10>;
template struct EngineBinMaps<11>;

} // namespace vesk
