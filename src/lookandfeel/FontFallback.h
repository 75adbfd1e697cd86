#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vesk
{

/** The characters a font file maps (its character map), read once from the font's data. */
class CharacterCoverage
{
public:
    CharacterCoverage() = default;

    /** The coverage of the first face in a font file held in memory; empty when it cannot be read. */
    static CharacterCoverage fromFontData (const void* data, size_t size);

    bool contains (juce::juce_wchar) const noexcept;
    bool isEmpty() const noexcept { return ranges.empty(); }

private:
    struct Range
    {
        juce::juce_wchar first, last;
    };

    std::vector<Range> ranges; // sorted, not overlapping
};

/** Finds an installed font that has a glyph for a character the interface's typeface lacks.

    On Linux the installed fonts are asked through fontconfig, sans-serif faces first. A face is
    loaded once and kept until the program ends; so is the answer for each character. JUCE 7 reads
    only the first face of a font file from memory, so faces further inside a collection are not
    used. Message thread only. */
struct FontFallback
{
    /** A typeface of an installed font that has a glyph for c, or null when no installed font
        has one (or no fallback fonts exist on this platform). */
    static juce::Typeface::Ptr typefaceFor (juce::juce_wchar c);
};

/** A typeface that draws with a primary typeface and takes each character the primary one has no
    glyph for from a fallback typeface that has it.

    Glyph numbers are character codes (as JUCE's own typefaces use them), so a glyph is drawn by
    the same typeface that measured it. Control characters always stay with the primary
    typeface, and so does a character no fallback has: it shows the primary font's missing-glyph
    box. Text the primary typeface covers is measured and drawn by it alone, exactly as without
    this wrapper. */
class FallbackTypeface : public juce::Typeface
{
public:
    using Finder = std::function<juce::Typeface::Ptr (juce::juce_wchar)>;

    /** Reports the primary typeface's name and style. */
    FallbackTypeface (juce::Typeface::Ptr primary, CharacterCoverage primaryCoverage, Finder fallbackFor);

    /** The typeface that draws c. */
    juce::Typeface* typefaceFor (juce::juce_wchar c);

    /** True when c is drawn by a fallback typeface. */
    bool usesFallback (juce::juce_wchar c) { return typefaceFor (c) != primary.get(); }

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;
    bool isHinted() const override { return primary->isHinted(); }

private:
    bool primaryDraws (juce::juce_wchar c) const noexcept;
    bool coveredByPrimary (const juce::String&) const noexcept;

    juce::Typeface::Ptr primary;
    CharacterCoverage coverage;
    Finder fallbackFor;

    // The typeface of every character asked about that the primary one lacks (null: none has it).
    std::mutex mutex;
    std::unordered_map<juce::juce_wchar, juce::Typeface::Ptr> fallbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

} // namespace vesk
