#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk
{

/** The SHA-256 digest of the bytes, as 64 lower-case hexadecimal digits. */
juce::String sha256Hex (const void* data, size_t numBytes);

} // namespace vesk
