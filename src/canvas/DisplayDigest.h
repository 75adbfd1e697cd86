#pragma once

#include <cstdint>
#include <cstring>

namespace vesk
{

/** A running 64-bit digest (FNV-1a over 32-bit words) of the values a paint would read: two
    digests that differ mean the drawing may differ. */
class DisplayDigest
{
public:
    DisplayDigest& add (uint32_t word) noexcept
    {
        hash = (hash ^ word) * 0x100000001b3ull;
        return *this;
    }

    DisplayDigest& add (int value) noexcept { return add ((uint32_t) value); }
    DisplayDigest& add (bool value) noexcept { return add ((uint32_t) (value ? 1 : 0)); }

    DisplayDigest& add (float value) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return add (bits);
    }

    DisplayDigest& add (const void* pointer) noexcept
    {
        const auto bits = (uint64_t) reinterpret_cast<uintptr_t> (pointer);
        return add ((uint32_t) bits).add ((uint32_t) (bits >> 32));
    }

    DisplayDigest& add (const float* values, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            add (values[i]);

        return *this;
    }

    uint64_t value() const noexcept { return hash; }

private:
    uint64_t hash = 0xcbf29ce484222325ull;
};

} // namespace vesk
