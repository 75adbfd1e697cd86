/*
 * Lets text draw characters that its own font lacks. CharacterCoverage records, as sorted ranges,
 * which code points a font's data maps, read through FreeType. FallbackTypeface draws covered
 * characters with its primary typeface and asks a finder for the rest. On Linux and BSD,
 * FontFallback::typefaceFor serves as such a finder: it asks fontconfig for an installed outline
 * font holding the character and caches every answer. On other platforms, coverage stays empty and
 * the finder returns nothing.
 */
#include "FontFallback.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#if JUCE_LINUX || JUCE_BSD
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <freetype/freetype.h> // FT_FREETYPE_H
#endif

namespace vesk
{

//==============================================================================
CharacterCoverage CharacterCoverage::fromFontData (const void* data, size_t size)
{
    // Stays empty if the data is null or empty, FreeType cannot start, the face fails to load, or
    // the face has no Unicode charmap; contains() is then false for every character.
    CharacterCoverage coverage;

#if JUCE_LINUX || JUCE_BSD
    if (data == nullptr || size == 0)
        return coverage;

    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return coverage;

    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0)
        {
            FT_UInt glyph = 0;

            // Codes come in ascending order, and glyph 0 ends the walk. Adjacent codes merge into
            // one range, keeping ranges sorted for contains(): 0x41, 0x42, 0x43, 0x45 give
            // {0x41-0x43} and {0x45-0x45}.
            for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
            {
                const auto ch = (juce::juce_wchar) c;

                if (! coverage.ranges.empty() && coverage.ranges.back().last + 1 == ch)
                    coverage.ranges.back().last = ch;
                else
                    coverage.ranges.push_back ({ ch, ch });
            }
        }

        // The face is released before the library that created it.
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
#else
    juce::ignoreUnused (data, size);
#endif

    return coverage;
}

bool CharacterCoverage::contains (juce::juce_wchar c) const noexcept
{
    // The first range that ends at or after c.
    const auto it = std::lower_bound (ranges.begin(), ranges.end(), c, [] (const Range& r, juce::juce_wchar v)
                                      { return r.last < v; });
    // Binary search over the sorted ranges. With {0x20-0x7e} and {0xa0-0xff}, c = 0x80 lands on
    // the second range, whose first code 0xa0 is above c, so the result is false.
    return it != ranges.end() && it->first <= c;
}

//==============================================================================
namespace
{

#if JUCE_LINUX || JUCE_BSD
/** The fallback faces loaded so far and the answer for every character asked about. */
class InstalledFallbacks
{
public:
    // Frees the charset copies taken in findFace; the typefaces are released by their Ptr members.
    ~InstalledFallbacks()
    {
        for (auto& face : faces)
            FcCharSetDestroy (face.characters);
    }

    // Every character's result is cached, including a miss (-1), so fontconfig is queried at most
    // once per character. The lock covers the search too, so changes to faces are serialised.
    juce::Typeface::Ptr typefaceFor (juce::juce_wchar c)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (const auto known = answers.find (c); known != answers.end())
            return known->second < 0 ? nullptr : faces[(size_t) known->second].typeface;

        const auto index = findFace (c);
        answers[c] = index;
        return index < 0 ? nullptr : faces[(size_t) index].typeface;
    }

private:
    struct Face
    {
        juce::String file;
        FcCharSet* characters;
        juce::Typeface::Ptr typeface;
    };

    // Returns an index into faces, or -1 when no usable font is found.
    int findFace (juce::juce_wchar c)
    {
        // A face already loaded comes first: a name in one script needs one font, not one a character.
        for (size_t i = 0; i < faces.size(); ++i)
            if (FcCharSetHasChar (faces[i].characters, (FcChar32) c))
                return (int) i;

        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();

        if (pattern == nullptr || wanted == nullptr)
        {
            if (pattern != nullptr)
                FcPatternDestroy (pattern);
            if (wanted != nullptr)
                FcCharSetDestroy (wanted);
            return -1;
        }

        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        // Prefers sans-serif outline fonts, then applies the user's configuration and fontconfig
        // defaults before sorting.
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcPatternAddBool (pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        // Untrimmed, this returns all fonts in match order, and the loop stops at the first
        // candidate that loads.
        auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
        int found = -1;

        for (int i = 0; sorted != nullptr && i < sorted->nfont && found < 0; ++i)
        {
            auto* candidate = sorted->fonts[i];
            FcCharSet* characters = nullptr;
            FcChar8* file = nullptr;
            int faceIndex = 0;
            FcBool outline = FcFalse;

            // Skips a candidate without a charset, without c, or without a file, or one marked as
            // not an outline font. A candidate with no outline property is accepted.
            if (FcPatternGetCharSet (candidate, FC_CHARSET, 0, &characters) != FcResultMatch
                || ! FcCharSetHasChar (characters, (FcChar32) c)
                || FcPatternGetString (candidate, FC_FILE, 0, &file) != FcResultMatch
                || (FcPatternGetBool (candidate, FC_OUTLINE, 0, &outline) == FcResultMatch && ! outline))
                continue;

            // JUCE 7 loads a font file's first face only.
            if (FcPatternGetInteger (candidate, FC_INDEX, 0, &faceIndex) == FcResultMatch && faceIndex != 0)
                continue;

            const juce::String path (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (file)));
            auto typeface = load (path);

            if (typeface == nullptr)
                continue;

            // The charset is copied because the one held in sorted is destroyed below; the copy is
            // freed in the destructor.
            faces.push_back ({ path, FcCharSetCopy (characters), typeface });
            found = (int) faces.size() - 1;
        }

        if (sorted != nullptr)
            FcFontSetDestroy (sorted);

        FcPatternDestroy (pattern);
        FcCharSetDestroy (wanted);
        return found;
    }

    // Returns an empty Ptr for an unreadable or empty file or a typeface without a name.
    static juce::Typeface::Ptr load (const juce::String& path)
    {
        juce::MemoryBlock data;

        if (! juce::File (path).loadFileAsData (data) || data.getSize() == 0)
            return {};

        // The typeface keeps a copy of the data.
        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        // A file FreeType could not read gives a typeface without a name.
        if (typeface == nullptr || typeface->getName().isEmpty())
            return {};

        return typeface;
    }

    std::mutex mutex;
    std::vector<Face> faces;
    std::unordered_map<juce::juce_wchar, int> answers;
};
#endif

} // namespace

juce::Typeface::Ptr FontFallback::typefaceFor (juce::juce_wchar c)
{
#if JUCE_LINUX || JUCE_BSD
    // A function-local static, built on first call and shared by every caller.
    static InstalledFallbacks fallbacks;
    return fallbacks.typefaceFor (c);
#else
    juce::ignoreUnused (c);
    return {};
#endif
}

//==============================================================================
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryTypeface, CharacterCoverage primaryCoverage, Finder finder)
    : juce::Typeface (primaryTypeface->getName(), primaryTypeface->getStyle()), primary (std::move (primaryTypeface)), coverage (std::move (primaryCoverage)), fallbackFor (std::move (finder))
{
}

bool FallbackTypeface::primaryDraws (juce::juce_wchar c) const noexcept
{
    // Control characters (line breaks, tabs) keep the primary font's measures.
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || coverage.contains (c);
}

bool FallbackTypeface::coveredByPrimary (const juce::String& text) const noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! primaryDraws (p.getAndAdvance()))
            return false;

    return true;
}

// Characters the primary draws, and every character when there is no finder, skip the lock. Finder
// results, including null, are cached per character, and a null result falls back to the primary,
// so the caller always gets a typeface.
juce::Typeface* FallbackTypeface::typefaceFor (juce::juce_wchar c)
{
    if (primaryDraws (c) || fallbackFor == nullptr)
        return primary.get();

    const std::lock_guard<std::mutex> lock (mutex);
    auto known = fallbacks.find (c);

    if (known == fallbacks.end())
        known = fallbacks.emplace (c, fallbackFor (c)).first;

    return known->second != nullptr ? known->second.get() : primary.get();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (coveredByPrimary (text))
        return primary->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is the right edge of the last glyph, so it gives the total width; empty text
    // gives 0.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (coveredByPrimary (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of characters drawn by one typeface, each measured by it.
    xOffsets.add (0.0f);
    float x = 0.0f;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        auto* face = typefaceFor (*p);
        const auto start = p;

        // The run's first character always matches face, so each pass advances p by at least one.
        while (! p.isEmpty() && typefaceFor (*p) == face)
            ++p;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face->getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs.getUnchecked (i));
            // runOffsets[i + 1] is the right edge of glyph i within its run.
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // Picks the typeface by treating the glyph number as a character code.
    return typefaceFor ((juce::juce_wchar) glyphNumber)->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return typefaceFor ((juce::juce_wchar) glyphNumber)->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

} // namespace vesk
