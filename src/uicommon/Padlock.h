#pragma once

#include <juce_graphics/juce_graphics.h>

/** The padlock icon of the mix lock and the canvas: drawn in a 24 x 24 box scaled to fit area,
    square and centred; closed or with the shackle open. A colour that is not opaque draws the
    whole icon at that opacity, without darker overlaps. */
void drawPadlock (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour, bool closed);
