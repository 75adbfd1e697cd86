/*
 * Drives six freeze pads against AudioControls: a left press on an empty pad captures it, on a
 * filled pad auditions it until release, and with Alt clears it; a right press opens a clear menu.
 * shownMask caches storedMask so refresh repaints only on change, and heldPad names the one
 * auditioned pad, released on mouse-up, on hiding and in the destructor.
 */
#include "FreezePads.h"

#include "StripGeometry.h"
#include "lookandfeel/VeskFonts.h"
#include "processor/AudioControls.h"

namespace vesk::ui
{

FreezePads::~FreezePads()
{
    releaseHeldPad();
}

void FreezePads::releaseHeldPad()
{
    // The range check keeps a stale index from reaching AudioControls; heldPad is reset in every
    // case, so a second call does nothing.
    if (audioControls != nullptr && heldPad >= 0 && heldPad < vesk::AudioControls::numFreezePads)
        audioControls->setPadAuditioned (heldPad, false);

    heldPad = -1;
}

void FreezePads::visibilityChanged()
{
    if (! isVisible() && heldPad >= 0)
    {
        releaseHeldPad();
        repaint();
    }
}

int FreezePads::storedMask() const
{
    if (audioControls == nullptr)
        return 0;

    int mask = 0;

    for (int i = 0; i < vesk::AudioControls::numFreezePads; ++i)
        if (audioControls->isFreezePadFilled (i))
            mask |= 1 << i;

    return mask;
}

void FreezePads::refresh()
{
    // shownMask starts at -1, which no six-bit mask equals, so the first refresh always repaints.
    if (const int m = storedMask(); m != shownMask)
    {
        shownMask = m;
        repaint();
    }
}

void FreezePads::onClearMenuResult (int item, int pad)
{
    if (audioControls == nullptr)
        return;

    // Any other item, such as 0 when the menu is dismissed, returns without a refresh.
    if (item == 1)
        audioControls->clearFreezePad (pad);
    else if (item == 2)
        audioControls->clearAllFreezePads();
    else
        return;

    refresh();
}

void FreezePads::mouseDown (const juce::MouseEvent& e)
{
    if (audioControls == nullptr)
        return;

    const auto geo = stripGeometry (getWidth(), getHeight(), 54, 6);
    const bool inside = geo.area.contains (e.position);
    // The cell comes from x alone and its fill is queried before the inside test; the right-click
    // path then uses inside to decide whether item 1 appears.
    const int pad = stripCellAt (geo, e.position.x, 6);
    const bool filled = audioControls->isFreezePadFilled (pad);

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());

        // Clear pad appears only for a filled pad under the pointer; Clear ALL is greyed out while
        // nothing is stored.
        if (inside && filled)
            menu.addItem (1, juce::String ("Clear pad ") + padNames[pad]);

        menu.addItem (2, "Clear ALL pads", storedMask() != 0);

        // The menu result arrives later, so the SafePointer drops it if the component has been
        // deleted; the pad index is copied into the callback.
        juce::Component::SafePointer<FreezePads> safe (this);
        const auto screenPos = localPointToGlobal (e.getPosition());
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPos.x, screenPos.y, 1, 1 }),
                            [safe, pad] (int item) {
                                if (safe != nullptr)
                                    safe->onClearMenuResult (item, pad);
                            });
        return;
    }

    if (! inside)
        return;

    if (filled && e.mods.isAltDown())
    {
        audioControls->clearFreezePad (pad);
        refresh();
    }
    else if (filled)
    {
        // Any earlier held pad is released first, so at most one pad carries the audition bit.
        releaseHeldPad();
        audioControls->setPadAuditioned (pad, true);
        heldPad = pad;
        repaint();
    }
    else
    {
        // A press on an empty pad fills it with a capture.
        audioControls->captureFreezePad (pad);
        refresh();
    }
}

void FreezePads::mouseUp (const juce::MouseEvent&)
{
    if (audioControls == nullptr || heldPad < 0)
        return;

    releaseHeldPad();
    repaint();
}

void FreezePads::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& pal = *palette;
    const int mask = storedMask();
    const int w = getWidth(), h = getHeight();
    const auto geo = stripGeometry (w, h, 54, 6);

    g.setColour (pal[PaletteSlot::labelInk]);
    g.setFont (VeskFonts::plain (9.5f, 0.16f));

    // Taller than 24 px, the caption sits above the strip and leaves the bottom 18 px for it;
    // otherwise it sits at the left within 52 px.
    if (h > 24)
        g.drawText ("CHORDS", juce::Rectangle<int> (0, 0, w, h - juce::jmin (h, 18)), juce::Justification::centred, true);
    else
        g.drawText ("CHORDS", juce::Rectangle<int> (2, 0, juce::jmax (0, juce::jmin (w, 52) - 2), h),
                    juce::Justification::centredLeft, true);

    paintTrack (g, geo);

    const auto& t = geo.track;

    // Filled cells are lit before the outline is drawn over them.
    for (int i = 0; i < 6; ++i)
        if ((mask & (1 << i)) != 0)
            paintLitCell (g, pal, geo, t.getX() + (float) i * geo.cellWidth);

    paintTrackOutline (g, pal, geo, 6);

    for (int i = 0; i < 6; ++i)
    {
        // The held pad gets an accent ring inset 1.5 px inside its cell.
        if (i == heldPad)
        {
            g.setColour (pal[PaletteSlot::accent]);
            g.drawRoundedRectangle (t.getX() + (float) i * geo.cellWidth + 1.5f, t.getY() + 1.5f,
                                    juce::jmax (geo.cellWidth - 3.0f, 0.0f), juce::jmax (t.getHeight() - 3.0f, 0.0f),
                                    geo.corner - 1.5f, 1.4f);
        }

        const bool filled = (mask & (1 << i)) != 0;
        g.setFont (filled ? VeskFonts::bold (8.0f) : VeskFonts::plain (8.0f));
        g.setColour (filled ? pal[PaletteSlot::inkOnLight] : pal.withAlphaByte (PaletteSlot::labelInk, 158));
        g.drawText (padNames[i], cellTextArea (geo, i), juce::Justification::centred, true);
    }
}

} // namespace vesk::ui
