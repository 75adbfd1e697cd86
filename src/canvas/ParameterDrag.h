#pragma once

#include "model/ParameterGesture.h"

namespace vesk
{

/** A parameter dragged along a region of the canvas (a slider track, a matrix cell): its gesture,
    which writes the values, and the region the pointer maps through. Message thread only. */
class ParameterDrag
{
public:
    /** Ends the open drag, then opens p's gesture (the caller sets the first value) over this
        region; nothing for nullptr. */
    void begin (juce::RangedAudioParameter* p, juce::Rectangle<float> region = {});

    /** Sets the value at x along the region, 0 at its left edge and 1 at its right (clamped). */
    void setAlongRegion (float x) const;

    /** Closes the gesture (if any) and forgets the region; safe to repeat. */
    void end();

    juce::Rectangle<float> getRegion() const noexcept { return region; }

    ParameterGesture gesture;

private:
    juce::Rectangle<float> region;
};

} // namespace vesk
