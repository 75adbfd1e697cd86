#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{

/** The strip of a SegBar or FreezePads (title above when taller than 24, else in a left column of
    titleColumn) and its track. */
struct StripGeometry
{
    juce::Rectangle<float> area;  // x0, y0, aw, ah
    juce::Rectangle<float> track; // tx, ty, tw, th
    float corner = 0.0f;
    float cellWidth = 0.0f;
};

StripGeometry stripGeometry (int width, int height, int titleColumn, int cells) noexcept;

/** The cell under x in a strip, clamped to 0..cells-1. */
int stripCellAt (const StripGeometry&, float x, int cells) noexcept;

/** The strip's empty track. */
void paintTrack (juce::Graphics&, const StripGeometry&);

/** The track's outline and the dividers between its cells. */
void paintTrackOutline (juce::Graphics&, const SkinPalette&, const StripGeometry&, int cells);

/** A lit cell whose left edge is at gx. */
void paintLitCell (juce::Graphics&, const SkinPalette&, const StripGeometry&, float gx);

/** The text box of cell i. */
juce::Rectangle<int> cellTextArea (const StripGeometry&, int i);

} // namespace vesk::ui
