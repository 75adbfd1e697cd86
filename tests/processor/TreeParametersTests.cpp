/*
 * Checks that TreeParameters reads its settings from the host's ValueTree state and writes them
 * back. It also covers the mix lock against a reference mix and lookups by parameter id. The
 * fixture builds a TreeHostProcessor from the full parameter layout, then a TreeParameters over
 * that processor's tree. The tests change the state behind the services' back, count listener
 * callbacks and read the raw parameter values. The last test builds a tree that has only some of
 * the parameters and checks that the missing ones read as null and cannot be written.
 */
#include "processor/ParameterLayout.h"
#include "processor/TreeParameters.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace vesk::test
{

namespace
{
// Members are initialised in declaration order, so host and its tree exist before parameters is
// built over host.tree.
struct TreeFixture
{
    TreeHostProcessor host { createParameterLayout() };
    TreeParameters parameters { host.tree };

    // The full layout includes the mix, so the raw value pointer is dereferenced without a check
    // here.
    float plainMix() const { return parameters.rawValue (ParamId::mix)->load(); }
};

/** Counts the state's property changes. */
struct PropertyWrites : juce::ValueTree::Listener
{
    // A ValueTree only calls this when a property really changes, so count measures the writes
    // that reached the state.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    int count = 0;
};
} // namespace

TEST (TreeParameters, TheSettingsFollowWhoeverWritesTheState)
{
    // Each case writes value as raw state, as a loaded state or a host would, and expects expected
    // back from the getters.
    struct Case
    {
        const char* name;
        juce::var value;
        int expected;
    };

    // Text that does not parse reads as 1, the same as the default with no property: letters,
    // empty text and a number too long to hold. A double is truncated, so 2.9 reads as 2, and a
    // leading plus is accepted, so "+3" reads as 3.
    const Case cases[] = {
        { "an int", 0, 0 },
        { "digits", "7", 7 },
        { "a signed number", "+3", 3 },
        { "a finite double", 2.9, 2 },
        { "letters", "abc", 1 },
        { "empty text", "", 1 },
        { "too many digits", "1234567890", 1 },
    };

    for (const auto& c : cases)
    {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE (c.name);
        // A fresh fixture per case, so the property starts absent and the default of 1 can be
        // checked first.
        auto f = std::make_unique<TreeFixture>();
        EXPECT_FALSE (f->parameters.hasUiViewProperty());
        EXPECT_EQ (f->parameters.getUiView(), 1);

        // Written past the services (a state load, a host), read back through the copies.
        f->host.tree.state.setProperty ("uiView", c.value, nullptr);
        // The same raw value goes under both keys, so view and skin are checked against the same
        // parsing rule.
        f->host.tree.state.setProperty ("uiSkin", c.value, nullptr);
        EXPECT_TRUE (f->parameters.hasUiViewProperty());
        EXPECT_TRUE (f->parameters.hasUiSkinProperty());
        EXPECT_EQ (f->parameters.getUiView(), c.expected);
        EXPECT_EQ (f->parameters.getUiSkin(), c.expected);
    }

    // A replaced state is read again.
    TreeFixture f;
    // replaceState swaps in a whole new tree, so the checks below show the services read from the
    // new state. They do not read from a copy of the old one.
    juce::ValueTree replaced ("PARAMS");
    // The mix lock is stored as the int 1 and the motion lock as a bool; both must read as locked.
    replaced.setProperty ("mixLock", 1, nullptr).setProperty ("motionLock", true, nullptr).setProperty ("uiSkin", 4, nullptr);
    f.host.tree.replaceState (replaced);
    EXPECT_TRUE (f.parameters.isMixLocked());
    EXPECT_TRUE (f.parameters.isMotionLocked());
    EXPECT_EQ (f.parameters.getUiSkin(), 4);
    EXPECT_FALSE (f.parameters.hasUiViewProperty());
}

// Six calls, but each second call repeats the value, so exactly three writes are expected.
TEST (TreeParameters, WritesTheStateOnlyWhenASettingChanges)
{
    TreeFixture f;
    PropertyWrites writes;
    // Removed again at the end, because writes is declared after f and is destroyed before the
    // tree it listens to.
    f.host.tree.state.addListener (&writes);

    f.parameters.setUiView (0);
    f.parameters.setUiView (0);
    f.parameters.setUiSkin (3);
    f.parameters.setUiSkin (3);
    f.parameters.setMotionLock (true);
    f.parameters.setMotionLock (true);
    EXPECT_EQ (writes.count, 3);
    EXPECT_EQ (f.parameters.getUiView(), 0);
    EXPECT_EQ (f.parameters.getUiSkin(), 3);
    EXPECT_TRUE (f.parameters.isMotionLocked());

    // A view stored as text is written again as an int.
    f.host.tree.state.setProperty ("uiView", "0", nullptr);
    // The direct write above counted too; reset so that only the service's write is measured.
    writes.count = 0;
    f.parameters.setUiView (0);
    EXPECT_EQ (writes.count, 1);
    // The stored "0" equals 0 in value but not in type, and the setter still rewrote it as an int.
    EXPECT_TRUE (f.host.tree.state["uiView"].isInt());
    f.host.tree.state.removeListener (&writes);
}

// Reference 0.3, mix 0.8. Locking keeps 0.8, and unlocking from a locked state restores 0.3 even
// though the mix was moved to 0.6 meanwhile.
TEST (TreeParameters, UnlockingTheMixReturnsToTheReferenceMix)
{
    TreeFixture f;
    f.parameters.setReferenceMix (0.3f);
    f.parameters.setParameterPlainValue (ParamId::mix, 0.8f);
    f.parameters.setMixLock (true);
    EXPECT_TRUE (f.parameters.isMixLocked());
    EXPECT_NEAR (f.plainMix(), 0.8f, 1.0e-6f) << "locking keeps the mix";

    f.parameters.setParameterPlainValue (ParamId::mix, 0.6f);
    f.parameters.setMixLock (false);
    EXPECT_FALSE (f.parameters.isMixLocked());
    EXPECT_NEAR (f.plainMix(), 0.3f, 1.0e-6f);

    // Unlocking an unlocked mix changes nothing.
    f.parameters.setParameterPlainValue (ParamId::mix, 0.6f);
    // Already unlocked, so the mix stays at 0.6 instead of going back to 0.3.
    f.parameters.setMixLock (false);
    EXPECT_NEAR (f.plainMix(), 0.6f, 1.0e-6f);
}

// parameter and rawValue look a parameter up by its ParamId. A NaN plain value is rejected, and a
// tree lacking an id gives null for it.
TEST (TreeParameters, ParametersByIdAndATreeWithoutThem)
{
    TreeFixture f;
    auto* feedback = f.parameters.parameter (ParamId::feedback);
    ASSERT_NE (feedback, nullptr);
    EXPECT_EQ (feedback->getParameterID(), "feedback");
    f.parameters.setParameterPlainValue (ParamId::feedback, 0.25f);
    EXPECT_NEAR (f.parameters.rawValue (ParamId::feedback)->load(), 0.25f, 1.0e-6f);

    // Not a number: nothing written.
    f.parameters.setParameterPlainValue (ParamId::feedback, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (f.parameters.rawValue (ParamId::feedback)->load(), 0.25f, 1.0e-6f);

    // A layout holding only feedback, so every lookup of the mix must come back null.
    TreeHostProcessor other (unitParameters ({ "feedback" }));
    TreeParameters partial (other.tree);
    EXPECT_NE (partial.parameter (ParamId::feedback), nullptr);
    EXPECT_EQ (partial.parameter (ParamId::mix), nullptr);
    EXPECT_EQ (partial.rawValue (ParamId::mix), nullptr);
    partial.setParameterPlainValue (ParamId::mix, 0.5f); // nothing to write
    // Locking and unlocking with no mix parameter must still work: the lock is cleared and nothing
    // is written.
    partial.setMixLock (true);
    partial.setMixLock (false); // no mix to return
    EXPECT_FALSE (partial.isMixLocked());
}

} // namespace vesk::test
