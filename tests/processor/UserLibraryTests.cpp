#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"
#include "processor/UserLibrary.h"
#include "support/MessageQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
void settle (UserLibrary& library)
{
    library.waitForChanges();
    test::dispatchMessages();
}
} // namespace

TEST (UserLibrary, APresetScanWaitsForThePackAndALibraryGoneUnstartedInstallsIt)
{
    {
        test::ScopedTempHome home;
        UserLibrary library; // its installation is ordered, not run: no message was dispatched
        EXPECT_FALSE (library.scanPresets().isEmpty());
    }

    {
        test::ScopedTempHome home;
        const auto presets = home.appDataFolder().getChildFile ("Presets");
        {
            UserLibrary library;
        }
        EXPECT_TRUE (presets.isDirectory());
        EXPECT_GT (presets.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (UserLibrary, ChangesShowAtOnceAndAreStoredInTheBackground)
{
    test::ScopedTempHome home;
    const auto preset = home.appDataFolder().getChildFile ("Presets/Pads/Glass.xml");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.create());
    UserLibrary library;
    const auto storedAuthor = getDefaultAuthor();
    int reported = 0;
    juce::String failures;
    const auto done = [&] (const juce::String& failure)
    {
        ++reported;
        failures += failure;
    };

    EXPECT_EQ (library.authorForSaves(), nullptr);
    library.toggleFavourite (true, "Pads/Glass", done);
    library.storeSkinIndex (4, done);
    library.setDefaultAuthor (" Ada ");

    // Shown before anything is stored; the results come on the message thread.
    EXPECT_TRUE (library.isFavourite (true, "Pads/Glass"));
    EXPECT_EQ (library.defaultAuthor(), "Ada");
    ASSERT_NE (library.authorForSaves(), nullptr);
    EXPECT_EQ (*library.authorForSaves(), "Ada");
    library.waitForChanges();
    EXPECT_EQ (reported, 0);

    test::dispatchMessages();
    EXPECT_EQ (reported, 2);
    EXPECT_EQ (failures, "");
    EXPECT_NE (storedAuthor, "Ada");
    EXPECT_EQ (getDefaultAuthor(), "Ada");
    EXPECT_EQ (loadSkinIndex(), 4);

    FavouritesList file;
    file.load();
    EXPECT_EQ (file.keys(), juce::StringArray ("U:Pads/Glass"));

    library.toggleFavourite (true, "Pads/Glass", done);
    settle (library);
    EXPECT_FALSE (library.isFavourite (true, "Pads/Glass"));
    file.load();
    EXPECT_TRUE (file.keys().isEmpty());
}

TEST (UserLibrary, ALibraryGoneWithChangesQueuedStoresThemAndReportsNothing)
{
    test::ScopedTempHome home;
    bool told = false;

    {
        UserLibrary library;

        for (int i = 0; i < 20; ++i)
            library.toggleFavourite (false, "Program " + juce::String (i), [&told] (const juce::String&)
                                     { told = true; });

        library.storeSkinIndex (2, [&told] (const juce::String&)
                                { told = true; });
    }

    FavouritesList file;
    file.load();
    EXPECT_EQ (file.keys().size(), 20);
    EXPECT_EQ (loadSkinIndex(), 2);
    test::dispatchMessages();
    EXPECT_FALSE (told);
}

TEST (UserLibrary, AChangeThatCannotBeStoredIsUndoneAndSaysWhy)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    ASSERT_TRUE (ensureAppDataFolder());
    ASSERT_TRUE (favouritesFile().createDirectory());
    UserLibrary library;
    juce::String failure;

    library.toggleFavourite (false, "Synced Throw", [&failure] (const juce::String& reason)
                             { failure = reason; });
    EXPECT_TRUE (library.isFavourite (false, "Synced Throw"));

    settle (library);
    EXPECT_FALSE (library.isFavourite (false, "Synced Throw"));
    EXPECT_EQ (failure, "\"favourites.txt\" cannot be read");
    forgetUnreadableFiles();
}
