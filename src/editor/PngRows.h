#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** PNG files decoded one row at a time, to the very pixels juce::ImageFileFormat::loadFrom gives
    (the same conversions: 16 bits stripped, palettes, grey and transparency expanded, alpha
    premultiplied; ARGB when the file has alpha or transparency, else RGB), without the whole-image
    buffer the framework's decoder fills first. The large embedded images are decoded this way, so a
    decode touches about half the memory (decodePng) or only the rows and columns it keeps
    (decodePngAlpha). An interlaced file is decoded by the framework. Any thread; a file that does
    not decode gives a null image. */
juce::Image decodePng (const void* data, size_t size);

/** The alpha of one area of a PNG file as a single-channel image, what
    decodePng (...).getClippedImage (area).convertedToFormat (SingleChannel) gives: the alpha
    channel, or 255 everywhere for a file without alpha. The area is clipped to the image; null when
    nothing is left of it. The rows below the area are not read, so damage there goes unnoticed. */
juce::Image decodePngAlpha (const void* data, size_t size, juce::Rectangle<int> area);

} // namespace vesk
