/*
 * Maps a pointer's x across a stored region onto the open gesture; begin closes any earlier drag
 * first.
 */
#include "canvas/ParameterDrag.h"

namespace vesk
{

void ParameterDrag::begin (juce::RangedAudioParameter* p, juce::Rectangle<float> newRegion)
{
    end();
    gesture.begin (p);

    if (gesture.isOpen())
        region = newRegion;
}

void ParameterDrag::setAlongRegion (float x) const
{
    // Width floored at 1 so an empty region never divides by zero; x=150 over a region at 100, 200
    // wide, sets 0.25.
    gesture.set ((x - region.getX()) / juce::jmax (region.getWidth(), 1.0f));
}

void ParameterDrag::end()
{
    gesture.end();
    region = {};
}

} // namespace vesk
