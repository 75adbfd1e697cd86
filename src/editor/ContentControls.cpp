/*
 * Implements the main content's custom controls: an arc editing a second parameter beside a knob,
 * the MIX padlock, a shimmer-interval drag field, segmented bars, the freeze-chord pads and the
 * help scrim. The parameter editors share one pattern. A left press opens a host change gesture
 * once and records it in gestureOpen, drags write values clamped by setParameterValue, and the
 * release or a double click ends it. A right press sets rightButtonDown, which stops the following
 * drag from editing and the release from ending anything. SegBar and FreezePads share their layout
 * through stripGeometry and stripCellAt, and their refresh() polls state and repaints only on
 * change.
 */
#include "ContentControls.h"

#include "ContentViewRules.h"
#include "lookandfeel/VeskFonts.h"
#include "processor/TavrinAudioProcessor.h"
#include "uicommon/Padlock.h"

namespace vesk::ui
{

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float angleMargin = 0.18f;

// Every write from these controls passes through here, so the host only sees normalised values in
// 0..1; for example, a drag that computes 1.3 sends 1.0.
void setParameterValue (juce::RangedAudioParameter& p, float normalised)
{
    p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

// Angles are in radians, measured clockwise from straight up, as juce::Path::addCentredArc takes
// them.
juce::Path arcPath (float cx, float cy, float r, float from, float to)
{
    juce::Path path;
    path.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    return path;
}

/** Ends a drag at the button's release: a right-button release only clears its flag (returns false);
    otherwise the open gesture, if any, is ended. */
bool finishDragGesture (juce::RangedAudioParameter* parameter, bool& rightButtonDown, bool& gestureOpen)
{
    if (rightButtonDown)
    {
        rightButtonDown = false;
        return false;
    }

    // gestureOpen is cleared even when the parameter is null, so the next left press opens a fresh
    // gesture.
    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();

    gestureOpen = false;
    return true;
}
} // namespace

//==============================================================================
KnobArc::~KnobArc()
{
    // Ends a gesture that a drag still holds open when the component goes away, so the host's
    // begin gets its matching end.
    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
}

float KnobArc::valueAt (juce::Point<float> p) const noexcept
{
    // atan2 (dx, -dy) gives the angle clockwise from straight up, the same zero that paint uses.
    // The normal arc runs from 3pi/4 (value 0, lower right) to pi/4 (value 1, upper right), so at
    // 3 o'clock a = pi/2 gives (3pi/4 - pi/2) / (pi/2) = 0.5. The mirrored arc runs from -3pi/4
    // (value 0) to -pi/4 (value 1). Angles past either end clamp.
    const float a = std::atan2 (p.x - centreX, -(p.y - centreY));
    const float v = mirrored ? (a + 3.0f * pi / 4.0f) / (pi / 2.0f) : (3.0f * pi / 4.0f - a) / (pi / 2.0f);
    return juce::jlimit (0.0f, 1.0f, v);
}

bool KnobArc::hitTest (int x, int y)
{
    const float dx = (float) x - centreX, dy = (float) y - centreY;
    const float d = std::sqrt (dx * dx + dy * dy);
    // The band is centred on the stroke's radius, radius + 5, with the stroke width that paint
    // uses. For example, radius 40 gives w = 5.2 and band = 5.2 * 1.9 + 3.5 = 13.38, so distances
    // from 31.62 to 58.38 px from the centre pass.
    const float band = juce::jmax (3.0f, 0.13f * radius) * 1.9f + 3.5f;

    if (d < radius + 5.0f - band || d > radius + 5.0f + band)
        return false;

    // Uses the same angle convention as valueAt and accepts only the arc's own quarter plus
    // angleMargin at each end.
    const float a = std::atan2 (dx, -dy);
    return mirrored ? (a >= -3.0f * pi / 4.0f - angleMargin && a <= -pi / 4.0f + angleMargin)
                    : (a >= pi / 4.0f - angleMargin && a <= 3.0f * pi / 4.0f + angleMargin);
}

void KnobArc::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    // A right press only marks itself, so the drag and release that follow leave the value and any
    // gesture alone.
    if (e.mods.isRightButtonDown())
    {
        rightButtonDown = true;
        return;
    }

    // The gesture opens once per press and stays open until mouseUp or a double click ends it.
    if (! gestureOpen)
    {
        parameter->beginChangeGesture();
        gestureOpen = true;
    }

    // The press jumps the value straight to the pointer's angle; it is not set relative to the old
    // value.
    value = valueAt (e.position);
    setParameterValue (*parameter, value);
    repaint();
}

void KnobArc::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr || rightButtonDown || ! gestureOpen)
        return;

    value = valueAt (e.position);
    setParameterValue (*parameter, value);
    repaint();
}

void KnobArc::mouseUp (const juce::MouseEvent&)
{
    if (finishDragGesture (parameter, rightButtonDown, gestureOpen))
        repaint();
}

void KnobArc::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.mods.isRightButtonDown() || rightButtonDown)
        return;

    // If the first click of the pair already opened a gesture, this reset goes into that gesture
    // and ends it. The release that follows then finds gestureOpen false and ends nothing twice.
    if (! gestureOpen)
        parameter->beginChangeGesture();

    // getDefaultValue is normalised, so it also serves as the arc's 0..1 value.
    const float def = parameter->getDefaultValue();
    setParameterValue (*parameter, def);
    parameter->endChangeGesture();
    gestureOpen = false;
    value = def;
    repaint();
}

void KnobArc::paint (juce::Graphics& g)
{
    if (palette == nullptr || radius <= 1.0f)
        return;

    const auto& pal = *palette;
    const bool active = isMouseOverOrDragging();
    // The arc is stroked 5 px outside the knob's radius, with a width that scales with the knob
    // but is never below 3 px; hitTest uses the same r and w.
    const float r = radius + 5.0f;
    const float w = juce::jmax (3.0f, 0.13f * radius);
    // Value 0 sits at the lower end and value 1 at the upper end of the right side, or of the left
    // side when mirrored, matching valueAt.
    const float s = mirrored ? -3.0f * pi / 4.0f : 3.0f * pi / 4.0f;
    const float e = mirrored ? -pi / 4.0f : pi / 4.0f;
    const juce::PathStrokeType stroke (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (pal[9].withAlpha (active ? 0.95f : 0.85f));
    g.strokePath (arcPath (centreX, centreY, r, s, e), stroke);

    // A bipolar arc fills from its midpoint and a plain one from its start. For example, value
    // 0.25 on the normal arc gives to = 3pi/4 - (pi/2) * 0.25 = 5pi/8.
    const float mid = s + (e - s) / 2.0f;
    const float from = bipolar ? mid : s;
    const float to = s + (e - s) * juce::jlimit (0.0f, 1.0f, value);

    // Fills shorter than 0.01 rad are skipped, so a value at the fill's origin shows only the
    // track.
    if (std::abs (to - from) > 0.01f)
    {
        g.setColour (pal.withAlphaByte (5, 250));
        g.strokePath (arcPath (centreX, centreY, r, from, to), stroke);
    }

    if (bipolar)
    {
        g.setColour (pal.withAlphaByte (5, 128));
        // (sin, -cos) is the unit vector for the same clockwise-from-up angle, so the tick crosses
        // the arc radially at its middle.
        const float sx = std::sin (mid), sy = -std::cos (mid);
        g.drawLine (centreX + (r - w) * sx, centreY + (r - w) * sy, centreX + (r + w) * sx, centreY + (r + w) * sy, 1.2f);
    }

    if (active && parameter != nullptr)
    {
        // While the arc is hovered or dragged, the parameter's text appears in a 60 by 16 box
        // above the knob.
        const juce::Rectangle<float> box (centreX - 30.0f, centreY - radius - 22.0f, 60.0f, 16.0f);
        g.setColour (vesk::scaledRgb (pal[21], 20.0f / 27.0f).withAlpha ((juce::uint8) 247));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (pal.withAlphaByte (42, 140));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        g.setColour (pal.withAlphaByte (5, 242));
        g.setFont (VeskFonts::plain (11.0f));
        g.drawText (parameter->getCurrentValueAsText(), box, juce::Justification::centred, true);
    }
}

//==============================================================================
MixLockButton::MixLockButton()
    : juce::Button ("mixLock")
{
}

void MixLockButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    juce::Colour ink (0xff000000);

    if (palette != nullptr)
    {
        // A dark palette inks with slot 5; a light one uses the colour halfway between slots 9 and
        // 10.
        ink = palette->isDark ? (*palette)[5] : (*palette)[9].interpolatedWith ((*palette)[10], 0.5f);

        if (highlighted)
        {
            g.setColour (palette->withAlphaByte (42, 26));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        }
    }

    drawPadlock (g, getLocalBounds().toFloat(), ink, getToggleState());
}

//==============================================================================
ShimIntervalField::~ShimIntervalField()
{
    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
}

void ShimIntervalField::refresh()
{
    if (parameter == nullptr)
        return;

    // Compares the normalised value with the one last drawn, so polling this repaints only when
    // the value moved.
    if (const float v = parameter->getValue(); ! juce::approximatelyEqual (v, shownValue))
    {
        shownValue = v;
        repaint();
    }
}

void ShimIntervalField::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    // Cleared on every press and set again only for a right press, so a left press is never
    // blocked by an older flag.
    rightButtonDown = false;

    if (e.mods.isRightButtonDown())
    {
        rightButtonDown = true;

        if (onRightClick != nullptr)
            onRightClick (localPointToGlobal (e.getPosition()));

        return;
    }

    // Drags are relative: each drag position is measured from the value held at press time.
    dragStartValue = parameter->getValue();

    if (! gestureOpen)
    {
        parameter->beginChangeGesture();
        gestureOpen = true;
    }

    repaint();
}

void ShimIntervalField::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr || rightButtonDown || ! gestureOpen)
        return;

    // Vertical travel since the press, rounded to whole pixels; moving up raises the value. Each
    // pixel adds 0.0043, or 0.0011 with Shift held; for example, 20 px up from 0.5 gives 0.5 + 20
    // * 0.0043 = 0.586.
    const float dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const float step = e.mods.isShiftDown() ? 0.0011f : 0.0043f;
    setParameterValue (*parameter, dragStartValue - dy * step);
    // Shows what the parameter now holds, not the value that was requested.
    shownValue = parameter->getValue();
    repaint();
}

void ShimIntervalField::mouseUp (const juce::MouseEvent&)
{
    if (! finishDragGesture (parameter, rightButtonDown, gestureOpen))
        return;

    if (parameter != nullptr)
        shownValue = parameter->getValue();

    repaint();
}

void ShimIntervalField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.mods.isRightButtonDown())
        return;

    if (! gestureOpen)
        parameter->beginChangeGesture();

    setParameterValue (*parameter, parameter->getDefaultValue());
    parameter->endChangeGesture();
    gestureOpen = false;
    shownValue = parameter->getValue();
    repaint();
}

void ShimIntervalField::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& pal = *palette;
    const bool hovered = isMouseOverOrDragging();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (pal[9].withAlpha (hovered ? 0.5f : 0.2f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (pal[49].withAlpha (hovered ? 0.4f : 0.16f));
    // The half-pixel inset puts the one-pixel outline on whole pixels, and the widths stay at 0 or
    // more for tiny bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    g.setColour (pal[49].withAlpha (hovered ? 1.0f : 0.8f));
    g.setFont (VeskFonts::bold (9.5f));
    g.drawText (parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String(), getLocalBounds(),
                juce::Justification::centred, true);
}

//==============================================================================
StripGeometry stripGeometry (int width, int height, int titleColumn, int cells) noexcept
{
    StripGeometry geo;
    const auto w = (float) width, h = (float) height;

    // When taller than 24 px, the strip is the bottom 18 px and the title sits above it. Otherwise
    // the strip fills the height to the right of the title column, which is capped at the width.
    // For example, 200 by 20 with a column of 62 gives an area at x 62 that is 138 wide.
    if (height > 24)
    {
        const auto strip = juce::jmin (h, 18.0f);
        geo.area = { 0.0f, h - strip, w, strip };
    }
    else
    {
        const auto column = (float) juce::jmin (width, titleColumn);
        geo.area = { column, 0.0f, w - column, h };
    }

    const auto& a = geo.area;
    // The track is the area inset by 1 px at the sides and 2 px at the top and bottom; a corner of
    // half its height makes fully round ends. In the example above, the track is 136 by 16 with
    // corner 8.
    geo.track = { a.getX() + 1.0f, a.getY() + 2.0f, juce::jmax (a.getWidth() - 2.0f, 0.0f),
                  juce::jmax (a.getHeight() - 4.0f, 0.0f) };
    geo.corner = geo.track.getHeight() / 2.0f;
    // A cell count below 1 counts as 1, so the division stays finite; four cells on a 136 px track
    // are 34 px each.
    geo.cellWidth = geo.track.getWidth() / (float) juce::jmax (1, cells);
    return geo;
}

int stripCellAt (const StripGeometry& geo, float x, int cells) noexcept
{
    // Maps x across the whole area, not the track, and treats widths under 2 as 1. For example,
    // area x 62, width 138 and 4 cells: x = 130 gives floor (68 * 4 / 138) = floor (1.97) = 1.
    // Points outside the area clamp to the first or last cell.
    const float aw = geo.area.getWidth() < 2.0f ? 1.0f : geo.area.getWidth();
    return juce::jlimit (0, juce::jmax (0, cells - 1), (int) std::floor ((x - geo.area.getX()) * (float) cells / aw));
}

namespace
{

void paintTrack (juce::Graphics& g, const StripGeometry& geo)
{
    const auto& t = geo.track;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 26));
    g.fillRoundedRectangle (t, geo.corner);
}

void paintTrackOutline (juce::Graphics& g, const SkinPalette& pal, const StripGeometry& geo, int cells)
{
    const auto& t = geo.track;
    g.setColour (pal.withAlphaByte (49, 97));
    g.drawRoundedRectangle (t.getX() + 0.5f, t.getY() + 0.5f, juce::jmax (t.getWidth() - 1.0f, 0.0f),
                            juce::jmax (t.getHeight() - 1.0f, 0.0f), geo.corner, 1.0f);
    g.setColour (pal.withAlphaByte (49, 56));

    // Dividers go only between cells, never at either end.
    for (int i = 1; i < cells; ++i)
        g.fillRect (t.getX() + (float) i * geo.cellWidth - 0.5f, t.getY() + 2.5f, 1.0f, t.getHeight() - 5.0f);
}

void paintLitCell (juce::Graphics& g, const SkinPalette& pal, const StripGeometry& geo, float gx)
{
    const auto& t = geo.track;
    const auto cr = geo.corner, cw = geo.cellWidth;
    g.setColour (pal[16]);
    g.fillRoundedRectangle (gx, t.getY(), cw, t.getHeight(), cr);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 51));
    // The highlight and shadow lines span the cell without its rounded ends.
    g.fillRect (gx + cr, t.getY() + 0.6f, cw - 2.0f * cr, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 31));
    g.fillRect (gx + cr, t.getBottom() - 1.0f, cw - 2.0f * cr, 1.0f);
}

juce::Rectangle<int> cellTextArea (const StripGeometry& geo, int i)
{
    const auto& t = geo.track;
    return { juce::roundToInt (t.getX() + (float) i * geo.cellWidth), juce::roundToInt (t.getY()),
             juce::roundToInt (geo.cellWidth), juce::roundToInt (t.getHeight()) };
}

} // namespace

//==============================================================================
int SegBar::currentSegment() const
{
    if (processor == nullptr)
        return 0;

    auto* p = processor->getParameterTree().getParameter (paramId);

    if (p == nullptr)
        return 0;

    // Snapping is done on the plain value, and the thresholds are applied after it; for example, a
    // plain 0.6 lands in segment 2. With no processor or no parameter of this id, the result is
    // segment 0.
    const float v = p->getNormalisableRange().snapToLegalValue (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
    return v < 0.17f ? 0 : v < 0.5f ? 1 : v < 0.84f ? 2 : 3;
}

void SegBar::refresh()
{
    // shownSegment starts at -1, and currentSegment returns only 0..3, so the first refresh always
    // repaints.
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

    if (processor != nullptr)
        if (auto* p = processor->getParameterTree().getParameter (paramId))
        {
            p->beginChangeGesture();
            // Cell i of n becomes the plain value i / (n - 1), which is snapped and converted back
            // to normalised. With four labels, cell 2 gives 2/3, inside segment 2's band of 0.5 to
            // 0.84. The begin and end calls wrap the single write as one host gesture.
            setParameterValue (*p, p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue ((float) i / (float) juce::jmax (1, n - 1))));
            p->endChangeGesture();
        }

    // Shows the new segment now instead of waiting for the next poll.
    refresh();
}

void SegBar::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& pal = *palette;
    // There is at least one cell even with no labels, so the track is still drawn.
    const int n = juce::jmax (1, labels.size());
    const int c = currentSegment();
    const int w = getWidth(), h = getHeight();
    const auto geo = stripGeometry (w, h, 62, n);

    g.setColour (pal[49]);
    g.setFont (VeskFonts::plain (9.5f, h > 24 ? 0.16f : 0.10f));

    // The title's placement matches stripGeometry: above the strip when taller than 24 px,
    // otherwise in the left column starting 4 px in.
    if (h > 24)
        g.drawText (title, juce::Rectangle<int> (0, 0, w, h - juce::jmin (h, 18)), juce::Justification::centred, true);
    else
        g.drawText (title, juce::Rectangle<int> (4, 0, juce::jmax (0, juce::jmin (w, 60) - 4), h),
                    juce::Justification::centredLeft, true);

    paintTrack (g, geo);

    const auto& t = geo.track;
    const float gx = t.getX() + (float) c * geo.cellWidth;

    // The off segment gets only an outline. Its label stays in the plain font but is drawn
    // brighter than the others.
    if (c == offSegment)
    {
        g.setColour (pal.withAlphaByte (18, 140));
        g.drawRoundedRectangle (gx + 1.5f, t.getY() + 1.5f, juce::jmax (geo.cellWidth - 3.0f, 0.0f),
                                juce::jmax (t.getHeight() - 3.0f, 0.0f), geo.corner - 1.5f, 1.0f);
    }
    else
    {
        paintLitCell (g, pal, geo, gx);
    }

    // The outline and dividers are drawn after the lit cell so that they sit on top of it.
    paintTrackOutline (g, pal, geo, n);

    for (int i = 0; i < labels.size(); ++i)
    {
        const bool marked = i == c && c != offSegment;
        g.setFont (marked ? VeskFonts::bold (9.0f) : VeskFonts::plain (9.0f));
        g.setColour (marked ? pal[17] : pal[49].withAlpha (i == c ? 0.95f : 0.62f));
        g.drawText (labels[i], cellTextArea (geo, i), juce::Justification::centred, true);
    }
}

//==============================================================================
FreezePads::~FreezePads()
{
    releaseHeldPad();
}

void FreezePads::releaseHeldPad()
{
    // Only an index below the processor's pad count is released, and heldPad returns to -1 in
    // every case.
    if (processor != nullptr && heldPad >= 0 && heldPad < TavrinAudioProcessor::numFreezePads)
        processor->midiKey.setPadAuditioned (heldPad, false);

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
    if (processor == nullptr)
        return 0;

    int mask = 0;

    // Pad i's filled state is bit i; for example, pads 0 and 2 filled give 0b101 = 5.
    for (int i = 0; i < TavrinAudioProcessor::numFreezePads; ++i)
        if (processor->isFreezePadFilled (i))
            mask |= 1 << i;

    return mask;
}

void FreezePads::refresh()
{
    // shownMask starts at -1, which no mask of six bits equals, so the first refresh repaints.
    if (const int m = storedMask(); m != shownMask)
    {
        shownMask = m;
        repaint();
    }
}

void FreezePads::onClearMenuResult (int item, int pad)
{
    if (processor == nullptr)
        return;

    if (item == 1)
        processor->clearFreezePad (pad);
    else if (item == 2)
        processor->clearAllFreezePads();
    else
        return;

    refresh();
}

void FreezePads::mouseDown (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;

    const auto geo = stripGeometry (getWidth(), getHeight(), 54, 6);
    const bool inside = geo.area.contains (e.position);
    // stripCellAt clamps the cell to 0..5 even for a press outside the strip, so filled is always
    // read for a valid pad index.
    const int pad = stripCellAt (geo, e.position.x, 6);
    const bool filled = processor->isFreezePadFilled (pad);

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());

        // The single-pad item appears only for a right press on a filled pad, and "Clear ALL" is
        // disabled while every pad is empty.
        if (inside && filled)
            menu.addItem (1, juce::String ("Clear pad ") + padNames[pad]);

        menu.addItem (2, "Clear ALL pads", storedMask() != 0);

        // The menu returns later. The SafePointer drops the result if this component has been
        // deleted by then, and pad is captured as it was at the press.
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

    // A left press on the strip does one of three things: with Alt on a filled pad it clears the
    // pad, on a filled pad it auditions until release, and on an empty pad it captures into it.
    if (filled && e.mods.isAltDown())
    {
        processor->clearFreezePad (pad);
        refresh();
    }
    else if (filled)
    {
        // Any pad already held is released first, so only one audition runs at a time.
        releaseHeldPad();
        processor->midiKey.setPadAuditioned (pad, true);
        heldPad = pad;
        repaint();
    }
    else
    {
        processor->captureFreezePad (pad);
        refresh();
    }
}

void FreezePads::mouseUp (const juce::MouseEvent&)
{
    if (processor == nullptr || heldPad < 0)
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

    g.setColour (pal[49]);
    g.setFont (VeskFonts::plain (9.5f, 0.16f));

    if (h > 24)
        g.drawText ("CHORDS", juce::Rectangle<int> (0, 0, w, h - juce::jmin (h, 18)), juce::Justification::centred, true);
    else
        g.drawText ("CHORDS", juce::Rectangle<int> (2, 0, juce::jmax (0, juce::jmin (w, 52) - 2), h),
                    juce::Justification::centredLeft, true);

    paintTrack (g, geo);

    const auto& t = geo.track;

    // Lit cells go under the outline; the held pad's ring and the names are drawn on top of both.
    for (int i = 0; i < 6; ++i)
        if ((mask & (1 << i)) != 0)
            paintLitCell (g, pal, geo, t.getX() + (float) i * geo.cellWidth);

    paintTrackOutline (g, pal, geo, 6);

    for (int i = 0; i < 6; ++i)
    {
        if (i == heldPad)
        {
            g.setColour (pal[48]);
            g.drawRoundedRectangle (t.getX() + (float) i * geo.cellWidth + 1.5f, t.getY() + 1.5f,
                                    juce::jmax (geo.cellWidth - 3.0f, 0.0f), juce::jmax (t.getHeight() - 3.0f, 0.0f),
                                    geo.corner - 1.5f, 1.4f);
        }

        const bool filled = (mask & (1 << i)) != 0;
        g.setFont (filled ? VeskFonts::bold (8.0f) : VeskFonts::plain (8.0f));
        g.setColour (filled ? pal[17] : pal.withAlphaByte (49, 158));
        g.drawText (padNames[i], cellTextArea (geo, i), juce::Justification::centred, true);
    }
}

//==============================================================================
HelpScrim::HelpScrim()
{
    // Keyboard focus lets keyPressed receive Escape.
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void HelpScrim::mouseDown (const juce::MouseEvent&)
{
    if (onDismiss != nullptr)
        onDismiss();
}

bool HelpScrim::keyPressed (const juce::KeyPress& key)
{
    // Only a bare Escape dismisses. With Shift, Ctrl or Alt held the key is returned unhandled,
    // and every other key is also returned unhandled.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! key.getModifiers().isShiftDown() && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown())
    {
        if (onDismiss != nullptr)
            onDismiss();

        return true;
    }

    return false;
}

} // namespace vesk::ui
