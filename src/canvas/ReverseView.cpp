/*
 * Paints the reverse view and turns presses on it into parameter writes. paint draws the smoothed
 * delay spectrum, the tint and split handle from currentCrossover, then the split, mix and
 * selector rows. While painting it records splitTrackBounds, mixTrackBounds and selectorBounds,
 * leaving a region empty where its parameter is missing or its row is hidden. mouseDown hit-tests
 * only those recorded regions, so it acts on the layout of the last paint. Track presses open a
 * ParameterDrag that mouseDrag moves until endGesture, while selector presses write once and open
 * nothing.
 */
#include "canvas/ReverseView.h"

#include "canvas/CanvasText.h"
#include "canvas/SegmentedSelector.h"
#include "canvas/VeskCanvas.h"
#include "model/ParameterIds.h"

#include "lookandfeel/SkinPalette.h"
#include "processor/ParameterValues.h"

#include <cmath>

namespace vesk
{

namespace
{

// Selector slots: revsrc, revmode, revlen, revlaw, revanchor, revside.
constexpr ParamId selectorIds[6] = { ParamId::revsrc, ParamId::revmode, ParamId::revlen, ParamId::revlaw, ParamId::revanchor, ParamId::revside };
// Only five labels: slot 5 (side) sits in the SPLIT row, which draws its own label through
// rowLabel.
const char* const selectorLabels[5] = { "SOURCE", "MODE", "LENGTH", "LAW", "ANCHOR" };

// Falls back to two numbered choices when the parameter is missing or reports no value strings, so
// a selector always has labels.
juce::StringArray choiceTexts (const juce::RangedAudioParameter* p)
{
    if (p != nullptr)
        if (auto texts = p->getAllValueStrings(); ! texts.isEmpty())
            return texts;

    return { "0", "1" };
}

// Turns the plain value into an index kept within 0..count-1; jmax keeps that top bound at 0 when
// count is 0, and a missing parameter reads as 0.
int choiceOf (const juce::RangedAudioParameter* p, int count)
{
    return p != nullptr ? choiceIndex (p->convertFrom0to1 (p->getValue()), 0, juce::jmax (0, count - 1)) : 0;
}
} // namespace

ReverseView::ReverseView (VeskCanvas& c)
    : canvas (c)
{
}

juce::RangedAudioParameter* ReverseView::parameter (ParamId id) const
{
    return canvas.parameter (id);
}

float ReverseView::rawValue (ParamId id, float fallback) const noexcept
{
    return canvas.rawValue (id, fallback);
}

void ReverseView::repaint()
{
    canvas.repaint();
}

//==============================================================================
ReverseCrossover ReverseView::currentCrossover() const
{
    // Side choice out of three; choice 0 means the split is off (the split row shows "-" and a
    // press on the spectrum does not drag).
    const int side = choiceOf (parameter (ParamId::revside), 3);
    // 800 is the fallback handed to rawValue for the split.
    const float split = rawValue (ParamId::revsplit, 800.0f);
    // The FFT size choice is clamped to 0..3 before being turned into a point count for the
    // crossover.
    const int fftChoice = choiceIndex (rawValue (ParamId::fftSize, 0.0f), 0, 3);
    return reverseCrossover (side, split, canvas.displayFeed.getSampleRate(), fftPointsForChoice (fftChoice));
}

void ReverseView::paint (juce::Graphics& g, const SkinPalette& cp, juce::Rectangle<float> area)
{
    const auto r = layoutReverseView (area);
    auto* mixParameter = parameter (ParamId::revmix);
    // The plain mix, clamped to 0..1; a missing parameter gives 0, which makes the spectrum tint
    // fully transparent.
    const float mix = mixParameter != nullptr ? juce::jlimit (0.0f, 1.0f, mixParameter->convertFrom0to1 (mixParameter->getValue())) : 0.0f;
    const auto crossover = currentCrossover();

    g.setColour (cp[PaletteSlot::background]);
    g.fillRect (area);

    g.setColour (cp.withAlpha (PaletteSlot::highlight, 0.85f));
    drawCanvasText (g, "REVERSE", canvasFont (12.0f, true, 0.2f), r.title, juce::Justification::topLeft);
    g.setColour (cp.withAlpha (PaletteSlot::ink, 0.5f));
    drawCanvasText (g, canvasSymbolText ("spectral time-reversal \xe2\x80\x94 throw the input or the tail backwards, in tempo-synced blocks"), canvasFont (10.5f),
                    r.subtitle, juce::Justification::topLeft);

    // Spectrum box.
    splitTrackBounds = r.inner;

    if (! r.box.isEmpty())
    {
        const auto background = cp[PaletteSlot::background];
        // Darkens each channel to 25/32 while keeping alpha, e.g. 200 becomes 156.25 and rounds to
        // 156.
        const auto scale = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt ((float) c * 0.78125f); };
        g.setColour (juce::Colour (scale (background.getRed()), scale (background.getGreen()), scale (background.getBlue()), background.getAlpha()));
        g.fillRoundedRectangle (r.box, 6.0f);
        g.setColour (cp.withAlpha (PaletteSlot::guideStrong, 0.45f));
        g.drawRoundedRectangle (r.box, 6.0f, 1.0f);
    }

    if (! r.inner.isEmpty())
    {
        const auto& inner = r.inner;
        // Restores the clip once the spectrum block ends, so later rows are not clipped to the
        // box.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (inner, 5.0f);
        // Clipped to a rounded inner rectangle so the spectrum fill and the tint stay inside the
        // box's corners.
        g.reduceClipRegion (clip);

        // A 1-2-1 smoothing over the 128 bins of canvas.shownDelay; at the ends the missing
        // neighbour is replaced by the end bin itself.
        const auto levelAt = [&shownDelay = canvas.shownDelay, &inner] (int i)
        {
            const float s = 0.25f * shownDelay[juce::jmax (i - 1, 0)] + 0.5f * shownDelay[i] + 0.25f * shownDelay[juce::jmin (i + 1, 127)];
            // Log scale reaching full height at s = 10^3.2 - 1 (about 1584); s = 9 gives log10 10
            // / 3.2 = 0.3125. Negative values count as 0, and NaN or infinity draw at the bottom.
            const float drawn = std::isfinite (s) ? juce::jlimit (0.0f, 1.0f, std::log10 (1.0f + juce::jmax (s, 0.0f)) / 3.2f) : 0.0f;
            // Converts the 0..1 level to a y measured up from the box's bottom edge.
            return inner.getBottom() - inner.getHeight() * drawn;
        };

        juce::Path spectrum;
        // The outline runs up the left edge to bin 0's level, through every bin centre, down the
        // right edge, and closes along the bottom.
        spectrum.startNewSubPath (inner.getX(), inner.getBottom());
        spectrum.lineTo (inner.getX(), levelAt (0));

        // Each bin is plotted at its centre, e.g. bin 0 at width/256 and bin 127 at 255/256 of the
        // width.
        for (int i = 0; i < 128; ++i)
            spectrum.lineTo (inner.getX() + ((float) i + 0.5f) * inner.getWidth() / 128.0f, levelAt (i));

        spectrum.lineTo (inner.getRight(), levelAt (127));
        spectrum.lineTo (inner.getRight(), inner.getBottom());
        spectrum.closeSubPath();
        g.setColour (cp.withAlpha (PaletteSlot::spectrum, 0.75f));
        g.fillPath (spectrum);

        // The reversed part, tinted by its share.
        const auto tintAt = [&] (float x) { return cp.withAlpha (PaletteSlot::highlight, crossover.weightAt (normXToFrequency (x)) * 0.34f * mix); };
        // A horizontal gradient sampled at 33 evenly spaced stops (0, k/32 for k = 1..31, and 1),
        // each with alpha weightAt * 0.34 * mix.
        juce::ColourGradient tint (tintAt (0.0f), inner.getX(), 0.0f, tintAt (1.0f), inner.getRight(), 0.0f, false);

        for (int k = 1; k < 32; ++k)
            tint.addColour ((double) k / 32.0, tintAt ((float) k / 32.0f));

        g.setGradientFill (tint);
        g.fillRect (inner);

        // The handle and the upper-edge line are drawn only when the crossover has a positive
        // split.
        if (crossover.split > 0.0f)
        {
            const float sx = inner.getX() + inner.getWidth() * frequencyToNormX (crossover.split);
            // A faint 1-pixel line at the crossover's upper frequency, beside the 2-pixel split
            // line.
            const float ex = inner.getX() + inner.getWidth() * frequencyToNormX (crossover.upper);
            const float cy = inner.getCentreY();

            g.setColour (cp.withAlpha (PaletteSlot::ink, 0.55f));
            g.fillRect (sx - 1.0f, inner.getY(), 2.0f, inner.getHeight());
            g.setColour (cp.withAlpha (PaletteSlot::ink, 0.2f));
            g.fillRect (ex - 0.5f, inner.getY(), 1.0f, inner.getHeight());

            g.setColour (cp[PaletteSlot::ink]);
            // An 8 x 18 handle centred on the split line, with three 1-pixel grip marks 2.5 apart.
            g.fillRoundedRectangle (sx - 4.0f, cy - 9.0f, 8.0f, 18.0f, 3.0f);
            g.setColour (cp.withAlpha (PaletteSlot::background, 0.75f));

            for (int j = -1; j <= 1; ++j)
                g.fillRect (sx - 1.5f + 2.5f * (float) j, cy - 4.0f, 1.0f, 8.0f);
        }

        // The caption dims when mix is effectively zero (0.001 or below).
        g.setColour (cp.withAlpha (PaletteSlot::ink, mix <= 0.001f ? 0.3f : 0.55f));
        drawCanvasText (g, reverseCaption (mix, crossover), canvasFont (10.0f),
                        { inner.getX() + 7.0f, inner.getY() + 5.0f, inner.getWidth() - 14.0f, inner.getHeight() - 10.0f }, juce::Justification::topLeft);
    }

    const auto rowLabel = [&] (const char* text, juce::Rectangle<float> labelArea, float alpha)
    {
        g.setColour (cp.withAlpha (PaletteSlot::ink, alpha));
        drawCanvasText (g, text, canvasFont (11.0f, true, 0.1f), labelArea, juce::Justification::centredLeft);
    };

    // Paints one selector and records its bounds for mouseDown; without a parameter the bounds
    // stay empty so no press can reach it.
    const auto selectorRow = [&] (size_t slot)
    {
        const auto rect = r.selectors[slot];
        auto* p = parameter (selectorIds[slot]);
        const auto labels = choiceTexts (p);
        paintSegmentedSelector (g, cp, rect, labels, choiceOf (p, labels.size()), false, 11.0f);
        selectorBounds[slot] = p != nullptr ? rect : juce::Rectangle<float>();
    };

    // SPLIT row.
    if (! r.splitRow.isEmpty())
    {
        rowLabel ("SPLIT", r.splitLabel, 0.9f);
        // Slot 5 is the side selector, which sits in the split row.
        selectorRow (5);

        auto* split = parameter (ParamId::revsplit);
        // With side at choice 0 the split value shows as "-", drawn dimmer.
        const bool off = choiceOf (parameter (ParamId::revside), 3) == 0;
        g.setColour (cp.withAlpha (PaletteSlot::ink, off ? 0.3f : 0.85f));
        drawCanvasText (g, off || split == nullptr ? juce::String ("-") : split->getCurrentValueAsText(), canvasFont (11.0f), r.splitValue,
                        juce::Justification::centredRight);
    }
    else
    {
        // The hidden split row clears slot 5 so a region from an earlier paint cannot still be
        // hit.
        selectorBounds[5] = {};
    }

    // MIX row.
    mixTrackBounds = mixParameter != nullptr ? r.mixTrack : juce::Rectangle<float>();

    if (! r.mixRow.isEmpty())
    {
        rowLabel ("MIX", r.mixLabel, 0.9f);

        const auto& t = r.mixTrack;
        // The track uses the normalised 0..1 value, while the tint above uses the plain value.
        const float v = mixParameter != nullptr ? mixParameter->getValue() : 0.0f;
        const float c = t.getCentreY();

        if (t.getWidth() > 0.0f)
        {
            g.setColour (cp.withAlphaByte (PaletteSlot::ink, 56));
            g.fillRoundedRectangle (t.getX(), c - 2.0f, t.getWidth(), 4.0f, 2.0f);
            g.setColour (cp[PaletteSlot::undrawnLane]);
            // The filled part is at least 4 wide so its rounded end stays visible at 0.
            g.fillRoundedRectangle (t.getX(), c - 2.0f, juce::jmax (t.getWidth() * v, 4.0f), 4.0f, 2.0f);
            g.setColour (cp.withAlphaByte (PaletteSlot::ink, 217));
            // The thumb is centred on the value position, clamped to the track, so at 0 or 1 it
            // overhangs the end by half its width.
            g.fillRoundedRectangle (juce::jlimit (t.getX(), t.getRight(), t.getX() + t.getWidth() * v) - 4.0f, c - 7.0f, 8.0f, 14.0f, 2.5f);
        }

        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 217));
        drawCanvasText (g, mixParameter != nullptr ? mixParameter->getCurrentValueAsText() : juce::String(), canvasFont (12.0f), r.mixValue,
                        juce::Justification::centredRight);
    }

    // The two columns of choices.
    g.setColour (cp.withAlphaByte (PaletteSlot::highlight, 217));
    drawCanvasText (g, "THE READ", canvasFont (12.0f, true, 0.2f), r.leftTitle, juce::Justification::centredLeft);
    drawCanvasText (g, "THE SHAPE", canvasFont (12.0f, true, 0.2f), r.rightTitle, juce::Justification::centredLeft);

    // Slots 0..4 form the two columns; a hidden slot has its bounds cleared so stale regions never
    // take presses.
    for (size_t slot = 0; slot < 5; ++slot)
    {
        if (r.selectors[slot].isEmpty())
        {
            selectorBounds[slot] = {};
            continue;
        }

        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 230));
        drawCanvasText (g, selectorLabels[slot], canvasFont (11.0f, true, 0.1f), r.rowLabels[slot], juce::Justification::centredLeft);
        selectorRow (slot);
    }

    if (! r.sourceText.isEmpty())
    {
        // Raw source above 0.5 picks the tail description; otherwise the input one is shown.
        const bool tail = rawValue (ParamId::revsrc, 0.0f) > 0.5f;
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 115));
        g.setFont (canvasFont (10.0f));
        // Fitted into at most two lines.
        g.drawFittedText (tail ? "TAIL: the echoes come back backwards - repeats, drive, diffuse and shimmer included"
                               : "INPUT: a backwards copy of the dry signal, before any feedback",
                          r.sourceText.toNearestInt(), juce::Justification::centredLeft, 2);
    }

    if (! r.footer.isEmpty())
    {
        g.setColour (cp.withAlphaByte (PaletteSlot::ink, 89));
        drawCanvasText (g, "LAYER keeps the forward echoes and adds the reverse on top  -  TOTAL drops the delay contour for one coherent block", canvasFont (10.0f),
                        r.footer, juce::Justification::topLeft);
    }
}

//==============================================================================
void ReverseView::mouseDown (const juce::MouseEvent& e)
{
    // Closes any gesture still open before this press can start another.
    endGesture();
    const auto p = e.position;

    // Opens the drag over the track and writes the value at the press position straight away, so
    // even a press with no movement sets the value.
    const auto startTrack = [this, p] (juce::Rectangle<float> track, juce::RangedAudioParameter* param)
    {
        drag.begin (param, track);
        drag.setAlongRegion (p.x);
        repaint();
    };

    // The split drags over the whole spectrum box (splitTrackBounds is set to r.inner), and only
    // while side is not at choice 0.
    if (auto* split = parameter (ParamId::revsplit); split != nullptr && ! splitTrackBounds.isEmpty() && splitTrackBounds.contains (p)
                                                     && choiceOf (parameter (ParamId::revside), 3) != 0)
    {
        startTrack (splitTrackBounds, split);
        return;
    }

    // The mix track is tested through hitsGrown with extra margins rather than a plain contains.
    if (auto* mix = parameter (ParamId::revmix); mix != nullptr && hitsGrown (mixTrackBounds, -6.0f, -8.0f, 12.0f, 16.0f, p))
    {
        startTrack (mixTrackBounds, mix);
        return;
    }

    // The first selector whose recorded bounds contain the press wins; the loop returns even if
    // the parameter has gone since the paint.
    for (size_t slot = 0; slot < selectorBounds.size(); ++slot)
    {
        const auto rect = selectorBounds[slot];

        if (rect.isEmpty() || ! rect.contains (p))
            continue;

        if (auto* param = parameter (selectorIds[slot]))
        {
            const int index = selectorIndexAt (rect, p.x, param->getAllValueStrings().size());
            // A single write of the plain choice index, with no gesture left open.
            ParameterGesture::setPlainOnce (param, (float) index);
            repaint();
        }

        return;
    }
}

void ReverseView::mouseDrag (const juce::MouseEvent& e)
{
    // Only a track press opens the gesture, so drags that start on a selector or empty space do
    // nothing.
    if (! drag.gesture.isOpen())
        return;

    drag.setAlongRegion (e.position.x);
    repaint();
}

void ReverseView::endGesture()
{
    // Closing is repeatable, so a release with no drag open is harmless.
    drag.end();
}

} // namespace vesk
