/*
 * Draws a pill-shaped bar split into equal segments for a set of labels. Each segment rectangle
 * comes from segmentedSelectorSegments, and the bar, selection fill and separators are all derived
 * from the first segment's size. Drawing runs in layers: background, selected segment, outline,
 * separators, then one label per segment. segmentBoundsOut is written only on that last pass, so
 * when nothing is drawn it stays untouched.
 */
#include "canvas/SegmentedSelector.h"

#include "canvas/CanvasGeometry.h"
#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"

namespace vesk
{

void paintSegmentedSelector (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<float> area, const juce::StringArray& labels,
                             int selectedIndex, bool panelStyle, float fontHeight, juce::Rectangle<float>* segmentBoundsOut)
{
    const int n = labels.size();
    const auto segments = segmentedSelectorSegments (area, n);

    // No segments means nothing is drawn and segmentBoundsOut keeps its old contents.
    if (segments.isEmpty())
        return;

    const auto accentSlot = panelStyle ? PaletteSlot::highlight : PaletteSlot::activeFill;
    const auto textSlot = panelStyle ? PaletteSlot::ink : PaletteSlot::labelInk;
    const float backgroundAlpha = panelStyle ? 0.25f : 0.1f;
    const float outlineAlpha = panelStyle ? 0.2f : 0.38f;
    const float separatorAlpha = panelStyle ? 0.12f : 0.22f;
    const float labelAlpha = panelStyle ? 0.85f : 0.7f;

    // Assumes every segment matches the first: the full bar width is one segment's width times n.
    const float left = segments[0].getX(), top = segments[0].getY();
    const float H = segments[0].getHeight(), s = segments[0].getWidth(), W = s * (float) n;
    // Corner radius of half the height gives round ends.
    const float r = H / 2.0f;

    g.setColour (juce::Colours::black.withAlpha (backgroundAlpha));
    g.fillRoundedRectangle (left, top, W, H, r);

    // An out-of-range index (such as -1) draws no selection, and every label is drawn unselected.
    if (selectedIndex >= 0 && selectedIndex < n)
    {
        const float x = left + (float) selectedIndex * s;
        g.setColour (palette.withAlphaByte (accentSlot, 235));
        g.fillRoundedRectangle (x, top, s, H, r);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 51));
        // A light top line and a dark bottom line, inset by the radius so they stay within the
        // straight part of the segment.
        g.fillRect (x + r, top + 0.6f, s - 2.0f * r, 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 31));
        g.fillRect (x + r, top + H - 1.0f, s - 2.0f * r, 1.0f);
    }

    g.setColour (palette.withAlpha (textSlot, outlineAlpha));
    // Inset by half a unit so the 1-unit stroke falls inside the bar.
    g.drawRoundedRectangle (left + 0.5f, top + 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), r, 1.0f);

    g.setColour (palette.withAlpha (textSlot, separatorAlpha));

    // Separators sit on each segment boundary, trimmed 2.5 from the top and bottom.
    for (int i = 1; i < n; ++i)
        g.fillRect (left + (float) i * s - 0.5f, top + 2.5f, 1.0f, H - 5.0f);

    for (int i = 0; i < n; ++i)
    {
        const auto segment = segments[i];

        if (segmentBoundsOut != nullptr)
            segmentBoundsOut[i] = segment;

        const bool selected = i == selectedIndex;
        const auto font = VeskFonts::font (fontHeight, selected);
        const auto box = segment.toNearestInt();
        g.setColour (selected ? palette[PaletteSlot::inkOnLight] : palette.withAlpha (textSlot, labelAlpha));

        // Labels containing symbols go through VeskGlyphs; plain text is fitted on one line,
        // compressed down to 0.72 horizontal scale at most.
        if (VeskGlyphs::containsSymbol (labels[i]))
        {
            VeskGlyphs::drawText (g, labels[i], font, box.toFloat(), juce::Justification::centred, true);
        }
        else
        {
            g.setFont (font);
            g.drawFittedText (labels[i], box, juce::Justification::centred, 1, 0.72f);
        }
    }
}

} // namespace vesk
