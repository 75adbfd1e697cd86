#include "canvas/CurveCommands.h"
#include "support/CanvasAccess.h"
#include "canvas/VeskCanvas.h"
#include "model/StoryShapeFiles.h"

#include "CanvasInputFixture.h"

#include <array>
#include <functional>

using vesk::VeskCanvas;

using namespace canvastest;

namespace
{
using Table = std::array<float, 128>;

/** Commands that write a whole new table, run on a lane in NODES mode. */
struct TableCommandFixture : public CanvasInputFixture
{
    ~TableCommandFixture() override { vesk::shapesFolder().getChildFile ("Node Test Bump.shape").deleteFile(); }

    Table rendered()
    {
        Table t {};
        processor.laneDocument().getLaneModel().renderLaneCurve (lane(), t.data(), 128, true, true);
        return t;
    }

    std::vector<P> nodes()
    {
        std::vector<P> result;
        for (int i = 0; i < nodeCount(); ++i)
            result.push_back (node (i));
        return result;
    }

    /** A full node curve that zigzags: more detail than a fit of its transform can draw. */
    void zigzag()
    {
        auto& lanes = processor.laneDocument().getLaneModel();
        for (int i = 1; lanes.getNodeCount (lane()) < vesk::maxCurveNodes; ++i)
            lanes.insertNode (lane(), 0.02f + 0.04f * (float) i, (i % 2) != 0 ? 0.9f : 0.1f);
    }

    void run (int id, const juce::StringArray& shapes = {})
    {
        VeskCanvas::CurveCtx ctx;
        ctx.lane = lane();
        ctx.x = ctx.y = 0.5f;
        canvas.performCurveCommand (id, ctx, shapes);
    }
};

struct TableCase
{
    const char* name;
    int view;
    int rightSideOfSplit; // -1 not split
    int id;
    bool staysInNodes;
    bool zigzag;
    std::function<void (vesk::LaneModel&, vesk::Lane lane)> exactResult; // the command's own table
};

} // namespace

TEST_F (TableCommandFixture, NewTablesKeepNodesWhereTheyDrawItAndStayExactWhereTheyCannot)
{
    Table bump {};
    for (size_t i = 0; i < 128; ++i)
        bump[i] = 0.3f + 0.4f * std::sin ((float) i / 127.0f * 3.14159265f);
    ASSERT_TRUE (vesk::saveShapeFile ("Node Test Bump", bump.data(), 128, 0.0f, 1.0f));
    const juce::StringArray shapes { "Node Test Bump" };

    const auto generate = [] (int g) { return [g] (vesk::LaneModel& m, vesk::Lane l) { m.generateLane (l, g); }; };
    const auto transform = [] (int t) { return [t] (vesk::LaneModel& m, vesk::Lane l) { m.transformLane (l, t); }; };

    const TableCase cases[] = {
        { "invert", canvasViewPan, -1, curveCommandTransform + 0, true, false, transform (0) },
        { "sine", canvasViewFeedback, -1, curveCommandGenerate + 3, true, false, generate (3) },
        { "square", canvasViewLevel, -1, curveCommandGenerate + 7, true, false, generate (7) },
        { "tilt a zigzag", canvasViewWidth, -1, curveCommandTransform + 4, false, true, transform (4) },
        { "reverse on the Delay lane", canvasViewDelay, -1, curveCommandTransform + 1, true, false, transform (1) },
        { "reverse on the split Delay lane's R side", canvasViewDelay, 1, curveCommandTransform + 1, true, false, transform (1) },
        { "smooth a zigzag on the split Delay lane's R side", canvasViewDelay, 1, curveCommandTransform + 8, false, true, transform (8) },
        { "recall", canvasViewSpeed, -1, curveCommandRecallShape, true, false, [&bump] (vesk::LaneModel& m, vesk::Lane l)
          { m.setLaneTable (l, bump.data()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showNodesLane (c.view);
        auto& lanes = processor.laneDocument().getLaneModel();

        if (c.rightSideOfSplit >= 0)
        {
            lanes.setDelaySplit (true);
            lanes.setDelayEditSide (c.rightSideOfSplit);
            canvas.applyLaneEditMode();
            ASSERT_GE (nodeCount(), 2);
        }

        if (c.zigzag)
            zigzag();

        resetUndo();
        const auto before = rendered();
        const auto nodesBefore = nodes();

        // What the command writes when no nodes are involved.
        processor.laneDocument().getUndoHistory().pushUndoSnapshot();
        c.exactResult (lanes, lane());
        const auto exact = rendered();
        canvas.undo();
        ASSERT_EQ (rendered(), before);
        resetUndo();

        run (c.id, shapes);
        const auto after = rendered();
        EXPECT_EQ (undoDepth(), 1);
        EXPECT_NE (after, before);
        EXPECT_EQ (canvas.isLaneNodesMode(), c.staysInNodes);
        EXPECT_EQ (vesk::test::CanvasAccess::nodesMode (canvas), c.staysInNodes); // the canvas's choice follows the lane

        for (size_t i = 0; i < 128; ++i)
            EXPECT_NEAR (after[i], exact[i], c.staysInNodes ? 0.003f : 0.0f) << i;

        // A generated lane keeps playing its generator under the fitted nodes (which draw it within
        // the fit's limit); every other lane is what its nodes draw.
        int cycles = 0;
        float depth = 0.0f;
        const bool generated = lanes.getLaneGenerator (lane(), cycles, depth);
        const float nodeTolerance = generated ? 0.003f : 1.0e-4f;
        EXPECT_EQ (generated, vesk::isGenerateCommand (c.id));

        if (c.staysInNodes)
        {
            ASSERT_GE (nodeCount(), 2);
            for (int i = 0; i < 128; ++i)
                EXPECT_NEAR (lanes.evaluateLaneNodes (lane(), (float) i / 127.0f), after[(size_t) i], nodeTolerance) << i;
        }
        else
        {
            // No later switch back to NODES redraws the exact shape from a fit.
            canvas.applyLaneEditMode();
            EXPECT_EQ (rendered(), after);
            EXPECT_EQ (undoDepth(), 1);
        }

        // One undo takes back the whole command, nodes included.
        canvas.undo();
        EXPECT_EQ (rendered(), before);
        EXPECT_EQ (nodes(), nodesBefore);
        EXPECT_TRUE (canvas.isLaneNodesMode());

        if (! c.staysInNodes)
            continue;

        // A drag of one node changes the lane only near it (automatic slopes reach one node further).
        canvas.redo();
        ASSERT_EQ (rendered(), after);
        paintOnce();
        const int n = nodeCount() / 2;
        const float left = node (juce::jmax (0, n - 2)).x, right = node (juce::jmin (nodeCount() - 1, n + 2)).x;
        const P from = nodeOnScreen (n);
        pressDragRelease (from, from + P (0.0f, from.y > vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentreY() ? -40.0f : 40.0f));
        const auto dragged = rendered();
        EXPECT_NE (dragged, after);

        for (size_t i = 0; i < 128; ++i)
        {
            const float x = (float) i / 127.0f;
            if (x < left || x > right)
            {
                EXPECT_NEAR (dragged[i], after[i], nodeTolerance) << i;
            }
        }
    }
}

TEST_F (TableCommandFixture, AGeneratedLaneKeepsItsGeneratorInEitherMode)
{
    // The same command in BRUSH and in NODES leaves the generator in the same state; after GENERATE
    // a ctrl-drag reshapes the wave in either mode, and NODES comes back after the reshape.
    struct Case
    {
        const char* name;
        int view, rightSideOfSplit, id;
        bool generatorAfter, nodesDrawIt; // whether fitted nodes draw the new table (NODES stays)
    };

    const Case cases[] = {
        { "sine", canvasViewFeedback, -1, curveCommandGenerate + 3, true, true },
        { "sample and hold", canvasViewPan, -1, curveCommandGenerate + 8, true, true },
        { "sine on the Delay lane", canvasViewDelay, -1, curveCommandGenerate + 3, true, true },
        { "sine on the split Delay lane's R side", canvasViewDelay, 1, curveCommandGenerate + 3, true, true },
        { "invert of a generated lane", canvasViewFeedback, -1, curveCommandTransform + 0, false, false },
    };

    for (const auto& c : cases)
    {
        for (const bool nodes : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (nodes ? " in NODES" : " in BRUSH"));
            showNodesLane (c.view);
            auto& lanes = processor.laneDocument().getLaneModel();

            if (c.rightSideOfSplit >= 0)
            {
                lanes.setDelaySplit (true);
                lanes.setDelayEditSide (c.rightSideOfSplit);
            }

            if (c.id >= curveCommandTransform)
                lanes.setLaneGenerator (lane(), 2, 0.8f);

            vesk::test::CanvasAccess::nodesMode (canvas) = nodes;
            canvas.applyLaneEditMode();
            paintOnce();
            resetUndo();

            run (c.id);
            EXPECT_EQ (undoDepth(), 1);
            EXPECT_EQ (canvas.isLaneNodesMode(), nodes && c.nodesDrawIt);

            int cycles = 0;
            float depth = 0.0f;
            ASSERT_EQ (lanes.getLaneGenerator (lane(), cycles, depth), c.generatorAfter);

            if (! c.generatorAfter)
                continue;

            // Ctrl-drag a quarter of the plot down: a shallower wave (a reshape, not an offset of
            // the lane, which would drop the generator), in one undo entry; NODES stays NODES.
            paintOnce();
            resetUndo();
            const auto from = vesk::test::CanvasAccess::lanePlotBounds (canvas).getCentre();
            ctrlPressDragRelease (from, from + P (0.0f, 0.25f * (vesk::test::CanvasAccess::lanePlotBounds (canvas).getHeight() - 4.0f)));
            int reshapedCycles = 0;
            float reshapedDepth = 0.0f;
            ASSERT_TRUE (lanes.getLaneGenerator (lane(), reshapedCycles, reshapedDepth));
            EXPECT_EQ (reshapedCycles, cycles);
            EXPECT_NEAR (reshapedDepth, depth - 0.25f, 0.07f);
            EXPECT_EQ (undoDepth(), 1);
            EXPECT_EQ (canvas.isLaneNodesMode(), nodes && c.nodesDrawIt);

            // Through the other mode and back, the generator stays.
            paintOnce();
            click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
            paintOnce();
            click (vesk::test::CanvasAccess::nodesChipBounds (canvas).getCentre());
            EXPECT_TRUE (lanes.getLaneGenerator (lane(), reshapedCycles, depth));
            EXPECT_EQ (depth, reshapedDepth);
        }
    }
}
