#include "LogoView.h"

#include "PngRows.h"

#include "platform/Platform.h"

#include <cstring>

namespace vesk::ui
{

LogoView::LogoView() = default;
LogoView::~LogoView() = default;

juce::Point<int> LogoView::pngSize (const void* png, int size) noexcept
{
    // The signature, then the IHDR chunk: length, "IHDR", width and height (big-endian).
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto* bytes = static_cast<const juce::uint8*> (png);

    if (bytes == nullptr || size < 24 || std::memcmp (bytes, signature, sizeof (signature)) != 0
        || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return {};

    const auto word = [bytes] (int at)
    { return (int) ((juce::uint32) bytes[at] << 24 | (juce::uint32) bytes[at + 1] << 16 | (juce::uint32) bytes[at + 2] << 8 | bytes[at + 3]); };

    const int w = word (16), h = word (20);
    return w > 0 && h > 0 ? juce::Point<int> (w, h) : juce::Point<int>();
}

void LogoView::setSource (const void* pngData, int pngSize_, vesk::BackgroundImage decodedAhead)
{
    data = pngData;
    dataSize = pngSize_;
    sourceSize = pngSize (data, dataSize);
    atDeviceSize = {};
    decoded = std::move (decodedAhead);

    // Decoded ahead, on a thread of its own, for the first paint.
    if (sourceSize.x > 0 && ! decoded.isPending())
        decoded.start ([pngData, pngSize_]
                       { return decodePng (pngData, (size_t) pngSize_); });
    else if (sourceSize.x <= 0)
        decoded.take();

    repaint();
}

void LogoView::paint (juce::Graphics& g)
{
    if (sourceSize.x <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    if (atDeviceSize.isValid() && atDeviceSize.getWidth() == w && atDeviceSize.getHeight() == h)
    {
        g.drawImage (atDeviceSize, getLocalBounds().toFloat());
        return;
    }

    {
        const auto logo = decoded.isPending() ? decoded.take() : decodePng (data, (size_t) dataSize);

        if (! logo.isValid())
            return;

        // As the image component draws it, and at this device size for the next paints.
        g.setOpacity (1.0f);
        g.drawImage (logo, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);

        atDeviceSize = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics copy (atDeviceSize);
        copy.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
        copy.drawImage (logo, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
    }

    vesk::platform::releaseFreeHeapMemory(); // the decoded logo is gone
}

} // namespace vesk::ui
