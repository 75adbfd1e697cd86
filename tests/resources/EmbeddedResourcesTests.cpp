/*
 * Checks getNamedResource, the lookup of data embedded in the program by name. It returns a
 * pointer and writes the size through its second argument. Images must carry the PNG signature and
 * decode with alpha at known pixel sizes, and both typefaces must load as the expected family. The
 * preset pack must be a zip of thirteen deflated XML presets in one folder, in a fixed order.
 * Unknown or inexact names must give null and a size of 0. nameHash copies the lookup's hash rule,
 * so that rule can be pinned to known values.
 */
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{

// An embedded image's name and the pixel size it must decode to.
struct ImageCase
{
    const char* name;
    int width, height;
};

// Multiplies by 31 and adds each character, working in uint32 so overflow wraps instead of being
// undefined. For "ab": 31 * 97 + 98 = 3105.
int32_t nameHash (const char* name)
{
    uint32_t h = 0;
    for (auto* c = name; *c != 0; ++c)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *c;
    return (int32_t) h;
}

} // namespace

TEST (EmbeddedResources, ImagesDecodeAtTheirPixelSizes)
{
    const ImageCase cases[] = { { "korvi_logo_png", 1963, 1720 },
                                { "vesk2_png", 1890, 1890 },
                                { "power_png", 24, 24 } };

    for (const auto& c : cases)
    {
        // Starts at -1, so a lookup that never writes the size fails the check that the size is
        // greater than 8.
        int size = -1;
        auto* data = getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;
        ASSERT_GT (size, 8) << c.name;
        // The first bytes must be the PNG file signature, checked before the decoder tries the
        // data.
        EXPECT_EQ (std::memcmp (data, "\x89PNG", 4), 0) << c.name;

        // loadFrom detects the format from the bytes themselves.
        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
        EXPECT_TRUE (image.hasAlphaChannel()) << c.name;
    }
}

TEST (EmbeddedResources, TypefacesLoad)
{
    // startsWith below allows the typeface's name to carry a style after the family.
    const std::pair<const char*, const char*> cases[] = { { "IBMPlexSansRegular_ttf", "IBM Plex Sans" },
                                                          { "IBMPlexSansSemiBold_ttf", "IBM Plex Sans" } };

    for (const auto& [name, family] : cases)
    {
        int size = 0;
        auto* data = getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        // A font this small would be truncated, so the size must exceed 100000 bytes.
        ASSERT_GT (size, 100000) << name;

        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr) << name;
        EXPECT_TRUE (typeface->getName().startsWith (family)) << typeface->getName();
    }
}

TEST (EmbeddedResources, PresetPackIsAZipOfThirteenPresetsInOneFolder)
{
    int size = 0;
    auto* data = getNamedResource ("packs_zip", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 30);
    // A zip starts with a local file header signature.
    EXPECT_EQ (std::memcmp (data, "PK\x03\x04", 4), 0);

    // false means the stream reads the embedded bytes in place without copying them.
    juce::MemoryInputStream stream (data, (size_t) size, false);
    juce::ZipFile zip (stream);
    ASSERT_EQ (zip.getNumEntries(), 13);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto name = zip.getEntry (i)->filename;
        EXPECT_TRUE (name.startsWith ("VESK SPEED/")) << name;
        EXPECT_TRUE (name.endsWith (".xml")) << name;
    }
}

// Each name misses by a little: a null pointer, empty text, a dot instead of an underscore, wrong
// case, a trailing space or a missing suffix. The size starts at 1234 to prove the lookup resets
// it to 0.
TEST (EmbeddedResources, UnknownNamesGiveNullAndZeroSize)
{
    const char* names[] = { nullptr, "", "packs.zip", "power.png", "POWER_PNG", "power_png ", "korvi_logo" };

    for (auto* name : names)
    {
        int size = 1234;
        EXPECT_EQ (getNamedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
        EXPECT_EQ (size, 0) << (name != nullptr ? name : "(null)");
    }
}

TEST (EmbeddedResources, LookupHashIsThirtyOneTimesPlusCharacter)
{
    // The lookup decides by hash alone; check the hash rule itself on known values.
    EXPECT_EQ (nameHash (""), 0);
    EXPECT_EQ (nameHash ("a"), 97);
    EXPECT_EQ (nameHash ("ab"), 31 * 97 + 98);
    EXPECT_EQ (nameHash ("\xe9"), -23); // bytes above 127 count negative
}

TEST (EmbeddedResources, WordmarkLiesInsideItsCropRectangle)
{
    // The content keeps the sub-image (48, 763) of 1794 x 415 as its wordmark: the mark is there,
    // and nothing of it lies outside.
    int size = 0;
    auto* data = getNamedResource ("vesk2_png", size);
    ASSERT_NE (data, nullptr);
    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    ASSERT_TRUE (image.isValid());

    // Sampling every third pixel in each direction counts visible pixels inside and outside this
    // rectangle. Pixels between samples are not checked.
    const juce::Rectangle<int> crop (48, 763, 1794, 415);
    int inside = 0, outside = 0;

    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++(crop.contains (x, y) ? inside : outside);

    EXPECT_GT (inside, 1000);
    EXPECT_EQ (outside, 0);
}

TEST (EmbeddedResources, PresetPackHoldsTheThirteenNamedPresetsDeflated)
{
    int size = 0;
    auto* data = getNamedResource ("packs_zip", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 30);

    // The first local header names deflate (method 8).
    EXPECT_EQ ((unsigned char) data[8] | ((unsigned char) data[9] << 8), 8);

    juce::MemoryInputStream stream (data, (size_t) size, false);
    juce::ZipFile zip (stream);

    const char* names[] = { "Bass Anchor Scrub", "Doppler Pass", "Frozen Panorama", "Gear Ratchet", "Granular Dust",
                            "Half Speed Bloom", "Octave Ladder", "Reverse Riser", "Reverse Sky", "Scrub Choir",
                            "Spectral Elastic", "Tape Halt", "Tape Wow" };

    // The entry count and order must match names exactly, since entry i is compared with names[i].
    ASSERT_EQ (zip.getNumEntries(), (int) std::size (names));

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        EXPECT_EQ (zip.getEntry (i)->filename, juce::String ("VESK SPEED/") + names[i] + ".xml");

        // createStreamForEntry returns a stream the caller owns, so it is held in a unique_ptr.
        std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (i));
        ASSERT_NE (entry, nullptr);
        const auto xml = juce::parseXML (entry->readEntireStreamAsString());
        ASSERT_NE (xml, nullptr) << names[i];
        EXPECT_TRUE (xml->hasTagName ("VESKPRESET")) << names[i];
        // Each preset needs a VESKPRESET root element with a META child.
        EXPECT_NE (xml->getChildByName ("META"), nullptr) << names[i];
    }
}
