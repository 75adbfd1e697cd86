/*
 * Checks that a ParameterDrag turns pointer positions across a rectangle into 0..1 values of one
 * parameter inside a single host gesture. It also checks that repeated, replacing or nullptr calls
 * to begin and end keep the recorder's gestures paired.
 */
#include "canvas/ParameterDrag.h"

#include "support/ParameterRecorder.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

using vesk::ParameterDrag;

using Host = vesk::test::TreeHostProcessor;
using vesk::test::unitParameters;

TEST (ParameterDrag, MapsThePointerAlongItsRegionInsideOneGesture)
{
    Host host (unitParameters ({ "a", "b" }));
    vesk::test::ParameterRecorder recorder (host);
    ParameterDrag drag;

    drag.begin (host["a"], { 10.0f, 0.0f, 100.0f, 8.0f });
    EXPECT_EQ (drag.gesture.getParameter(), host["a"]);
    EXPECT_EQ (drag.getRegion(), juce::Rectangle<float> (10.0f, 0.0f, 100.0f, 8.0f));

    // (35 - 10) / 100 = 0.25; the next two calls clamp to 1 and 0, as the values recorded for "a"
    // show.
    drag.setAlongRegion (35.0f); // a quarter along the region
    drag.setAlongRegion (500.0f); // beyond its right edge
    drag.setAlongRegion (-20.0f); // before its left edge
    drag.end();
    // A second end() must be harmless: the recorder still sees every begin matched by one end.
    drag.end();

    EXPECT_FALSE (drag.gesture.isOpen());
    EXPECT_TRUE (drag.getRegion().isEmpty());
    drag.setAlongRegion (60.0f); // closed: writes nothing

    // A region narrower than a unit maps as one unit wide instead of dividing by its width.
    drag.begin (host["b"], { 10.0f, 0.0f, 0.0f, 8.0f });
    // Width 0 is treated as 1, so (10.5 - 10) / 1 = 0.5.
    drag.setAlongRegion (10.5f);
    drag.end();

    EXPECT_EQ (recorder.values ("a"), (std::vector<float> { 0.25f, 1.0f, 0.0f }));
    EXPECT_EQ (recorder.values ("b"), (std::vector<float> { 0.5f }));
    EXPECT_TRUE (recorder.gesturesPaired());
    // The setAlongRegion sent after end() must not add a write made with no gesture open.
    EXPECT_EQ (recorder.valuesOutsideGesture(), 0);
}

TEST (ParameterDrag, BeginningAnotherDragEndsTheOpenOneAndNullptrOpensNothing)
{
    Host host (unitParameters ({ "a", "b" }));
    vesk::test::ParameterRecorder recorder (host);
    ParameterDrag drag;

    drag.begin (host["a"], { 0.0f, 0.0f, 10.0f, 10.0f });
    // A begin without a region first ends the open gesture on "a"; "a" never receives a value
    // because no position was set while it was open.
    drag.begin (host["b"]);
    drag.gesture.set (0.75f);
    // nullptr closes "b" and stores no region, so the following setAlongRegion writes nothing.
    drag.begin (nullptr, { 0.0f, 0.0f, 10.0f, 10.0f });
    EXPECT_FALSE (drag.gesture.isOpen());
    EXPECT_TRUE (drag.getRegion().isEmpty());
    drag.setAlongRegion (5.0f);

    EXPECT_EQ (recorder.begins(), (juce::StringArray { "a", "b" }));
    EXPECT_TRUE (recorder.gesturesPaired());
    EXPECT_EQ (recorder.values ("b"), (std::vector<float> { 0.75f }));
    EXPECT_TRUE (recorder.values ("a").empty());
}
