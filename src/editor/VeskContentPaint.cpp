// The main content's painting.

#include "VeskContent.h"

#include "processor/TavrinAudioProcessor.h"

void VeskContent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (palette[1], w / 2.0f, 0.0f, palette[2], w / 2.0f, h, false));
    g.fillAll();

    if (! bottomPanelRect.isEmpty())
    {
        g.setColour (palette[2]);
        g.fillRect (bottomPanelRect);
        g.setColour (palette[3]);
        g.fillRect (bottomPanelRect.withHeight (1));
    }

    if (wordmarkImage.isValid() && ! wordmarkRect.isEmpty())
    {
        const auto* bypass = processor->getParameterTree().getRawParameterValue ("bypass");
        const bool bypassed = bypass != nullptr && bypass->load (std::memory_order_relaxed) >= 0.5f;

        // The mask is resampled once per size in device pixels, then drawn without a transform.
        const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const int cacheWidth = juce::jmax (1, juce::roundToInt ((float) wordmarkRect.getWidth() * scale));
        const int cacheHeight = juce::jmax (1, juce::roundToInt ((float) wordmarkRect.getHeight() * scale));

        if (! wordmarkCache.isValid() || wordmarkCacheSize[0] != cacheWidth || wordmarkCacheSize[1] != cacheHeight)
        {
            wordmarkCache = wordmarkImage.rescaled (cacheWidth, cacheHeight, juce::Graphics::highResamplingQuality);
            wordmarkCacheSize[0] = cacheWidth;
            wordmarkCacheSize[1] = cacheHeight;
        }

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wordmarkCache,
                            juce::AffineTransform::scale ((float) wordmarkRect.getWidth() / (float) cacheWidth,
                                                          (float) wordmarkRect.getHeight() / (float) cacheHeight)
                                .translated ((float) wordmarkRect.getX(), (float) wordmarkRect.getY()));
        g.setColour (palette[bypassed ? 6 : 5]);
        g.fillRect (wordmarkRect);
    }
}

void VeskContent::paintOverChildren (juce::Graphics&)
{
}
