#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST (Platform, AppDataRootFollowsHome)
{
    test::ScopedTempHome home;
    EXPECT_EQ (platform::appDataRoot(), home.folder().getChildFile (".config"));
    // A lookup creates nothing.
    EXPECT_FALSE (home.folder().getChildFile (".config").exists());
}

TEST (Platform, MoveToTrashRemovesTheFileFromItsFolder)
{
    test::ScopedTempHome home;
    auto file = home.folder().getChildFile ("victim.xml");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (platform::moveToTrash (file));
    EXPECT_FALSE (file.exists());

    const auto trashed = home.folder().getChildFile (".local/share/Trash/files/victim.xml");
    EXPECT_TRUE (trashed.existsAsFile());
}

TEST (Platform, MoveToTrashOfAMissingFileFails)
{
    test::ScopedTempHome home;
    EXPECT_FALSE (platform::moveToTrash (home.folder().getChildFile ("nothing-here")));
}

TEST (Platform, MillisecondCounterAdvances)
{
    const auto start = platform::millisecondCounter();
    juce::Thread::sleep (20);
    const auto elapsed = platform::millisecondCounter() - start;
    EXPECT_GE (elapsed, 15u);
    EXPECT_LT (elapsed, 5000u);
}
