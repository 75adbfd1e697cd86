/*
 * Tests of the story panel's layout helpers and of the panel itself inside a real editor, driven
 * against the processor's storyboard. StoryPanelInEditor builds the panel on the processor's
 * storyboard, lane document and parameter services. Its callbacks count saves and edit starts.
 * Each click is a mouseDown at a rectangle's centre followed by one timer tick, so that layout and
 * state follow the storyboard before the test looks at them.
 */
#include "editor/ContentTestSupport.h"
#include "lookandfeel/VeskLookAndFeel.h"
#include "panels/StoryPanel.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using test::mouseAt;

// Members are built in declaration order, so the fixture and palette exist before the panel takes
// pointers to them.
struct StoryPanelInEditor
{
    test::EditorFixture fixture;
    SkinPalette palette = skinPaletteFor (1);
    bool speedShown = false;
    int saves = 0, editsStarted = 0;
    // Arguments in order: a callback returning speedShown, one counting saves, one taking a
    // rectangle that does nothing, and one counting edit starts.
    StoryPanel panel { &fixture.processor->getStoryboard(), &fixture.processor->laneDocument(), &fixture.processor->parameterServices(), &palette, [this]
                       { return speedShown; },
                       [this]
                       { ++saves; },
                       [] (juce::Rectangle<int>) {},
                       [this]
                       { ++editsStarted; } };

    StoryPanelInEditor() { fixture.editor->addAndMakeVisible (panel); }
    // The panel member is destroyed before the fixture, so it is removed here while the editor
    // still exists, leaving the editor no pointer to a dead child.
    ~StoryPanelInEditor() { fixture.editor->removeChildComponent (&panel); }
    TavrinAudioProcessor& processor() { return *fixture.processor; }
    void click (juce::Rectangle<float> r)
    {
        panel.mouseDown (mouseAt (panel, r.getCentre()));
        panel.timerCallback(); // the layout follows the storyboard, as on the next tick
    }
};
} // namespace

TEST (StoryPanelLayout, SizesAndSegments)
{
    // Up to 4 steps keep the base height of 260. Each further row of five steps adds 34, as in 10
    // steps giving 260 + 2 × 34 = 328. The height stops growing at 362 from 15 steps on.
    for (const auto& [steps, height] : { std::pair { 0, 260 }, std::pair { 4, 260 }, std::pair { 5, 294 }, std::pair { 9, 294 },
                                         std::pair { 10, 328 }, std::pair { 15, 362 }, std::pair { 16, 362 }, std::pair { 40, 362 } })
        EXPECT_EQ (storyPanelHeight (steps), height) << steps;

    // Glide maps to segments in quarters: 0.125 gives 1, and 0.6 gives 2. Values below 0 give 0,
    // and values above 1 give 4.
    for (const auto& [glide, segment] : { std::pair { 0.0f, 0 }, std::pair { 0.5f, 2 }, std::pair { 0.6f, 2 }, std::pair { 0.125f, 1 },
                                          std::pair { 1.0f, 4 }, std::pair { 2.4f, 4 }, std::pair { -1.0f, 0 } })
        EXPECT_EQ (storyGlideSegment (glide), segment) << glide;

    EXPECT_EQ (storyLoopSegment (1), 0);
    EXPECT_EQ (storyLoopSegment (8), 3);
    // A bar count of 3 gets segment 0, the same as 1.
    EXPECT_EQ (storyLoopSegment (3), 0);

    // The state compares every field, the table validity and the library among them.
    StoryPanelState a, b;
    // Default states compare equal. Setting tablesValid or libraryHasStories alone must make them
    // differ.
    EXPECT_TRUE (a == b);
    b.tablesValid = true;
    EXPECT_TRUE (a != b);
    b = a;
    b.libraryHasStories = true;
    EXPECT_TRUE (a != b);
}

TEST (StoryPanelComponent, StepsAddEditCommitAndDelete)
{
    StoryPanelInEditor t;
    auto& story = t.processor().getStoryboard();
    EXPECT_EQ (t.panel.getHeight(), 260);
    // With no steps, the add card sits in the first row at y 32.
    EXPECT_EQ (t.panel.getAddCard(), juce::Rectangle<float> (12.0f, 32.0f, 44.0f, 30.0f));

    for (int i = 0; i < 5; ++i)
        t.click (t.panel.getAddCard());

    EXPECT_EQ (story.stepCount.load(), 5);
    t.panel.timerCallback();
    EXPECT_EQ (t.panel.getHeight(), 294);
    // After five steps the add card moves down one 34-pixel row to y 66, matching the new height
    // of 294.
    EXPECT_EQ (t.panel.getAddCard(), juce::Rectangle<float> (12.0f, 66.0f, 44.0f, 30.0f));

    // A card click starts editing; a click on the edited card commits and leaves editing.
    t.click (t.panel.getStepCard (1).withTrimmedTop (12.0f));
    // The click aimed below the card's top 12 pixels, where the delete cross sits, so it edits
    // step 1 rather than deleting it.
    EXPECT_EQ (story.editedStep.load(), 1);
    EXPECT_EQ (t.editsStarted, 1);
    t.click (t.panel.getStepCard (1).withTrimmedTop (12.0f));
    EXPECT_EQ (story.editedStep.load(), -1);
    EXPECT_EQ (t.editsStarted, 1);

    // The delete cross deletes without editing.
    t.panel.mouseDown (mouseAt (t.panel, t.panel.getStepCard (2).getTopLeft() + juce::Point<float> (38.5f, 5.5f)));
    // The cross, 38.5 and 5.5 from the card's corner, removes a step without starting an edit.
    EXPECT_EQ (story.stepCount.load(), 4);
    EXPECT_EQ (story.editedStep.load(), -1);
}

TEST (StoryPanelComponent, ClearNeedsTwoClicksAndGlideWritesInOneGesture)
{
    StoryPanelInEditor t;
    auto& story = t.processor().getStoryboard();
    t.click (t.panel.getAddCard());
    t.click (t.panel.getAddCard());
    ASSERT_EQ (story.stepCount.load(), 2);
    test::pumpMessages (150); // the processor's table timer builds the story tables
    // The clear-and-glide checks below run only once the processor has built the story tables.
    ASSERT_NE (story.tablesValid.load(), 0);
    t.panel.timerCallback();

    {
        // The first clear click only arms. A click on loop segment 3 disarms it and sets 8 bars,
        // as storyLoopSegment (8) gives 3. Two clicks in a row then empty the storyboard.
        t.click (t.panel.getButtons().clear);
        EXPECT_TRUE (t.panel.clearArmed);
        t.click (t.panel.getLoopSegment (3)); // any other click cancels
        EXPECT_FALSE (t.panel.clearArmed);
        EXPECT_EQ (story.bars.load(), 8);
        t.click (t.panel.getButtons().clear);
        t.click (t.panel.getButtons().clear);
        EXPECT_EQ (story.stepCount.load(), 0);
    }

    test::ParameterRecorder spy (t.processor());
    // Glide segment 2 writes 0.5, the value that storyGlideSegment maps back to 2. The spy checks
    // that only one 'b' event is recorded and that the gestures pair up.
    t.click (t.panel.getGlideSegment (2));
    auto* glide = t.processor().getParameterTree().getParameter ("glide");
    EXPECT_NEAR (glide->convertFrom0to1 (glide->getValue()), 0.5f, 1.0e-4f);
    EXPECT_EQ (spy.count ("glide", 'b'), 1);
    EXPECT_TRUE (spy.gesturesPaired());
}

TEST (StoryPanelComponent, AllStepsNeedsTwoClicksAndSaveNeedsSteps)
{
    StoryPanelInEditor t;
    // With no steps, save does not call its callback and all-steps does not arm.
    t.click (t.panel.getButtons().save);
    t.click (t.panel.getButtons().allSteps);
    EXPECT_EQ (t.saves, 0);
    EXPECT_FALSE (t.panel.allStepsArmed);

    t.click (t.panel.getAddCard());
    t.click (t.panel.getButtons().save);
    EXPECT_EQ (t.saves, 1);
    t.click (t.panel.getButtons().allSteps);
    EXPECT_TRUE (t.panel.allStepsArmed);
    // With a step present, any other button click, here arm, disarms all-steps.
    t.click (t.panel.getButtons().arm);
    EXPECT_FALSE (t.panel.allStepsArmed);

    const auto locked = t.processor().parameterServices().isMotionLocked();
    t.click (t.panel.getButtons().motionLock);
    // The motion-lock button flips the processor's lock in either direction.
    EXPECT_NE (t.processor().parameterServices().isMotionLocked(), locked);
}

TEST (StoryPanelComponent, TimerStopsOutsideAnEditor)
{
    test::EditorFixture fixture;
    SkinPalette palette = skinPaletteFor (0);
    // This panel is never added to an editor and has empty callbacks. Its first tick must stop its
    // own timer.
    StoryPanel panel (&fixture.processor->getStoryboard(), &fixture.processor->laneDocument(), &fixture.processor->parameterServices(), &palette, {}, {}, {}, {});
    EXPECT_TRUE (panel.isTimerRunning());
    panel.timerCallback();
    EXPECT_FALSE (panel.isTimerRunning());
}

TEST (StoryPanelComponent, ButtonsThatCannotActAreNeverDrawnLit)
{
    // Arms are on by default; with no steps the arm button is disabled and must not look lit.
    StoryPanelInEditor t;
    ASSERT_EQ (t.processor().getStoryboard().stepCount.load(), 0);
    ASSERT_NE (t.processor().getStoryboard().armDelay.load(), 0);

    const auto surface = popoverSurfaceFill (t.palette);
    // "lit" is the arm fill that a lit button would show over the popover surface colour.
    const auto lit = surface.overlaidWith (t.palette.withAlphaByte (42, 230));

    const auto armFill = [&t, &surface]
    {
        // The panel is painted over the surface colour, so a missing fill reads as surface rather
        // than transparent.
        juce::Image image (juce::Image::ARGB, t.panel.getWidth(), t.panel.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (surface);
            t.panel.paintEntireComponent (g, true);
        }
        // Left of the centred text, inside the outline.
        const auto arm = t.panel.getButtons().arm;
        return image.getPixelAt (juce::roundToInt (arm.getX() + 5.0f), juce::roundToInt (arm.getCentreY()));
    };

    const auto distance = [] (juce::Colour a, juce::Colour b)
    { return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()); };

    // With no steps the disabled arm must sit well away from the lit colour. After one step is
    // added it must match it closely.
    EXPECT_GT (distance (armFill(), lit), 60);

    t.click (t.panel.getAddCard());
    EXPECT_LT (distance (armFill(), lit), 8);
}
