// Needs the editor in a window of its own, painted by the window: runs in a program of its own,
// serially.

#include "EditorTestSupport.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the paints the window makes of a component (which it paints as usual). */
struct PaintCounter : juce::CachedComponentImage
{
    explicit PaintCounter (juce::Component& c)
        : owner (c)
    {
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    juce::Component& owner;
    int paints = 0;
};
} // namespace

TEST (EditorOnScreen, AnIdleEditorIsNotPaintedOverThreeHundredTicks)
{
    vesk::test::EditorFixture f;
    auto& c = f.content();
    c.stopTimer();

    // No input: the pointer rests outside the window.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 2.0f, 2.0f });
    f.editor->setTopLeftPosition (40, 40);
    f.editor->addToDesktop (0);
    f.editor->setVisible (true);

    auto* contentPaints = new PaintCounter (c);
    auto* canvasPaints = new PaintCounter (c.canvas);
    c.setCachedComponentImage (contentPaints);
    c.canvas.setCachedComponentImage (canvasPaints);

    const auto tick = [&f, &c]
    {
        c.timerCallback();

        if (auto* peer = f.editor->getPeer())
            peer->performAnyPendingRepaintsNow();

        vesk::test::pumpMessages (1);
    };

    for (const bool simple : { true, false })
    {
        SCOPED_TRACE (simple ? "simple" : "advanced");
        c.simpleView = simple;
        c.applyView();

        for (int i = 0; i < 20; ++i)
            tick();

        vesk::test::pumpMessages (200); // the window's own repaints
        const int content = contentPaints->paints, canvas = canvasPaints->paints;
        EXPECT_GT (canvas, 0);

        for (int i = 0; i < 300; ++i)
            tick();

        EXPECT_EQ (contentPaints->paints, content);
        EXPECT_EQ (canvasPaints->paints, canvas);

        // What changes is painted.
        c.canvas.setView (simple ? 0 : 9);
        tick();
        vesk::test::pumpUntil ([&]
                               { return canvasPaints->paints > canvas; },
                               2000);
        EXPECT_GT (canvasPaints->paints, canvas);
    }

    c.canvas.setCachedComponentImage (nullptr);
    c.setCachedComponentImage (nullptr);
    f.editor->removeFromDesktop();
}
