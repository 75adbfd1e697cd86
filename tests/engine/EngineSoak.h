#pragma once

// One engine played at high feedback with the shimmer, drive and diffusion up: a two-second noise burst,
// then silence. The suite runs it briefly (EffectsEngineTests), bench/engine_soak for a minute.

#include "EngineHarness.h"

#include <algorithm>
#include <cmath>

namespace vesk::test
{

struct EngineSoakResult
{
    bool finite = true;
    float peak = 0.0f; // the loudest output sample
    double lastRms = 0.0; // of the last ten seconds
};

template <int Order>
EngineSoakResult soakEngine (double seconds, double sampleRate = 48000.0)
{
    auto e = makePreparedEngine<Order> (sampleRate);
    EngineParams p;
    p.mix = 1.0f;
    p.feedback = 0.95f;
    p.delayMs = 180.0f;
    p.shimmer = 1.0f;
    p.shimmerRatio = 2.0f;
    p.drive = 1.0f;
    p.diffuse = 1.0f;
    startWith (*e, p);

    const auto total = (size_t) (seconds * sampleRate);
    auto in = noise ((size_t) (2.0 * sampleRate), 4242u, 0.5f);
    in.resize (total, 0.0f);
    const auto out = runMono (*e, in, p);

    EngineSoakResult result;

    for (auto v : out)
    {
        result.finite = result.finite && std::isfinite (v);
        result.peak = std::max (result.peak, std::abs (v));
    }

    const auto last = std::min (total, (size_t) (10.0 * sampleRate));
    result.lastRms = rms (out, total - last, last);
    return result;
}

/** +24 dBFS: the bound for any sample; the tail keeps ringing but never runs away. */
constexpr float engineSoakPeakBound = 15.85f;
constexpr double engineSoakTailRmsBound = 4.0;

} // namespace vesk::test
