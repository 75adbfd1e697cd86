// How much work the library's lookups do: favourites by hash, preset files resolved once.

#include "model/Favourites.h"
#include "model/PathGuard.h"
#include "model/PresetLibrary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST (Favourites, LookupsAreHashedNotAScanOfTheList)
{
    test::ScopedTempHome home;
    juce::StringArray keys;

    for (int i = 0; i < 10000; ++i)
        keys.add ("U:Folder " + juce::String (i / 100) + "/Preset " + juce::String (i));

    keys.add ("F:Synced Throw");
    keys.add ("U:Folder 1/Preset 100"); // a duplicate stays in the file
    ASSERT_TRUE (home.appDataFolder().createDirectory());
    ASSERT_TRUE (home.appDataFolder().getChildFile ("favourites.txt").replaceWithText (keys.joinIntoString ("\r\n")));

    FavouritesList favourites;
    favourites.load();
    ASSERT_EQ (favourites.keys().size(), 10002);

    const auto before = favourites.keyComparisons();
    int found = 0;

    for (int i = 0; i < 1000; ++i)
    {
        found += favourites.isFavourite (true, "Folder " + juce::String (i / 10) + "/Preset " + juce::String (i * 10)) ? 1 : 0;
        found += favourites.isFavourite (true, "Nowhere/Preset " + juce::String (i)) ? 1 : 0;
    }

    // A scan of the list compares thousands of keys per lookup; a hashed lookup only the
    // few of one bucket.
    EXPECT_EQ (found, 1000);
    EXPECT_LT (favourites.keyComparisons() - before, 4000);

    // The lookup follows every change of the list.
    EXPECT_TRUE (favourites.isFavourite (false, "Synced Throw"));
    favourites.toggleFavourite (false, "Synced Throw");
    EXPECT_FALSE (favourites.isFavourite (false, "Synced Throw"));
    favourites.toggleFavourite (false, "Synced Throw");
    EXPECT_TRUE (favourites.isFavourite (false, "Synced Throw"));
    favourites.removeUserFavourite ("Folder 1/Preset 100");
    EXPECT_FALSE (favourites.isFavourite (true, "Folder 1/Preset 100"));
    EXPECT_FALSE (favourites.isFavourite (true, "Folder 0/Preset 1 ")); // exact keys only
}

TEST (Favourites, AChangeTakesOnePassHoweverManyCopiesOfItsKeyAndCollapsesCopies)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (home.appDataFolder().createDirectory());
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");

    // 80,000 copies of one key among the others (removing them one at a time moves the rest
    // of the list for each copy), and every other key twice.
    juce::StringArray lines;

    for (int i = 0; i < 80000; ++i)
    {
        lines.add ("F:Synced Throw");
        lines.add ("U:Pads/Preset " + juce::String (i % 5000));
    }

    lines.add ("U:Copied/Preset");
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\r\n")));

    juce::StringArray others;

    for (int i = 0; i < 5000; ++i)
        others.add ("U:Pads/Preset " + juce::String (i));

    others.add ("U:Copied/Preset");

    FavouritesList favourites;
    favourites.toggleFavourite (false, "Synced Throw");
    EXPECT_LE (favourites.changeSteps(), (long) lines.size());
    EXPECT_FALSE (favourites.isFavourite (false, "Synced Throw"));

    // The other keys stay once each, where they first stood.
    EXPECT_EQ (favourites.keys(), others);
    EXPECT_EQ (file.loadFileAsString(), others.joinIntoString ("\r\n"));

    // The same for a removal, and a key added goes to the end once.
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\r\n")));
    const auto before = favourites.changeSteps();
    favourites.removeUserFavourite ("Pads/Preset 7");
    EXPECT_LE (favourites.changeSteps() - before, (long) lines.size());

    others.remove (7);
    others.insert (0, "F:Synced Throw");
    others.add ("F:Blue Hour");
    favourites.toggleFavourite (false, "Blue Hour");
    EXPECT_EQ (favourites.keys(), others);
    EXPECT_EQ (file.loadFileAsString(), others.joinIntoString ("\r\n"));
}

TEST (Favourites, AChangeHashesTheListOnce)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (home.appDataFolder().createDirectory());
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");

    // Every key twice: each hashing of the list compares every second copy with its first (and
    // a few keys of the same bucket), so twice the number of keys is more than one hashing.
    const int distinct = 5000;
    juce::StringArray lines;

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < distinct; ++i)
            lines.add ("U:Pads/Preset " + juce::String (i));

    for (const auto* change : { "toggle", "remove" })
    {
        ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\r\n")));
        FavouritesList favourites;
        const auto before = favourites.keyComparisons();

        if (juce::String (change) == "toggle")
            favourites.toggleFavourite (false, "Blue Hour");
        else
            favourites.removeUserFavourite ("Pads/Preset 7");

        EXPECT_LT (favourites.keyComparisons() - before, distinct * 2) << change;
        EXPECT_EQ (favourites.keys().size(), distinct - (juce::String (change) == "toggle" ? -1 : 1)) << change;
    }
}

TEST (PresetLibrary, AScanChecksEachFileOnceAndResolvesOnlyTheFolderAndLinks)
{
    test::ScopedTempHome home;
    const auto presets = home.appDataFolder().getChildFile ("Presets");

    for (int i = 0; i < 300; ++i)
    {
        const auto file = presets.getChildFile ("Folder " + juce::String (i % 7) + "/Sub/Preset " + juce::String (i) + ".xml");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<VESKPRESET version=\"2\"><META author=\"A\"/><PARAMS/></VESKPRESET>"));
    }

    ASSERT_TRUE (presets.getChildFile ("Folder 0").createSymbolicLink (presets.getChildFile ("Alias"), false));

    auto& counters = pathGuardCounters();
    counters.reset();
    const auto scan = scanPresetFiles();
    ASSERT_EQ ((int) scan.presets.size(), 300); // the link leads to a folder listed already

    EXPECT_EQ (counters.filesChecked.load(), 300);
    EXPECT_EQ (counters.rootResolutions.load(), 1);
    EXPECT_EQ (counters.linkResolutions.load(), 1);

    // The meta data of a listed file is read from the file as listed, with no new check.
    counters.reset();
    for (const auto& preset : scan.presets)
        EXPECT_EQ (readPresetMetaOfFile (preset.file).author, "A");
    EXPECT_EQ (counters.filesChecked.load(), 0);

    // One lookup by path: the folder once, each link on the way once, nothing else.
    counters.reset();
    EXPECT_TRUE (userPresetFile ("Alias/Sub/Preset 7").existsAsFile());
    EXPECT_EQ (counters.filesChecked.load(), 1);
    EXPECT_EQ (counters.rootResolutions.load(), 1);
    EXPECT_EQ (counters.linkResolutions.load(), 1);
}
