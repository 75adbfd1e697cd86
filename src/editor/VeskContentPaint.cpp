// The main content's painting.

#include "VeskContent.h"

#include "ContentPaintRules.h"
#include "ContentViewRules.h"
#include "canvas/CachedShapeFill.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "model/ParameterIds.h"

namespace vesk
{

namespace
{

// Returns the device-pixel scale of the context. A non-finite value gives 1, and anything smaller
// than 0.5 is clamped up to it. For example, 2.0 stays 2.0, 0.25 becomes 0.5, and NaN becomes 1.
float physicalScaleOf (juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (s) ? juce::jmax (0.5f, s) : 1.0f;
}

// The top 11 px of the area holds the caption. The rest holds the meter's hold readout, which gets
// a 36 x 13 warning pill behind it and dark text when the meter's clip value is above 0.001.
void drawMeterCaption (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<int> area,
                       const juce::String& caption, const vesk::ui::VuMeter& meter)
{
    if (area.isEmpty())
        return;

    g.setColour (palette[PaletteSlot::labelInk]);
    g.setFont (VeskFonts::plain (10.0f, 0.1f));
    g.drawText (caption, area.withHeight (juce::jmin (11, area.getHeight())), juce::Justification::centred, false);

    const auto box = area.withTrimmedTop (11);
    const auto text = vesk::meterCaptionText (meter.hold);

    if (meter.clip > 0.001f)
    {
        g.setColour (palette[PaletteSlot::warning]);
        // Centres the pill in the box. For example, a box at x 10 with width 50 puts the pill at
        // 10 + (50 - 36) / 2 = 17.
        g.fillRoundedRectangle ((float) (box.getWidth() - 36) / 2.0f + (float) box.getX(),
                                (float) (box.getHeight() - 13) / 2.0f + (float) box.getY(), 36.0f, 13.0f, 3.0f);
        g.setColour (palette[PaletteSlot::inkOnLight]);
    }
    else
    {
        g.setColour (palette[PaletteSlot::labelInk]);
    }

    g.setFont (VeskFonts::plain (10.5f));
    g.drawText (text, box, juce::Justification::centred, false);
}

// Draws a vertical line at the rounded midpoint of the gap between the two components. For
// example, left.getRight() = 100 and right.getX() = 110 put it at x 105. Nothing is drawn if
// either component has zero width or height.
void drawStripSeparator (juce::Graphics& g, const juce::Component& left, const juce::Component& right, float y0,
                         float y1, float lineWidth)
{
    if (left.getWidth() <= 0 || left.getHeight() <= 0 || right.getWidth() <= 0 || right.getHeight() <= 0)
        return;

    const auto x = (float) juce::roundToInt ((float) (left.getRight() + right.getX()) / 2.0f);
    g.fillRect (x, y0, lineWidth, y1 - y0);
}

// Draws six spokes that run from radius 4 to radius 6, a ring of radius 4 and a centre dot. The
// centre uses integer division, so an odd width puts it half a pixel left of the true centre.
void drawCogIcon (juce::Graphics& g, const SkinPalette& palette, juce::Rectangle<int> rect)
{
    if (rect.isEmpty())
        return;

    g.setColour (palette.withAlphaByte (PaletteSlot::labelInk, 153));
    const auto cx = (float) (rect.getX() + rect.getWidth() / 2);
    const auto cy = (float) (rect.getY() + rect.getHeight() / 2);

    for (int i = 0; i < 6; ++i)
    {
        const auto a = (float) i * juce::MathConstants<float>::twoPi / 6.0f;
        g.drawLine (cx + 4.0f * std::cos (a), cy + 4.0f * std::sin (a), cx + 6.0f * std::cos (a),
                    cy + 6.0f * std::sin (a), 1.25f);
    }

    g.drawEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f, 1.25f);
    g.fillEllipse (cx - 1.1f, cy - 1.1f, 2.2f, 2.2f);
}

void drawSyncIcon (juce::Graphics& g, const SkinPalette& palette, const juce::Path& noteIcon,
                   juce::Rectangle<int> rect, bool synced)
{
    if (rect.isEmpty() || noteIcon.isEmpty())
        return;

    // The note path is fitted into the rect minus its top 2 px, keeping its proportions.
    const auto area = juce::Rectangle<float> ((float) rect.getX(), (float) rect.getY() + 2.0f, (float) rect.getWidth(),
                                              (float) juce::jmax (0, rect.getHeight() - 2));
    auto path = noteIcon;
    path.applyTransform (path.getTransformToScaleToFit (area, true));
    const juce::PathStrokeType thin (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // When synced, a wide faint stroke goes under a thin full-colour stroke to give a glow.
    // Otherwise only a dimmed thin stroke is drawn.
    if (synced)
    {
        g.setColour (palette.withAlphaByte (PaletteSlot::signal, 76));
        strokePathInItsRows (g, path, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (palette[PaletteSlot::signal]);
        strokePathInItsRows (g, path, thin);
    }
    else
    {
        g.setColour (palette.withAlphaByte (PaletteSlot::labelInk, 153));
        strokePathInItsRows (g, path, thin);
    }
}

} // namespace

//==============================================================================
void VeskContent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto scale = physicalScaleOf (g);
    // lw is the hairline width for this device scale. It is passed down to every separator and
    // tick below.
    const auto lw = vesk::hairlineWidth (scale);

    g.setGradientFill (juce::ColourGradient (palette[PaletteSlot::bodyGradientTop], w / 2.0f, 0.0f, palette[PaletteSlot::bodyGradientBottom], w / 2.0f, h, false));
    g.fillAll();

    // The bottom panel is filled with the gradient's bottom colour and gets a 1 px separator line
    // along its top.
    if (! bottomPanelRect.isEmpty())
    {
        g.setColour (palette[PaletteSlot::bodyGradientBottom]);
        g.fillRect (bottomPanelRect);
        g.setColour (palette[PaletteSlot::separator]);
        g.fillRect (bottomPanelRect.withHeight (1));
    }

    if (! helpSections.empty())
        paintSectionFrames (g, lw);

    if (simpleView && bottomSeparatorX[0] > 0 && ! bottomPanelRect.isEmpty())
    {
        g.setColour (palette[PaletteSlot::separator].withAlpha (0.5f));

        // Adding 0.5 and subtracting lw / 2 centres the hairline on the pixel column x. Each line
        // leaves 10 px clear at the top and bottom of the panel.
        for (const int x : bottomSeparatorX)
            g.fillRect ((float) x + 0.5f - lw / 2.0f, (float) bottomPanelRect.getY() + 10.0f, lw,
                        (float) bottomPanelRect.getHeight() - 20.0f);

        drawSyncIcon (g, palette, noteIcon, modeIconRects[0], rawParameterValue (vesk::ParamId::sync) > 0.5f);
    }

    paintGainReduction (g, lw);

    // Draws three accent rings around the tilt and curve knobs, each 3 px wider than the last.
    // Their alpha falls from flashAlpha × 0.4 to flashAlpha × 0.28 and then flashAlpha × 0.16. The
    // first ring sits 1 px inside half of the knob's smaller side.
    if (flashAlpha > 0.001f)
    {
        for (auto id : { KnobId::tilt, KnobId::curve })
        {
            const auto& slider = knob (id).slider;

            if (! slider.isVisible())
                continue;

            const auto b = slider.getBounds().toFloat();
            const auto r0 = juce::jmin (b.getWidth(), b.getHeight()) * 0.5f - 1.0f;

            for (int i = 0; i < 3; ++i)
            {
                const auto r = r0 + 3.0f * (float) i;
                const auto alpha = juce::jlimit (0.0f, 1.0f, (1.0f - 0.3f * (float) i) * flashAlpha * 0.4f);
                g.setColour (palette[PaletteSlot::accent].withAlpha (alpha));
                g.drawEllipse (b.getCentreX() - r, b.getCentreY() - r, 2.0f * r, 2.0f * r, 1.8f);
            }
        }
    }

    // Separators between the throw, tail, material and freeze-pad blocks, inset 4 px from the
    // strip's top and bottom. A block with no size skips its line.
    if (! stripRect.isEmpty())
    {
        g.setColour (palette[PaletteSlot::separator].withAlpha (0.6f));
        const auto y0 = (float) stripRect.getY() + 4.0f;
        const auto y1 = (float) stripRect.getBottom() - 4.0f;
        drawStripSeparator (g, throwBar, tailBar, y0, y1, lw);
        drawStripSeparator (g, tailBar, materialBar, y0, y1, lw);
        drawStripSeparator (g, materialBar, freezePads, y0, y1, lw);
    }

    paintWordmark (g, scale);

    if (! engineIconRect.isEmpty())
    {
        const auto r = engineIconRect.toFloat();
        const auto cx = r.getCentreX(), cy = r.getCentreY();
        // Draws eight spokes from 0.327 to 0.5 of the icon's width, plus a ring at the inner
        // radius. For example, a width of 20 gives spokes running from radius 6.54 to radius 10.
        const auto outer = 0.5f * r.getWidth(), inner = 0.327f * r.getWidth();
        g.setColour (palette[PaletteSlot::labelInk].withAlpha (0.9f));

        for (int k = 0; k < 8; ++k)
        {
            const auto a = (float) k * juce::MathConstants<float>::twoPi / 8.0f;
            g.drawLine (cx + inner * std::cos (a), cy + inner * std::sin (a), cx + outer * std::cos (a),
                        cy + outer * std::sin (a), 2.0f);
        }

        g.drawEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner, 1.6f);
        g.fillEllipse (cx - 1.6f, cy - 1.6f, 3.2f, 3.2f);
    }

    paintEngineStatus (g);

    drawMeterCaption (g, palette, inCaptionRect, "IN", inputMeter);
    drawMeterCaption (g, palette, outCaptionRect, "OUT", outputMeter);
}

// Each section gets a vertical hairline on its left edge unless it starts within 12 px of the
// bottom panel's left edge. Its title is drawn in a box inset 10 px on both sides and at most 14
// px tall.
void VeskContent::paintSectionFrames (juce::Graphics& g, float lw)
{
    for (const auto& section : helpSections)
    {
        const auto b = section.bounds;

        if (b.getX() > bottomPanelRect.getX() + 12)
        {
            g.setColour (palette[PaletteSlot::separator].withAlpha (0.5f));
            g.fillRect ((float) b.getX() + 0.5f - lw / 2.0f, (float) b.getY() + 10.0f, lw, (float) b.getHeight() - 20.0f);
        }

        g.setColour (palette[PaletteSlot::labelInk].withAlpha (0.9f));
        VeskGlyphs::drawText (g, section.title, VeskFonts::bold (12.5f, 0.04f),
                              juce::Rectangle<int> (b.getX() + 10, b.getY() + 4, juce::jmax (0, b.getWidth() - 20),
                                                    juce::jmax (0, juce::jmin (18, b.getHeight()) - 4)),
                              juce::Justification::topLeft, true);

        // The STEREO section's status text goes right-aligned in the space after its title.
        // modeIconRects[3] is recomputed from the title width on every paint, and the text is
        // drawn only when that space is wider than 24 px.
        if (section.title == "STEREO")
        {
            const auto text = vesk::stereoStatusText (services.parameters);
            const int titleWidth = (int) std::ceil (VeskFonts::bold (12.5f).getStringWidthFloat ("STEREO"));
            const int x0 = b.getX() + 20 + titleWidth;
            modeIconRects[3] = { x0, b.getY() + 4, b.getRight() - 8 - x0, 13 };

            if (text.isNotEmpty() && modeIconRects[3].getWidth() > 24)
            {
                g.setColour (palette[PaletteSlot::labelInk].withAlpha (0.55f));
                VeskGlyphs::drawText (g, text, VeskFonts::plain (8.0f, 0.02f), modeIconRects[3],
                                      juce::Justification::centredRight, true);
            }
        }
    }

    // Slot 2 shows the key glyph when both its rect and the path are non-empty; every other slot
    // gets a cog. drawCogIcon returns early on an empty rect, so slots left unset draw nothing.
    for (size_t i = 0; i < 5; ++i)
    {
        const auto r = sectionIconRects[i];

        if (i == 2 && ! r.isEmpty() && ! keyIcon.isEmpty())
        {
            auto path = keyIcon;
            path.applyTransform (path.getTransformToScaleToFit (r.toFloat().reduced (0.6f), true));
            g.setColour (palette[PaletteSlot::labelInk].withAlpha (0.6f));
            g.strokePath (path, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else
        {
            drawCogIcon (g, palette, r);
        }
    }

    drawSyncIcon (g, palette, noteIcon, modeIconRects[0], rawParameterValue (vesk::ParamId::sync) > 0.5f);
    drawCogIcon (g, palette, modeIconRects[2]);
    drawSyncIcon (g, palette, noteIcon, modeIconRects[1], rawParameterValue (vesk::ParamId::lfoSync) > 0.5f);
    drawCogIcon (g, palette, envDestIconRect);
}

// Draws a track, the bar from gainReductionBar, and tick lines at 3, 6 and 12 dB. The ticks and
// the label are stronger when clipmode is above 0.5, the limiter case.
void VeskContent::paintGainReduction (juce::Graphics& g, float lw)
{
    if (gainReductionRect.isEmpty())
        return;

    const auto r = gainReductionRect.toFloat();
    const bool limiter = rawParameterValue (vesk::ParamId::clipmode) > 0.5f;

    g.setColour (palette[PaletteSlot::meterTrack]);
    g.fillRoundedRectangle (r, 3.0f);

    if (const auto bar = vesk::gainReductionBar (r, limiter, grDisplayDb); ! bar.isEmpty())
    {
        g.setColour (palette[PaletteSlot::signal]);
        g.fillRoundedRectangle (bar, 3.0f);
    }

    g.setColour (palette[PaletteSlot::labelInk].withAlpha (limiter ? 0.5f : 0.22f));

    for (const float db : { 3.0f, 6.0f, 12.0f })
        g.fillRect (r.getX(), vesk::gainReductionY (r, db) - lw / 2.0f, r.getWidth(), lw);

    // The hold line appears only in limiter mode above 0.05 dB. It reaches 1 px past the track on
    // each side.
    if (limiter && grHoldDb > 0.05f)
    {
        g.setColour (palette[PaletteSlot::signal]);
        g.fillRect (r.getX() - 1.0f, vesk::gainReductionY (r, grHoldDb) - 0.75f, r.getWidth() + 2.0f, 1.5f);
    }

    g.setColour (palette[PaletteSlot::labelInk].withAlpha (limiter ? 1.0f : 0.5f));
    g.setFont (VeskFonts::plain (9.5f, 0.06f));
    // The "GR" label sits under the track and is 8 px wider on each side, so short text is not
    // clipped by a narrow meter.
    g.drawText ("GR", juce::Rectangle<float> (r.getX() - 8.0f, r.getBottom() + 1.0f, r.getWidth() + 16.0f, 12.0f),
                juce::Justification::centred, false);
}

// The wordmark is cached at device-pixel size and rebuilt only when that size changes. The image
// acts as an alpha mask for a flat fill in a palette colour, so the mark follows the skin and dims
// when bypassed.
void VeskContent::paintWordmark (juce::Graphics& g, float scale)
{
    if (wordmarkRect.isEmpty() || ! wordmarkImage.isValid())
        return;

    const int tw = juce::jmax (1, juce::roundToInt (scale * (float) wordmarkRect.getWidth()));
    const int th = juce::jmax (1, juce::roundToInt (scale * (float) wordmarkRect.getHeight()));

    if (! wordmarkCache.isValid() || wordmarkCacheSize[0] != tw || wordmarkCacheSize[1] != th)
    {
        auto src = wordmarkImage;

        // The source is halved while it is more than twice the target in both dimensions, before
        // the final rescale. For example, 1200 x 300 with a 200 x 50 target becomes 600 x 150,
        // then 300 x 75, and is finally rescaled to 200 x 50.
        while (src.getWidth() > 2 * tw && src.getHeight() > 2 * th)
            src = src.rescaled (src.getWidth() / 2, src.getHeight() / 2, juce::Graphics::highResamplingQuality);

        wordmarkCache = src.rescaled (tw, th, juce::Graphics::highResamplingQuality);
        vesk::unsharpMask (wordmarkCache, 0.5f);
        wordmarkCacheSize[0] = tw;
        wordmarkCacheSize[1] = th;
    }

    const auto& image = wordmarkCache.isValid() ? wordmarkCache : wordmarkImage;
    const bool bypassed = rawParameterValue (vesk::ParamId::bypass) >= 0.5f;

    // The saved state restores the clip region after the masked fill.
    juce::Graphics::ScopedSaveState state (g);
    // The mask is scaled from image pixels back into the logical wordmark rect, whatever size the
    // cache was built at.
    g.reduceClipRegion (image, juce::AffineTransform::scale ((float) wordmarkRect.getWidth() / (float) image.getWidth(),
                                                             (float) wordmarkRect.getHeight() / (float) image.getHeight())
                                   .translated ((float) wordmarkRect.getX(), (float) wordmarkRect.getY()));
    g.setColour (palette[bypassed ? PaletteSlot::secondaryInk : PaletteSlot::ink]);
    g.fillRect (wordmarkRect);
}

void VeskContent::paintEngineStatus (juce::Graphics& g)
{
    if (engineIconRect.isEmpty())
        return;

    const int x = engineIconRect.getRight() + 10;
    // The status row starts 10 px right of the engine icon and runs to the brand rect's right
    // edge. It is 12 px tall and centred on the undo button's vertical middle.
    const juce::Rectangle<int> area (x, undoButton.getY() + undoButton.getHeight() / 2 - 6, brandRect.getRight() - x, 12);
    const bool bypassed = rawParameterValue (vesk::ParamId::bypass) >= 0.5f;

    g.setColour (bypassed ? palette[PaletteSlot::ink] : palette[PaletteSlot::labelInk].withAlpha (0.85f));
    VeskGlyphs::drawText (g,
                          vesk::engineStatusText (bypassed, rawParameterValue (vesk::ParamId::fftSize), services.display.getLatencySamples(),
                                                  services.display.getSampleRate()),
                          VeskFonts::plain (8.5f), area, juce::Justification::centredLeft, true);
}

//==============================================================================
void VeskContent::paintOverChildren (juce::Graphics& g)
{
    // Help mode applies only in the advanced view. It dims everything with black at alpha 115 of
    // 255, adds a card for each section that has help text, and then adds four fixed cards.
    if (! simpleView && canvas.isHelpMode())
    {
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 115));

        for (const auto& section : helpSections)
            if (const auto text = vesk::helpTextFor (section.title); text.isNotEmpty())
                drawHelpCard (g, section.bounds, section.title, text);

        // Grows a slider's rect by 12 px on each side and 30 px above and below, so the card area
        // includes the caption and the value label.
        const auto around = [] (const juce::Slider& s) {
            return juce::Rectangle<int> (s.getX() - 12, s.getY() - 30, juce::jmax (0, s.getWidth() + 24),
                                         juce::jmax (0, s.getHeight() + 60));
        };

        drawHelpCard (g, around (knob (KnobId::mix).slider), "MIX", "Dry/wet balance. The padlock holds it while browsing presets.");
        drawHelpCard (g, around (knob (KnobId::feedback).slider), "FEEDBACK",
                      "Recirculation. FREEZE holds the loop; LIMIT is the safety stage.");
        drawHelpCard (g, stripRect, "PERFORM", "Throw / tail / material moves, CHORDS pads, PANIC flushes tails.");
        // The canvas card is anchored to the canvas's top 150 px.
        drawHelpCard (g, canvas.getBounds().withHeight (150), "CANVAS",
                      "Draw per-band curves; tabs pick the lane; right-click = generators / shapes.");
    }

    // The canvas repaints every tick and carries the grain in its own cached backdrop, so the grain is
    // not blended over it again here.
    if (canvas.isVisible() && canvas.isOpaque())
        g.excludeClipRegion (canvas.getBounds());

    // The grain is drawn last, over the children, but outside any clip region excluded above.
    paintGrain (g);
}

void VeskContent::paintGrain (juce::Graphics& g)
{
    // The grain is built once per device-pixel scale and then only drawn.
    const auto scale = physicalScaleOf (g);

    // The grain is rebuilt when it is missing or when the device scale has changed.
    if (! grainImage.isValid() || grainImageScale != scale)
        buildGrainImage (getWidth(), getHeight(), scale);

    if (grainImage.isValid() && ! g.isClipEmpty())
        g.drawImageTransformed (grainImage, juce::AffineTransform::scale (1.0f / grainImageScale));
}

void VeskContent::drawHelpCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                                const juce::String& text)
{
    // helpCardBounds derives the card from the target area. A card with no positive width is
    // skipped.
    const auto card = vesk::helpCardBounds (area);

    if (card.getWidth() <= 0)
        return;

    // The card fill is the background colour's RGB scaled to 20/27 at alpha 247, with a highlight
    // border at alpha 140.
    g.setColour (vesk::scaledRgb (palette[PaletteSlot::background], 20.0f / 27.0f).withAlpha ((juce::uint8) 247));
    g.fillRoundedRectangle (card.toFloat(), 5.0f);
    g.setColour (palette.withAlphaByte (PaletteSlot::highlight, 140));
    g.drawRoundedRectangle (card.toFloat(), 5.0f, 1.0f);

    // Text is inset 7 px from the card's sides. The title takes a 13 px row, and the body fits in
    // the 23 px below it, on at most 2 lines.
    const int tx = card.getX() + 7, ty = card.getY() + 4, tw = juce::jmax (0, card.getWidth() - 14);
    g.setColour (palette[PaletteSlot::ink]);
    VeskGlyphs::drawText (g, title, VeskFonts::bold (10.0f), juce::Rectangle<int> (tx, ty, tw, 13),
                          juce::Justification::centredLeft, true);
    g.setColour (palette[PaletteSlot::secondaryInk]);
    g.setFont (VeskFonts::plain (8.5f));
    g.drawFittedText (text, tx, ty + 13, tw, 23, juce::Justification::topLeft, 2);
}

void VeskContent::buildGrainImage (int width, int height, float scale)
{
    // A zero-sized component leaves the previous grain and its scale unchanged.
    if (width <= 0 || height <= 0)
        return;

    const auto size = vesk::EditorArtwork::grainSize ({ width, height }, scale);

    // The grain made ahead is this very image when it was made at this size.
    const auto ahead = artwork.takeGrain (size);
    // A grain that the artwork prepared in advance is taken when it is valid for this size;
    // otherwise a new one is built. Recording the scale stops paintGrain from rebuilding it on the
    // next paint.
    grainImage = ahead.isValid() ? ahead : vesk::buildGrain (size.x, size.y);
    grainImageScale = scale;
}

} // namespace vesk
