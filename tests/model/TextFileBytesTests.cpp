// Text files whose bytes are unusual (found by the settings and favourites fuzzers).

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/SafeFileWriter.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (f.loadFileAsData (block));
    return block;
}
} // namespace

TEST (TextFileBytes, AFileOfOnlyAByteOrderMarkReadsAsEmptyText)
{
    vesk::test::ScopedTempFolder temp;
    const auto file = temp.folder().getChildFile ("bom.txt");
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));

    juce::String text ("not touched");
    EXPECT_TRUE (vesk::readTextFileCapped (file, 1024, text));
    EXPECT_TRUE (text.isEmpty());
}

TEST (TextFileBytes, AMalformedSequenceIsWrittenBackWhole)
{
    vesk::test::ScopedTempHome home;
    ASSERT_TRUE (vesk::ensureAppDataFolder());

    // An overlong sequence (C0 81) that the decoder keeps as it is, then more keys.
    const char favourites[] = "F:Synced Throw\r\nU:u\xc0\x81\xd0\x87\r\nU:Pads/Warm\r\nF:/etc/passwd";
    const auto file = vesk::favouritesFile();
    ASSERT_TRUE (file.replaceWithData (favourites, sizeof (favourites) - 1));

    vesk::FavouritesList list;
    list.load();
    ASSERT_EQ (list.keys().size(), 4);
    EXPECT_EQ (list.keys()[3], "F:/etc/passwd");

    ASSERT_TRUE (list.save());
    EXPECT_EQ (bytesOf (file), juce::MemoryBlock (favourites, sizeof (favourites) - 1));

    vesk::FavouritesList reread;
    reread.load();
    EXPECT_EQ (reread.keys(), list.keys());

    // The settings file keeps its last line the same way when another key is written.
    const char settings[] = "author=\xc0\x81x\r\npacks=5";
    ASSERT_TRUE (vesk::uiSettingsFile().replaceWithData (settings, sizeof (settings) - 1));
    ASSERT_TRUE (vesk::writeUiSetting ("skin", "2"));
    EXPECT_EQ (vesk::readUiSetting ("packs"), "5");
    EXPECT_EQ (vesk::readUiSetting ("skin"), "2");
}
