#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{

struct SkinPalette;

/** The segmented choice control of the canvas views and the popover panels: a rounded bar cut
    into one segment per label, the selected one filled with the accent.

    panelStyle picks the panels' colours (highlight and ink) instead of the canvas's
    (activeFill and labelInk). When segmentBoundsOut is given it receives one rectangle per
    label (the caller provides labels.size() of them), for hit-testing. Nothing is drawn with
    fewer than one label or an area under 2 units wide. */
void paintSegmentedSelector (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> area, const juce::StringArray& labels,
                             int selectedIndex, bool panelStyle, float fontHeight, juce::Rectangle<float>* segmentBoundsOut = nullptr);

} // namespace vesk
