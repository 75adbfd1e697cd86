/*
 * Decodes PNG data from memory with libpng, one row at a time, into a sink. decodeRows sizes a row
 * buffer from the declared width and sets up libpng with memory input and longjmp-based errors.
 * readRows then applies transformations so every row arrives as 8-bit RGBA. ImageSink builds a
 * full image, and AlphaSink keeps only the alpha of one area and stops reading below it.
 * Interlaced files fall back to the framework's decoder. Any libpng error, truncation or size
 * mismatch gives a null image.
 */
#include "PngRows.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace vesk
{

namespace
{
struct Source
{
    const juce::uint8* data;
    size_t size, position;
};

void readFromSource (png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<Source*> (png_get_io_ptr (png));

    // Subtracting from the remaining size avoids overflow. A read past the end raises a libpng
    // error, which ends in failDecode.
    if (count > source->size - source->position)
        png_error (png, "truncated");

    std::memcpy (out, source->data + source->position, count);
    source->position += count;
}

void failDecode (png_structp png, png_const_charp)
{
    // Jumps back to the setjmp in readRows; control never returns to libpng.
    std::longjmp (*static_cast<std::jmp_buf*> (png_get_error_ptr (png)), 1);
}

// Warnings are ignored and decoding goes on.
void ignoreWarning (png_structp, png_const_charp) {}

/** Where the rows go: called once the header is read (false stops the decode) and then for every
    row, in order, as 8-bit RGBA, until a row returns false (the sink has all it wants: the rest
    of the file is not read). */
struct RowSink
{
    virtual ~RowSink() = default;
    virtual bool begin (int width, int height, bool hasAlpha) = 0;
    virtual bool row (int y, const juce::uint8* rgba) = 0;
};

enum class Decoded
{
    done,
    failed,
    interlaced
};

/** The framework's conversions, one row at a time. Only plain data lives across the jump. */
Decoded readRows (png_structp png, png_infop info, std::jmp_buf& failed, RowSink& sink, png_bytep rowBuffer, size_t rowBufferSize)
{
    // Every later libpng error lands here, and the decode reports failure.
    if (setjmp (failed) != 0)
        return Decoded::failed;

    png_read_info (png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    // Rows of an interlaced file arrive per pass rather than in order, so the caller decodes those
    // another way.
    if (interlace != PNG_INTERLACE_NONE)
        return Decoded::interlaced;

    // The header libpng read must fit the buffer sized from the width in the first bytes, and the
    // width must fit an int.
    if ((size_t) width * 4 > rowBufferSize || width > 0x7fffffff || height > 0x7fffffff)
        return Decoded::failed;

    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_bytep transAlpha = nullptr;
    png_color_16p transColour = nullptr;
    int transCount = 0;
    png_get_tRNS (png, info, &transAlpha, &transCount, &transColour);

    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_expand (png);

    // Together with the expansions above, this gives 8-bit RGBA for every colour type; gray,
    // palette and opaque files get an alpha of 255.
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info (png, info);

    // Confirms the transformations really produced 4 bytes a pixel before any row is written into
    // the buffer.
    if (png_get_rowbytes (png, info) != (size_t) width * 4)
        return Decoded::failed;

    // Alpha is reported when the colour type carries it or a tRNS chunk has entries.
    if (! sink.begin ((int) width, (int) height, (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transCount != 0))
        return Decoded::failed;

    for (png_uint_32 y = 0; y < height; ++y)
    {
        png_read_row (png, rowBuffer, nullptr);

        // The sink has what it needs. The rest of the file, and png_read_end, are skipped.
        if (! sink.row ((int) y, rowBuffer))
            return Decoded::done;
    }

    png_read_end (png, info);
    return Decoded::done;
}

/** The width a file declares, so that the row buffer is made before the decode starts. */
size_t declaredWidth (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (size < 24 || png_sig_cmp (bytes, 0, 8) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return 0;

    // The IHDR width, big-endian, after the 8-byte signature and the chunk's 4-byte length and
    // 4-byte type.
    return (size_t) bytes[16] << 24 | (size_t) bytes[17] << 16 | (size_t) bytes[18] << 8 | bytes[19];
}

Decoded decodeRows (const void* data, size_t size, RowSink& sink)
{
    const auto width = declaredWidth (data, size);

    // PNG limits a row to 2^31 - 1 pixels; the framework's own checks refuse far less.
    if (width == 0 || width > (1u << 24))
        return Decoded::failed;

    std::vector<png_byte> rowBuffer (width * 4);
    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);

    if (png == nullptr)
        return Decoded::failed;

    auto* info = png_create_info_struct (png);

    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return Decoded::failed;
    }

    // The jump buffer lives in this frame, and readRows runs below it, so a jump only unwinds
    // readRows.
    std::jmp_buf failed;
    Source source { static_cast<const juce::uint8*> (data), size, 0 };
    png_set_error_fn (png, &failed, failDecode, ignoreWarning);
    png_set_read_fn (png, &source, readFromSource);

    const auto result = readRows (png, info, failed, sink, rowBuffer.data(), rowBuffer.size());
    // Runs on every result, including failures reached through the jump.
    png_destroy_read_struct (&png, &info, nullptr);
    return result;
}

/** The whole image, written straight into it. */
struct ImageSink final : RowSink
{
    juce::Image image;
    std::unique_ptr<juce::Image::BitmapData> pixels;
    bool alpha = false;

    bool begin (int width, int height, bool hasAlpha) override
    {
        // Every pixel is written, so the image is not cleared first.
        image = juce::Image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);

        if (! image.isValid())
            return false;

        // Records whether the decoded image has an alpha channel, on the image's properties.
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
        alpha = image.hasAlphaChannel();
        pixels = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::writeOnly);
        return true;
    }

    bool row (int y, const juce::uint8* src) override
    {
        auto* dest = pixels->getLinePointer (y);

        const auto stride = pixels->pixelStride;

        if (alpha)
        {
            for (int i = image.getWidth(); --i >= 0; dest += stride, src += 4)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (dest);
                pixel->setARGB (src[3], src[0], src[1], src[2]);
                // The framework's ARGB pixels are premultiplied, so each pixel is converted as it
                // is written.
                pixel->premultiply();
            }
        }
        else
        {
            for (int i = image.getWidth(); --i >= 0; dest += stride, src += 4)
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
        }

        return true;
    }
};

/** The alpha of one area; the rows above it pass through the row buffer only, and those below it
    are not read. */
struct AlphaSink final : RowSink
{
    juce::Rectangle<int> wanted, area;
    juce::Image mask;
    std::unique_ptr<juce::Image::BitmapData> pixels;
    bool alpha = false;

    explicit AlphaSink (juce::Rectangle<int> a) : wanted (a) {}

    bool begin (int width, int height, bool hasAlpha) override
    {
        // The requested area clipped to the image. Nothing overlapping fails the decode.
        area = wanted.getIntersection ({ width, height });

        if (area.isEmpty())
            return false;

        mask = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), false);

        if (! mask.isValid())
            return false;

        alpha = hasAlpha;
        pixels = std::make_unique<juce::Image::BitmapData> (mask, juce::Image::BitmapData::writeOnly);
        return true;
    }

    bool row (int y, const juce::uint8* src) override
    {
        if (y < area.getY())
            return true;

        auto* dest = pixels->getLinePointer (y - area.getY());
        src += 4 * area.getX();

        for (int x = 0; x < area.getWidth(); ++x)
            dest[x] = alpha ? src[4 * x + 3] : (juce::uint8) 0xff;

        // False after the area's last row: for an area with rows 10 to 19, row 19 ends the decode.
        return y + 1 < area.getBottom();
    }
};

bool fits (const void* data, size_t size)
{
    // Rejects null and empty data and sizes beyond int range.
    return data != nullptr && size > 0 && size <= (size_t) std::numeric_limits<int>::max();
}
} // namespace

juce::Image decodePng (const void* data, size_t size)
{
    if (! fits (data, size))
        return {};

    ImageSink sink;

    switch (decodeRows (data, size, sink))
    {
        case Decoded::done:
            // Releasing the bitmap data before returning finishes the writes to the image.
            sink.pixels.reset();
            return sink.image;
        case Decoded::interlaced:
            return juce::ImageFileFormat::loadFrom (data, size);
        case Decoded::failed:
            break;
    }

    return {};
}

juce::Image decodePngAlpha (const void* data, size_t size, juce::Rectangle<int> area)
{
    if (! fits (data, size))
        return {};

    AlphaSink sink (area);

    switch (decodeRows (data, size, sink))
    {
        case Decoded::done:
            sink.pixels.reset();
            return sink.mask;
        case Decoded::interlaced:
        {
            const auto file = juce::ImageFileFormat::loadFrom (data, size);
            // The whole file is decoded and then clipped, so an area partly outside still gives
            // its overlapping part.
            const auto clipped = file.isValid() ? file.getClippedImage (area) : juce::Image();
            return clipped.isValid() ? clipped.convertedToFormat (juce::Image::SingleChannel) : juce::Image();
        }
        case Decoded::failed:
            break;
    }

    return {};
}

} // namespace vesk
