#pragma once

#include <cstdint>

namespace vesk::test
{

/** Deterministic noise in about +-0.8, distinct per sample and channel. */
inline float noiseAt (int t, int channel)
{
    auto h = ((uint32_t) t * 2654435761u) ^ ((uint32_t) channel * 40503u + 17u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return ((float) (h & 0xffff) / 65535.0f - 0.5f) * 1.6f;
}

} // namespace vesk::test
