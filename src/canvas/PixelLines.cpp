#include "canvas/PixelLines.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && JUCE_LITTLE_ENDIAN
#include <tmmintrin.h>
#define VESK_SHUFFLED_RGB_COPY 1
#endif

namespace vesk
{

void blendLine (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    int i = 0;

#if defined(__SSE2__)
    // Per channel: min (255, source + (dest * (256 - source alpha)) >> 8), as PixelARGB::blend
    // computes it two channels to a word; in 16-bit lanes neither step can overflow.
    const auto zero = _mm_setzero_si128();
    const auto source = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), zero);
    const auto inverseAlpha = _mm_set1_epi16 ((short) (0x100 - colour.getAlpha()));

    for (; i + 4 <= width; i += 4)
    {
        auto* p = static_cast<__m128i*> (static_cast<void*> (dest + i));
        const auto d = _mm_loadu_si128 (p);
        const auto lo = _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), inverseAlpha), 8));
        const auto hi = _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), inverseAlpha), 8));
        _mm_storeu_si128 (p, _mm_packus_epi16 (lo, hi));
    }
#endif

    for (; i < width; ++i)
        dest[i].blend (colour);
}

void replaceLine (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    const auto value = colour.getNativeARGB();
    auto* d = static_cast<juce::uint8*> (static_cast<void*> (dest));

    for (int i = 0; i < width; ++i)
        std::memcpy (d + 4 * i, &value, sizeof (value));
}

#if VESK_SHUFFLED_RGB_COPY
namespace
{
/** Four pixels at a time: sixteen bytes read (never past the row's last pixel), the twelve of
    four pixels spread to sixteen, the alpha bytes set. Returns the pixels done. */
__attribute__ ((target ("ssse3"))) int copyRgbToArgbShuffled (juce::uint8* out, const juce::uint8* bytes, int width) noexcept
{
    const auto spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const auto alpha = _mm_set1_epi32 ((int) 0xff000000u);
    int i = 0;

    for (; i + 6 <= width; i += 4)
    {
        const auto v = _mm_loadu_si128 (static_cast<const __m128i*> (static_cast<const void*> (bytes + 3 * i)));
        _mm_storeu_si128 (static_cast<__m128i*> (static_cast<void*> (out + 4 * i)), _mm_or_si128 (_mm_shuffle_epi8 (v, spread), alpha));
    }

    return i;
}

const bool canShuffle = []
{
    __builtin_cpu_init(); // may run before the runtime's own initialisation
    return __builtin_cpu_supports ("ssse3") != 0;
}();
} // namespace
#endif

void copyRgbToArgb (void* dest, const void* src, int width) noexcept
{
    auto* d = static_cast<juce::PixelARGB*> (dest);
    const auto* s = static_cast<const juce::PixelRGB*> (src);

#if JUCE_LITTLE_ENDIAN && ! JUCE_ANDROID
    // A PixelRGB is the bytes b, g, r: four bytes read from one are the native ARGB value but for
    // the alpha byte. The last pixel is read alone (its fourth byte may lie past the image).
    static_assert (sizeof (juce::PixelRGB) == 3);
    const auto* bytes = static_cast<const juce::uint8*> (src);
    auto* out = static_cast<juce::uint8*> (dest);
    int i = 0;

#if VESK_SHUFFLED_RGB_COPY
    if (canShuffle)
        i = copyRgbToArgbShuffled (out, bytes, width);
#endif

    for (; i + 1 < width; ++i)
    {
        juce::uint32 v;
        std::memcpy (&v, bytes + 3 * i, sizeof (v));
        v |= 0xff000000u;
        std::memcpy (out + 4 * i, &v, sizeof (v));
    }

    for (; i < width; ++i)
        d[i].set (s[i]);
#else
    for (int i = 0; i < width; ++i)
        d[i].blend (s[i]);
#endif
}

} // namespace vesk
