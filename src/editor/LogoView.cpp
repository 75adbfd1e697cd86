/*
 * An image component that caches its image at its last device-pixel size. paint() works out the
 * target size from the context's physical scale and draws the cached copy when the size, source
 * image and placement still match. Otherwise it paints as the base class does and rebuilds the
 * cache for the next paint.
 */
#include "LogoView.h"

namespace vesk::ui
{

LogoView::LogoView() = default;
LogoView::~LogoView() = default;

void LogoView::paint (juce::Graphics& g)
{
    const auto& logo = getImage();

    if (! logo.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    // For example, a view 120 x 40 at scale 1.5 gives a copy of 180 x 60 pixels. Each side is at
    // least 1.
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    // The cache is reused only while the device size, the source image and the placement all
    // match.
    if (atDeviceSize.isValid() && atDeviceSize.getWidth() == w && atDeviceSize.getHeight() == h
        && madeFrom == logo && madeWith == getImagePlacement())
    {
        // Full opacity, so an opacity left in the context does not fade the copy.
        g.setOpacity (1.0f);
        g.drawImage (atDeviceSize, getLocalBounds().toFloat());
        return;
    }

    // A new size: drawn as the image component draws it, and copied at this size for the next paints.
    juce::ImageComponent::paint (g);

    atDeviceSize = juce::Image (juce::Image::ARGB, w, h, true);
    juce::Graphics copy (atDeviceSize);
    // Maps the view's bounds onto the whole copy, so the logo is resampled straight to device
    // pixels once.
    copy.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
    copy.drawImage (logo, getLocalBounds().toFloat(), getImagePlacement());
    madeFrom = logo;
    madeWith = getImagePlacement();
}

} // namespace vesk::ui
