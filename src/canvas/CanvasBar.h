#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** A bar across the canvas (the chip row, the story strip): its ground, a dark line one stroke
    below its top and a light line one stroke above its bottom; t is one stroke. */
inline void paintCanvasBar (juce::Graphics& g, juce::Rectangle<float> bar, juce::Colour ground, float t)
{
    g.setColour (ground);
    g.fillRect (bar);
    g.setColour (juce::Colour (0xff000000).withAlpha (0.25f));
    g.fillRect (bar.getX(), bar.getY() + t, bar.getWidth(), t);
    g.setColour (juce::Colour (0xffffffff).withAlpha (0.12f));
    g.fillRect (bar.getX(), bar.getBottom() - 2.0f * t, bar.getWidth(), t);
}

} // namespace vesk
