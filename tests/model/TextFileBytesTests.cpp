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

TEST (TextFileBytes, ATextStartingWithAByteOrderMarkCharacterReadsBackUnchanged)
{
    vesk::test::ScopedTempFolder temp;
    const auto file = temp.folder().getChildFile ("marks.txt");
    const juce::String bom = juce::String::charToString ((juce::juce_wchar) 0xfeff);

    for (const auto& text : { bom, bom + "a=1", bom + bom + "b", juce::String ("plain") })
    {
        ASSERT_TRUE (vesk::writeTextFileAtomically (file, text));
        juce::String back;
        ASSERT_TRUE (vesk::readTextFileCapped (file, 1024, back));
        EXPECT_EQ (back, text);
    }

    // Plain text still gets no mark.
    EXPECT_EQ (bytesOf (file), juce::MemoryBlock ("plain", 5));
}

TEST (TextFileBytes, ASettingsKeyBehindTwoByteOrderMarksKeepsItsValue)
{
    vesk::test::ScopedTempHome home;
    ASSERT_TRUE (vesk::ensureAppDataFolder());

    // The reader drops the first mark; the second belongs to the first line's key.
    const char settings[] = "\xef\xbb\xbf\xef\xbb\xbfsphoskin=r=03";
    ASSERT_TRUE (vesk::uiSettingsFile().replaceWithData (settings, sizeof (settings) - 1));

    const auto key = juce::String::charToString ((juce::juce_wchar) 0xfeff) + "sphoskin";
    EXPECT_EQ (vesk::readUiSetting (key), "r=03");

    ASSERT_TRUE (vesk::writeUiSetting (key, "v"));
    EXPECT_EQ (vesk::readUiSetting (key), "v");
    ASSERT_TRUE (vesk::writeUiSetting ("skin", "2"));
    EXPECT_EQ (vesk::readUiSetting (key), "v");
    EXPECT_EQ (vesk::readUiSetting ("skin"), "2");
}

TEST (TextFileBytes, BytesOutsideCompleteUtf8SequencesBecomeReplacementCharacters)
{
    struct Case
    {
        const char* in;
        const char* out;
    };

    const Case cases[] = {
        { "plain <xml/>", "plain <xml/>" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
        { "end\xf0", "end\xef\xbf\xbd" },
        { "end\xe2\x82", "end\xef\xbf\xbd\xef\xbf\xbd" },
        { "</P\xff\xff>", "</P\xef\xbf\xbd\xef\xbf\xbd>" },
        { "\x80x\xbfy", "\xef\xbf\xbdx\xef\xbf\xbdy" },
        { "caf\xe9!", "caf\xef\xbf\xbd!" }, // Latin-1
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // above U+10FFFF
    };

    for (const auto& c : cases)
    {
        const auto result = vesk::withValidUtf8 (juce::String::fromUTF8 (c.in));
        EXPECT_STREQ (result.toRawUTF8(), c.out) << c.in;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (result.toRawUTF8(), 1 << 20));
    }

    // Text files holding such bytes are read as Windows-1252 instead, which is safe to parse.
    vesk::test::ScopedTempFolder temp;
    const auto file = temp.folder().getChildFile ("cut.xml");
    ASSERT_TRUE (file.replaceWithData ("<A b=\"caf\xe9\"/>\xf0", 14));
    juce::String text;
    ASSERT_TRUE (vesk::readTextFileCapped (file, 1024, text));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1 << 20));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("b"), juce::String::fromUTF8 ("caf\xc3\xa9"));
}
