#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class TavrinAudioProcessor;

/** The curve canvas in the middle of the editor: one view at a time (nine curve lanes, output EQ,
    stereo image, motion matrix, reverse). It owns no curve data: lanes, nodes and the storyboard live
    in the processor. It has no timer; the content's display timer pushes animation, freeze and scope
    values in and repaints it. Message thread only. */
class VeskCanvas : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    /** A right-click on a lane plot, handed to the content for the curve panel and back with the
        panel's commands. */
    struct CurveCtx
    {
        float y = 0.0f;
        float x = 0.0f;
        int nodeIndex = -1;
        int segmentIndex = -1;
        int lane = 0;
        int curveRevision = 0;
        bool simpleView = false;
        juce::String valueText;
        juce::String freqText;
        juce::String laneTitle;
        juce::Point<int> screenPos;
    };

    explicit VeskCanvas (TavrinAudioProcessor&);
    ~VeskCanvas() override;

    void paint (juce::Graphics&) override;

    //==============================================================================
    // Views

    /** Shows view v (0..12), carrying the NODES/BRUSH choice from lane to lane. */
    void setView (int newView);
    /** Views 1..8 give their lane, every other view 0. */
    int laneIndex() const noexcept;
    bool isOutputEqView() const noexcept { return view == 9; }
    bool isStereoImageView() const noexcept { return view == 10; }
    bool isMotionMatrixView() const noexcept { return view == 11; }
    bool isReverseView() const noexcept { return view == 12; }
    /** Puts the shown lane into the NODES/BRUSH choice of nodesMode (no undo snapshot). */
    void applyLaneEditMode();

    /** The morph parameter ID of a lane ("morph" for 0 and any other value). */
    static const char* morphParameterIdForLane (int lane) noexcept;

    //==============================================================================
    // Edits the content starts

    void resetLaneToPreset();
    void undo();
    void redo();
    void setHelpMode (bool on);
    void setCutBandOverlay (float lowHz, float highHz, bool visible);
    void setShapePreview (const float* values, int count, int lane, const juce::String& label);
    void clearShapePreview();
    void performCurveCommand (int commandId, const CurveCtx& ctx, const juce::StringArray& shapeNames);

    //==============================================================================
    // Teardown (called by the content's destructor before anything else goes)

    /** Closes the Edit Node dialog when it is open. */
    void closeEditNodeDialog();
    /** Ends every parameter gesture a drag of the canvas holds open. */
    void endOpenGestures();

    //==============================================================================
    // Callbacks, set by the content
    std::function<void (juce::Point<int>)> onStoryPanel;
    std::function<void (float*, int)> onSaveShape;
    std::function<void (juce::Point<int>)> onSpeedPanel;
    std::function<void (juce::Rectangle<int>)> onLanePanel;
    std::function<void (const CurveCtx&)> onCurvePanel;
    std::function<void()> onHelpModeChanged;

    //==============================================================================
    // State the content writes or reads

    /** The content's simple view is on; written only by the content's view switch. */
    bool simpleView = false;
    TavrinAudioProcessor* processor;
    /** The content's canvas copy of the palette; nothing is painted while it is null. */
    const SkinPalette* canvasPalette = nullptr;
    /** The content's current palette (the bars around the plot). */
    const SkinPalette* mainPalette = nullptr;
    juce::Rectangle<float> lanePlotBounds, eqPlotBounds;
    /** Freeze is on (written by the content's timer). */
    bool frozen = false;
    /** 0..2 pi, advanced by the content's timer. */
    float animationPhase = 0.0f;
    int dragMode = 0;
    int view = 0;
    bool nodesMode = false;

    float previewValues[128] {};
    bool previewVisible = false;
    int previewLane = -1;
    juce::String previewLabel;

    // Regions of the last paint; the content empties the tab-bar chips and the story strip when it
    // enters the simple view.
    juce::Rectangle<int> nodesChipBounds, slopeChipBounds, holdChipBounds, scopeChipBounds, keyChipBounds,
        storyStripBounds;
    int hoveredTab = -1;

    bool helpMode = false;
    float cutBandLow = 0.0f, cutBandHigh = 0.0f;
    bool cutBandVisible = false;
    bool spectrumHoldOn = false, spectrumSlopeOn = false, scopeOn = false, keyOverlayOn = false;

    // Scope data, fed by the content's timer while scopeOn is set or view 10 is shown.
    float scopeL[512] {};
    float scopeR[512] {};
    int scopeCount = 0;
    float correlation = 1.0f;
    float level = 0.1f;

    int selectedNode = -1;
    int selectedNodeView = 0;
    int hoveredNode = -1, hoveredSegment = -1;
    /** The processor's curve version when the content's timer last validated the selection. */
    int curveRevisionSeen = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskCanvas)
};
