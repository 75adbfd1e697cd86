#pragma once

// Mouse events of the framework's main mouse source, built for a component's own handlers.

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace vesk::test
{

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

/** An event at pos (component coordinates) of a press that went down at downPos. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, juce::ModifierKeys mods = leftButton, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, clicks, dragged);
}

/** An event at pos of a press that went down there (a press, a release in place, a move). */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    return mouseEvent (c, pos, pos, mods, clicks, false);
}

/** The same at a whole-pixel point (a template, so that a braced point stays a float one). */
template <typename Int, std::enable_if_t<std::is_same_v<Int, int>, int> = 0>
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<Int> pos, juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    return mouseAt (c, pos.toFloat(), mods, clicks);
}

} // namespace vesk::test
