#pragma once

// What the crossover-skip and pair-scratch tests share: the 2048-point engine at 48 kHz in a loop that
// feeds back hard, and the Multi-Res weights that leave its upper bins out.

#include "EngineHarness.h"

#include <functional>

namespace vesk::test::hardloop
{

constexpr double fs = 48000.0;
using Big = Engine<11>;

/** The 2048-point engine's Multi-Res weights: a fourth-order low pass at fc. */
inline void publishLowCrossover (Big& e, double fc)
{
    publishTable (e.binTableRing (BinTableRing::crossover), [fc] (auto& slot)
                  {
                      for (int k = 0; k < Big::numBins; ++k)
                      {
                          const double r = (double) k * fs / (double) Big::fftSize / fc;
                          slot[(size_t) k] = (float) (1.0 / (1.0 + r * r * r * r));
                      } });
}

/** 60 % wet, feedback 0.8, 300 ms, with what a case sets on top. */
inline EngineParams loopParams (const std::function<void (EngineParams&)>& set)
{
    auto p = defaultEngineParams();
    p.mix = 0.6f;
    p.feedback = 0.8f;
    p.delayMs = 300.0f;
    set (p);
    return p;
}

/** Drive, diffusion, drift and reverse on: most of the hop's stages at work in the loop. */
inline void addBusyStages (EngineParams& p)
{
    p.drive = 0.5f;
    p.diffuse = 0.6f;
    p.drift = 0.5f;
    p.revMix = 0.5f;
}

} // namespace vesk::test::hardloop
