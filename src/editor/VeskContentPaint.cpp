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

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wordmarkImage,
                            juce::AffineTransform::scale ((float) wordmarkRect.getWidth() / (float) wordmarkImage.getWidth(),
                                                          (float) wordmarkRect.getHeight() / (float) wordmarkImage.getHeight())
                                .translated ((float) wordmarkRect.getX(), (float) wordmarkRect.getY()));
        g.setColour (palette[bypassed ? 6 : 5]);
        g.fillRect (wordmarkRect);
    }
}

void VeskContent::paintOverChildren (juce::Graphics&)
{
}
