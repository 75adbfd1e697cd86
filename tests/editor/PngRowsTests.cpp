/*
 * Checks the project's PNG decoders against the framework's loader, juce::ImageFileFormat.
 * decodePng must give the same pixels and the same originalImageHadAlpha property. decodePngAlpha
 * must give the same single-channel alpha for an area as clipping and converting the framework's
 * image. libpng writes test files in each colour type and bit depth, with and without transparency
 * and interlacing, so every decoding path is reached; the embedded resources are checked the same
 * way. Truncated, damaged or non-PNG bytes must give an invalid image.
 */
#include "editor/PngRows.h"
#include "resources/EmbeddedResources.h"
#include "support/ImageFiles.h"

#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

using vesk::decodePng;
using vesk::decodePngAlpha;
using vesk::test::sameBytes;

namespace
{
/** What the framework gives for the alpha of an area. */
juce::Image frameworkAlpha (const juce::MemoryBlock& file, juce::Rectangle<int> area)
{
    const auto image = juce::ImageFileFormat::loadFrom (file.getData(), file.getSize());
    // getClippedImage intersects the area with the image bounds and returns an invalid image when
    // nothing is left, as for the (37, 0, 5, 5) and zero-width areas below; the ternaries pass
    // that invalid result through instead of clipping or converting it.
    const auto clipped = image.isValid() ? image.getClippedImage (area) : juce::Image();
    return clipped.isValid() ? clipped.convertedToFormat (juce::Image::SingleChannel) : juce::Image();
}

/** A PNG file of one colour type and depth, its samples a pattern that covers the whole range. */
struct PngKind
{
    // Used only for SCOPED_TRACE, so a failure names the kind of file.
    const char* name;
    // Passed straight to png_set_IHDR, so they must form a pair libpng accepts.
    int colourType, bitDepth;
    // transparency adds a tRNS chunk (palette alphas, or a colour key); interlaced writes Adam7.
    bool transparency = false, interlaced = false;
};

// libpng's write callback: the io pointer is the MemoryBlock given to png_set_write_fn, and each
// piece libpng emits is appended in order.
void writeToBlock (png_structp png, png_bytep data, png_size_t size)
{
    static_cast<juce::MemoryBlock*> (png_get_io_ptr (png))->append (data, size);
}

// libpng takes a flush callback; a memory block has nothing to flush.
void noFlush (png_structp) {}

juce::MemoryBlock makePng (const PngKind& kind, int width, int height)
{
    juce::MemoryBlock file;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);

    // libpng reports errors by longjmp to this point; the structs are freed and an empty block
    // returned, which the callers' ASSERT_GT on the size catches.
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }

    png_set_write_fn (png, &file, writeToBlock, noFlush);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, kind.bitDepth, kind.colourType,
                  kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;

    if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        // One entry per possible index, e.g. depth 2 gives 4 entries with alphas 0, 85, 170, 255;
        // at depth 8 the (png_byte) casts wrap the colour products modulo 256.
        const int entries = 1 << kind.bitDepth;

        for (int i = 0; i < entries; ++i)
        {
            palette.push_back ({ (png_byte) (i * 37), (png_byte) (255 - i * 11), (png_byte) (i * 91) });
            paletteAlpha.push_back ((png_byte) (i * 255 / juce::jmax (1, entries - 1)));
        }

        png_set_PLTE (png, info, palette.data(), entries);

        if (kind.transparency)
            png_set_tRNS (png, info, paletteAlpha.data(), entries, nullptr);
    }
    else if (kind.transparency)
    {
        // A colour key: pixels whose samples equal it exactly (grey 1, or RGB 1, 2, 3) decode as
        // transparent, and the sample pattern produces such values.
        png_color_16 key {};
        key.gray = 1;
        key.red = 1;
        key.green = 2;
        key.blue = 3;
        png_set_tRNS (png, info, nullptr, 0, &key);
    }

    png_write_info (png, info);

    // Read after png_write_info, so channels and row size follow the header, e.g. 5 bytes per row
    // for grey 1 at width 37.
    const auto channels = (int) png_get_channels (png, info);
    const auto rowBytes = png_get_rowbytes (png, info);
    std::vector<png_byte> row (rowBytes);
    const int maxSample = (1 << kind.bitDepth) - 1;
    // With Adam7 this returns the pass count, and each pass is fed every full row while libpng
    // picks out that pass's pixels.
    const int passes = kind.interlaced ? png_set_interlace_handling (png) : 1;

    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
        {
            // Sub-byte depths OR their bits in, so the row must start at zero each time.
            std::fill (row.begin(), row.end(), 0);

            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    // Depends only on x, y and c, so every interlace pass sees identical rows; the
                    // modulo keeps each sample in 0..maxSample, e.g. 0..3 at depth 2.
                    const int sample = ((x * 7 + y * 13 + c * 29) * 2654435761u >> 8) % (maxSample + 1);

                    if (kind.bitDepth == 16)
                    {
                        // PNG stores 16-bit samples high byte first.
                        row[(size_t) (2 * (x * channels + c))] = (png_byte) (sample >> 8);
                        row[(size_t) (2 * (x * channels + c) + 1)] = (png_byte) sample;
                    }
                    else if (kind.bitDepth == 8)
                    {
                        row[(size_t) (x * channels + c)] = (png_byte) sample;
                    }
                    else
                    {
                        // Samples pack from the most significant bit: at depth 2, sample index 5
                        // starts at bit 10, so byte 1 with a shift of 8 - 2 - 2 = 4.
                        const int bit = (x * channels + c) * kind.bitDepth;
                        row[(size_t) (bit / 8)] |= (png_byte) (sample << (8 - kind.bitDepth - bit % 8));
                    }
                }

            png_write_row (png, row.data());
        }

    // Writes the end chunk; the truncation tests cut into it.
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return file;
}
} // namespace

TEST (PngRows, EveryKindOfFileDecodesToTheFrameworksPixels)
{
    const PngKind kinds[] = {
        { "rgb 8", PNG_COLOR_TYPE_RGB, 8 },
        { "rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8 },
        { "rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16 },
        { "rgb 16 with a transparent colour", PNG_COLOR_TYPE_RGB, 16, true },
        { "rgb 8 with a transparent colour", PNG_COLOR_TYPE_RGB, 8, true },
        { "grey 8", PNG_COLOR_TYPE_GRAY, 8 },
        { "grey 1", PNG_COLOR_TYPE_GRAY, 1 },
        { "grey 4 with a transparent level", PNG_COLOR_TYPE_GRAY, 4, true },
        { "grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8 },
        { "grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16 },
        { "palette 2", PNG_COLOR_TYPE_PALETTE, 2 },
        { "palette 8 with alpha", PNG_COLOR_TYPE_PALETTE, 8, true },
        { "interlaced rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        // Odd sizes make sub-byte rows end partway through a byte and give the interlace passes
        // uneven pixel counts.
        const auto file = makePng (kind, 37, 23);
        ASSERT_GT (file.getSize(), 0u);

        const auto expected = juce::ImageFileFormat::loadFrom (file.getData(), file.getSize());
        ASSERT_TRUE (expected.isValid());
        const auto decoded = decodePng (file.getData(), file.getSize());
        EXPECT_TRUE (sameBytes (decoded, expected));
        // -1 stands for an absent property, so both sides must agree on whether it is set as well
        // as on its value.
        EXPECT_EQ (decoded.getProperties()->getWithDefault ("originalImageHadAlpha", -1),
                   expected.getProperties()->getWithDefault ("originalImageHadAlpha", -1));

        // Areas inside, across the edges and outside the image.
        for (const auto area : { juce::Rectangle<int> (3, 4, 20, 9), juce::Rectangle<int> (-5, 10, 100, 100),
                                 juce::Rectangle<int> (0, 0, 37, 23), juce::Rectangle<int> (36, 22, 1, 1),
                                 juce::Rectangle<int> (37, 0, 5, 5), juce::Rectangle<int> (4, 4, 0, 3) })
        {
            SCOPED_TRACE (area.toString());
            // Covers the zero-width area and the one wholly to the right, where the framework
            // reference is invalid.
            EXPECT_TRUE (sameBytes (decodePngAlpha (file.getData(), file.getSize(), area), frameworkAlpha (file, area)));
        }
    }
}

TEST (PngRows, TheEmbeddedImagesDecodeToTheFrameworksPixels)
{
    for (const auto* name : { "korvi_logo_png", "vesk2_png", "power_png" })
    {
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        const juce::MemoryBlock file (data, (size_t) size);

        // The real resources exercise whatever colour type and depth they were saved with, beside
        // the synthetic kinds.
        EXPECT_TRUE (sameBytes (decodePng (data, (size_t) size), juce::ImageFileFormat::loadFrom (data, (size_t) size)));

        const juce::Rectangle<int> area (48, 763, 1794, 415);
        EXPECT_TRUE (sameBytes (decodePngAlpha (data, (size_t) size, area), frameworkAlpha (file, area)));
    }
}

TEST (PngRows, BrokenFilesGiveNothing)
{
    const auto file = makePng ({ "rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8 }, 64, 48);
    ASSERT_GT (file.getSize(), 100u);
    const juce::Rectangle<int> all (0, 0, 64, 48);
    const auto* bytes = static_cast<const char*> (file.getData());

    // Null data or zero length is refused before any parsing.
    EXPECT_FALSE (decodePng (nullptr, 100).isValid());
    EXPECT_FALSE (decodePng (bytes, 0).isValid());
    EXPECT_FALSE (decodePngAlpha (nullptr, 100, all).isValid());

    // Cut short anywhere: in the signature, the header, the data, the end chunk.
    for (const size_t size : { (size_t) 4, (size_t) 20, (size_t) 40, file.getSize() / 2, file.getSize() - 1 })
    {
        SCOPED_TRACE ((int) size);
        EXPECT_FALSE (decodePng (bytes, size).isValid());
    }

    // The alpha of an area reads the file up to the area's last row only: cut short before it,
    // nothing; cut in the end chunk, the whole area all the same.
    for (const size_t size : { (size_t) 4, (size_t) 20, (size_t) 40, file.getSize() / 2 })
    {
        SCOPED_TRACE ((int) size);
        EXPECT_FALSE (decodePngAlpha (bytes, size, all).isValid());
    }

    // One byte short drops only the end chunk, which lies past every row, so the full alpha still
    // comes out.
    EXPECT_TRUE (sameBytes (decodePngAlpha (bytes, file.getSize() - 1, all), frameworkAlpha (file, all)));

    // A damaged byte in the image data fails the decode.
    juce::MemoryBlock damaged (file);
    // XOR with a nonzero mask changes the byte whatever its value, so the data no longer
    // decompresses as written.
    static_cast<char*> (damaged.getData())[file.getSize() / 2] ^= 0x55;
    EXPECT_FALSE (decodePng (damaged.getData(), damaged.getSize()).isValid());

    // Not a PNG file at all.
    const char text[] = "not a png file, just some text that is long enough to be read";
    // sizeof counts the terminating null, so the whole text including it is offered.
    EXPECT_FALSE (decodePng (text, sizeof (text)).isValid());
}
