#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vesk;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

std::string rawText (const juce::File& f)
{
    const auto m = bytesOf (f);
    return std::string (static_cast<const char*> (m.getData()), m.getSize());
}

void writeRaw (const juce::File& f, const std::string& bytes)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
}
} // namespace

TEST (AppDataFolder, IsVeskBelowTheUserConfigFolderAndNothingIsCreatedByLookingItUp)
{
    test::ScopedTempHome home;
    EXPECT_EQ (appDataFolder(), home.appDataFolder());
    EXPECT_EQ (uiSettingsFile(), home.appDataFolder().getChildFile ("ui.settings"));
    EXPECT_EQ (favouritesFile(), home.appDataFolder().getChildFile ("favourites.txt"));

    EXPECT_EQ (readUiSetting ("skin"), "");
    EXPECT_EQ (loadSkinIndex(), -1);
    FavouritesList favourites;
    EXPECT_FALSE (favourites.isFavourite (false, "Synced Throw"));
    EXPECT_TRUE (favourites.isLoaded());
    EXPECT_FALSE (home.appDataFolder().exists());
}

TEST (AppDataFolder, LegacyFolderIsUsedOnlyWhileTheMainFolderIsMissing)
{
    test::ScopedTempHome home;
    const auto config = home.folder().getChildFile (".config");
    const auto legacy = config.getChildFile ("Quorvel");
    writeRaw (legacy.getChildFile ("ui.settings"), "skin=2");

    EXPECT_EQ (appDataFolder(), legacy);
    EXPECT_EQ (loadSkinIndex(), 2);

    // Writers work inside the legacy folder too.
    saveSkinIndex (3);
    EXPECT_EQ (rawText (legacy.getChildFile ("ui.settings")), "skin=3");
    EXPECT_FALSE (config.getChildFile ("Vesk").exists());

    // A legacy file (not a folder) is ignored.
    legacy.deleteRecursively();
    writeRaw (legacy, "x");
    EXPECT_EQ (appDataFolder(), config.getChildFile ("Vesk"));
    legacy.deleteFile();

    // Once "Vesk" exists, it wins.
    writeRaw (config.getChildFile ("Quorvel").getChildFile ("ui.settings"), "skin=1");
    config.getChildFile ("Vesk").createDirectory();
    EXPECT_EQ (appDataFolder(), config.getChildFile ("Vesk"));
    EXPECT_EQ (loadSkinIndex(), -1);
}

TEST (UserSettings, ReadingMatchesKeysIgnoringCaseAndTheFirstMatchWins)
{
    test::ScopedTempHome home;
    const auto file = home.appDataFolder().getChildFile ("ui.settings");

    struct Case
    {
        std::string content;
        const char* key;
        const char* expected;
    };

    const Case cases[] = {
        { "Skin=3\r\nskin=1", "skin", "3" },
        { "author = Jo", "author", "" }, // the key text is 'author '
        { "author=a=b", "author", "a=b" },
        { "author=", "author", "" },
        { "author=  Jo Doe  ", "author", "Jo Doe" },
        { "\r\n\r\nAUTHOR=x\n", "author", "x" }, // blank lines, LF alone
        { "skin=1\rpacks=5", "packs", "5" }, // CR alone ends a line too
        { "xskin=4", "skin", "" }, // matched at the start of the line only
        { "\xEF\xBB\xBFskin=4", "skin", "4" }, // a byte-order mark does not hide the first key
    };

    for (const auto& c : cases)
    {
        writeRaw (file, c.content);
        EXPECT_EQ (readUiSetting (c.key), juce::String (c.expected)) << c.content;
    }
}

TEST (UserSettings, WritingReplacesEveryMatchDropsBlankLinesAndUsesCrLfWithoutBom)
{
    test::ScopedTempHome home;
    const auto file = home.appDataFolder().getChildFile ("ui.settings");

    writeRaw (file, "Skin=3\n\n   \nauthor=Jo\r\nskin=1\r\nother=x=y\r\n");
    ASSERT_TRUE (writeUiSetting ("skin", "2"));
    EXPECT_EQ (rawText (file), "skin=2\r\nauthor=Jo\r\nskin=2\r\nother=x=y");

    ASSERT_TRUE (writeUiSetting ("packs", "5"));
    EXPECT_EQ (rawText (file), "skin=2\r\nauthor=Jo\r\nskin=2\r\nother=x=y\r\npacks=5");

    // A first write creates the folder and a single line without a line end.
    home.appDataFolder().deleteRecursively();
    ASSERT_TRUE (writeUiSetting ("author", juce::String::fromUTF8 ("\xC3\x89mile")));
    EXPECT_EQ (rawText (file), "author=\xC3\x89mile");
    EXPECT_EQ (readUiSetting ("author"), juce::String::fromUTF8 ("\xC3\x89mile"));

    // No temporary file is left behind; the lock file of the shared files stays.
    juce::StringArray names;

    for (const auto& f : home.appDataFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".lock", "ui.settings" }));
}

TEST (UserSettings, WritesFromTwoThreadsKeepEveryKey)
{
    // The factory pack records its version from a thread of its own while the interface may store
    // the skin: neither may write back a file read before the other's write.
    test::ScopedTempHome home;
    constexpr int perThread = 40;
    const auto writeKeys = [] (const char* prefix)
    {
        for (int i = 0; i < perThread; ++i)
            writeUiSetting (prefix + juce::String (i), juce::String (i));
    };

    std::thread other (writeKeys, "a");
    writeKeys ("b");
    other.join();

    for (const auto* prefix : { "a", "b" })
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ (readUiSetting (prefix + juce::String (i)), juce::String (i)) << prefix << i;
}

TEST (AppDataFolder, ThreadsMakingItAtOnceAllFindIt)
{
    // The factory pack's install and a stored skin may each make the folder, and its parents, at the
    // same moment on a first start: every one of them must find it made.
    for (int round = 0; round < 20; ++round)
    {
        test::ScopedTempHome home;
        std::atomic<bool> go { false };
        std::atomic<int> made { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < 6; ++t)
            threads.emplace_back ([&]
                                  {
                                      while (! go.load())
                                          std::this_thread::yield();

                                      if (ensureAppDataFolder())
                                          ++made; });

        go = true;

        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ (made.load(), 6) << "round " << round;
    }
}

TEST (UserSettings, SkinIndexAcceptsOnlyDecimalDigitsZeroToFour)
{
    test::ScopedTempHome home;
    const auto file = home.appDataFolder().getChildFile ("ui.settings");

    const std::pair<const char*, int> cases[] = { { "skin=4", 4 }, { "skin=03", 3 }, { "skin= 3 ", 3 }, { "skin=0", 0 }, { "skin=5", -1 }, { "skin=-1", -1 }, { "skin=3a", -1 }, { "skin=", -1 }, { "other=1", -1 }, { "skin=00000000000000000002", 2 }, { "skin=4294967297", -1 } };

    for (const auto& [content, expected] : cases)
    {
        writeRaw (file, content);
        EXPECT_EQ (loadSkinIndex(), expected) << content;
    }

    file.deleteFile();
    saveSkinIndex (5);
    saveSkinIndex (-1);
    EXPECT_FALSE (file.exists());
    saveSkinIndex (4);
    EXPECT_EQ (rawText (file), "skin=4");
}

TEST (UserSettings, DefaultAuthorIsCleanedCutAndNotRewrittenWhenUnchanged)
{
    test::ScopedTempHome home;
    const auto file = home.appDataFolder().getChildFile ("ui.settings");

    setDefaultAuthor ("  Jo\r\nDoe  ");
    EXPECT_EQ (getDefaultAuthor(), "JoDoe");

    const juce::String seventy = juce::String::repeatedString ("abcdefghij", 7);
    setDefaultAuthor (seventy);
    EXPECT_EQ (getDefaultAuthor(), seventy.substring (0, 64));

    // Same value again: the file is not replaced (a replacement would get a new inode).
    const auto before = rawText (file);
    struct stat st1
    {
    }, st2 {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st1), 0);
    setDefaultAuthor (seventy + "xyz");
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st2), 0);
    EXPECT_EQ (st1.st_ino, st2.st_ino);
    EXPECT_EQ (rawText (file), before);
}

TEST (Favourites, LoadKeepsNonBlankLinesAndAChangeWritesCrLfWithoutFinalLineEnd)
{
    test::ScopedTempHome home;
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");
    writeRaw (file, "U:Pads/Warm\r\n\r\n   \nF:Synced Throw\n");

    FavouritesList favourites;
    favourites.load();
    EXPECT_EQ (favourites.keys(), juce::StringArray ({ "U:Pads/Warm", "F:Synced Throw" }));
    // A change writes the lines back (blank ones dropped).
    favourites.toggleFavourite (false, "Added");
    favourites.toggleFavourite (false, "Added");
    EXPECT_EQ (rawText (file), "U:Pads/Warm\r\nF:Synced Throw");

    // Keys compare exactly.
    EXPECT_TRUE (favourites.isFavourite (true, "Pads/Warm"));
    EXPECT_FALSE (favourites.isFavourite (true, "pads/warm"));
    EXPECT_FALSE (favourites.isFavourite (false, "Pads/Warm"));
    EXPECT_FALSE (favourites.isFavourite (false, "Synced Throw "));
}

TEST (Favourites, ToggleRereadsTheFileAndMovesARetoggledKeyToTheEnd)
{
    test::ScopedTempHome home;
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");
    writeRaw (file, "F:A\r\nU:B\r\nF:C");
    writeRaw (home.appDataFolder().getChildFile ("Presets/B.xml"), "preset"); // a star needs its preset

    FavouritesList favourites;
    EXPECT_TRUE (favourites.isFavourite (true, "B"));

    // Another instance changed the file meanwhile: toggling reads it anew.
    writeRaw (file, "F:A\r\nU:B\r\nF:C\r\nU:B");
    favourites.toggleFavourite (true, "B");
    EXPECT_EQ (rawText (file), "F:A\r\nF:C");
    favourites.toggleFavourite (true, "B");
    EXPECT_EQ (rawText (file), "F:A\r\nF:C\r\nU:B");

    favourites.removeUserFavourite ("Missing");
    EXPECT_EQ (rawText (file), "F:A\r\nF:C\r\nU:B");
    favourites.removeUserFavourite ("B");
    EXPECT_EQ (rawText (file), "F:A\r\nF:C");
}

TEST (Favourites, EmptyListWritesAnEmptyFile)
{
    test::ScopedTempHome home;
    FavouritesList favourites;
    favourites.toggleFavourite (false, "X");
    favourites.toggleFavourite (false, "X");
    const auto file = home.appDataFolder().getChildFile ("favourites.txt");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
}

TEST (SafePresetName, CleansTypedNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "  ~.My/Pre:set  ", "MyPreset" },
        { "...", "" },
        { "~~", "" },
        { "a.b", "a.b" },
        { "Warm \"Pad\" #2 @home", "Warm Pad 2 home" },
        { "back\\slash|pipe?*<>^,;", "backslashpipe" },
        { "line\nbreak\ttab\rcr", "linebreaktabcr" }, // control characters go too
        { " . ~ x", "x" },
        { "a~b", "a~b" },
    };

    for (const auto& [in, expected] : cases)
        EXPECT_EQ (safePresetName (in), juce::String (expected)) << in;

    const auto longName = juce::String::repeatedString ("x", 134) + ".story"; // 140 characters
    const auto cleaned = safePresetName (longName);
    EXPECT_EQ (cleaned.length(), 128);
    EXPECT_TRUE (cleaned.endsWith (".story"));

    EXPECT_EQ (safePresetName (juce::String::repeatedString ("y", 140)).length(), 128);
}

TEST (UserSettings, ALookupCostsTheSameWhateverBufferItsKeyKeeps)
{
    test::ScopedTempHome home;
    juce::StringArray lines;

    for (int i = 0; i < 20000; ++i)
        lines.add ("x" + juce::String (i) + "=" + juce::String (i));

    lines.add ("packs=5");
    writeRaw (uiSettingsFile(), lines.joinIntoString ("\r\n").toStdString());

    // A key cut from a long text keeps that text's buffer (the framework's character removal
    // makes its result as large as its source); it is matched once, not copied for each line.
    const juce::String compactKey ("packs");
    const auto keyWithLargeBuffer = (compactKey + juce::String::repeatedString ("-", 1 << 18)).removeCharacters ("-");
    ASSERT_EQ (keyWithLargeBuffer, compactKey);

    const auto cost = [] (const juce::String& key)
    {
        return test::bestCpuSeconds ([&]
                                     { EXPECT_EQ (readUiSetting (key), "5"); },
                                     3);
    };

    const auto compactCost = cost (compactKey), largeCost = cost (keyWithLargeBuffer);
    EXPECT_LT (largeCost, 5.0 * compactCost) << compactCost << " s, " << largeCost << " s";

    EXPECT_TRUE (writeUiSetting (keyWithLargeBuffer, "6"));
    EXPECT_EQ (readUiSetting ("packs"), "6");
}

TEST (SafePresetName, CostsAboutAsMuchAsOneCopyOfTheName)
{
    // Names from outside (a favourites key, a file name) may be megabytes long; the cleaning
    // walks them once, like the framework's own character removal (a walk from the start for
    // every character kept takes minutes for a megabyte).
    for (const auto& name : { juce::String::repeatedString ("Warm\tPad/", 100000), juce::String::repeatedString ("~.", 500000) + "x" })
    {
        const auto cleaning = test::bestCpuSeconds ([&]
                                                    { safePresetName (name); },
                                                    3);
        const auto copying = test::bestCpuSeconds ([&]
                                                   { name.removeCharacters ("\t/").trim(); },
                                                   3);
        EXPECT_LT (cleaning, 20.0 * copying) << cleaning << " s, " << copying << " s";
    }

    EXPECT_EQ (safePresetName (juce::String::repeatedString ("~.", 500000) + "x"), "x");
}

TEST (PathTexts, FolderPartAndKeys)
{
    EXPECT_EQ (folderPartOfPath ("a/b/c"), "a/b");
    EXPECT_EQ (folderPartOfPath ("abc"), "");
    EXPECT_EQ (folderPartOfPath ("/abc"), "");
    EXPECT_EQ (factoryFavouriteKey (12), "F:12");
    EXPECT_EQ (userFavouriteKey ("Pads/Warm"), "U:Pads/Warm");
}

TEST (UserSettings, SettingsLargerThanOneMebibyteAreUnreadableFavouritesAreNot)
{
    test::ScopedTempHome home;
    const auto padding = std::string (1024 * 1024, 'x');
    writeRaw (home.appDataFolder().getChildFile ("ui.settings"), "skin=2\r\n" + padding);
    writeRaw (home.appDataFolder().getChildFile ("favourites.txt"), "F:A\r\n" + padding);

    EXPECT_EQ (loadSkinIndex(), -1);
    FavouritesList favourites;
    EXPECT_TRUE (favourites.isFavourite (false, "A"));

    writeRaw (home.appDataFolder().getChildFile ("ui.settings"), "skin=2\r\n" + padding.substr (10));
    EXPECT_EQ (loadSkinIndex(), 2);
}
