// ui.settings and favourites.txt shared by several instances and processes.

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"
#include "support/ReplacingWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST (SharedUserFiles, ReadsOverlappingAnotherWritersReplacesLeaveTheFilesWritable)
{
    test::ScopedTempHome home;
    forgetUnreadableFiles();
    ASSERT_TRUE (ensureAppDataFolder());
    const auto settings = uiSettingsFile();
    const auto favourites = favouritesFile();
    ASSERT_TRUE (settings.replaceWithText ("skin=1"));
    ASSERT_TRUE (favourites.replaceWithText ("F:A"));

    {
        test::ReplacingWriter settingsWriter (settings, "skin=1\r\npacks=5", "skin=2\r\npacks=5");
        test::ReplacingWriter favouritesWriter (favourites, "F:A", "F:A\r\nF:B");

        for (int reads = 0; reads < 4000 || settingsWriter.replacements() < 1000 || favouritesWriter.replacements() < 1000; ++reads)
        {
            const auto skin = loadSkinIndex();
            ASSERT_TRUE (skin == 1 || skin == 2) << skin;
            FavouritesList list;
            ASSERT_TRUE (list.isFavourite (false, "A"));

            if (reads > 1000000)
                break;
        }
    }

    // Nothing was remembered as unreadable: later changes land.
    EXPECT_TRUE (mayRewriteFile (settings));
    EXPECT_TRUE (mayRewriteFile (favourites));
    EXPECT_TRUE (writeUiSetting ("skin", "4"));
    EXPECT_EQ (loadSkinIndex(), 4);

    FavouritesList list;
    list.toggleFavourite (false, "C");
    EXPECT_TRUE (favourites.loadFileAsString().endsWith ("F:C"));
    forgetUnreadableFiles();
}
