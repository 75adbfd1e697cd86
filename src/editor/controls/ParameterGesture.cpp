/*
 * Two helpers for parameter edits: one clamps a normalised value and sends it to the host, the
 * other closes a drag at mouse release.
 */
#include "ParameterGesture.h"

namespace vesk::ui
{

void setParameterValue (juce::RangedAudioParameter& p, float normalised)
{
    p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

bool finishDragGesture (juce::RangedAudioParameter* parameter, bool& rightButtonDown, bool& gestureOpen)
{
    if (rightButtonDown)
    {
        rightButtonDown = false;
        return false;
    }

    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();

    // Cleared even with a null parameter.
    gestureOpen = false;
    return true;
}

} // namespace vesk::ui
