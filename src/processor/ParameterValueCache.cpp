/*
 * Sizes and reads the atomic array of normalised values: resize zeroes every slot, and a read out
 * of range gives 0.
 */
#include "ParameterValueCache.h"

#include <juce_core/juce_core.h>

namespace vesk
{

void ParameterValueCache::resize (int size)
{
    count = juce::jmax (0, size);
    // At least one slot is allocated, so values is non-null even for size 0; count stays 0 then,
    // so get still returns 0.
    values.reset (new std::atomic<float>[(size_t) juce::jmax (1, count)]);

    for (int i = 0; i < juce::jmax (1, count); ++i)
        values[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

float ParameterValueCache::get (int index) const noexcept
{
    if (values == nullptr || index < 0 || index >= count)
        return 0.0f;

    return values[(size_t) index].load (std::memory_order_relaxed);
}

} // namespace vesk
