#pragma once

#include "canvas/CachedShapeFill.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/EqView.h"
#include "canvas/MatrixReverseLayout.h"
#include "canvas/MatrixView.h"
#include "canvas/ParameterDrag.h"
#include "canvas/ReverseView.h"
#include "canvas/StereoView.h"
#include "canvas/StoryStrip.h"
#include "lookandfeel/SkinPalette.h"
#include "model/Storyboard.h"
#include "processor/DisplayFeed.h"
#include "processor/LaneServices.h"
#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vesk
{

struct CurveSnapshot;

/** The curve canvas: the large drawing surface of the editor. It shows one view at a time (one
    of the nine curve lanes, the output EQ, the stereo image, the motion matrix or the reverse
    view) with its tab bar, chip row, story strip and status lines. It owns no curve data: it
    reads the document model through the lane services and the storyboard and changes it only
    through the model's operations; parameters come through the parameter services, the spectra,
    the key and the live values through the display feed.

    Message thread only. It has no timer: the content's display timer sets the freeze flag, the
    animation phase, the scope feed and the curve version seen, and calls tick().

    Its state is private; the rectangles it keeps are those of the last paint, empty for regions
    that paint did not show. Tests reach the state through vesk::test::CanvasAccess. */
class VeskCanvas : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    VeskCanvas (vesk::ParameterServices&, vesk::LaneServices&, vesk::Storyboard&, const vesk::DisplayFeed&);
    ~VeskCanvas() override;

    /** A right-click in a lane plot, as the curve panel needs it. */
    struct CurveCtx
    {
        float y = 0.0f, x = 0.0f;
        int nodeIndex = -1, segmentIndex = -1, curveRevision = 0;
        vesk::Lane lane = vesk::Lane::delay;
        bool simpleView = false;
        juce::String valueText, freqText, laneTitle;
        juce::Point<int> screenPos;
    };

    //==============================================================================
    // Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    //==============================================================================
    // Views
    void setView (int newView);
    vesk::Lane shownLane() const noexcept { return vesk::laneOfView (view); }
    bool isLaneNodesMode() const noexcept;
    /** What the NODES/BRUSH chip shows: the shown lane's flag, or on views 9 to 12 the choice
        (nodesMode) that the next lane view takes. */
    bool isNodesChipOn() const noexcept;
    bool isStoryLaneView() const noexcept { return view == canvasViewDelay || view == canvasViewSpeed; }
    bool isLaneFollowingStory() const noexcept;

    /** Forgets the regions only the advanced view shows (the tab-bar chips and the story strip)
        and the hovered tab; the content calls it when it switches to the simple view. */
    void forgetAdvancedViewRegions();

    /** Brings the shown lane's NODES flag to nodesMode without an undo snapshot. */
    void applyLaneEditMode();

    static const char* viewTabTitle (int tab) noexcept { return vesk::viewTabTitle (tab); }
    static const char* viewTabDescription (int tab) noexcept { return vesk::viewTabDescription (tab); }
    static std::optional<ParamId> amountParameterIdForLane (vesk::Lane lane) noexcept { return vesk::amountParameterIdForLane (lane); }
    static ParamId morphParameterIdForLane (vesk::Lane lane) noexcept { return vesk::morphParameterIdForLane (lane); }

    //==============================================================================
    // Edits the content starts
    void resetLaneToPreset();
    void undo();
    void redo();
    void setHelpMode (bool on);
    void setCutBandOverlay (float lowHz, float highHz, bool visible);
    void setShapePreview (const float* values, int count, vesk::Lane lane, const juce::String& label);
    void clearShapePreview();

    /** A command of the curve panel for the click described by ctx (CurveCommand ids), run on
        the shown lane; shapeNames is the list a shape recall indexes. */
    void performCurveCommand (int commandId, const CurveCtx& ctx, const juce::StringArray& shapeNames);

    /** FOLLOW SPECTRUM and AUTO-SHAPE: the lane follows the live input spectrum, with an undo
        entry; with nothing above the floor (a silent input) the lane and the history stay as they
        are, the status line says so for a few seconds, and the result is false. */
    bool followInputSpectrum (vesk::Lane lane);

    /** A one-line notice at the top of the plot (the status line of the lane views), shown for
        statusNoticeMs. */
    void showStatusNotice (const juce::String& text);
    bool isStatusNoticeShowing() const;
    static constexpr juce::uint32 statusNoticeMs = 3000;

    /** A right-click on the lane plot: describes it and hands it to onCurvePanel (when set). */
    void requestCurvePanel (const juce::MouseEvent&);
    CurveCtx makeCurveCtx (juce::Point<float> position) const;

    /** The Edit Node dialog for node i of the shown lane (nothing when there is no such node),
        and its result: 1 applies the typed frequency and value to the node recorded at opening. */
    void showEditNodeDialog (int nodeIndex);
    void applyEditNodeDialog (int result);
    juce::AlertWindow* getEditNodeDialog() const noexcept { return editNodeWindow.getComponent(); }

    /** Teardown, called by the content before anything else goes: closes the Edit Node dialog
        and ends every parameter gesture a drag of the canvas holds open. */
    void closeEditNodeDialog();
    void endOpenGestures();

    /** Display text of a lane value for the shown view. */
    juce::String valueText (float y) const;

    /** The raw value of the shown lane's morph amount, 0 without the parameter. */
    float laneMorphAmount() const noexcept;

    /** Whether a node, segment, tangent or brush gesture runs. */
    bool isNodeGesture() const noexcept { return dragMode == dragModeBrush || (dragMode >= dragModeNode && dragMode <= dragModeOutHandle); }

    /** Whether the chip row's AMOUNT/OFFSET and MORPH strips take the pointer on the shown lane. */
    bool isAmountStripEnabled() const noexcept;
    bool isMorphStripEnabled() const noexcept;

    /** A press on a chip-row strip: its parameter's gesture stays open until the release. */
    void dragAmountStrip (juce::Rectangle<float> strip, juce::RangedAudioParameter* parameter);

    /** One step of the Speed lane's gear set (wrapping) or scrub range, each one gesture. */
    void stepSpeedGears (int delta);
    void stepSpeedRange (int delta);

    /** Puts the shown lane into the NODES/BRUSH choice of nodesMode, with an undo snapshot first
        when withUndo is set and the switch to NODES changes the lane. */
    void applyLaneEditModeWithUndo (bool withUndo);

    /** Sets the whole shown lane to one value (nodes keep their x and shapes). */
    void flattenLane (float value);

    //==============================================================================
    // Display timer
    /** One step of the content's display timer: brings the spectrum forward, then repaints what
        would be drawn differently since the last step: the plot, the story strip or the whole
        canvas; nothing when nothing would change. */
    void tick();

    /** What a paint would draw, as digests of the regions tick() tells apart (the whole canvas, the
        whole plot, the story strip, the floating scope, the key overlay's energy dots) and the
        spectrum's band levels. */
    struct DisplayKeys
    {
        uint64_t frame = 0, plot = 0, strip = 0, scope = 0, keyDots = 0;
        vesk::ShownSpectrum spectrum;
    };
    DisplayKeys displayKeys();

    //==============================================================================
    // Shared with the views of other parts of the canvas
    /** Takes the engines' latest spectra into the shown curves (the display timer calls it). */
    void updateSpectrumDisplay();
    void paintGrid (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> plot, juce::Rectangle<float> eqPlot, juce::Rectangle<float> axisColumn);
    static juce::Point<float> spectrumLegendOrigin (juce::Rectangle<float> plot) noexcept { return { plot.getRight() - 120.0f, plot.getY() + 19.0f }; }
    void paintFrequencyLabels (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> plot);
    void paintKeyOverlay (juce::Graphics&, const SkinPalette&, juce::Rectangle<float> plot);

    /** A parameter of the processor's tree (nullptr for none) and its raw value (fallback for
        none); the views read and write their parameters through these. */
    juce::RangedAudioParameter* parameter (std::optional<ParamId> id) const;
    float rawValue (std::optional<ParamId> id, float fallback) const noexcept;
    /** The millisecond clock (see clock) and the main palette (the canvas palette without one). */
    juce::uint32 now() const;
    const SkinPalette& main() const noexcept;

    /** The special views; each owns its regions, drags, paint and pointer code. */
    const vesk::EqView& getEqView() const noexcept { return eqView; }
    const vesk::StereoView& getStereoView() const noexcept { return stereoView; }
    const vesk::MatrixView& getMatrixView() const noexcept { return matrixView; }
    const vesk::ReverseView& getReverseView() const noexcept { return reverseView; }
    /** The story strip under the Delay and Speed lanes; it owns its regions, step gestures and paint. */
    const vesk::StoryStrip& getStoryStrip() const noexcept { return storyStrip; }

    // Lane geometry of the shown lane's plot
    juce::Point<float> nodeToScreen (float x, float y) const noexcept;
    juce::Point<float> segmentHandlePosition (int segment) const noexcept;
    juce::Point<float> tangentHandlePosition (bool outSide) const noexcept;
    bool hasSelectedNode() const noexcept;
    int findNodeAt (juce::Point<float>) const noexcept;
    int findSegmentHandleAt (juce::Point<float>) const noexcept;
    int findSegmentUnder (juce::Point<float>) const noexcept;
    bool hitTangentHandle (juce::Point<float>, bool outSide) const noexcept;

    //==============================================================================
    // What the content sets and reads
    int getView() const noexcept { return view; }
    bool isSimpleView() const noexcept { return simpleView; }
    /** The simple view shows only the Delay lane: switching to it shows view 0 (no edit follows). */
    void setSimpleView (bool on) noexcept;
    bool isHelpMode() const noexcept { return helpMode; }
    bool isScopeOn() const noexcept { return scopeOn; }
    /** The canvas palette and the main one (the canvas palette without one); the background image
        is drawn again. */
    void setPalettes (const SkinPalette* canvasPaletteToUse, const SkinPalette* mainPaletteToUse) noexcept;

    // What the content's display timer writes
    void setFrozen (bool on) noexcept { frozen = on; }
    /** A curve version other than the last one seen drops the node selection. */
    void followCurveVersion (int version) noexcept;
    float getAnimationPhase() const noexcept { return animationPhase; }
    void setAnimationPhase (float phase) noexcept { animationPhase = phase; }

    /** The output's last window (512 samples a side) with its smoothed correlation and level, as
        the stereo view and the scope overlay draw them. */
    struct ScopeFeed
    {
        float left[512] {}, right[512] {};
        int count = 0;
        float correlation = 1.0f, level = 0.1f;
    };
    ScopeFeed& getScopeFeed() noexcept { return scopeFeed; }
    const ScopeFeed& getScopeFeed() const noexcept { return scopeFeed; }

    //==============================================================================
    // What the canvas asks of the content
    std::function<void (juce::Point<int>)> onStoryPanel;
    std::function<void (float*, int)> onSaveShape;
    std::function<void (juce::Point<int>)> onSpeedPanel;
    std::function<void (juce::Rectangle<int>)> onLanePanel;
    std::function<void (const CurveCtx&)> onCurvePanel;
    std::function<void()> onHelpModeChanged;
    /** Paint, in the parent's coordinates, what lies behind the canvas and the texture laid over the
        whole window; both go into the canvas's cached background (without them: the skin's background
        colour and no texture). */
    std::function<void (juce::Graphics&)> paintBackdrop, paintTexture;

private:
    friend struct vesk::test::CanvasAccess;

    // The views are parts of the canvas: they read and write its shared state (the shown view,
    // palettes, pointer and drag mode, the services) directly.
    friend class vesk::EqView;
    friend class vesk::StereoView;
    friend class vesk::MatrixView;
    friend class vesk::ReverseView;
    friend class vesk::StoryStrip;

    bool simpleView = false;

    vesk::ParameterServices& parameterServices;
    vesk::LaneServices& laneServices;
    vesk::Storyboard& storyboard;
    const vesk::DisplayFeed& displayFeed;
    const SkinPalette* canvasPalette = nullptr;
    const SkinPalette* mainPalette = nullptr;

    juce::Rectangle<float> lanePlotBounds, eqPlotBounds;
    bool frozen = false;
    float animationPhase = 0.0f;
    int dragMode = dragModeNone;
    int view = canvasViewDelay;
    bool nodesMode = false;

    float previewValues[128] {};
    bool previewVisible = false;
    std::optional<vesk::Lane> previewLane;
    juce::String previewLabel;

    // Regions of the last paint
    juce::Rectangle<float> chipRowBounds;
    std::array<juce::Rectangle<float>, numTabSlots> tabBounds {};
    juce::Rectangle<float> nodesChipBounds, slopeChipBounds, holdChipBounds, scopeChipBounds, keyChipBounds;
    juce::Rectangle<float> linkChipBounds, leftChipBounds, rightChipBounds;
    juce::Rectangle<float> amountSliderBounds, morphSliderBounds;
    juce::Rectangle<float> setBChipBounds, resetChipBounds, storyChipBounds, gearsChipBounds, rangeChipBounds;
    int hoveredTab = -1;
    juce::uint32 tabHoverStartMs = 0;

    bool helpMode = false;
    float cutBandLow = 0.0f, cutBandHigh = 0.0f;
    bool cutBandVisible = false;

    bool spectrumHoldOn = false, spectrumSlopeOn = false, scopeOn = false, keyOverlayOn = false;

    ScopeFeed scopeFeed;

    // Spectrum display
    float inputSpectrum[128] {}, delaySpectrum[128] {}, shownInput[128] {}, shownDelay[128] {}, inputPeak[128] {};
    juce::uint32 lastSpectrumMs = 0;

    // Gestures (read by the painting)
    juce::Point<float> pressPos;
    int dragNode = -1, dragSegment = -1;
    float brushPrevValue = 0.0f, brushPrevX = 0.0f;
    int brushLastIndex = -1;
    bool brushLineMode = false;
    float brushLineEndX = 0.0f, brushLineEndValue = 0.0f;
    int reshapeCycles = 1;
    float reshapeDepth = 1.0f;
    float offsetDragAmount = 0.0f;
    int selectedNode = -1, selectedNodeView = 0;
    bool undoPending = false, segmentPending = false, segmentAltAtPress = false, tangentAltAtPress = false;
    bool offsetDragStarted = false;
    juce::Point<float> virtualPointer, lastPointer, grabOffset;

    int hoveredNode = -1, hoveredSegment = -1;
    float nodeEmphasis[24] {};
    juce::uint32 nodeAnimLastMs = 0;
    int curveRevisionSeen = 0;

    // Input
    float wheelAccum = 0.0f;
    bool wheelAccumOnRange = false;
    int chipHint = 0; // tooltip of the hovered chip: 1 RANGE, 2 GEARS, 3 STORY, 4 "+ STEP" while split
    bool pointingHand = false;
    vesk::ParameterDrag stripDrag; // a chip-row strip (AMOUNT/OFFSET, MORPH)

    // Brush stroke and reshape
    int axisLock = 0, brushDirection = 0;
    bool brushMoved = false;
    float brushAccum[128] {};
    int brushHits[128] {};
    int reshapeStartCycles = 1;
    float reshapeStartDepth = 1.0f;
    bool reshapeUndoTaken = false, reshaping = false, reshapeStartedInNodes = false;
    juce::uint32 lastNudgeMs = 0;
    bool nudgeGroupOpen = false;

    juce::Point<float> pointerPos;
    juce::uint32 restStartMs = 0;
    juce::Point<float> restPos;
    bool pointerInLanePlot = false, pointerInEqPlot = false;

    /** The millisecond clock of hover delays, animations and the spectrum decay (tests set it). */
    std::function<juce::uint32()> clock;

    // What the last display step found (tick())
    DisplayKeys tickKeys;
    bool tickKeysValid = false;
    uint32_t animationSteps = 0;

    // Background image and its key
    /** Outlines of the lane curve's glow and line strokes, kept while the curve, width and scale
        stay the same (the curve is usually still from one tick to the next). */
    struct CurveStroke
    {
        juce::Path source, outline;
        float width = 0.0f, scale = 0.0f;
    };
    std::array<CurveStroke, 5> curveStrokes;
    const juce::Path& curveStrokeOutline (size_t slot, const juce::Path& curve, float width, float scale);

    /** The rasterised lane fill, glow and line strokes and frame lines, kept between paints (the
        spectrum repaints a few areas under them every tick). */
    std::array<vesk::CachedShapeFill, 5> curveFills;
    vesk::CachedShapeFill laneFillShape, frameLinesShape;

    juce::Image gridImage;
    bool gridCacheValid = false;
    const SkinPalette* gridKeyPalette = nullptr;
    int gridKeyView = -1;
    bool gridKeySimpleView = false, gridKeyStrip = false, gridKeyChipRow = false;
    float gridCachedScale = 0.0f, previousPaintScale = 0.0f;

    vesk::EqView eqView { *this };
    vesk::StereoView stereoView { *this };
    vesk::MatrixView matrixView { *this };
    vesk::ReverseView reverseView { *this };
    vesk::StoryStrip storyStrip { *this };

    // The open Edit Node dialog and what it was opened for
    struct EditNodeRecord
    {
        vesk::Lane lane = vesk::Lane::delay;
        int node = -1, view = 0;
    };
    juce::Component::SafePointer<juce::AlertWindow> editNodeWindow;
    EditNodeRecord editNodeRecord;

    // The open lane edit (see beginLaneEdit): the curves before it, after its bake, and a scratch copy
    std::unique_ptr<vesk::CurveSnapshot> laneEditBefore, laneEditBaseline, laneEditNow;
    bool laneEditOpen = false, laneEditPushed = false;
    juce::uint32 laneEditHistoryCount = 0; // the history's change count when the edit began

    // The undo group of the current press: its parameter gestures make one undo entry
    juce::uint32 pressUndoGroup = 0;

    juce::String statusNotice;
    juce::uint32 statusNoticeUntilMs = 0;

    void recallShape (int index, const juce::StringArray& shapeNames);
    /** After a command wrote a new table (which drops the nodes): when nodes are wanted (by
        default the canvas's NODES/BRUSH choice), nodes fitted to the table where they draw it,
        else BRUSH, and the choice follows. */
    void keepEditModeAfterTableCommand();
    void keepEditModeAfterTableCommand (bool nodesWanted);

    int speedGears() const noexcept;
    float delayMsAt (float x) const;

    // Frame
    void paintFrame (juce::Graphics&);
    void drawBackgroundImage (juce::Graphics&, const vesk::CanvasFrame&, float scale);
    void paintUnderlay (juce::Graphics&);
    void paintInParentCoordinates (juce::Graphics&, const std::function<void (juce::Graphics&)>&);
    void paintValueAxisLabels (juce::Graphics&, const vesk::CanvasFrame&);
    void paintSpectrum (juce::Graphics&, juce::Rectangle<float> plot);
    void paintCutBand (juce::Graphics&, juce::Rectangle<float> plot);
    void paintTabs (juce::Graphics&, const vesk::CanvasFrame&);
    void paintTabBarChips (juce::Graphics&, const vesk::CanvasFrame&);
    void paintChipRow (juce::Graphics&, const vesk::CanvasFrame&, float hairline);
    void paintStatusLines (juce::Graphics&, juce::Rectangle<float> plot);
    void paintStatusNotice (juce::Graphics&, juce::Rectangle<float> plot);
    void paintReadouts (juce::Graphics&, juce::Rectangle<float> plot);
    void paintFrameLines (juce::Graphics&, const vesk::CanvasFrame&);
    void paintTabHoverCard (juce::Graphics&, const vesk::CanvasFrame&);
    void paintMiniSlider (juce::Graphics&, juce::Rectangle<float> slider, float value, bool live, float zeroX, bool withFill, float centreY);
    void paintPill (juce::Graphics&, juce::Rectangle<float> chip, const juce::String& label, bool selected, bool enabled);
    void clearLaneChipRegions();

    // Press dispatch; each returns whether it took the press
    void updatePointerPlots (juce::Point<float>) noexcept;
    bool pressTabBar (const juce::MouseEvent&);
    bool pressChipRow (const juce::MouseEvent&);
    bool pressNodesChip (const juce::MouseEvent&);
    bool pressFollowingLane (const juce::MouseEvent&);
    bool pressTabBarChips (const juce::MouseEvent&);
    void pressLanePlot (const juce::MouseEvent&);
    void rightClickOnPlot (const juce::MouseEvent&);
    juce::Point<int> screenPositionOf (const juce::MouseEvent&) const;
    int chipHintAt (juce::Point<float>) const noexcept;
    bool wantsPointingHandAt (juce::Point<float>) const noexcept;
    void updateRest (juce::Point<float>);

    // Node and segment editing
    juce::Point<float> pointToCurveValue (juce::Point<float>, bool snap) const noexcept;
    void startNodeDrag (int node, juce::Point<float> press, bool existing);

    /** A lane edit's undo entry waits until the edit has changed something. beginLaneEdit
        records the curves (ending the edit before it) and, with bakeDelay on the Delay lane (the
        shown lane unless one is given),
        bakes "tilt" and "curve" right after, so that one undo takes back both; settleLaneEdit
        pushes the record as soon as the curves differ from where the edit started; endLaneEdit
        settles, closes the edit and takes back a bake that the edit left as the only change.
        An edit whose history changed meanwhile (an undo, a load) is dropped: its record is stale. */
    void beginLaneEdit (bool bakeDelay, std::optional<vesk::Lane> lane = std::nullopt);
    void settleLaneEdit();
    void endLaneEdit();
    void takeLaneEditSnapshot() { beginLaneEdit (true); }

    /** Held through a pointer or key handler: parameter gestures begun meanwhile join the undo
        group of the current press, and the lane edit is settled (or ended) afterwards. */
    struct EventScope
    {
        EventScope (VeskCanvas&, bool withPressGroup, bool endsEdit);
        ~EventScope();

        VeskCanvas& canvas;
        const bool grouped, endsEdit;

        JUCE_DECLARE_NON_COPYABLE (EventScope)
    };
    void dragNodeTo (const juce::MouseEvent&);
    void dragSegmentHandleTo (const juce::MouseEvent&);
    void dragSegmentBodyTo (const juce::MouseEvent&);
    void dragTangentTo (const juce::MouseEvent&);
    void dragOffsetTo (const juce::MouseEvent&);
    void endPointerGesture();

    // Brush, reshape and keys
    void brushPoint (int index, float value, float strength);
    float brushValueAt (float screenY, bool magnet) const noexcept;
    void startBrushStroke (const juce::MouseEvent&);
    void brushStrokeTo (const juce::MouseEvent&);
    void moveBrushLineEnd (const juce::MouseEvent&);
    void commitBrushLine();
    void finishBrushStroke();
    void brushDab (float centreX, float value);
    void reshapeGenerator (const juce::MouseEvent&);
    bool nudgeSelectedNode (const juce::KeyPress&);
    void repaintLanePlot();

    // Lane body (VeskCanvasLanes.cpp): paintLaneBody's steps, in the order it draws
    void paintLaneBody (juce::Graphics&, juce::Rectangle<float> plot);
    void renderShownLane (float* out);
    /** Renders the shown lane into samples (385) and returns its curve across the plot, with the
        jumps of close nodes and of ramps drawn upright. */
    juce::Path buildLaneCurve (juce::Rectangle<float> plot, float* samples);
    void paintLaneFill (juce::Graphics&, juce::Rectangle<float> plot, const juce::Path& curve, juce::Colour line);
    void paintModulationBand (juce::Graphics&, juce::Rectangle<float> plot, const float* samples, float modDepth, juce::Colour glow);
    /** The morph target, the other side of a split Delay lane and a shape's preview, dashed. */
    void paintLaneGhosts (juce::Graphics&, juce::Rectangle<float> plot, juce::Colour line);
    /** The Speed lane's gear lines and the dashed guides of the Speed, Pan, L/R and Width lanes. */
    void paintLaneGuides (juce::Graphics&, juce::Rectangle<float> plot, int gears, juce::Colour glow, juce::Colour ink);
    /** The glow and the line of the curve, or the Speed lane quantised to its gears. */
    void paintLaneCurve (juce::Graphics&, juce::Rectangle<float> plot, const juce::Path& curve, const float* samples, int gears, juce::Colour line,
                         juce::Colour glow);
    void paintPendingBrushLine (juce::Graphics&, juce::Rectangle<float> plot, juce::Colour line);
    /** Nodes, segment handles and the selected node's tangent handles, in the nodes mode. */
    void paintNodeHandles (juce::Graphics&, juce::Rectangle<float> plot, const float* samples, juce::Colour line, juce::Colour glow, juce::Colour ink,
                           juce::Colour accent);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskCanvas)
};

} // namespace vesk
