#pragma once

#include "model/LaneTypes.h"

#include <cstdint>

namespace vesk
{

/** The k-th random value of a seed, -1..1 (an xorshift of seed - k * 1640531535). */
float generatorRandom (uint32_t seed, int k) noexcept;

/** A generator shape at lane position x, -1..1. Shapes outside 0..7 evaluate as Sine. */
float evaluateGeneratorShape (int shape, int cycles, float x, uint32_t seed) noexcept;

/** The lane value of a generator at x: clamp (0.5 + depth / 2 * shape value, 0, 1). */
float generatorLaneValue (const LaneGenerator& generator, float x) noexcept;

/** Number of entries of the GENERATE menu. */
constexpr int numGeneratePresets = 9;

/** Number of TRANSFORM operations. */
constexpr int numTransformOps = 10;

/** GENERATE menu index -> generator shape and cycles (index outside 0..8: Sine, 1). */
int generatorForPreset (int index, int& cycles) noexcept;

/** Fills a 128-point table for a GENERATE index; points are the nine points of "Random"
    (index 6; null reads as zeros). Nothing happens for a null table. */
void generateLaneTable (float* table, int index, uint32_t seed, const float* points) noexcept;

/** out[i] from in by a TRANSFORM op (op outside 0..9 copies). Not clamped. Nothing happens
    when either pointer is null or both are the same table. */
void transformLaneTable (float* out, const float* in, int op) noexcept;

/** table[i] = clamp (clamp (amount, 0, 1) * s (i / 127), 0, 1) with the factory shape s of
    type: 1 V, 2 four stairs, 3 three raised-cosine humps, 4 bell, 5 rising ramp, any other
    falling ramp. */
void fillFactoryCurve (float* table, int type, float amount) noexcept;

} // namespace vesk
