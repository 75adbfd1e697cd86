/*
 * Tests the curve panel in two layers: the pure layout, hit-list, preview-roll and wheel functions
 * are checked with plain values, then the component is driven inside a real editor.
 * `CurvePanelInEditor` opens a panel as a right-click on the shown lane would, forwards its
 * commands to the canvas the way the content does, and records every command id and preview it
 * emits. The last two tests go through the content's own call-out box instead. They check that a
 * command for a lane no longer shown is dropped, and which commands close the panel.
 */
#include "canvas/CurveCommands.h"
#include "support/CanvasAccess.h"
#include "editor/ContentTestSupport.h"
#include "editor/VeskContent.h"
#include "model/LaneGenerator.h"
#include "model/StoryShapeFiles.h"
#include "panels/CurvePanel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vesk;
using R = juce::Rectangle<float>;

namespace
{
using vesk::test::mouseAt;

// Collects the command ids of the first `count` hits in their stored order, so a test can compare
// the whole hit list, order included, as one vector; `count` must not exceed `maxCurvePanelHits`.
std::vector<int> hitIds (const std::array<CurvePanelHit, maxCurvePanelHits>& hits, int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back (hits[(size_t) i].commandId);
    return ids;
}

/** A curve panel for a right-click on a lane of the real editor's canvas; its commands go to the
    canvas (as the content forwards them) and its previews are recorded. */
struct CurvePanelInEditor
{
    // Owns the editor and processor the panel points into.
    test::EditorFixture fixture;
    // Passed to the panel by pointer, so it must outlive the panel.
    SkinPalette palette = skinPaletteFor (1);
    std::vector<int> commands;
    // The last preview the panel reported; a clear arrives with no values, which leaves it empty.
    std::vector<float> preview;
    juce::String previewLabel;
    // Counts every preview callback, clears included, so the test can see that destroying the
    // panel sends one final clear.
    int previewCalls = 0;
    // Declared last so it is destroyed first, before the recorders, palette and fixture it refers
    // to; its final preview callback still finds the recorders alive.
    std::unique_ptr<CurvePanel> panel;

    // A node or segment index of -1 means the click hit neither, which disables the node tools.
    // The view and the simple flag are set on the canvas before the panel is opened, so the
    // panel's context reads the lane and lane title of that view.
    explicit CurvePanelInEditor (int view, bool simple = false, int node = -1, int segment = -1)
    {
        fixture.processor->stopTimer();
        canvas().setView (view);
        vesk::test::CanvasAccess::simpleView (canvas()) = simple;
        open (node, segment, simple);
    }

    // Detaches the panel from the editor before the unique_ptr frees it, then deletes every stored
    // shape, because the shape-row test expects an empty shapes folder when it starts.
    ~CurvePanelInEditor()
    {
        if (panel != nullptr)
            fixture.editor->removeChildComponent (panel.get());
        for (const auto& name : listShapes())
            shapesFolder().getChildFile (name + ".shape").deleteFile();
    }

    VeskCanvas& canvas() { return fixture.content().canvas; }
    LaneModel& model() { return fixture.processor->laneDocument().getLaneModel(); }
    vesk::Lane lane() { return canvas().shownLane(); }

    // Rebuilds the panel from scratch: any previous panel is detached and freed first, so the
    // editor never holds two.
    void open (int node, int segment, bool simple)
    {
        if (panel != nullptr)
            fixture.editor->removeChildComponent (panel.get());
        panel.reset();

        VeskCanvas::CurveCtx ctx;
        // The right-click point: y 0.25 matches the value text "25%", which the FLATTEN preview
        // (0.25 at index 0) and its tooltip rely on.
        ctx.x = 0.5f;
        ctx.y = 0.25f;
        ctx.nodeIndex = node;
        ctx.segmentIndex = segment;
        ctx.lane = lane();
        // The curve version at opening, as the canvas would record it when the panel opens.
        ctx.curveRevision = fixture.processor->laneDocument().getLaneModel().getCurveVersion();
        ctx.simpleView = simple;
        ctx.valueText = "25%";
        ctx.freqText = "632 Hz";
        ctx.laneTitle = curveLaneTitle (canvas().getView());
        // A copy is kept because `ctx` is moved into the panel below, while the command callback
        // still needs the context to hand to the canvas.
        const auto shared = ctx;

        // The first callback records the id and then applies it on the canvas with the current
        // shape list, as the content forwards commands; the second records each preview and its
        // label.
        panel = std::make_unique<CurvePanel> (
            &fixture.processor->laneDocument(), &palette, std::move (ctx), [this, shared] (int id)
            {
                                                  commands.push_back (id);
                                                  canvas().performCurveCommand (id, shared, listShapes()); },
            [this] (const float* values, int count, const juce::String& label)
            {
                ++previewCalls;
                preview.assign (values, values + count);
                previewLabel = label;
            });
        fixture.editor->addAndMakeVisible (*panel);
    }

    // Renders the shown lane at 128 points, the resolution the previews are compared at.
    std::array<float, 128> laneValues()
    {
        std::array<float, 128> v {};
        model().renderLaneCurve (lane(), v.data(), 128, true, false);
        return v;
    }

    // These synthesise a mouse event at the centre of the id's hit rectangle; for an id the panel
    // does not list, `hitFor` returns a hit whose command id is 0.
    void hover (int id) { panel->mouseMove (mouseAt (*panel, panel->hitFor (id).bounds.getCentre())); }
    void click (int id) { panel->mouseDown (mouseAt (*panel, panel->hitFor (id).bounds.getCentre())); }
    bool enabled (int id) { return panel->hitFor (id).enabled; }
};
} // namespace

// At width 240 the margins are 12 on each side, leaving 216. The simple form keeps the header and
// generator rows in place. It drops the transform block, + STEP, CLR MORPH and the shape row, and
// moves everything from the nodes caption up by 72 (182 becomes 110).
TEST (CurvePanelLayout, RectanglesOfTheFullAndTheSimpleForm)
{
    const auto full = layOutCurvePanel (240, 342, false);
    const auto simple = layOutCurvePanel (240, 236, true);

    struct Case
    {
        const char* name;
        // A pointer to member, so one table can name each rectangle and read it from both layouts.
        R CurvePanelLayout::*piece;
        R fullRect, simpleRect;
    };

    const Case cases[] = {
        { "header", &CurvePanelLayout::header, { 12, 10, 216, 28 }, { 12, 10, 216, 28 } },
        { "title", &CurvePanelLayout::title, { 12, 10, 157, 28 }, { 12, 10, 157, 28 } },
        { "undo", &CurvePanelLayout::undo, { 177, 16, 24, 16 }, { 177, 16, 24, 16 } },
        { "redo", &CurvePanelLayout::redo, { 204, 16, 24, 16 }, { 204, 16, 24, 16 } },
        { "generate caption", &CurvePanelLayout::generateCaption, { 12, 38, 216, 11 }, { 12, 38, 216, 11 } },
        { "follow spectrum", &CurvePanelLayout::followSpectrum, { 12, 87, 216, 15 }, { 12, 87, 216, 15 } },
        { "transform caption", &CurvePanelLayout::transformCaption, { 12, 110, 216, 11 }, {} },
        { "nodes caption", &CurvePanelLayout::nodesCaption, { 12, 182, 216, 11 }, { 12, 110, 216, 11 } },
        { "edit", &CurvePanelLayout::edit, { 12, 193, 106, 15 }, { 12, 121, 106, 15 } },
        { "step", &CurvePanelLayout::step, { 122, 193, 106, 15 }, {} },
        { "straight seg", &CurvePanelLayout::straightSegment, { 12, 212, 106, 15 }, { 12, 140, 106, 15 } },
        { "straight all", &CurvePanelLayout::straightAll, { 122, 212, 106, 15 }, { 122, 140, 106, 15 } },
        { "lane caption", &CurvePanelLayout::laneCaption, { 12, 235, 216, 11 }, { 12, 163, 216, 11 } },
        { "flatten", &CurvePanelLayout::flatten, { 12, 246, 216, 15 }, { 12, 174, 216, 15 } },
        { "reset lane", &CurvePanelLayout::resetLane, { 12, 265, 106, 15 }, { 12, 193, 106, 15 } },
        { "clear morph", &CurvePanelLayout::clearMorph, { 122, 265, 106, 15 }, {} },
        { "shapes caption", &CurvePanelLayout::shapesCaption, { 12, 288, 216, 11 }, {} },
        { "previous shape", &CurvePanelLayout::previousShape, { 12, 299, 14, 15 }, {} },
        { "shape name", &CurvePanelLayout::shapeName, { 26, 299, 92, 15 }, {} },
        { "next shape", &CurvePanelLayout::nextShape, { 118, 299, 14, 15 }, {} },
        { "recall", &CurvePanelLayout::recall, { 136, 299, 48, 15 }, {} },
        { "save", &CurvePanelLayout::save, { 188, 299, 40, 15 }, {} },
        { "footer", &CurvePanelLayout::footer, { 12, 320, 216, 12 }, { 12, 214, 216, 12 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (full.*c.piece, c.fullRect) << c.name;
        EXPECT_EQ (simple.*c.piece, c.simpleRect) << c.name;
    }

    // Eight generators in rows of four, 51 wide on a 55 pitch. Example: i = 3 gives x = 12 + 165 =
    // 177, and 177 + 51 = 228, the right margin. The second row sits at y 68, 19 below the first.
    for (size_t i = 0; i < 8; ++i)
    {
        const R expected { 12.0f + 55.0f * (float) (i % 4), i < 4 ? 49.0f : 68.0f, 51.0f, 15.0f };
        EXPECT_EQ (full.generators[i], expected) << i;
        EXPECT_EQ (simple.generators[i], expected) << i;
    }

    // Ten transforms, four to a row from y 121. Example: i = 9 gives x = 12 + 55 = 67 and y = 121
    // + 19 * 2 = 159. The simple form leaves all ten empty.
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ (full.transforms[i], R (12.0f + 55.0f * (float) (i % 4), 121.0f + 19.0f * (float) (i / 4), 51.0f, 15.0f)) << i;
        EXPECT_TRUE (simple.transforms[i].isEmpty()) << i;
    }

    // Too little height shortens the pieces instead of running past the panel.
    const auto squeezed = layOutCurvePanel (240, 60, false);
    // At height 60 the follow-spectrum row still ends above 50, and the bottom row (SAVE) is
    // squeezed to no height.
    EXPECT_LE (squeezed.followSpectrum.getBottom(), 50.0f);
    EXPECT_TRUE (squeezed.save.getHeight() <= 0.0f);
}

// The hit list is built from the layout plus a lane state.
TEST (CurvePanelHits, IdsAndEnablesFollowTheLaneState)
{
    const auto full = layOutCurvePanel (240, 342, false);
    std::array<CurvePanelHit, maxCurvePanelHits> hits {};

    CurvePanelHitState s;
    s.nodesMode = true;
    s.nodeCount = 4;
    s.nodeIndex = 1;
    s.segmentIndex = 1;
    s.shapeCount = 3;
    s.selectedShape = 1;
    s.canUndo = true;

    const int n = buildCurvePanelHits (full, s, hits);
    // Full-form order: undo 1, redo 2, generators in the 100s, transforms 200 to 209, then node,
    // lane and shape controls. The shape arrows are -1 (previous) and -2 (next), and recall is 300
    // plus the selected shape, hence 301 with shape 1 selected.
    const std::vector<int> fullIds { 1, 2, 100, 101, 102, 103, 107, 105, 106, 108, 120, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 5, 8, 9, 10, 3, 4, 7, -1, -2, 301, 6 };
    EXPECT_EQ (hitIds (hits, n), fullIds);

    // Rebuilds the hits for the given state and returns the enable of the first area with that id;
    // a missing id is a test failure.
    const auto enabledOf = [&] (const CurvePanelHitState& state, int id)
    {
        const int count = buildCurvePanelHits (full, state, hits);
        for (int i = 0; i < count; ++i)
            if (hits[(size_t) i].commandId == id)
                return hits[(size_t) i].enabled;
        ADD_FAILURE() << "no area " << id;
        return false;
    };

    struct Case
    {
        const char* name;
        std::function<void (CurvePanelHitState&)> change;
        int id;
        bool enabled;
    };

    // Each case edits a copy of the base state `s`: four nodes, node and segment 1, three shapes
    // with the second selected, undo available.
    const Case cases[] = {
        { "undo with entries", [] (auto&) {}, 1, true },
        { "redo without", [] (auto&) {}, 2, false },
        { "edit on a node", [] (auto&) {}, 5, true },
        { "edit away from nodes", [] (auto& x)
          { x.nodeIndex = -1; },
          5,
          false },
        { "edit past the node count", [] (auto& x)
          { x.nodeIndex = 4; },
          5,
          false },
        { "edit in brush mode", [] (auto& x)
          { x.nodesMode = false; },
          5,
          false },
        { "straight seg on a segment", [] (auto&) {}, 9, true },
        { "straight seg away from segments", [] (auto& x)
          { x.segmentIndex = -1; },
          9,
          false },
        { "straight seg on a one-node curve", [] (auto& x)
          { x.nodeCount = 1; },
          9,
          false },
        { "straight all in brush mode", [] (auto& x)
          { x.nodesMode = false; },
          10,
          false },
        { "straight all on a one-node curve", [] (auto& x)
          { x.nodeCount = 1; },
          10,
          false },
        { "clear morph without a target", [] (auto&) {}, 7, false },
        { "clear morph with a target", [] (auto& x)
          { x.hasMorph = true; },
          7,
          true },
        { "previous shape from the second", [] (auto&) {}, -1, true },
        { "previous shape from the first", [] (auto& x)
          { x.selectedShape = 0; },
          -1,
          false },
        { "next shape from the last", [] (auto& x)
          { x.selectedShape = 2; },
          -2,
          false },
        { "recall without shapes", [] (auto& x)
          { x.shapeCount = 0; x.selectedShape = 0; },
          300,
          false },
        { "generators always", [] (auto& x)
          { x.nodesMode = false; },
          106,
          true },
    };

    // Copying keeps the cases independent: no change leaks into the next case.
    for (const auto& c : cases)
    {
        auto state = s;
        c.change (state);
        EXPECT_EQ (enabledOf (state, c.id), c.enabled) << c.name;
    }

    // The simple form lists no transforms, no + STEP, CLR MORPH, shape row or SAVE.
    s.simpleView = true;
    // The same state on the simple layout lists sixteen areas.
    const int simpleCount = buildCurvePanelHits (layOutCurvePanel (240, 236, true), s, hits);
    EXPECT_EQ (hitIds (hits, simpleCount), (std::vector<int> { 1, 2, 100, 101, 102, 103, 107, 105, 106, 108, 120, 5, 9, 10, 3, 4 }));

    // Rectangles hold their left and top edge, not their right and bottom one.
    const int count = buildCurvePanelHits (full, CurvePanelHitState {}, hits);
    EXPECT_EQ (findCurvePanelHit (hits, count, { 12.0f, 49.0f }), 2);
    EXPECT_EQ (findCurvePanelHit (hits, count, { 63.0f, 49.0f }), -1);
    EXPECT_EQ (findCurvePanelHit (hits, count, { 12.0f, 64.0f }), -1);
    EXPECT_EQ (findCurvePanelHit (hits, count, { 300.0f, 300.0f }), -1);
}

// The preview rolls are the same on every call, each in [0, 1), and not all alike.
TEST (CurvePanelHits, RollsAndTheWheelOverTheShapes)
{
    const auto rolls = curvePanelPreviewRolls();
    EXPECT_EQ (rolls, curvePanelPreviewRolls());
    for (auto r : rolls)
    {
        EXPECT_GE (r, 0.0f);
        EXPECT_LT (r, 1.0f);
    }
    EXPECT_NE (rolls[0], rolls[1]);

    struct Case
    {
        float accumulator, delta;
        int selected, count, expected;
        float leftOver;
    };

    // Read together, the cases step one shape per 0.2 of wheel travel, wheel up going to the
    // previous shape. Example: 0.5 from shape 2 takes two steps to 0 and leaves 0.1. At the first
    // or last shape the steps stop, and the accumulator is emptied.
    const Case cases[] = {
        { 0.0f, 0.5f, 2, 5, 0, 0.1f }, // wheel up twice: the first shape, about 0.1 left
        { 0.0f, 0.5f, 0, 5, 0, 0.0f }, // at the first already: nothing, the accumulator emptied
        { 0.0f, -0.3f, 0, 5, 1, -0.1f }, // wheel down: the next shape
        { 0.1f, 0.15f, 3, 5, 2, 0.05f }, // travel adds up across events
        { 0.0f, 0.1f, 3, 5, 3, 0.1f }, // below a step: only accumulates
        { 0.0f, -1.0f, 3, 5, 4, 0.0f }, // stops at the last
    };

    for (const auto& c : cases)
    {
        float acc = c.accumulator;
        EXPECT_EQ (stepShapeByWheel (acc, c.delta, c.selected, c.count), c.expected) << c.delta << " " << c.selected;
        EXPECT_NEAR (acc, c.leftOver, 1.0e-5f) << c.delta << " " << c.selected;
    }
}

// A default panel is 240 by 342, the full layout's size.
TEST (CurvePanelComponent, HoverPreviewsTooltipsAndCommands)
{
    // Generator 6 is RANDOM. Its preview comes from the fixed rolls and the constant seed, so a
    // freshly opened panel shows the identical curve.
    CurvePanelInEditor t (canvasViewFeedback);
    auto& p = *t.panel;
    EXPECT_EQ (p.getWidth(), 240);
    EXPECT_EQ (p.getHeight(), 342);

    // A generator shows its fixed preview, the same in every panel.
    t.hover (curveCommandGenerate + 6);
    ASSERT_EQ (t.preview.size(), 128u);
    EXPECT_EQ (t.previewLabel, "RANDOM");
    EXPECT_EQ (p.getTooltip(), "Random - the preview shows one roll of the pattern; applying re-rolls it.");
    std::array<float, 128> expected {};
    const auto rolls = curvePanelPreviewRolls();
    generateLaneTable (expected.data(), 6, 0x9e3779b9u, rolls.data());
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), t.preview.begin()));
    const auto firstRandom = t.preview;
    t.open (-1, -1, false);
    t.hover (curveCommandGenerate + 6);
    EXPECT_EQ (t.preview, firstRandom);

    // A transform is previewed on this curve; clicking it keeps the pointer on it, so the preview
    // follows the changed curve at once.
    t.canvas().performCurveCommand (curveCommandGenerate + 3, {}, {});
    t.panel->timerCallback(); // the next tick reads the changed lane
    const auto sine = t.laneValues();
    t.hover (curveCommandTransform + 0);
    EXPECT_EQ (t.previewLabel, "INVERT");
    EXPECT_EQ (t.panel->getTooltip(), "INVERT - previewed on THIS curve. Click again to repeat.");
    EXPECT_NEAR (t.preview[40], 1.0f - sine[40], 1.0e-5f);
    // The click sends transform id 200 and inverts the lane. The pointer stays on the button, so
    // the preview at once shows the inverse of the new curve, which is the original sine; a second
    // click undoes the inversion.
    t.click (curveCommandTransform + 0);
    EXPECT_EQ (t.commands, (std::vector<int> { 200 }));
    EXPECT_NEAR (t.laneValues()[40], 1.0f - sine[40], 1.0e-5f);
    EXPECT_NEAR (t.preview[40], sine[40], 1.0e-5f);
    t.click (curveCommandTransform + 0);
    EXPECT_NEAR (t.laneValues()[40], sine[40], 1.0e-5f);
    EXPECT_TRUE (t.enabled (curveCommandUndo));

    // FLATTEN previews the clicked value; a disabled button still explains itself.
    t.hover (curveCommandFlatten);
    EXPECT_EQ (t.previewLabel, "FLATTEN");
    EXPECT_EQ (t.preview[0], 0.25f);
    EXPECT_EQ (t.panel->getTooltip(), "Set the whole lane flat at 25% - the value you right-clicked at.");
    // The lane has no morph target, so CLR MORPH is disabled. Hovering it still gives a tooltip
    // but no preview, and clicking it sends nothing.
    ASSERT_FALSE (t.enabled (curveCommandClearMorph));
    t.hover (curveCommandClearMorph);
    EXPECT_EQ (t.panel->getTooltip(), "Release the A/B morph target on this lane.");
    EXPECT_TRUE (t.preview.empty());
    const auto sent = t.commands.size();
    t.click (curveCommandClearMorph);
    // A right-button press on an enabled button sends nothing either.
    t.panel->mouseDown (mouseAt (*t.panel, t.panel->hitFor (curveCommandFlatten).bounds.getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (t.commands.size(), sent);

    // Leaving the panel clears the preview and the tooltip; so does closing it.
    t.hover (curveCommandTransform + 8);
    EXPECT_FALSE (t.preview.empty());
    // A mouse exit clears both the preview and the tooltip.
    t.panel->mouseExit (mouseAt (*t.panel, { -5.0f, -5.0f }));
    EXPECT_TRUE (t.preview.empty());
    EXPECT_EQ (t.panel->getTooltip(), "");
    t.hover (curveCommandTransform + 8);
    const int calls = t.previewCalls;
    // Destroying the panel sends one last, empty preview, clearing the label too.
    t.fixture.editor->removeChildComponent (t.panel.get());
    t.panel.reset();
    EXPECT_EQ (t.previewCalls, calls + 1);
    EXPECT_TRUE (t.preview.empty());
    EXPECT_EQ (t.previewLabel, "");
}

// The pan view starts outside node mode, so the node tools and undo begin disabled.
TEST (CurvePanelComponent, NodeToolsFollowTheLaneAndTheTimerStopsOutsideAnEditor)
{
    CurvePanelInEditor t (canvasViewPan);
    EXPECT_FALSE (t.enabled (curveCommandEditNode));
    EXPECT_FALSE (t.enabled (curveCommandStraightenAll));
    EXPECT_FALSE (t.enabled (curveCommandUndo));

    // Switches the canvas to node mode and applies it; the lane then has at least two nodes.
    vesk::test::CanvasAccess::nodesMode (t.canvas()) = true;
    t.canvas().applyLaneEditMode();
    ASSERT_GE (t.model().getNodeCount (t.lane()), 2);
    // Reopened as a click on node 0 and segment 0.
    t.open (0, 0, false);
    EXPECT_TRUE (t.enabled (curveCommandEditNode));
    EXPECT_TRUE (t.enabled (curveCommandStraightenSegment));
    EXPECT_TRUE (t.enabled (curveCommandStraightenAll));

    // + STEP changes the node count: the click no longer points at a node or segment.
    t.click (curveCommandStep);
    EXPECT_FALSE (t.enabled (curveCommandEditNode));
    EXPECT_FALSE (t.enabled (curveCommandStraightenSegment));
    EXPECT_TRUE (t.enabled (curveCommandStraightenAll));
    EXPECT_TRUE (t.enabled (curveCommandUndo));

    // Edits made elsewhere reach the enables on the next tick.
    t.fixture.processor->laneDocument().getUndoHistory().clearStacks();
    t.model().captureMorphTarget (t.lane());
    EXPECT_TRUE (t.enabled (curveCommandUndo));
    t.panel->timerCallback();
    EXPECT_FALSE (t.enabled (curveCommandUndo));
    EXPECT_TRUE (t.enabled (curveCommandClearMorph));
    EXPECT_TRUE (t.panel->isTimerRunning());

    // Once the panel is out of the editor, its next tick stops its own timer.
    t.fixture.editor->removeChildComponent (t.panel.get());
    t.panel->timerCallback();
    EXPECT_FALSE (t.panel->isTimerRunning());
}

TEST (CurvePanelComponent, ShapeRowStepsRecallsAndPreviews)
{
    // A rising ramp and a flat 0.7, so recalling a shape gives a known value.
    std::array<float, 128> ramp {}, flat {};
    for (size_t i = 0; i < 128; ++i)
        ramp[i] = (float) i / 127.0f;
    flat.fill (0.7f);

    {
        CurvePanelInEditor t (canvasViewLevel);
        EXPECT_FALSE (t.enabled (-1));
        EXPECT_FALSE (t.enabled (-2));
        EXPECT_FALSE (t.enabled (curveCommandRecallShape));
        t.hover (curveCommandRecallShape);
        EXPECT_EQ (t.panel->getTooltip(), "");
        EXPECT_TRUE (t.preview.empty());

        // With no shapes stored, the arrows and RECALL are disabled and silent. The panel lists
        // the shapes when it opens, so it is reopened after they are saved.
        ASSERT_TRUE (saveShapeFile ("Alpha", ramp.data(), 128, 0.0f, 1.0f));
        ASSERT_TRUE (saveShapeFile ("Beta", flat.data(), 128, 0.0f, 1.0f));
        ASSERT_TRUE (saveShapeFile ("Gamma", flat.data(), 128, 0.0f, 1.0f));
        t.open (-1, -1, false);
        ASSERT_EQ (t.panel->getShapeNames(), (juce::StringArray { "Alpha", "Beta", "Gamma" }));

        t.hover (curveCommandRecallShape);
        EXPECT_EQ (t.panel->getTooltip(), "Recall the stored shape \"Alpha\".");
        EXPECT_EQ (t.previewLabel, "SHAPE");
        EXPECT_NEAR (t.preview[127], 1.0f, 1.0e-4f);

        // The arrows step and never reach the canvas; RECALL sends the selected shape's id.
        t.click (-2);
        EXPECT_EQ (t.panel->getSelectedShape(), 1);
        EXPECT_TRUE (t.commands.empty());
        EXPECT_TRUE (t.enabled (-1));
        // Recall plus 1 selects Beta, the flat shape, so the lane reads 0.7.
        t.click (curveCommandRecallShape + 1);
        EXPECT_EQ (t.commands, (std::vector<int> { 301 }));
        EXPECT_NEAR (t.laneValues()[10], 0.7f, 1.0e-4f);
        t.click (-2);
        t.click (-2);
        EXPECT_EQ (t.panel->getSelectedShape(), 2);
        EXPECT_FALSE (t.enabled (-2));

        // The wheel over the shape row: up goes back, outside the row nothing happens.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.5f;
        const auto row = t.panel->getLayout().shapeName.getCentre();
        t.panel->mouseWheelMove (mouseAt (*t.panel, { row.x, 100.0f }), wheel);
        EXPECT_EQ (t.panel->getSelectedShape(), 2);
        t.panel->mouseWheelMove (mouseAt (*t.panel, row), wheel);
        EXPECT_EQ (t.panel->getSelectedShape(), 0);
        EXPECT_NEAR (t.panel->getWheelAccumulator(), 0.1f, 1.0e-5f);

        // A shape file that cannot be read: RECALL stays enabled but shows no preview.
        shapesFolder().getChildFile ("Alpha.shape").replaceWithText ("");
        t.open (-1, -1, false);
        EXPECT_TRUE (t.enabled (curveCommandRecallShape));
        t.hover (curveCommandRecallShape);
        EXPECT_TRUE (t.preview.empty());
    }

    // The simple form: smaller, and none of the full form's ids.
    CurvePanelInEditor simple (canvasViewFeedback, true);
    EXPECT_EQ (simple.panel->getHeight(), 236);
    for (int id : { 8, 7, 6, 200, 209, 300, -1, -2 })
        EXPECT_EQ (simple.panel->hitFor (id).commandId, 0) << id;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    simple.panel->mouseWheelMove (mouseAt (*simple.panel, { 50.0f, 300.0f }), wheel);
    EXPECT_EQ (simple.panel->getSelectedShape(), 0);
}

// Opens the panel through the content's call-out box on the feedback lane, then switches the
// canvas to pan. A command sent now changes neither lane and adds no undo entry; back on feedback
// the same command applies.
TEST (CurvePanelComponent, ACommandForALaneNoLongerShownIsDropped)
{
    test::EditorFixture f;
    f.processor->stopTimer();
    auto& c = f.content();
    c.canvas.setView (canvasViewFeedback);

    VeskCanvas::CurveCtx ctx;
    ctx.lane = vesk::Lane::feedback;
    ctx.screenPos = c.canvas.localPointToGlobal (c.canvas.getLocalBounds().getCentre());
    c.toggleCurvePanel (ctx);
    auto* box = dynamic_cast<juce::CallOutBox*> (c.curvePanelBox.getComponent());
    ASSERT_NE (box, nullptr);
    auto* panel = dynamic_cast<CurvePanel*> (box->getChildComponent (0));
    ASSERT_NE (panel, nullptr);

    auto& lanes = f.processor->laneDocument().getLaneModel();
    std::array<float, 128> feedback {}, pan {}, after {};
    lanes.renderLaneCurve (vesk::Lane::feedback, feedback.data(), 128, true, false);
    lanes.renderLaneCurve (vesk::Lane::pan, pan.data(), 128, true, false);

    c.canvas.setView (canvasViewPan);
    panel->onCommand (curveCommandGenerate + 0);
    lanes.renderLaneCurve (vesk::Lane::feedback, after.data(), 128, true, false);
    EXPECT_EQ (after, feedback);
    lanes.renderLaneCurve (vesk::Lane::pan, after.data(), 128, true, false);
    EXPECT_EQ (after, pan);
    EXPECT_TRUE (f.processor->laneDocument().getUndoHistory().isUndoEmpty());

    // Back on its lane the same command applies.
    c.canvas.setView (canvasViewFeedback);
    panel->onCommand (curveCommandGenerate + 0);
    lanes.renderLaneCurve (vesk::Lane::feedback, after.data(), 128, true, false);
    EXPECT_NE (after, feedback);

    // Its hover preview reaches the canvas, for the panel's lane, and goes with the panel.
    panel->mouseMove (mouseAt (*panel, panel->hitFor (curveCommandTransform).bounds.getCentre()));
    EXPECT_TRUE (vesk::test::CanvasAccess::previewVisible (c.canvas));
    EXPECT_EQ (vesk::test::CanvasAccess::previewLane (c.canvas), vesk::Lane::feedback);
    EXPECT_EQ (vesk::test::CanvasAccess::previewLabel (c.canvas), "INVERT");
    box->dismiss();
    test::pumpMessages (60);
    EXPECT_EQ (c.curvePanelBox.getComponent(), nullptr);
    EXPECT_FALSE (vesk::test::CanvasAccess::previewVisible (c.canvas));
}

// Forwarded through the content, a transform and undo leave the panel open, while saving a shape
// and editing a node close it. Where a command closed it, the panel is reopened for the next id.
TEST (CurvePanelComponent, EditAndSaveCloseThePanelOtherCommandsKeepItOpen)
{
    test::EditorFixture f;
    f.processor->stopTimer();
    auto& c = f.content();
    c.canvas.setView (canvasViewFeedback);
    int saves = 0;
    c.canvas.onSaveShape = [&] (float*, int)
    { ++saves; };

    VeskCanvas::CurveCtx ctx;
    ctx.lane = vesk::Lane::feedback;
    ctx.screenPos = c.canvas.localPointToGlobal (c.canvas.getLocalBounds().getCentre());

    for (const auto& [id, closes] : { std::pair<int, bool> { curveCommandTransform + 0, false }, std::pair<int, bool> { curveCommandUndo, false }, std::pair<int, bool> { curveCommandSaveShape, true }, std::pair<int, bool> { curveCommandEditNode, true } })
    {
        if (c.curvePanelBox.getComponent() == nullptr)
            c.toggleCurvePanel (ctx);

        c.forwardCurveCommand (id, ctx, {});
        test::pumpMessages (60);
        EXPECT_EQ (c.curvePanelBox.getComponent() == nullptr, closes) << id;
    }

    // Only the save command reached the canvas's save handler.
    EXPECT_EQ (saves, 1);
}
