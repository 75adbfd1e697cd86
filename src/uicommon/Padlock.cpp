#include "Padlock.h"

void drawPadlock (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool closed)
{
    const float k = juce::jmin (area.getWidth(), area.getHeight()) / 24.0f;

    if (! (k > 0.0f))
        return;

    const auto transform = juce::AffineTransform::scale (k).translated ((area.getWidth() - 24.0f * k) / 2.0f + area.getX(),
                                                                        (area.getHeight() - 24.0f * k) / 2.0f + area.getY());

    const bool layered = colour.getFloatAlpha() < 0.999f;

    if (layered)
    {
        // The layer is as large as the clip: keep it to the icon's area, from the same origin as the
        // whole clip (the layer's origin moves the edges of what is drawn into it by rounding steps).
        const auto box = area.getSmallestIntegerContainer();
        g.saveState();
        g.reduceClipRegion (juce::Rectangle<int> (0, 0, box.getRight(), box.getBottom()));
        g.beginTransparencyLayer (colour.getFloatAlpha());
        colour = colour.withAlpha (1.0f);
    }

    g.setColour (colour);

    // Shackle: up the left side, over the top, and down the right side when closed.
    juce::Path shackle;
    shackle.startNewSubPath (8.0f, 11.0f);
    shackle.lineTo (8.0f, 8.0f);
    shackle.addCentredArc (12.0f, 8.0f, 4.0f, 4.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                           closed ? juce::MathConstants<float>::halfPi : juce::MathConstants<float>::pi / 4.0f, false);

    if (closed)
        shackle.lineTo (16.0f, 11.0f);

    g.strokePath (shackle, juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), transform);

    // Body with the keyhole left empty.
    juce::Path body;
    body.addRoundedRectangle (5.2f, 10.5f, 13.6f, 10.0f, 2.6f);
    body.addEllipse (10.3f, 12.9f, 3.4f, 3.4f);
    body.setUsingNonZeroWinding (false);
    g.fillPath (body, transform);

    if (layered)
    {
        g.endTransparencyLayer();
        g.restoreState();
    }
}
