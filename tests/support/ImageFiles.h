#pragma once

// Images written for looking at them (one PNG writer and one place to name the folder), and
// compared byte for byte.

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace vesk::test
{

/** Writes an image as a PNG file, replacing what was there and creating the folder; false when
    the file could not be written. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    if (file.getParentDirectory().createDirectory().failed() || ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && stream.getStatus().wasOk();
}

/** Whether two images hold the same format, size and pixel bytes (two invalid images are the same). */
inline bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.isValid() != b.isValid())
        return false;

    if (! a.isValid())
        return true;

    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);

    for (int row = 0; row < a.getHeight(); ++row)
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (a.getWidth() * x.pixelStride)) != 0)
            return false;

    return true;
}

/** The folder that tests write images for looking at into: $VESK_IMAGE_DIR, created; an empty
    File when the variable is not set (the tests then skip). */
inline juce::File imageFolderFromEnvironment()
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("VESK_IMAGE_DIR", {});

    if (dir.isEmpty())
        return {};

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (dir));
    folder.createDirectory();
    return folder;
}

} // namespace vesk::test
