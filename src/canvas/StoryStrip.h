#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
class VeskCanvas;
struct CurveSnapshot;

namespace test
{
struct CanvasAccess;
}

/** The story strip under the Delay and Speed lanes of the advanced view: motion lock, "+ STEP",
    the scrolling row of step tiles, GLIDE, BARS and PLAY/STOP, and their gestures. It owns its
    regions (those of the last paint; the canvas's frame hands it the strip's bounds), the row's
    scroll, the step press, drag and delete mode, and what a double-click puts back. Steps are
    stored outside the curve undo history: adding, moving and deleting them takes no snapshot
    (delete mode, switched by a double-click on the row, is the arming step). */
class StoryStrip
{
public:
    explicit StoryStrip (VeskCanvas&);
    ~StoryStrip();

    /** The strip's region in this paint (empty where the frame shows no strip). */
    void setBounds (juce::Rectangle<float> bounds) noexcept { stripBounds = bounds; }
    void paint (juce::Graphics&, float hairline);
    /** Ends delete mode and a step press or drag (the frame calls it while no story shows). */
    void resetStepState();
    /** Forgets the regions inside the strip (the frame calls it while the strip is hidden). */
    void clearRegions() noexcept;

    // The canvas's pointer handlers hand over to these first; each returns whether it took the event.
    bool mouseDown (const juce::MouseEvent&);
    bool mouseDrag (const juce::MouseEvent&);
    bool mouseUp (const juce::MouseEvent&);
    bool mouseDoubleClick (const juce::MouseEvent&);
    bool mouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    void mouseMove (const juce::MouseEvent&);
    void mouseExit();

    // Regions of the last paint
    juce::Rectangle<float> getBounds() const noexcept { return stripBounds; }
    juce::Rectangle<float> getMotionLock() const noexcept { return motionLockBounds; }
    juce::Rectangle<float> getAddStep() const noexcept { return addStepBounds; }
    juce::Rectangle<float> getPlayStop() const noexcept { return playStopBounds; }
    juce::Rectangle<float> getBarsCells() const noexcept { return barsCellsBounds; }
    juce::Rectangle<float> getGlideCells() const noexcept { return glideCellsBounds; }
    juce::Rectangle<float> getStepRow() const noexcept { return stepLaneBounds; }
    juce::Rectangle<float> getScrollThumb() const noexcept { return stepScrollThumbBounds; }

    // The row of steps as last painted: count, pitch, scroll and the first step's x
    int getStepCount() const noexcept { return stepCount; }
    float getStepWidth() const noexcept { return stepWidth; }
    float getScroll() const noexcept { return stepScroll; }
    float getScrollMax() const noexcept { return stepScrollMax; }
    float getStepOriginX() const noexcept { return stepOriginX; }

    // Hover, delete mode and the step press or drag
    bool isMotionLockHovered() const noexcept { return motionLockHovered; }
    bool isDeleteMode() const noexcept { return stepDeleteMode; }
    /** The pressed or dragged step, -1 for none. */
    int getDraggedStep() const noexcept { return draggedStep; }
    /** Whether the press has moved far enough to drag the step (the other tiles slide aside). */
    bool isStepDragActive() const noexcept { return stepDragActive; }
    float getStepDragX() const noexcept { return stepDragX; }
    float getGrabOffset() const noexcept { return stepGrabOffset; }
    int getDropIndex() const noexcept { return stepDropIndex; }
    /** Where a sliding tile (step 0..15) was last drawn during a drag. */
    float getSlidingTileX (int step) const noexcept { return step >= 0 && step < 16 ? stepAnimX[step] : 0.0f; }

private:
    friend struct test::CanvasAccess;

    VeskCanvas& canvas;

    juce::Rectangle<float> stripBounds, motionLockBounds, addStepBounds, playStopBounds;
    juce::Rectangle<float> barsCellsBounds, glideCellsBounds, stepLaneBounds, stepScrollThumbBounds;
    int stepCount = 0;
    float stepWidth = 40.0f, stepScroll = 0.0f, stepScrollMax = 0.0f, stepOriginX = 0.0f;
    float stepAnimX[16] {};
    juce::uint32 stepAnimLastMs = 0;
    bool motionLockHovered = false, stepDeleteMode = false;
    int draggedStep = -1;
    float stepPressX = 0.0f, stepDragX = 0.0f;
    bool stepDragActive = false;
    float stepGrabOffset = 0.0f;
    int stepDropIndex = -1;
    bool savedStoryPlaying = false;
    int savedEditedStep = -1;
    bool stepUndoTaken = false;
    bool stepClickRecorded = false; // the first click of a step press recorded the state below
    std::unique_ptr<CurveSnapshot> savedStepCurves; // all curves at that click, raw

    void paintTile (juce::Graphics&, int step, float x, bool lifted, int editedStep, bool split);
    bool isOnStepRow (juce::Point<float>) const noexcept;
    void restoreStepClickState();

    JUCE_DECLARE_NON_COPYABLE (StoryStrip)
};

} // namespace vesk
