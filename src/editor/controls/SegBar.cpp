/*
 * A strip of labelled cells that picks among steps of a parameter found through parameterServices
 * and paramId. currentSegment sorts the parameter's plain value into one of four segments, a click
 * sets the clicked cell's value in one gesture, and refresh repaints only when the segment differs
 * from shownSegment.
 */
#include "SegBar.h"

#include "StripGeometry.h"
#include "lookandfeel/VeskFonts.h"
#include "model/ParameterGesture.h"
#include "model/ParameterLookup.h"

namespace vesk::ui
{

juce::RangedAudioParameter* SegBar::parameter() const
{
    return parameterServices != nullptr && paramId.has_value() ? parameterServices->parameter (*paramId) : nullptr;
}

int SegBar::currentSegment() const
{
    if (parameterServices == nullptr)
        return 0;

    auto* p = parameter();

    if (p == nullptr)
        return 0;

    const float v = p->getNormalisableRange().snapToLegalValue (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
    // The cut-offs lie near the midpoints between 0, 1/3, 2/3 and 1, so a plain 0.667 gives
    // segment 2 and 0.1 gives segment 0.
    return v < 0.17f ? 0 : v < 0.5f ? 1 : v < 0.84f ? 2 : 3;
}

void SegBar::refresh()
{
    if (const int c = currentSegment(); c != shownSegment)
    {
        shownSegment = c;
        repaint();
    }
}

void SegBar::mouseDown (const juce::MouseEvent& e)
{
    if (labels.isEmpty())
        return;

    const int n = labels.size();
    const auto geo = stripGeometry (getWidth(), getHeight(), 62, n);

    if (! geo.area.contains (e.position))
        return;

    const int i = stripCellAt (geo, e.position.x, n);

    if (parameterServices != nullptr)
        ParameterGesture::setPlainOnce (parameter(), (float) i / (float) juce::jmax (1, n - 1));

    refresh();
}

void SegBar::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& pal = *palette;
    // At least one cell, so the geometry stays valid with no labels.
    const int n = juce::jmax (1, labels.size());
    const int c = currentSegment();
    const int w = getWidth(), h = getHeight();
    const auto geo = stripGeometry (w, h, 62, n);

    g.setColour (pal[PaletteSlot::labelInk]);
    g.setFont (VeskFonts::plain (9.5f, h > 24 ? 0.16f : 0.10f));

    if (h > 24)
        g.drawText (title, juce::Rectangle<int> (0, 0, w, h - juce::jmin (h, 18)), juce::Justification::centred, true);
    else
        g.drawText (title, juce::Rectangle<int> (4, 0, juce::jmax (0, juce::jmin (w, 60) - 4), h),
                    juce::Justification::centredLeft, true);

    paintTrack (g, geo);

    const auto& t = geo.track;
    const float gx = t.getX() + (float) c * geo.cellWidth;

    // The off segment shows only a thin outline instead of a lit cell.
    if (c == offSegment)
    {
        g.setColour (pal.withAlphaByte (PaletteSlot::thumbOutline, 140));
        g.drawRoundedRectangle (gx + 1.5f, t.getY() + 1.5f, juce::jmax (geo.cellWidth - 3.0f, 0.0f),
                                juce::jmax (t.getHeight() - 3.0f, 0.0f), geo.corner - 1.5f, 1.0f);
    }
    else
    {
        paintLitCell (g, pal, geo, gx);
    }

    paintTrackOutline (g, pal, geo, n);

    for (int i = 0; i < labels.size(); ++i)
    {
        // The current label is bold only when it isn't the off segment; when it is the off segment
        // it keeps 0.95 opacity against 0.62 for the rest.
        const bool marked = i == c && c != offSegment;
        g.setFont (marked ? VeskFonts::bold (9.0f) : VeskFonts::plain (9.0f));
        g.setColour (marked ? pal[PaletteSlot::inkOnLight] : pal[PaletteSlot::labelInk].withAlpha (i == c ? 0.95f : 0.62f));
        g.drawText (labels[i], cellTextArea (geo, i), juce::Justification::centred, true);
    }
}

} // namespace vesk::ui
