#pragma once

#include "DiffusionCoefficients.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vesk
{

/** What an engine of one order derives from the sample rate alone before it runs: the analysis and
    synthesis windows, every bin's place on the lane axis and band grids, the weighting curves, the
    seeded random phase and curves and the spread coefficients. Immutable once made, so every engine of
    the order and rate reads one copy (forRate), whichever instance or thread prepared it. */
template <int Order>
struct EngineBinMaps
{
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int hopSize = fftSize / 4;

    using BinTable = std::array<float, (size_t) numBins>;
    using BinIndexTable = std::array<int32_t, (size_t) numBins>;

    double sampleRate = 0.0; // 0: the maps of an engine not prepared yet (all zeros)

    // Windows (Kaiser analysis, synthesis summing to one over the four overlaps)
    std::array<float, (size_t) fftSize> analysisWindow {}, synthesisWindow {};
    float windowEnergy = 1.0f, spectrumScale = 1.0f;

    // Lane axis, band grids and weighting curves
    BinIndexTable curveIndex {}, uiBandIndex {}, band24 {}, band32 {}, duckBand {}, binPitchClass {};
    BinTable curveFrac {}, binLogPos {}, nyquistLogPos {}, lowRise {}, highRollOff {}, chromaWeight {},
        highDamp {}, lowWeight {};

    // Phase advance per hop, seeded random phase and curves, spread coefficients
    BinTable binAdvance {}, binAdvanceCos {}, binAdvanceSin {};
    BinTable randomPhase {}, randomCurveA {}, randomCurveB {};
    BinTable spreadSign {}, spreadCos {}, spreadSin {};

    // The diffusion's allpass coefficients and damping (from the rate and the random curves)
    DiffusionCoefficients<numBins> diffusion {};

    /** The maps for sampleRate (a finite rate above 0), made on the first call for that rate and shared
        while any holder keeps them; the last holder to let go frees them. Any thread but the audio
        thread (it may allocate and takes a lock); safe to call from several threads at once. */
    static std::shared_ptr<const EngineBinMaps> forRate (double sampleRate);

    /** The maps every engine reads before its first prepare: all zeros, never freed. */
    static const EngineBinMaps& unprepared() noexcept;

    /** How many rates' maps of this order are held now (tests, benches). */
    static int liveCount();

private:
    void build (double rate);
    void buildWindows();
    void buildBinMaps (double rate);
    void buildSpreadCoefficients (double rate);
};

} // namespace vesk
