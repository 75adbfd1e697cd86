#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::standalone
{

/** Tells the window manager the smallest and largest size of a top-level window (in the window's
    own coordinates), keeping its other size hints; writes only when they differ. On X11 these are
    the window's WM_NORMAL_HINTS; elsewhere, or before the window has a native peer, nothing
    happens. Message thread. */
void setWindowSizeLimits (juce::Component& window, juce::Point<int> minimumSize, juce::Point<int> maximumSize);

} // namespace vesk::standalone
