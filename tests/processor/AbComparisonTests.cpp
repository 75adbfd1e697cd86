#include "processor/AbComparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::test
{

namespace
{
/** A "state" that is one string; the comparison captures and restores it. */
struct AbFixture
{
    juce::String state = "first";
    std::vector<juce::String> restored;
    int captures = 0;

    AbComparison ab {
        [this] (juce::MemoryBlock& block)
        {
            ++captures;
            block.append (state.toRawUTF8(), state.getNumBytesAsUTF8());
        },
        [this] (const juce::MemoryBlock& block)
        {
            state = block.toString();
            restored.push_back (state);
        }
    };
};
} // namespace

TEST (AbComparison, SwitchingStoresTheCurrentSlotAndRestoresTheOther)
{
    AbFixture f;
    EXPECT_FALSE (f.ab.isInitialised());
    f.ab.select (0); // the current slot: only the first capture
    EXPECT_TRUE (f.ab.isInitialised());
    EXPECT_EQ (f.captures, 1);
    EXPECT_TRUE (f.restored.empty());

    f.state = "edited in A";
    f.ab.select (1);
    EXPECT_EQ (f.ab.getCurrentSlot(), 1);
    ASSERT_EQ (f.restored.size(), 1u);
    EXPECT_EQ (f.state, "first") << "B starts as the state of the first use";

    f.state = "edited in B";
    f.ab.select (0);
    EXPECT_EQ (f.state, "edited in A");
    f.ab.select (1);
    EXPECT_EQ (f.state, "edited in B");

    for (int invalid : { -1, 2 })
        f.ab.select (invalid);

    EXPECT_EQ (f.ab.getCurrentSlot(), 1);
    EXPECT_EQ (f.restored.size(), 3u);
}

TEST (AbComparison, CopyAndReset)
{
    AbFixture f;
    f.ab.select (1);
    f.state = "kept";
    f.ab.copyToOther();
    f.state = "changed";
    f.ab.select (0);
    EXPECT_EQ (f.state, "kept");

    // After a reset (a new program), the next use captures the current state into both slots.
    f.ab.reset();
    f.state = "new program";
    f.ab.select (1);
    EXPECT_EQ (f.state, "new program");
    EXPECT_EQ (f.ab.getCurrentSlot(), 1);
}

} // namespace vesk::test
