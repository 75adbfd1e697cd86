/*
 * Checks that the interface draws its text with the embedded typefaces, and that each non-ASCII
 * character it uses is either mapped by those fonts or drawn as a path by VeskGlyphs. CharacterMap
 * reads a font's TrueType 'cmap' table directly, so it gives its own answer to "does the font map
 * this character". CharacterCoverage, the glyph helper and the scanned sources are all compared
 * against that answer. FontRecordingContext wraps the software renderer and records each Font a
 * paint call selects, and expectEmbedded checks those fonts' names and styles.
 * nonAsciiInStringLiterals pulls characters out of the string literals under src, so new interface
 * text is checked against both weights without being listed here.
 */
#include "lookandfeel/FontFallback.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "lookandfeel/VeskLookAndFeel.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using vesk::skinPalette1;

using vesk::CharacterCoverage;
using vesk::SkinPalette;
using vesk::VeskFonts;
using vesk::VeskGlyphs;
using vesk::VeskLookAndFeel;

namespace
{

//==============================================================================
// The character map of a TrueType file, read from its 'cmap' table (formats 4 and 12), so that
// "the font has this character" does not depend on the renderer (which draws a missing character
// as the font's .notdef box, an outline like any other).
class CharacterMap
{
public:
    // Keeps a pointer into the resource bytes without copying them, so the resource must outlive
    // the map. Reads made through u16 and u32 return 0 past length, and callers treat 0 as
    // "absent".
    CharacterMap (const char* data, int size) : bytes (reinterpret_cast<const juce::uint8*> (data)), length (size) {}

    // True only when a cmap table with a usable format 4 or 12 subtable exists. The search runs
    // again on every call, because nothing is cached.
    bool isValid() { return findSubtable() != 0; }

    /** The glyph index of a character; 0 when the font does not map it. */
    juce::uint32 glyphFor (juce::juce_wchar c)
    {
        // The subtable is located anew for each character. The coverage test below calls this for
        // every code point below 0x30000.
        const auto table = findSubtable();

        if (table == 0)
            return 0;

        const auto format = u16 (table);

        // Format 12 has a 16-byte header, then a group count and 12-byte groups of start code, end
        // code and start glyph. The glyph is the start glyph plus (c - start): a group 0x41..0x5A
        // starting at glyph 36 maps 'C' (0x43) to 38. Groups are scanned in order and the first
        // match wins.
        if (format == 12)
        {
            const auto groups = u32 (table + 12);

            for (juce::uint32 i = 0; i < groups; ++i)
            {
                const auto g = table + 16 + i * 12;

                if ((juce::uint32) c >= u32 (g) && (juce::uint32) c <= u32 (g + 4))
                    return u32 (g + 8) + ((juce::uint32) c - u32 (g));
            }

            return 0;
        }

        // Format 4 can only hold BMP characters, so anything above 0xFFFF is unmapped there. Any
        // format other than 4 or 12 also counts as unmapped.
        if (format != 4 || c > 0xffff)
            return 0;

        // The segment count is stored doubled at offset 6. After the 14-byte header come the
        // arrays of end codes, a 2-byte pad, start codes, deltas and range offsets, each segments
        // * 2 bytes long, which is why starts skips an extra 2.
        const auto segments = u16 (table + 6) / 2u;
        const auto ends = table + 14;
        const auto starts = ends + segments * 2 + 2;
        const auto deltas = starts + segments * 2;
        const auto rangeOffsets = deltas + segments * 2;

        // Segments are sorted by end code, so the first segment whose end is at or above c is the
        // only candidate. If c lies below that segment's start, it falls in a gap and is unmapped.
        for (juce::uint32 i = 0; i < segments; ++i)
        {
            if ((juce::uint32) c > u16 (ends + i * 2))
                continue;

            const auto start = u16 (starts + i * 2);

            if ((juce::uint32) c < start)
                return 0;

            const auto delta = u16 (deltas + i * 2);
            const auto rangeOffset = u16 (rangeOffsets + i * 2);

            // Without a range offset, the glyph is c + delta modulo 65536. The delta is read
            // unsigned, so a negative delta wraps: c 0x41 with delta 0xFFE3 gives (0x41 + 0xFFE3)
            // & 0xFFFF = 0x24.
            if (rangeOffset == 0)
                return ((juce::uint32) c + delta) & 0xffffu;

            // A non-zero range offset counts from this segment's own entry in the range-offset
            // array, hence the base rangeOffsets + i * 2. A zero in the glyph array stays 0
            // (missing); any other value gets the delta added.
            const auto glyph = u16 (rangeOffsets + i * 2 + rangeOffset + ((juce::uint32) c - start) * 2);
            return glyph == 0 ? 0 : (glyph + delta) & 0xffffu;
        }

        return 0;
    }

private:
    const juce::uint8* bytes;
    int length;

    // Big-endian 16-bit read. A read that would pass the end yields 0, which makes a truncated
    // buffer look like 0 tables, 0 groups or glyph 0.
    juce::uint32 u16 (juce::uint32 at) const
    {
        return at + 2 <= (juce::uint32) length ? (juce::uint32) ((bytes[at] << 8) | bytes[at + 1]) : 0;
    }

    // Built from two u16 halves, so either half past the end reads as 0.
    juce::uint32 u32 (juce::uint32 at) const { return (u16 (at) << 16) | u16 (at + 2); }

    // Walks the table directory (count at offset 4, 16-byte records from offset 12) for the 'cmap'
    // tag, then its 8-byte encoding records (platform, encoding, subtable offset). A platform 3 /
    // encoding 10 format-12 subtable is returned at once. Otherwise the result is a
    // Unicode-platform or platform 3 / encoding 1 subtable of format 4 or 12, or 0 when none
    // exists.
    juce::uint32 findSubtable() const
    {
        const auto tables = u16 (4);

        for (juce::uint32 i = 0; i < tables; ++i)
        {
            const auto record = 12 + i * 16;

            if (std::memcmp (bytes + record, "cmap", 4) != 0)
                continue;

            const auto cmap = u32 (record + 8);
            const auto encodings = u16 (cmap + 2);
            juce::uint32 best = 0;

            for (juce::uint32 e = 0; e < encodings; ++e)
            {
                const auto platform = u16 (cmap + 4 + e * 8);
                const auto encoding = u16 (cmap + 6 + e * 8);
                const auto sub = cmap + u32 (cmap + 8 + e * 8);

                if (platform == 3 && encoding == 10 && u16 (sub) == 12)
                    return sub;

                // A later qualifying record overwrites an earlier one, so among several candidates
                // the last in record order is used.
                if ((platform == 3 && encoding == 1) || platform == 0)
                    if (u16 (sub) == 4 || u16 (sub) == 12)
                        best = sub;
            }

            return best;
        }

        return 0;
    }
};

// The returned map points into the named resource's bytes, with the size filled in by
// getNamedResource.
CharacterMap characterMapOf (const char* resourceName)
{
    int size = 0;
    auto* data = getNamedResource (resourceName, size);
    return { data, size };
}

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

/** Every non-ASCII character the interface's own texts use. */
juce::String interfaceCharacters()
{
    // Nineteen characters; the test that checks each of them asserts this count first, so adding
    // one here means raising that number.
    return utf8 ("\xc2\xb7"          // middle dot
                 "\xe2\x86\x92"      // rightwards arrow
                 "\xe2\x80\xa6"      // ellipsis
                 "\xe2\x80\xb9"      // single left angle quotation mark
                 "\xe2\x80\xba"      // single right angle quotation mark
                 "\xe2\x80\x94"      // em dash
                 "\xe2\x86\xb6"      // anticlockwise arrow
                 "\xe2\x86\xb7"      // clockwise arrow
                 "\xe2\x9c\x93"      // check mark
                 "\xe2\x96\xbe"      // small down triangle
                 "\xe2\x96\xb8"      // small right triangle
                 "\xe2\x96\xb6"      // right triangle
                 "\xe2\x96\xa0"      // black square
                 "\xe2\x99\xaa"      // eighth note
                 "\xe2\x98\x85"      // black star
                 "\xe2\x98\x86"      // white star
                 "\xe2\x9a\xa0"      // warning sign
                 "\xe2\x97\x86"      // black diamond
                 "\xe2\x9c\x8e");    // pencil
}

/** The non-ASCII characters of the string literals in one source file (escapes decoded). */
juce::String nonAsciiInStringLiterals (const juce::String& source)
{
    juce::String found;
    const auto text = source.toStdString();
    const auto n = text.size();

    for (size_t i = 0; i < n; ++i)
    {
        const auto c = text[i];

        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            // i lands on the newline and the loop's ++i steps past it. With no newline left, the
            // rest of the file is a comment.
            i = text.find ('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }

        if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            i = text.find ("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
            continue;
        }

        // Without this skip, a quote inside a character literal such as '"' would start a string.
        // A backslash skips the escaped character, so a quote literal written with a backslash
        // ends where it should. A digit separator takes the same path, and the skip stops at the
        // next quote or the end of the line.
        if (c == '\'')
        {
            // A character literal (or a digit separator): skip to its end on this line.
            for (++i; i < n && text[i] != '\'' && text[i] != '\n'; ++i)
                if (text[i] == '\\')
                    ++i;
            continue;
        }

        if (c != '"')
            continue;

        juce::MemoryOutputStream bytes;

        // Only \x escapes are decoded, taking up to two hex digits into one byte. Any other
        // escaped character, including an escaped quote, adds nothing; skipping it keeps an
        // escaped quote from ending the literal.
        for (++i; i < n && text[i] != '"' && text[i] != '\n'; ++i)
        {
            if (text[i] != '\\')
            {
                bytes.writeByte (text[i]);
                continue;
            }

            ++i;

            if (i < n && text[i] == 'x')
            {
                int value = 0, digits = 0;

                while (digits < 2 && i + 1 < n && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 1]) >= 0)
                {
                    value = value * 16 + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[++i]);
                    ++digits;
                }

                bytes.writeByte ((char) value);
            }
        }

        // The raw source bytes and the decoded \x bytes are read together as UTF-8, so a
        // three-byte escape sequence becomes a single character.
        const auto literal = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize());

        for (auto p = literal.getCharPointer(); ! p.isEmpty();)
        {
            const auto ch = p.getAndAdvance();

            if (ch > 127 && ! found.containsChar (ch))
                found += juce::String::charToString (ch);
        }
    }

    return found;
}

// Formats failure messages, e.g. 0x4e00 becomes "U+4E00".
juce::String hex (juce::juce_wchar c) { return "U+" + juce::String::toHexString ((int) c).toUpperCase(); }

/** Records every font a paint call selects. */
struct FontRecordingContext : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Records the font and then forwards it, so painting still works normally. Every call is kept,
    // repeats included.
    void setFont (const juce::Font& f) override
    {
        fonts.add (f);
        LowLevelGraphicsSoftwareRenderer::setFont (f);
    }

    juce::Array<juce::Font> fonts;
};

template <typename PaintFn>
juce::Array<juce::Font> fontsUsedBy (PaintFn&& paint)
{
    // The image is only a target for the renderer; its pixels are never checked.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    FontRecordingContext context (image);
    juce::Graphics g (context);
    paint (g);
    return context.fonts;
}

// An empty list fails, since a paint call that selected no font would otherwise pass with nothing
// checked. Each recorded font must be the embedded family, in SemiBold when bold and Regular
// otherwise.
void expectEmbedded (const juce::Array<juce::Font>& fonts, bool bold, const char* what)
{
    ASSERT_FALSE (fonts.isEmpty()) << what;

    for (auto& f : fonts)
    {
        auto typeface = f.getTypefacePtr();
        ASSERT_NE (typeface, nullptr) << what;
        EXPECT_EQ (typeface->getName(), "IBM Plex Sans") << what;
        EXPECT_EQ (typeface->getStyle(), bold ? "SemiBold" : "Regular") << what;
    }
}

} // namespace

//==============================================================================
TEST (FontsAndGlyphs, EmbeddedTypefacesAreIbmPlexSans)
{
    // Each weight is checked for its typeface name and style, and VeskFonts::font is checked to
    // carry that same shared typeface along with the requested height and kerning.
    const std::pair<bool, const char*> cases[] = { { false, "Regular" }, { true, "SemiBold" } };

    for (auto [bold, style] : cases)
    {
        auto typeface = VeskFonts::getTypeface (bold);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "IBM Plex Sans");
        EXPECT_EQ (typeface->getStyle(), style);

        const auto f = VeskFonts::font (11.0f, bold, 0.06f);
        EXPECT_EQ (f.getTypefacePtr(), typeface);
        EXPECT_FLOAT_EQ (f.getHeight(), 11.0f);
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.06f);
    }

    // Created once and shared.
    EXPECT_EQ (VeskFonts::getTypeface (false), VeskFonts::getTypeface (false));
}

TEST (FontsAndGlyphs, DefaultFamilyFontsResolveToTheEmbeddedTypefaces)
{
    VeskLookAndFeel laf;

    // A default-family 12 px font resolves to the regular typeface, and the bold flag selects the
    // SemiBold one.
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font (12.0f)), VeskFonts::getTypeface (false));
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)), VeskFonts::getTypeface (true));

    // Another family goes to the base behaviour.
    const juce::Font mono (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    EXPECT_NE (laf.getTypefaceForFont (mono), VeskFonts::getTypeface (false));

    // withEmbeddedTypeface swaps only the typeface, keeping height and kerning; a monospaced font
    // of another family comes back with its own name.
    const auto converted = VeskFonts::withEmbeddedTypeface (juce::Font (14.0f, juce::Font::bold).withExtraKerningFactor (0.04f));
    EXPECT_EQ (converted.getTypefacePtr(), VeskFonts::getTypeface (true));
    EXPECT_FLOAT_EQ (converted.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (converted.getExtraKerningFactor(), 0.04f);
    EXPECT_EQ (VeskFonts::withEmbeddedTypeface (mono).getTypefaceName(), mono.getTypefaceName());
}

TEST (FontsAndGlyphs, LabelsButtonsAndPaintCallsDrawWithIbmPlexSans)
{
    SkinPalette palette = skinPalette1();
    VeskLookAndFeel laf;
    laf.setPalette (&palette);

    // A Label with the framework's default font, and one set through the helper.
    juce::Label plainLabel ({}, "Label text");
    plainLabel.setLookAndFeel (&laf);
    plainLabel.setBounds (0, 0, 200, 30);
    // plainLabel never goes through VeskFonts, so this checks that the look and feel itself turns
    // the framework's default font into the embedded one.
    expectEmbedded (fontsUsedBy ([&] (juce::Graphics& g) { plainLabel.paintEntireComponent (g, false); }), false, "default label");

    juce::Label boldLabel ({}, "Bold caption");
    boldLabel.setLookAndFeel (&laf);
    boldLabel.setBounds (0, 0, 200, 30);
    VeskFonts::apply (boldLabel, 11.0f, true, 0.04f);
    expectEmbedded (fontsUsedBy ([&] (juce::Graphics& g) { boldLabel.paintEntireComponent (g, false); }), true, "bold label");

    // A TextButton: 9 bold; its text may hold a symbol drawn by the glyph helper.
    juce::TextButton button (utf8 ("\xe2\x96\xa0 STOP LOOP"));
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 120, 22);
    button.getProperties().set ("toolChip", true);
    expectEmbedded (fontsUsedBy ([&] (juce::Graphics& g) { button.paintEntireComponent (g, false); }), true, "text button");
    // A toolChip button takes the bold typeface, while a combolike one (below) takes the regular
    // typeface.
    EXPECT_EQ (laf.getTextButtonFont (button, 22).getTypefacePtr(), VeskFonts::getTypeface (true));

    juce::TextButton combolike ("Preset");
    combolike.getProperties().set ("combolike", true);
    EXPECT_EQ (laf.getTextButtonFont (combolike, 30).getTypefacePtr(), VeskFonts::getTypeface (false));

    // A paint call through the helpers.
    expectEmbedded (fontsUsedBy ([&] (juce::Graphics& g)
                                 {
                                     VeskGlyphs::drawText (g, utf8 ("RANGE \xe2\x99\xaa 1/4 \xe2\x96\xbe"), VeskFonts::plain (10.0f),
                                                           juce::Rectangle<float> (200.0f, 30.0f), juce::Justification::centred);
                                 }),
                    false, "paint call");

    // The look and feel's other font getters.
    juce::ComboBox box;
    juce::Slider slider;
    EXPECT_EQ (laf.getComboBoxFont (box).getTypefacePtr(), VeskFonts::getTypeface (false));
    EXPECT_EQ (laf.getPopupMenuFont().getTypefacePtr(), VeskFonts::getTypeface (false));
    EXPECT_EQ (laf.getSliderPopupFont (slider).getTypefacePtr(), VeskFonts::getTypeface (false));

    // A TextEditor set through the helper keeps the font for typed text.
    juce::TextEditor editor;
    VeskFonts::apply (editor, 12.0f);
    editor.setText ("typed");
    EXPECT_EQ (editor.getFont().getTypefacePtr(), VeskFonts::getTypeface (false));

    // Detaches the look and feel from each component that was given it.
    plainLabel.setLookAndFeel (nullptr);
    boldLabel.setLookAndFeel (nullptr);
    button.setLookAndFeel (nullptr);
}

TEST (FontsAndGlyphs, CharacterMapReaderAgreesWithKnownCoverage)
{
    for (auto* name : { VeskFonts::regularResourceName, VeskFonts::boldResourceName })
    {
        auto map = characterMapOf (name);
        ASSERT_TRUE (map.isValid()) << name;

        // Spot checks for the reader: ASCII letters are mapped in both weights, and an ideograph
        // is not.
        EXPECT_NE (map.glyphFor ('A'), 0u) << name;
        EXPECT_NE (map.glyphFor ('z'), 0u) << name;
        EXPECT_EQ (map.glyphFor (0x4e00), 0u) << name; // a CJK ideograph, not in the font
    }
}

TEST (FontsAndGlyphs, FallbackCoverageIsTheEmbeddedCharacterMap)
{
    // The interface typeface takes from installed fonts exactly what the embedded one lacks.
    for (auto* name : { VeskFonts::regularResourceName, VeskFonts::boldResourceName })
    {
        int size = 0;
        auto* data = getNamedResource (name, size);
        const auto coverage = CharacterCoverage::fromFontData (data, (size_t) size);
        auto map = characterMapOf (name);
        ASSERT_FALSE (coverage.isEmpty()) << name;

        int mismatches = 0;
        // Every code point below 0x30000 is compared. All mismatches are counted, but only the
        // first four are reported one by one.
        for (juce::juce_wchar c = 0; c < 0x30000; ++c)
            if (coverage.contains (c) != (map.glyphFor (c) != 0) && ++mismatches < 5)
                ADD_FAILURE() << hex (c) << " in " << name;

        EXPECT_EQ (mismatches, 0) << name;
    }

    // Null data and a buffer that is not a font both give empty coverage.
    EXPECT_TRUE (CharacterCoverage::fromFontData (nullptr, 0).isEmpty());
    EXPECT_TRUE (CharacterCoverage::fromFontData ("not a font", 10).isEmpty());
}

TEST (FontsAndGlyphs, EveryInterfaceCharacterIsMappedOrDrawnAsAPath)
{
    const auto characters = interfaceCharacters();
    // Guards the list itself, so a lost escape shows up here rather than as a silently shorter
    // check.
    ASSERT_EQ (characters.length(), 19);

    for (auto* name : { VeskFonts::regularResourceName, VeskFonts::boldResourceName })
    {
        auto map = characterMapOf (name);

        for (auto p = characters.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const auto mapped = map.glyphFor (c) != 0;
            // A character passes when the font maps it or the helper draws it. A helper symbol
            // must also be one the font lacks, so the two never compete for the same character.
            const auto drawn = VeskGlyphs::isSymbol (c);

            EXPECT_TRUE (mapped || drawn) << hex (c) << " in " << name;
            // Each symbol of the helper is one the font lacks, so the helper is the only way it shows.
            if (drawn)
            {
                EXPECT_FALSE (mapped) << hex (c) << " in " << name;
            }
        }
    }

    // Every symbol the helper offers must give a non-empty path in a 12 x 12 box.
    for (auto c : VeskGlyphs::getSymbols())
        EXPECT_FALSE (VeskGlyphs::getSymbolPath (c, { 0.0f, 0.0f, 12.0f, 12.0f }).isEmpty()) << hex (c);
}

TEST (FontsAndGlyphs, NonAsciiTextInTheInterfaceSourcesIsCovered)
{
    // VESK_SOURCE_DIR must name the source tree. Only .cpp and .h files under the listed folders
    // of src are scanned, recursively.
    const auto root = juce::File (VESK_SOURCE_DIR).getChildFile ("src");
    ASSERT_TRUE (root.isDirectory());

    auto regular = characterMapOf (VeskFonts::regularResourceName);
    auto bold = characterMapOf (VeskFonts::boldResourceName);
    int filesScanned = 0;

    for (auto* area : { "editor", "canvas", "panels", "lookandfeel", "uicommon" })
    {
        for (const auto& file : root.getChildFile (area).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            ++filesScanned;
            const auto found = nonAsciiInStringLiterals (file.loadFileAsString());

            for (auto p = found.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                // Either weight may draw a given string, so a font-drawn character must be mapped
                // in both the regular and the bold font.
                EXPECT_TRUE ((regular.glyphFor (c) != 0 && bold.glyphFor (c) != 0) || VeskGlyphs::isSymbol (c))
                    << hex (c) << " in " << file.getFileName();
            }
        }
    }

    // Fails if the path matched nothing, since the loop would then pass with no files scanned. The
    // sample after this checks the scanner itself: only the first literal's escaped character
    // comes out, while the commented literal and the quote inside a character literal are ignored.
    EXPECT_GT (filesScanned, 0);

    // The scanner itself: escapes decode, comments and character literals are skipped.
    EXPECT_EQ (nonAsciiInStringLiterals ("f (\"A \\xe2\\x98\\x85 \\\"q\\\"\"); // \"\\xe2\\x98\\x86\"\nchar c = '\"';"),
               utf8 ("\xe2\x98\x85"));
}

TEST (FontsAndGlyphs, SymbolsDrawInsideTheirBoxAndTextMeasuresThem)
{
    for (auto c : VeskGlyphs::getSymbols())
    {
        const juce::Rectangle<float> area (10.0f, 20.0f, 30.0f, 16.0f);
        const auto bounds = VeskGlyphs::getSymbolPath (c, area).getBounds();
        // Each symbol's path must stay inside its area, allowing 0.01 for rounding, and be taller
        // than 4 px so it shows at all.
        EXPECT_TRUE (area.expanded (0.01f).contains (bounds)) << hex (c);
        EXPECT_GT (bounds.getHeight(), 4.0f) << hex (c);
    }

    // A non-symbol character and a zero-width area both give an empty path. containsSymbol is true
    // only for helper symbols, not for characters the font maps, such as the arrow.
    EXPECT_TRUE (VeskGlyphs::getSymbolPath ('A', { 0.0f, 0.0f, 10.0f, 10.0f }).isEmpty());
    EXPECT_TRUE (VeskGlyphs::containsSymbol (utf8 ("RANGE \xe2\x99\xaa 1/4")));
    EXPECT_FALSE (VeskGlyphs::containsSymbol (utf8 ("1\xe2\x86\x92" "2")));
    EXPECT_TRUE (VeskGlyphs::getSymbolPath (VeskGlyphs::blackStar, { 0.0f, 0.0f, 0.0f, 10.0f }).isEmpty());

    const auto font = VeskFonts::bold (9.0f);
    // Text with no symbol measures exactly as the font does. A leading symbol adds more than 4 px
    // of its own width beyond the text that follows it.
    EXPECT_FLOAT_EQ (VeskGlyphs::getStringWidth (font, "STOP LOOP"), font.getStringWidthFloat ("STOP LOOP"));
    EXPECT_GT (VeskGlyphs::getStringWidth (font, utf8 ("\xe2\x96\xa0 STOP LOOP")),
               VeskGlyphs::getStringWidth (font, " STOP LOOP") + 4.0f);
}

TEST (FontsAndGlyphs, MixedTextDrawsTheSymbolWhereTheFontWouldDrawABox)
{
    // A star drawn by the helper fills its centre; the text beside it is drawn by the font.
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        VeskGlyphs::drawText (g, utf8 ("\xe2\x98\x85  FAVOURITES"), VeskFonts::bold (20.0f), juce::Rectangle<float> (120.0f, 30.0f),
                              juce::Justification::centredLeft);
    }

    const auto font = VeskFonts::bold (20.0f);
    // Recomputes where the star should land from the font metrics. The baseline is that of
    // centredLeft text in a 30 px area, the symbol side is 0.74 of the ascent, the centre x is
    // half of a 1.16 * side advance, and the centre y is 0.46 * side above the baseline.
    const auto side = font.getAscent() * 0.74f;
    const auto baseline = (30.0f - font.getHeight()) * 0.5f + font.getAscent();
    const auto starCentre = juce::Point<float> (font.getAscent() * 0.74f * 1.16f * 0.5f, baseline - side * 0.46f);
    EXPECT_GT (image.getPixelAt (juce::roundToInt (starCentre.x), juce::roundToInt (starCentre.y)).getAlpha(), 200);

    // Text after the symbol is there too.
    int inked = 0;
    // Columns 40 and onward lie past the star, so ink there comes from the text.
    for (int x = 40; x < 120; ++x)
        for (int y = 0; y < 30; ++y)
            inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    EXPECT_GT (inked, 50);

    // Too long for its area with an ellipsis: nothing is drawn beyond the area.
    juce::Image narrow (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (narrow);
        g.setColour (juce::Colours::white);
        VeskGlyphs::drawText (g, utf8 ("\xe2\x96\xb6 LOOP 4 bars  -  12 steps and more"), VeskFonts::plain (12.0f),
                              juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 20.0f), juce::Justification::centredLeft, true);
    }

    // The area is 60 px wide; allowing 2 px of anti-aliasing, every column from 62 on must stay
    // fully transparent.
    for (int x = 62; x < 100; ++x)
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ (narrow.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}
