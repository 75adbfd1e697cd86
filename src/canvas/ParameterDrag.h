#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** One parameter dragged by the pointer: its host gesture opens at begin and closes at end, and
    every value set in between is clamped to 0..1. It also keeps the region the drag maps the
    pointer through (a slider track, a matrix cell). Ending is safe to repeat; beginning a drag
    while one is open ends that one first. Message thread only. */
class ParameterDrag
{
public:
    /** Opens p's gesture (the caller sets the first value); nothing for nullptr. */
    void begin (juce::RangedAudioParameter* p, juce::Rectangle<float> region = {});

    /** Sets the dragged parameter's value; nothing while no drag is open. */
    void set (float normalised);

    /** Sets the value at x along the region, 0 at its left edge and 1 at its right. */
    void setAlongRegion (float x);

    /** Closes the open gesture (if any) and forgets the parameter and region. */
    void end();

    bool isOpen() const noexcept { return parameter != nullptr; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    juce::Rectangle<float> getRegion() const noexcept { return region; }

    /** A whole gesture at once: begin, one clamped value, end; nothing for nullptr. */
    static void setOnce (juce::RangedAudioParameter* p, float normalised);

private:
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Rectangle<float> region;
};

} // namespace vesk
