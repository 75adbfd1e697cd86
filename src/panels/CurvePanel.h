#pragma once

#include "VeskPanel.h"
#include "canvas/VeskCanvas.h"

#include <array>
#include <functional>

namespace vesk
{

/** The rectangles of the curve panel's pieces; a piece the panel does not show is empty. */
struct CurvePanelLayout
{
    juce::Rectangle<float> header, title, undo, redo, generateCaption, transformCaption, followSpectrum;
    std::array<juce::Rectangle<float>, 8> generators {};
    std::array<juce::Rectangle<float>, 10> transforms {};
    juce::Rectangle<float> nodesCaption, edit, step, straightSegment, straightAll;
    juce::Rectangle<float> laneCaption, flatten, resetLane, clearMorph;
    juce::Rectangle<float> shapesCaption, previousShape, nextShape, shapeName, recall, save;
    juce::Rectangle<float> footer;
};

/** Lays the panel out in its own coordinates; the simple form has no transforms, no shapes row,
    no + STEP and no CLR MORPH. */
CurvePanelLayout layOutCurvePanel (int width, int height, bool simpleView);

/** A clickable area: a CurveCommand id, or -1 / -2 for the previous / next shape arrows. */
struct CurvePanelHit
{
    juce::Rectangle<float> bounds;
    int commandId = 0;
    bool enabled = false;
};

/** What the enables of the hit list depend on. */
struct CurvePanelHitState
{
    bool canUndo = false, canRedo = false, nodesMode = false, hasMorph = false, simpleView = false;
    int nodeIndex = -1, segmentIndex = -1, nodeCount = 0;
    int selectedShape = 0, shapeCount = 0;
};

constexpr int maxCurvePanelHits = 40;

/** Fills hits (room for maxCurvePanelHits) in panel order with the shown pieces; returns the count. */
int buildCurvePanelHits (const CurvePanelLayout&, const CurvePanelHitState&, std::array<CurvePanelHit, maxCurvePanelHits>& hits);

/** The first of count hits whose rectangle holds p, or -1. */
int findCurvePanelHit (const std::array<CurvePanelHit, maxCurvePanelHits>& hits, int count, juce::Point<float> p) noexcept;

/** The GENERATE index of each generator button (Sine x2 has none). */
constexpr std::array<int, 8> curvePanelGeneratorSlots { 0, 1, 2, 3, 7, 5, 6, 8 };

/** Short (button) and long (tooltip) names of GENERATE index g, and the transform labels. */
const char* curveGeneratorShortName (int g) noexcept;
const char* curveGeneratorLongName (int g) noexcept;
const char* curveTransformLabel (int t) noexcept;

/** The nine fixed "Random" points of the generator previews (the same in every panel). */
std::array<float, 9> curvePanelPreviewRolls() noexcept;

/** One wheel movement over the shapes row: steps of 0.2, wheel up to the previous shape; stops and
    empties the accumulator at either end. Returns the new selection. */
int stepShapeByWheel (float& accumulator, float deltaY, int selected, int shapeCount) noexcept;

/** The curve tools popover of a right-click on a lane: undo and redo, generators, transforms,
    node and lane tools and the stored shapes. It shows what a tool would make of the lane as a
    preview on the canvas while the tool is hovered and sends the tool's CurveCommand id when
    clicked; it never changes the document itself. A 66 ms timer keeps the enables and the
    transform previews current while the panel sits inside an editor. */
class CurvePanel : public VeskPanel,
                   public juce::SettableTooltipClient,
                   public juce::Timer
{
public:
    using HitArea = vesk::CurvePanelHit;
    static constexpr int previewSize = 128;

    CurvePanel (vesk::LaneServices* lanes, const SkinPalette* paletteToUse, VeskCanvas::CurveCtx&& ctx, std::function<void (int)> newOnCommand, std::function<void (const float*, int, const juce::String&)> newOnPreview);
    ~CurvePanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    const vesk::CurvePanelLayout& getLayout() const noexcept { return layout; }
    /** The hit area of a command id (an empty area with id 0 when not listed). */
    HitArea hitFor (int commandId) const noexcept;
    int getSelectedShape() const noexcept { return selectedShape; }
    float getWheelAccumulator() const noexcept { return wheelAccumulator; }
    const juce::StringArray& getShapeNames() const noexcept { return shapeNames; }

    /** Receives a CurveCommand id. */
    std::function<void (int)> onCommand;
    /** A hover preview for the canvas: 128 values and a label; null, 0 and "" clear it. */
    std::function<void (const float*, int, const juce::String&)> onPreview;

private:
    void dropServices() override { laneServices = nullptr; }

    vesk::LaneServices* laneServices;
    void rebuildPreviews();
    void rebuildHitList();
    void reloadShapes();
    void updateHover();
    void selectShape (int index);
    int idOfHit (int hit) const noexcept;
    void drawPanelButton (juce::Graphics&, juce::Rectangle<float>, const juce::String& text, bool enabled, bool highlighted, bool checkMark, bool framed) const;
    void drawButtonFor (juce::Graphics&, juce::Rectangle<float>, int commandId, const juce::String& text, bool checkMark = false, bool framed = true) const;
    void drawSectionCaption (juce::Graphics&, juce::Rectangle<float>, const char* text) const;

    VeskCanvas::CurveCtx click;

    juce::StringArray shapeNames;
    int selectedShape = 0;
    int hoveredHit = -1;
    int hitCount = 0;
    int nodeCount = 0, lastNodeCount = -1;
    bool canUndo = false, canRedo = false, hasMorph = false, nodesMode = false;
    bool previewsChanged = false, previewsBuilt = false, shapeLoaded = false;
    float wheelAccumulator = 0.0f;
    juce::String lastTooltip;

    // Where the pointer was last seen over the panel (the hover is rebuilt from it)
    juce::Point<float> pointerPos;
    bool pointerInside = false;

    std::array<HitArea, vesk::maxCurvePanelHits> hits {};
    vesk::CurvePanelLayout layout;

    float laneCopy[previewSize] {};
    float generatorPreviews[8][previewSize] {};
    float transformPreviews[10][previewSize] {};
    float shapePreview[previewSize] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurvePanel)
};

} // namespace vesk
