/*
 * Computes the SHA-256 digest in one call. sha256Hex feeds each whole 64-byte block of the input
 * to compressBlock, which mixes it into eight 32-bit state words. It then pads the bytes left over
 * into one or two final blocks and compresses those too. The eight words, written as eight hex
 * digits each, make the result; nothing is kept between calls.
 */
#include "Sha256.h"

#include <array>
#include <cstdint>

namespace vesk
{

namespace
{
constexpr std::array<uint32_t, 64> roundConstants {
    0x428a2f98,
    0x71374491,
    0xb5c0fbcf,
    0xe9b5dba5,
    0x3956c25b,
    0x59f111f1,
    0x923f82a4,
    0xab1c5ed5,
    0xd807aa98,
    0x12835b01,
    0x243185be,
    0x550c7dc3,
    0x72be5d74,
    0x80deb1fe,
    0x9bdc06a7,
    0xc19bf174,
    0xe49b69c1,
    0xefbe4786,
    0x0fc19dc6,
    0x240ca1cc,
    0x2de92c6f,
    0x4a7484aa,
    0x5cb0a9dc,
    0x76f988da,
    0x983e5152,
    0xa831c66d,
    0xb00327c8,
    0xbf597fc7,
    0xc6e00bf3,
    0xd5a79147,
    0x06ca6351,
    0x14292967,
    0x27b70a85,
    0x2e1b2138,
    0x4d2c6dfc,
    0x53380d13,
    0x650a7354,
    0x766a0abb,
    0x81c2c92e,
    0x92722c85,
    0xa2bfe8a1,
    0xa81a664b,
    0xc24b8b70,
    0xc76c51a3,
    0xd192e819,
    0xd6990624,
    0xf40e3585,
    0x106aa070,
    0x19a4c116,
    0x1e376c08,
    0x2748774c,
    0x34b0bcb5,
    0x391c0cb3,
    0x4ed8aa4a,
    0x5b9cca4f,
    0x682e6ff3,
    0x748f82ee,
    0x78a5636f,
    0x84c87814,
    0x8cc70208,
    0x90befffa,
    0xa4506ceb,
    0xbef9a3f7,
    0xc67178f2
};

// Callers pass only shifts from 2 to 25; a shift of 0 would make x << 32, which is undefined for a
// 32-bit value.
constexpr uint32_t rotateRight (uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}

// block must point to 64 readable bytes; w is the message schedule, 16 words taken from the block
// and widened to 64.
void compressBlock (std::array<uint32_t, 8>& state, const uint8_t* block) noexcept
{
    std::array<uint32_t, 64> w {};

    // Bytes are read big-endian: 0x01 0x02 0x03 0x04 becomes the word 0x01020304.
    for (int i = 0; i < 16; ++i)
        w[(size_t) i] = (uint32_t) block[i * 4] << 24 | (uint32_t) block[i * 4 + 1] << 16 | (uint32_t) block[i * 4 + 2] << 8 | (uint32_t) block[i * 4 + 3];

    for (size_t i = 16; i < 64; ++i)
    {
        const auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    // The rounds work on copies; state changes only through the additions after the last round.
    auto [a, b, c, d, e, f, g, h] = state;

    for (size_t i = 0; i < 64; ++i)
    {
        const auto t1 = h + (rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25)) + ((e & f) ^ (~e & g)) + roundConstants[i] + w[i];
        const auto t2 = (rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    const std::array<uint32_t, 8> added { a, b, c, d, e, f, g, h };

    for (size_t i = 0; i < 8; ++i)
        state[i] += added[i];
}
} // namespace

juce::String sha256Hex (const void* data, size_t numBytes)
{
    std::array<uint32_t, 8> state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    const auto* bytes = static_cast<const uint8_t*> (data);
    size_t done = 0;

    // done never passes numBytes, so the subtraction cannot wrap; empty input skips the loop and
    // leaves rest at 0.
    for (; numBytes - done >= 64; done += 64)
        compressBlock (state, bytes + done);

    // The rest, a one bit, zeros, and the length in bits (big-endian) end the message.
    std::array<uint8_t, 128> tail {};
    const auto rest = numBytes - done;

    for (size_t i = 0; i < rest; ++i)
        tail[i] = bytes[done + i];

    tail[rest] = 0x80;
    // With rest 55, 0x80 sits at byte 55 and the length at 56..63, so one block is enough. With
    // rest 56, fewer than 8 bytes remain after the 0x80, so a second block is used and the length
    // goes at 120..127.
    const size_t tailBytes = rest < 56 ? 64 : 128;
    const auto bits = (uint64_t) numBytes * 8u;

    // The length is stored big-endian at the end of the tail: 3 input bytes give 24 bits, so
    // tail[63] becomes 0x18.
    for (size_t i = 0; i < 8; ++i)
        tail[tailBytes - 1 - i] = (uint8_t) (bits >> (8 * i));

    for (size_t i = 0; i < tailBytes; i += 64)
        compressBlock (state, tail.data() + i);

    juce::String hex;
    hex.preallocateBytes (65);

    // paddedLeft puts back leading zeros, so a word 0x00ab1234 gives "00ab1234" and every word
    // adds exactly 8 digits.
    for (const auto word : state)
        hex << juce::String::toHexString ((int) word).paddedLeft ('0', 8);

    return hex;
}

} // namespace vesk
