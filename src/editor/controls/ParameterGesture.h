#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::ui
{

/** Sets a parameter from a normalised value, clamped to 0..1, notifying the host. */
void setParameterValue (juce::RangedAudioParameter&, float normalised);

/** Ends a drag at the button's release: a right-button release only clears its flag (returns false);
    otherwise the open gesture, if any, is ended. */
bool finishDragGesture (juce::RangedAudioParameter* parameter, bool& rightButtonDown, bool& gestureOpen);

} // namespace vesk::ui
