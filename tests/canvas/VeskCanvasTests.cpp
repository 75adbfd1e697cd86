#include "canvas/VeskCanvas.h"
#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/ImageFiles.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vesk::frequencyToNormX;
using vesk::tabHoverCardBounds;

/** Reaches the canvas's private helpers from the tests. */
struct VeskCanvasTestAccess
{
    static void setClock (VeskCanvas& c, juce::uint32& ms)
    {
        c.clock = [&ms] { return ms; };
    }
};

namespace
{
using R = juce::Rectangle<float>;

struct CanvasFixture : public ::testing::Test
{
    CanvasFixture()
    {
        processor.prepareToPlay (44100.0, 512);
        palette = skinPalette1();
        canvasPalette = canvasPaletteFor (palette);
        canvas.canvasPalette = &canvasPalette;
        canvas.mainPalette = &palette;
        canvas.setBounds (0, 0, 796, 418);
        VeskCanvasTestAccess::setClock (canvas, ms);
    }

    ~CanvasFixture() override { processor.releaseResources(); }

    juce::Image paintOnce (float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) canvas.getWidth() * scale), juce::roundToInt ((float) canvas.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        canvas.paintEntireComponent (g, true);
        return image;
    }

    int undoDepth() { return processor.getUndoHistory().getNumUndoEntries(); }

    /** A busy scene for looking at: curves, nodes, generators, a morph target, a live-looking
        spectrum, the key and EQ overlays. */
    void dressLane (int v)
    {
        auto& lanes = processor.getLaneModel();
        const auto set = [this] (const char* id, float plain)
        { vesk::test::setPlain (processor, id, plain); };

        set ("eq2Gain", 6.0f);
        set ("keyreach", 1.0f);
        set ("keylock", 0.8f);
        set ("speedGears", 2.0f);
        set ("mod_lfo1_dly", 0.2f);
        canvas.keyOverlayOn = ! canvas.simpleView;
        canvas.spectrumHoldOn = true;
        canvas.animationPhase = 1.0f;

        for (int i = 0; i < 128; ++i)
        {
            const float bump = std::exp (-std::pow (((float) i - 50.0f) / 18.0f, 2.0f));
            canvas.shownInput[i] = 80.0f * bump + 4.0f;
            canvas.shownDelay[i] = 30.0f * bump + 2.0f;
            canvas.inputPeak[i] = 140.0f * bump + 6.0f;
            canvas.delaySpectrum[i] = canvas.shownDelay[i];
        }

        if (v == 1 || v == 3 || v == 8)
        {
            float* t = lanes.laneTable (v);

            for (int i = 0; i < 128; ++i)
                t[i] = 0.5f + 0.35f * std::sin ((float) i * 0.07f + (float) v);

            lanes.laneTableChanged (v);
        }

        if (v == 1)
        {
            lanes.setNodesMode (1, true);
            canvas.selectedNode = 2;
            canvas.selectedNodeView = 1;
            canvas.hoveredNode = 3;
        }

        if (v == 2)
        {
            lanes.generateLane (2, 0); // a ramp up, then three cycles of it: jumps
            lanes.setLaneGenerator (2, 3, 0.8f);
        }

        if (v == 3)
        {
            lanes.captureMorphTarget (3);
            float* t = lanes.laneTable (3);

            for (int i = 0; i < 128; ++i)
                t[i] *= 0.6f;

            lanes.laneTableChanged (3);
        }

        if (v == 4)
        {
            const float preview[] = { 0.1f, 0.9f, 0.2f, 0.8f };
            canvas.setShapePreview (preview, 4, 4, "Zigzag");
        }

        if (v == 5)
            lanes.generateLane (5, 5); // stairs

        // The L/R lane shows the hover card, help line, freeze label and cut band.
        const bool extras = v == 6;
        canvas.hoveredTab = extras ? (int) canvasTabPan : -1;
        canvas.tabHoverStartMs = extras ? ms - 2000 : 0;
        canvas.restStartMs = extras ? ms - 2000 : 0;
        canvas.frozen = extras;
        canvas.setCutBandOverlay (20.0f, 180.0f, extras);
    }

    std::unique_ptr<TavrinAudioProcessor> processorOwner = std::make_unique<TavrinAudioProcessor>(); // several megabytes: never on the stack
    TavrinAudioProcessor& processor = *processorOwner;
    SkinPalette palette, canvasPalette;
    VeskCanvas canvas { processor };
    juce::uint32 ms = 10000;
};

void expectRect (R actual, R expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << what;
}

bool isFullyTransparent (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                return false;

    return true;
}

float brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}
} // namespace

//==============================================================================
TEST_F (CanvasFixture, NullPaletteDrawsNothingAndKeepsRegions)
{
    canvas.canvasPalette = nullptr;
    EXPECT_TRUE (isFullyTransparent (paintOnce()));
    EXPECT_TRUE (canvas.lanePlotBounds.isEmpty());
    EXPECT_TRUE (canvas.chipRowBounds.isEmpty());

    canvas.canvasPalette = &canvasPalette;
    paintOnce();
    const auto plot = canvas.lanePlotBounds;
    ASSERT_FALSE (plot.isEmpty());

    canvas.canvasPalette = nullptr;
    canvas.setBounds (0, 0, 500, 300);
    EXPECT_TRUE (isFullyTransparent (paintOnce()));
    EXPECT_EQ (canvas.lanePlotBounds, plot);
}

TEST_F (CanvasFixture, RegionsOfTheAdvancedDelayView)
{
    paintOnce();

    expectRect (canvas.lanePlotBounds, { 33, 55, 750, 320 }, "plot");
    EXPECT_TRUE (canvas.eqPlotBounds.isEmpty());
    expectRect (canvas.chipRowBounds, { 1, 33, 794, 22 }, "chip row");
    expectRect (canvas.getStoryStrip().getBounds(), { 33, 375, 750, 42 }, "strip");
    expectRect (canvas.tabBounds[tabSlotDelay], { 36, 6, 38, 18 }, "DELAY tab");
    expectRect (canvas.tabBounds[tabSlotReverse], { 426, 6, 60, 18 }, "REVERSE tab");
    EXPECT_TRUE (canvas.tabBounds[5].isEmpty());
    expectRect (canvas.nodesChipBounds, { 727, 8, 52, 14 }, "NODES chip");
    expectRect (canvas.keyChipBounds, { 555, 8, 30, 14 }, "KEY chip");
    expectRect (canvas.linkChipBounds, { 43, 37, 34, 14 }, "LINK");
    expectRect (canvas.amountSliderBounds, { 181, 35, 92, 18 }, "amount");
    expectRect (canvas.morphSliderBounds, { 397, 35, 82, 18 }, "morph");
    EXPECT_FLOAT_EQ (canvas.setBChipBounds.getX(), 499.0f);
    EXPECT_FLOAT_EQ (canvas.resetChipBounds.getX(), 545.0f);
    EXPECT_FLOAT_EQ (canvas.storyChipBounds.getX(), 593.0f);
    EXPECT_TRUE (canvas.gearsChipBounds.isEmpty());
}

TEST_F (CanvasFixture, RegionsFollowTheView)
{
    // A lane in the middle of the tabs: centred cluster, no strip, no story chip.
    canvas.setView (canvasViewShimmer);
    paintOnce();
    EXPECT_TRUE (canvas.getStoryStrip().getBounds().isEmpty());
    EXPECT_TRUE (canvas.linkChipBounds.isEmpty());
    EXPECT_TRUE (canvas.storyChipBounds.isEmpty());
    EXPECT_FLOAT_EQ (canvas.amountSliderBounds.getX(), 231.0f);

    // Width: no chip row at all, the plot right under the tab bar.
    canvas.setView (canvasViewWidth);
    paintOnce();
    EXPECT_TRUE (canvas.chipRowBounds.isEmpty());
    EXPECT_TRUE (canvas.amountSliderBounds.isEmpty());
    EXPECT_TRUE (canvas.setBChipBounds.isEmpty());
    expectRect (canvas.lanePlotBounds, { 33, 29, 750, 388 }, "width plot");

    // Speed: GEARS and RANGE, the strip again.
    canvas.setView (canvasViewSpeed);
    paintOnce();
    EXPECT_FALSE (canvas.getStoryStrip().getBounds().isEmpty());
    expectRect (canvas.gearsChipBounds, { 699, 37, 74, 14 }, "GEARS");
    expectRect (canvas.rangeChipBounds, { 603, 37, 88, 14 }, "RANGE");

    // Output EQ: the EQ plot instead of the lane plot, no lane chips.
    canvas.setView (canvasViewEq);
    paintOnce();
    EXPECT_TRUE (canvas.lanePlotBounds.isEmpty());
    expectRect (canvas.eqPlotBounds, { 33, 55, 750, 362 }, "eq plot");
    EXPECT_TRUE (canvas.amountSliderBounds.isEmpty());
    EXPECT_TRUE (canvas.gearsChipBounds.isEmpty());

    // Stereo image: no plots, no chip row.
    canvas.setView (canvasViewStereo);
    paintOnce();
    EXPECT_TRUE (canvas.lanePlotBounds.isEmpty());
    EXPECT_TRUE (canvas.eqPlotBounds.isEmpty());
    EXPECT_TRUE (canvas.chipRowBounds.isEmpty());
}

TEST_F (CanvasFixture, RegionsOfTheSimpleView)
{
    canvas.simpleView = true;
    canvas.setBounds (0, 0, 1020, 484);
    paintOnce();

    expectRect (canvas.lanePlotBounds, { 33, 1, 974, 482 }, "plot");
    expectRect (canvas.tabBounds[tabSlotDelay], { 36, -8, 38, 18 }, "tab kept for the mouse code");

    for (auto r : { canvas.chipRowBounds, canvas.getStoryStrip().getBounds(), canvas.nodesChipBounds, canvas.keyChipBounds, canvas.holdChipBounds,
                    canvas.linkChipBounds, canvas.amountSliderBounds, canvas.morphSliderBounds, canvas.setBChipBounds,
                    canvas.resetChipBounds, canvas.storyChipBounds, canvas.gearsChipBounds, canvas.rangeChipBounds })
        EXPECT_TRUE (r.isEmpty());
}

//==============================================================================
TEST_F (CanvasFixture, SetViewCarriesTheEditModeWithOneSnapshotWhenFittingChangesTheLane)
{
    auto& lanes = processor.getLaneModel();

    // Give the Pan lane a table that nodes cannot reproduce exactly, so fitting changes it.
    float* pan = lanes.laneTable (2);

    for (int i = 0; i < 128; ++i)
        pan[i] = 0.5f + 0.45f * std::sin ((float) i * 0.9f);

    lanes.laneTableChanged (2);

    canvas.setView (canvasViewFeedback);
    lanes.setNodesMode (1, true);
    ASSERT_FALSE (lanes.isNodesMode (2));
    const bool alters = lanes.nodesSwitchAltersLane (2);
    const int before = undoDepth();

    canvas.selectedNode = 3;
    canvas.setView (canvasViewPan);
    EXPECT_TRUE (lanes.isNodesMode (2));
    EXPECT_TRUE (canvas.nodesMode);
    EXPECT_EQ (canvas.selectedNode, -1);
    EXPECT_EQ (undoDepth(), before + (alters ? 1 : 0));
    EXPECT_TRUE (alters);

    // Through the EQ view and back: NODES is kept, nothing more to undo.
    canvas.setView (canvasViewEq);
    lanes.setNodesMode (2, true);
    canvas.setView (canvasViewLevel);
    EXPECT_TRUE (lanes.isNodesMode (3));

    // BRUSH carries without a snapshot.
    lanes.setNodesMode (3, false);
    const int beforeBrush = undoDepth();
    lanes.setNodesMode (4, true);
    canvas.setView (canvasViewShimmer);
    EXPECT_FALSE (lanes.isNodesMode (4));
    EXPECT_EQ (undoDepth(), beforeBrush);

    // Selecting the shown view changes nothing.
    canvas.selectedNode = 2;
    canvas.setView (canvasViewShimmer);
    EXPECT_EQ (canvas.selectedNode, 2);

    // Out-of-range views are clamped.
    canvas.setView (40);
    EXPECT_EQ (canvas.view, canvasViewReverse);
    EXPECT_EQ (canvas.laneIndex(), 0);
}

TEST_F (CanvasFixture, ResetUndoAndRedoGoThroughTheProcessor)
{
    canvas.setView (canvasViewStereo);
    const int before = undoDepth();
    canvas.resetLaneToPreset();
    EXPECT_EQ (undoDepth(), before);

    canvas.setView (canvasViewLevel);
    auto& lanes = processor.getLaneModel();
    const float original = lanes.laneTable (3)[40];
    lanes.laneTable (3)[40] = original > 0.5f ? 0.0f : 1.0f;
    lanes.laneTableChanged (3);

    canvas.resetLaneToPreset();
    EXPECT_EQ (undoDepth(), before + 1);
    EXPECT_FLOAT_EQ (lanes.laneTable (3)[40], original);

    canvas.undo();
    EXPECT_NE (lanes.laneTable (3)[40], original);
    canvas.redo();
    EXPECT_FLOAT_EQ (lanes.laneTable (3)[40], original);

    // Undo clears the selection even with nothing to undo.
    processor.clearUndoHistory();
    canvas.selectedNode = 4;
    canvas.undo();
    EXPECT_EQ (canvas.selectedNode, -1);
    canvas.selectedNode = 4;
    canvas.redo();
    EXPECT_EQ (canvas.selectedNode, -1);
}

TEST_F (CanvasFixture, HelpModeCallsBackOnlyOnAChange)
{
    int calls = 0;
    canvas.onHelpModeChanged = [&] { ++calls; };

    canvas.setHelpMode (true);
    canvas.setHelpMode (true);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (canvas.helpMode);
    canvas.setHelpMode (false);
    EXPECT_EQ (calls, 2);

    canvas.onHelpModeChanged = nullptr;
    canvas.setHelpMode (true);
    EXPECT_TRUE (canvas.helpMode);
}

TEST_F (CanvasFixture, CutBandKeepsItsEdgesWithinTheTolerance)
{
    canvas.setCutBandOverlay (20.0f, 1000.0f, true);
    EXPECT_TRUE (canvas.cutBandVisible);
    EXPECT_FLOAT_EQ (canvas.cutBandLow, 0.0f);
    EXPECT_NEAR (canvas.cutBandHigh, 0.5663f, 1.0e-4f);

    const float high = canvas.cutBandHigh;
    canvas.setCutBandOverlay (20.0f, 1000.5f, true); // moves the edge by less than 0.001
    EXPECT_EQ (canvas.cutBandHigh, high);

    canvas.setCutBandOverlay (20.0f, 1100.0f, true);
    EXPECT_GT (canvas.cutBandHigh, high);

    canvas.setCutBandOverlay (20.0f, 5000.0f, false);
    EXPECT_FALSE (canvas.cutBandVisible);
    const float hiddenHigh = canvas.cutBandHigh;
    canvas.setCutBandOverlay (20.0f, 9000.0f, false); // hiding a hidden band changes nothing
    EXPECT_EQ (canvas.cutBandHigh, hiddenHigh);
}

TEST_F (CanvasFixture, CutBandDarkensThePlot)
{
    canvasPalette = canvasPaletteFor (skinPalette0()); // dark ink on a light ground
    canvas.setView (canvasViewFeedback);
    const auto plain = paintOnce();
    canvas.setCutBandOverlay (20.0f, 100.0f, true);
    const auto banded = paintOnce();

    const int x = juce::roundToInt (canvas.lanePlotBounds.getX() + canvas.lanePlotBounds.getWidth() * 0.1f);
    const int y = juce::roundToInt (canvas.lanePlotBounds.getY() + 30.0f);
    EXPECT_LT (brightness (banded, x, y), brightness (plain, x, y) - 0.01f);

    // Far outside the band nothing changes.
    const int outside = juce::roundToInt (canvas.lanePlotBounds.getX() + canvas.lanePlotBounds.getWidth() * 0.8f);
    EXPECT_NEAR (brightness (banded, outside, y), brightness (plain, outside, y), 1.0e-3f);
}

TEST_F (CanvasFixture, ShapePreviewResamplesAndHides)
{
    const float two[] = { 0.2f, 0.8f };
    canvas.setShapePreview (two, 2, 3, "Ramp");
    EXPECT_TRUE (canvas.previewVisible);
    EXPECT_EQ (canvas.previewLane, 3);
    EXPECT_EQ (canvas.previewLabel, "Ramp");
    EXPECT_FLOAT_EQ (canvas.previewValues[0], 0.2f);
    EXPECT_FLOAT_EQ (canvas.previewValues[127], 0.8f);
    EXPECT_NEAR (canvas.previewValues[64], 0.2f + 0.6f * 64.0f / 127.0f, 1.0e-5f);

    std::vector<float> many (300);

    for (size_t i = 0; i < many.size(); ++i)
        many[i] = (float) i * 2.0f; // values outside 0..1 are kept: the painting clamps them

    canvas.setShapePreview (many.data(), 300, 1, {});
    EXPECT_FLOAT_EQ (canvas.previewValues[127], 598.0f);
    EXPECT_NEAR (canvas.previewValues[1], 299.0f / 127.0f * 2.0f, 1.0e-3f);

    // Painted on its own lane without trouble, also with values out of range.
    canvas.setView (canvasViewFeedback);
    paintOnce();

    canvas.setShapePreview (nullptr, 10, 1, "x");
    EXPECT_FALSE (canvas.previewVisible);
    EXPECT_EQ (canvas.previewLane, -1);
    EXPECT_TRUE (canvas.previewLabel.isEmpty());

    canvas.setShapePreview (two, 0, 1, "x");
    EXPECT_FALSE (canvas.previewVisible);
    canvas.clearShapePreview();
    EXPECT_FALSE (canvas.previewVisible);
}

//==============================================================================
TEST_F (CanvasFixture, SpectrumDecaysByTheInjectedClockAndHoldFreezesIt)
{
    // No audio has run, so the processor's spectra are zero and only the decay shows.
    canvas.updateSpectrumDisplay();

    for (int i = 0; i < 128; ++i)
    {
        canvas.shownInput[i] = 1.0f;
        canvas.shownDelay[i] = 2.0f;
        canvas.inputPeak[i] = 1.0f;
    }

    ms += 33;
    canvas.updateSpectrumDisplay();
    EXPECT_NEAR (canvas.shownInput[10], std::exp (-33.0f / 90.0f), 1.0e-5f);
    EXPECT_NEAR (canvas.shownDelay[100], 2.0f * std::exp (-33.0f / 90.0f), 1.0e-5f);
    EXPECT_NEAR (canvas.inputPeak[64], std::exp (-33.0f / 869.0f), 1.0e-5f);
    EXPECT_EQ (canvas.lastSpectrumMs, ms);

    // After a long pause it decays as if 100 ms had passed.
    const float input = canvas.shownInput[10];
    ms += 5000;
    canvas.updateSpectrumDisplay();
    EXPECT_NEAR (canvas.shownInput[10], input * std::exp (-100.0f / 90.0f), 1.0e-5f);

    // HOLD keeps everything, the clock reading included.
    canvas.spectrumHoldOn = true;
    const float held = canvas.shownInput[10];
    const auto lastMs = canvas.lastSpectrumMs;
    ms += 33;
    paintOnce();
    canvas.updateSpectrumDisplay();
    EXPECT_EQ (canvas.shownInput[10], held);
    EXPECT_EQ (canvas.lastSpectrumMs, lastMs);
}

TEST_F (CanvasFixture, GridImageWaitsForTheScaleToSettle)
{
    paintOnce (1.0f);
    ASSERT_TRUE (canvas.gridImage.isValid());
    EXPECT_EQ (canvas.gridImage.getWidth(), 796);
    const auto first = canvas.gridImage;

    // The first paint at scale 2 reuses the old image.
    paintOnce (2.0f);
    EXPECT_EQ (canvas.gridImage.getWidth(), 796);
    EXPECT_TRUE (canvas.gridImage == first);

    // The second one agrees with it: rebuilt at the new scale.
    paintOnce (2.0f);
    EXPECT_EQ (canvas.gridImage.getWidth(), 1592);
    EXPECT_EQ (canvas.gridImage.getHeight(), 836);
    const auto atTwo = canvas.gridImage;

    // Unchanged key and scale: kept.
    paintOnce (2.0f);
    EXPECT_TRUE (canvas.gridImage == atTwo);

    // A new palette object rebuilds at once.
    SkinPalette other = canvasPalette;
    canvas.canvasPalette = &other;
    paintOnce (2.0f);
    EXPECT_FALSE (canvas.gridImage == atTwo);

    // So does a change of view.
    const auto beforeView = canvas.gridImage;
    canvas.setView (canvasViewPan);
    paintOnce (2.0f);
    EXPECT_FALSE (canvas.gridImage == beforeView);
}

TEST_F (CanvasFixture, KeyOverlayShadesTheLowEndOnlyWithKeyOn)
{
    canvas.setView (canvasViewLevel);
    const auto off = paintOnce();
    canvas.keyOverlayOn = true;
    const auto on = paintOnce();

    const auto& P = canvas.lanePlotBounds;
    const int y = juce::roundToInt (P.getY() + 40.0f);

    // Below 160 Hz the plot is shaded: the 100 Hz grid line loses contrast.
    const int lowX = (int) std::trunc (P.getX() + P.getWidth() * frequencyToNormX (100.0f));
    EXPECT_GT (std::abs (brightness (on, lowX, y) - brightness (off, lowX, y)), 0.01f);

    // The root (C, the effective key before any audio) gets a line: middle C.
    const int rootX = juce::roundToInt (P.getX() + P.getWidth() * frequencyToNormX (261.63f));
    EXPECT_GT (brightness (on, rootX, y), brightness (off, rootX, y) + 0.05f);

    // The simple view never shows it.
    canvas.simpleView = true;
    canvas.setView (canvasViewDelay);
    const auto simpleOn = paintOnce();
    canvas.keyOverlayOn = false;
    const auto simpleOff = paintOnce();
    const auto& S = canvas.lanePlotBounds;
    const int sx = juce::roundToInt (S.getX() + S.getWidth() * frequencyToNormX (100.0f)) + 3;
    EXPECT_NEAR (brightness (simpleOn, sx, 300), brightness (simpleOff, sx, 300), 1.0e-3f);
}

TEST_F (CanvasFixture, EqResponseIsDrawnOnlyWhenABandCounts)
{
    canvas.setView (canvasViewLevel);
    paintOnce();
    EXPECT_FALSE (canvas.getEqView().getOverlayPath().valid);

    auto* type = processor.getParameterTree().getParameter ("eq1Type");
    ASSERT_NE (type, nullptr);
    type->setValueNotifyingHost (type->convertTo0to1 (3.0f)); // Low Cut at 0 dB counts
    paintOnce();
    EXPECT_TRUE (canvas.getEqView().getOverlayPath().valid);
    EXPECT_FALSE (canvas.getEqView().getOverlayPath().path.isEmpty());

    type->setValueNotifyingHost (type->convertTo0to1 (0.0f));
    paintOnce();
    EXPECT_FALSE (canvas.getEqView().getOverlayPath().valid);
}

TEST_F (CanvasFixture, EveryViewPaintsInEverySkin)
{
    for (int skin = 0; skin < 5; ++skin)
    {
        palette = skinPaletteFor (skin);
        canvasPalette = canvasPaletteFor (palette);

        for (bool simple : { false, true })
        {
            canvas.simpleView = simple;

            for (int v = 0; v <= 12; ++v)
            {
                canvas.setView (v);
                const auto image = paintOnce();
                EXPECT_FALSE (isFullyTransparent (image)) << skin << " " << v;
            }
        }
    }

    // Without the current palette the bars fall back to the canvas palette.
    canvas.mainPalette = nullptr;
    canvas.simpleView = false;

    for (int v : { 0, 8, 9 })
    {
        canvas.setView (v);
        EXPECT_FALSE (isFullyTransparent (paintOnce()));
    }
}

TEST (CanvasSymbols, EverySymbolTheCanvasDrawsHasAGlyph)
{
    // Symbols the typeface lacks are drawn by the glyph helper.
    for (const char* utf8 : { "\xe2\x97\x86", "\xe2\x96\xbe", "\xe2\x96\xb8", "\xe2\x96\xb6", "\xe2\x99\xaa", "\xe2\x9c\x8e" })
        EXPECT_TRUE (VeskGlyphs::isSymbol (juce::String::fromUTF8 (utf8)[0])) << utf8;

    // The middle dot comes from the typeface: its outline differs from the box of a character
    // the typeface does not hold.
    const auto outlineBounds = [] (juce::juce_wchar c)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (VeskFonts::plain (20.0f), juce::String::charToString (c), 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    };

    const auto dot = outlineBounds (0x00b7);
    const auto missing = outlineBounds (0xe000);
    EXPECT_FALSE (dot.isEmpty());
    EXPECT_NE (dot, missing);
    EXPECT_LT (dot.getHeight(), 6.0f);
}

// Writes the views as PNG files into $VESK_IMAGE_DIR, for looking at them; skipped when unset.
TEST_F (CanvasFixture, WritesSnapshotsWhenAsked)
{
    const auto folder = vesk::test::imageFolderFromEnvironment();

    if (folder == juce::File())
        GTEST_SKIP();

    for (int skin : { 0, 1 })
    {
        palette = skinPaletteFor (skin);
        canvasPalette = canvasPaletteFor (palette);

        for (bool simple : { false, true })
        {
            canvas.simpleView = simple;
            canvas.setBounds (0, 0, simple ? 1020 : 796, simple ? 484 : 418);

            for (int v = 0; v <= 8; ++v)
            {
                canvas.setView (v);
                dressLane (v);

                for (float scale : { 1.0f, 2.0f })
                {
                    paintOnce (scale); // the first paint at a new scale keeps the old background
                    const auto image = paintOnce (scale);
                    const auto file = folder.getChildFile ("canvas-skin" + juce::String (skin) + (simple ? "-simple" : "-advanced") + "-view" + juce::String (v) + "-x" + juce::String ((int) scale) + ".png");
                    ASSERT_TRUE (vesk::test::writePng (image, file));
                }
            }
        }
    }
}

TEST_F (CanvasFixture, TabHoverCardWaitsForTheRestDelay)
{
    const auto plain = paintOnce();
    canvas.hoveredTab = canvasTabShimmer;

    canvas.tabHoverStartMs = ms - 1500;
    const auto early = paintOnce();
    canvas.tabHoverStartMs = ms - 1600;
    const auto shown = paintOnce();

    // The card hangs under the SHIM tab, over the chip row.
    const auto card = tabHoverCardBounds (canvas.tabBounds[tabSlotShimmer], canvas.lanePlotBounds, canvas.nodesChipBounds.getY());
    const int x = juce::roundToInt (card.getX() + 4.0f), y = juce::roundToInt (card.getCentreY());
    EXPECT_NEAR (brightness (early, x, y), brightness (plain, x, y), 1.0e-3f);
    EXPECT_GT (std::abs (brightness (shown, x, y) - brightness (plain, x, y)), 0.01f);

    // Never in the simple view.
    canvas.simpleView = true;
    canvas.setBounds (0, 0, 1020, 484);
    const auto simplePlain = paintOnce();
    canvas.hoveredTab = -1;
    const auto simpleNoHover = paintOnce();
    EXPECT_NEAR (brightness (simplePlain, x, y), brightness (simpleNoHover, x, y), 1.0e-3f);
}
