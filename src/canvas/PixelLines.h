#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** Blends colour (premultiplied) over width pixels: for each pixel the result of
    juce::PixelARGB::blend (colour), a vector of pixels at a time. */
void blendLine (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

/** Sets width pixels to colour. */
void replaceLine (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

/** Copies width juce::PixelRGB pixels to juce::PixelARGB pixels as juce::PixelARGB::blend
    (juce::PixelRGB) does: the same colour, opaque. */
void copyRgbToArgb (void* dest, const void* src, int width) noexcept;

/** The software renderer's solid-colour edge-table filler for ARGB images (the same pixel
    operations as juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false>),
    with its runs of one coverage level filled a vector of pixels at a time. */
class SolidLineFill
{
public:
    SolidLineFill (const juce::Image::BitmapData& image, juce::PixelARGB colour) noexcept
        : destData (image), sourceColour (colour)
    {
        jassert (fills (image));
    }

    /** True for the images this fills: ARGB, with its pixels packed. */
    static bool fills (const juce::Image::BitmapData& image) noexcept
    {
        return image.pixelFormat == juce::Image::ARGB && image.pixelStride == (int) sizeof (juce::PixelARGB);
    }

    void setEdgeTableYPos (int y) noexcept { linePixels = reinterpret_cast<juce::PixelARGB*> (destData.getLinePointer (y)); }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { linePixels[x].blend (sourceColour, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { linePixels[x].blend (sourceColour); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto p = sourceColour;
        p.multiplyAlpha (alphaLevel);
        fillLine (linePixels + x, p, width);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { fillLine (linePixels + x, sourceColour, width); }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int alphaLevel) noexcept
    {
        auto p = sourceColour;
        p.multiplyAlpha (alphaLevel);

        for (int row = y; row < y + height; ++row)
        {
            setEdgeTableYPos (row);
            fillLine (linePixels + x, p, width);
        }
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept { handleEdgeTableRectangle (x, y, width, height, 255); }

private:
    static void fillLine (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
    {
        if (colour.getAlpha() >= 0xff)
            replaceLine (dest, colour, width);
        else
            blendLine (dest, colour, width);
    }

    const juce::Image::BitmapData& destData;
    juce::PixelARGB sourceColour;
    juce::PixelARGB* linePixels = nullptr;
};

} // namespace vesk
