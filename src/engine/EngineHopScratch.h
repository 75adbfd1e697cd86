#pragma once

#include "KeyRetune.h"
#include "RealFft.h"
#include "ReverseStage.h"
#include "SpectralDiffusion.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vesk
{

/** The work arrays an engine's hop writes before it reads them and never keeps for a later hop: the
    frame buffer, the transform's work arrays and the per-bin passes' scratch. The two engines of a
    stereo pair run their hops one after the other on one thread, so they share one set
    (SpectralFrameEngine::makeStereoPair); an engine made on its own has a set of its own. */
template <int Order>
struct EngineHopScratch
{
    static constexpr int fftSize = 1 << Order;
    static constexpr int numBins = fftSize / 2 + 1;
    using BinTable = std::array<float, (size_t) numBins>;

    typename RealFft<Order>::Work transform;
    alignas (64) std::array<float, (size_t) (2 * fftSize)> fftBuffer {};

    BinTable loopRe {}, loopIm {}; // W: the delayed bin after the shimmer mix and the cut
    BinTable writeRe {}, writeIm {}; // V: the value written back into the tail
    BinTable freezeSumRe {}, freezeSumIm {}; // Z: the freeze slots of this hop
    BinTable shimmerRe {}, shimmerIm {}; // the pitch-shifted delayed spectrum
    BinTable sweepPower {}, sweepWeighted {}; // scratch of the spectral sweep
    BinTable delayWork {}; // computeBinDelays' scratch
    std::array<uint8_t, (size_t) numBins + 8> delayStep {}; // where the whole delay changes

    typename KeyRetune<Order>::Work keyRetune;
    typename ReverseStage<Order>::Work reverse;
    typename SpectralDiffusion<Order>::Work diffusion;
};

/** What a pair's engines are made with: the scratch they share. */
template <int Order>
struct SharedHopScratch
{
    std::shared_ptr<EngineHopScratch<Order>> block;
};

} // namespace vesk
