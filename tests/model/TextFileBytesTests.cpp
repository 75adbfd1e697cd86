// Text files whose bytes are unusual (found by the settings and favourites fuzzers).

#include "model/AppDataFolder.h"
#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/SafeFileWriter.h"
#include "model/StateBlob.h"
#include "model/StoryShapeFiles.h"
#include "model/TextFileLines.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
// returning void, so a failed load still returns the (empty) block and the comparison that follows
// fails.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (f.loadFileAsData (block));
    return block;
}
} // namespace

// A file of just the three-byte UTF-8 mark must read back as empty text, which shows the reader
// strips a leading mark rather than decoding it as U+FEFF.
TEST (TextFileBytes, AFileOfOnlyAByteOrderMarkReadsAsEmptyText)
{
    vesk::test::ScopedTempFolder temp;
    const auto file = temp.folder().getChildFile ("bom.txt");
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));

    // The text is set beforehand so that an empty result proves the read overwrote it, not that it
    // was left alone.
    juce::String text ("not touched");
    EXPECT_TRUE (vesk::readTextFileCapped (file, 1024, text));
    EXPECT_TRUE (text.isEmpty());
}

namespace
{
// The length is passed to the std::string constructor so that zero bytes and any bytes after them
// are kept.
std::string bytesText (const juce::File& f)
{
    const auto block = bytesOf (f);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Creates the parent folder first so a file under a fresh temporary home can be written at all.
void writeBytes (const juce::File& f, const std::string& bytes)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
}

/** A string holding the bytes as they are, as one made from a file name on the disk does. */
juce::String rawString (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

// The UTF-8 bytes for "Café", used as the well-formed line that must survive beside each broken
// one.
const std::string cafe = "Caf\xc3\xa9";

/** Lines that are not UTF-8 text, each with what makes it so. */
struct BrokenLine
{
    const char* what;
    std::string bytes;

    /** A string cannot hold a zero byte (it ends there), so only the others make names. */
    bool makesAName() const { return bytes.find ('\0') == std::string::npos; }
};

// Each entry breaks UTF-8 in a different way; the zero-byte case is built with an explicit length
// of 3 because the const char* constructor would stop at the zero.
const BrokenLine brokenLines[] = {
    { "Latin-1", "Caf\xe9" },
    { "overlong", "u\xc0\x81\xd0\x87" },
    { "cut short", "end\xe2\x82" },
    { "surrogate", "s\xed\xa0\x80" },
    { "above U+10FFFF", "\xf4\x90\x80\x80" },
    { "lone continuation byte", "\x80x" },
    { "zero byte", std::string ("a\0b", 3) },
};
} // namespace

TEST (TextFileBytes, AFavouriteLineThatIsNotUtf8SpoilsNoOtherAndIsKeptByteForByte)
{
    for (const auto& broken : brokenLines)
    {
        vesk::test::ScopedTempHome home;
        const auto file = vesk::favouritesFile();
        // The broken line sits between two good lines, with CRLF endings throughout, so the test
        // can see whether it spoils either neighbour.
        const auto original = "U:" + cafe + "\r\nU:" + broken.bytes + "\r\nF:Synced Throw";
        writeBytes (file, original);

        vesk::FavouritesList list;
        // The first argument true looks up a "U:" key, as the keys() check below shows.
        EXPECT_TRUE (list.isFavourite (true, juce::String::fromUTF8 (cafe.c_str()))) << broken.what;
        // The broken line is left out of keys(), while the lines on both sides of it are still
        // parsed.
        EXPECT_EQ (list.keys(), juce::StringArray (juce::String::fromUTF8 (("U:" + cafe).c_str()), "F:Synced Throw")) << broken.what;

        // A star click keeps it as it was, and the other lines as UTF-8.
        list.toggleFavourite (false, "Blue Hour");
        // Adding a star rewrites the file, yet the expected bytes are the original ones, broken
        // line included, with only "\r\nF:Blue Hour" appended.
        EXPECT_EQ (bytesText (file), original + "\r\nF:Blue Hour") << broken.what;

        // A zero byte cannot be held in a juce::String, so those cases stop after the file checks.
        if (! broken.makesAName())
            continue;

        // The line matches nothing, not even its own bytes, and starring them writes nothing.
        EXPECT_FALSE (list.isFavourite (true, rawString (broken.bytes))) << broken.what;
        // Starring the broken bytes must leave the file byte-for-byte as before, because such a
        // key could not be read back.
        list.toggleFavourite (true, rawString (broken.bytes));
        EXPECT_EQ (bytesText (file), original + "\r\nF:Blue Hour") << broken.what;
        // Removing it must not touch the file either, even though the broken line is on disk.
        list.removeUserFavourite (rawString (broken.bytes));
        EXPECT_EQ (bytesText (file), original + "\r\nF:Blue Hour") << broken.what;
    }
}

TEST (TextFileBytes, ASettingsLineThatIsNotUtf8SpoilsNoOtherAndIsKeptByteForByte)
{
    for (const auto& broken : brokenLines)
    {
        vesk::test::ScopedTempHome home;
        const auto file = vesk::uiSettingsFile();

        // The first "author" line is not text: it matches nothing, so the second one counts.
        writeBytes (file, "author=" + broken.bytes + "\r\nauthor=" + cafe + "\r\nskin=1");
        // The reader skips the first author line because it is not text, so the value comes from
        // the second one.
        EXPECT_EQ (vesk::getDefaultAuthor(), juce::String::fromUTF8 (cafe.c_str())) << broken.what;
        EXPECT_EQ (vesk::loadSkinIndex(), 1) << broken.what;

        // Saving the skin rewrites only the skin line; the broken author line keeps its exact
        // bytes.
        vesk::saveSkinIndex (3);
        EXPECT_EQ (bytesText (file), "author=" + broken.bytes + "\r\nauthor=" + cafe + "\r\nskin=3") << broken.what;
        // The second author line, the one that was read, is replaced; the broken first line stays
        // as it was.
        vesk::setDefaultAuthor ("Ann");
        EXPECT_EQ (bytesText (file), "author=" + broken.bytes + "\r\nauthor=Ann\r\nskin=3") << broken.what;

        // A value that would not read back as given is not stored.
        if (broken.makesAName())
        {
            // writeUiSetting reports the refusal by returning false.
            EXPECT_FALSE (vesk::writeUiSetting ("author", rawString (broken.bytes))) << broken.what;
        }

        // The refused write leaves the earlier value in place.
        EXPECT_EQ (vesk::getDefaultAuthor(), "Ann") << broken.what;
    }
}

TEST (TextFileBytes, AChangeThatWouldTakeAFilePastItsReadLimitIsRefused)
{
    vesk::test::ScopedTempHome home;
    const auto settings = vesk::uiSettingsFile();

    // Lines ending in LF only grow by a byte each when the file is written with CRLF.
    std::string padding;

    // Each pad line is 4 + 96 + 1 = 101 bytes, and the loop stops at least 64 bytes short of the
    // limit; with one line per 101 bytes, rewriting every LF as CRLF adds more bytes than that
    // slack.
    while (padding.size() + 101 < vesk::maxLibraryFileBytes - 64)
        padding += "pad=" + std::string (96, 'x') + "\n";

    const auto nearLimit = "author=" + cafe + "\nskin=1\n" + padding;
    // Checks that the file as written is within the read limit, so it is the rewrite that is
    // refused, not the read.
    ASSERT_LE (nearLimit.size(), vesk::maxLibraryFileBytes);
    writeBytes (settings, nearLimit);

    // Rewriting would turn every LF into CRLF and take the file past the limit, so the write is
    // refused.
    EXPECT_FALSE (vesk::writeUiSetting ("skin", "2"));
    // setDefaultAuthor returns nothing to check here, so the unchanged bytes and the old author
    // show that it was refused too.
    vesk::setDefaultAuthor ("Ann");
    EXPECT_EQ (bytesText (settings), nearLimit);
    EXPECT_EQ (vesk::getDefaultAuthor(), juce::String::fromUTF8 (cafe.c_str()));
    EXPECT_EQ (vesk::loadSkinIndex(), 1);

    // Exactly at the limit is still written; one byte more is not.
    const auto atLimit = [] (const std::string& value)
    {
        const std::string head = "skin=1\r\npad=";
        // The head is 12 bytes, the filler is limit − 12 − value size − 4, and "\r\nx=" adds 4, so
        // the total is exactly the limit whatever the value's length; with "b" the size stays the
        // same, with "bc" it is one byte over.
        return head + std::string (vesk::maxLibraryFileBytes - head.size() - value.size() - 4, 'x') + "\r\nx=" + value;
    };

    writeBytes (settings, atLimit ("a"));
    // Confirms the helper's arithmetic before anything depends on it.
    ASSERT_EQ (settings.getSize(), (juce::int64) vesk::maxLibraryFileBytes);
    EXPECT_TRUE (vesk::writeUiSetting ("x", "b"));
    EXPECT_EQ (bytesText (settings), atLimit ("b"));
    EXPECT_FALSE (vesk::writeUiSetting ("x", "bc"));
    EXPECT_EQ (bytesText (settings), atLimit ("b"));
    EXPECT_EQ (vesk::readUiSetting ("x"), "b");

    // The favourites likewise: a star that would take the file past its limit is not written.
    const auto favourites = vesk::favouritesFile();
    const std::string key = "F:Synced Throw";
    // 14 key bytes + 4 for "\r\nU:" + (limit − 20) x's gives limit − 2, so appending "\r\nF:Blue
    // Hour" (13 bytes) would go past the limit.
    const auto fullList = key + "\r\nU:" + std::string (vesk::maxFavouritesFileBytes - key.size() - 6, 'x');
    ASSERT_EQ (fullList.size(), vesk::maxFavouritesFileBytes - 2);
    writeBytes (favourites, fullList);

    vesk::FavouritesList list;
    list.toggleFavourite (false, "Blue Hour");
    // The size is unchanged, so the star was not written, and the existing key is still read.
    EXPECT_EQ (favourites.getSize(), (juce::int64) fullList.size());
    EXPECT_TRUE (list.isFavourite (false, "Synced Throw"));

    // Removing a key still works.
    list.toggleFavourite (false, "Synced Throw");
    // Removing the key takes off its 14 bytes and the two bytes of its CRLF.
    EXPECT_EQ (favourites.getSize(), (juce::int64) fullList.size() - (juce::int64) key.size() - 2);
    vesk::FavouritesList reread;
    EXPECT_FALSE (reread.isFavourite (false, "Synced Throw"));
    // A fresh list reads only the long U: line that is left.
    EXPECT_EQ (reread.keys().size(), 1);
}

TEST (TextFileBytes, LinesReadBackAsTheyWereWritten)
{
    struct Case
    {
        const char* what;
        std::string file;
        std::vector<std::string> lines; // "!" + bytes for a line kept as bytes
    };

    // Cases to trace: in "a mark as the first character" only the first mark is dropped, so the
    // second stays in the text; in "a broken line that looks like UTF-16" the UTF-8 mark is
    // dropped and the following FE FF bytes are kept as bytes, not taken as a UTF-16 mark.
    const Case cases[] = {
        { "line ends", "a\r\nb\nc\rd\n\re", { "a", "b", "c", "d", "e" } },
        { "empty lines", "\r\n\n\r a \r\r\n", { " a " } },
        { "empty", "", {} },
        { "a byte-order mark", "\xef\xbb\xbf\x61\r\nb", { "a", "b" } },
        { "a mark as the first character", "\xef\xbb\xbf\xef\xbb\xbf\x61", { "\xef\xbb\xbf\x61" } },
        { "broken lines", "\xff\r\n" + cafe + "\r\n\xc3", { "!\xff", cafe, "!\xc3" } },
        { "UTF-16LE", std::string ("\xff\xfe\x61\0\r\0\n\0\xe9\0", 10), { "a", "\xc3\xa9" } },
        { "UTF-16BE", std::string ("\xfe\xff\0a\0\n\xd8\x3d\xde\x00", 10), { "a", "\xf0\x9f\x98\x80" } },
        { "UTF-16 with a lone surrogate", std::string ("\xff\xfe\x61\0\x00\xd8", 6), { std::string ("!\xff\xfe\x61\0\x00\xd8", 7) } },
        { "UTF-16 of odd size", std::string ("\xff\xfe\x61\0b", 5), { std::string ("!\xff\xfe\x61\0b", 6) } },
        { "a broken line that looks like UTF-16", std::string ("\xef\xbb\xbf\xfe\xff\0a", 7), { std::string ("!\xfe\xff\0a", 5) } },
    };

    for (const auto& c : cases)
    {
        // Each returned line has either decoded text or undecodedBytes, and the cases check
        // whichever one is expected.
        const auto lines = vesk::linesFromFileBytes (c.file.data(), c.file.size());
        ASSERT_EQ (lines.size(), c.lines.size()) << c.what;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            // rfind with position 0 tests only whether the expected line starts with "!".
            if (c.lines[i].rfind ("!", 0) == 0)
                EXPECT_EQ (lines[i].undecodedBytes, c.lines[i].substr (1)) << c.what << " " << i;
            else
                EXPECT_STREQ (lines[i].text.toRawUTF8(), c.lines[i].c_str()) << c.what << " " << i;
        }

        // Written and read again, every line is what it was.
        std::string written;
        // Writing the lines and parsing them again must give the same text and the same bytes for
        // every line, including lines kept as bytes.
        ASSERT_TRUE (vesk::fileBytesFromLines (lines, written)) << c.what;
        const auto again = vesk::linesFromFileBytes (written.data(), written.size());
        ASSERT_EQ (again.size(), lines.size()) << c.what;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ (again[i].undecodedBytes, lines[i].undecodedBytes) << c.what << " " << i;
            EXPECT_EQ (again[i].text, lines[i].text) << c.what << " " << i;
        }
    }

    // Lines that would not read back are not written.
    std::string out;
    // Three refusals: text holding a line break, kept bytes holding a CR, and text that is not
    // well-formed UTF-8.
    EXPECT_FALSE (vesk::fileBytesFromLines ({ { "a\nb", {} } }, out));
    EXPECT_FALSE (vesk::fileBytesFromLines ({ { {}, "x\ry" } }, out));
    EXPECT_FALSE (vesk::fileBytesFromLines ({ { rawString ("\xe9"), {} } }, out));
}

TEST (TextFileBytes, WellFormedUtf8Text)
{
    struct Case
    {
        std::string bytes;
        bool text;
    };

    // The valid string has sequences of two, three and four bytes, including ones right beside
    // those the later cases reject.
    const Case cases[] = {
        { "", true },
        { "plain", true },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 \xf4\x8f\xbf\xbf \xed\x9f\xbf \xee\x80\x80", true },
        { std::string ("a\0b", 3), false },
        { "\xc0\x81", false }, // overlong
        { "\xc1\xbf", false },
        { "\xe0\x9f\xbf", false },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xed\xa0\x80", false }, // surrogates
        { "\xed\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xff", false },
        { "\x80", false },
        { "\xc3", false }, // cut short
        { "\xe2\x82", false },
        { "\xe2\x82x", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vesk::isWellFormedUtf8Text (c.bytes.data(), c.bytes.size()), c.text) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}

TEST (TextFileBytes, AStorableLineIsUtf8TextWithoutALineBreak)
{
    struct Case
    {
        std::string bytes;
        bool storable;
    };

    const Case cases[] = {
        { "U:Pads/Warm", true },
        { "", true },
        { "author=" + cafe + " \t\xe2\x80\xa8", true }, // a tab and U+2028 are no line break here
        { "a\nb", false },
        { "a\rb", false },
        { "\r\n", false },
        { "Caf\xe9", false },
        { "u\xc0\x8a", false }, // an overlong LF
        { "end\xe2\x82", false },
    };

    for (const auto& c : cases)
    {
        // rawString passes the bytes through unchecked, so the check sees exactly these bytes.
        const auto text = rawString (c.bytes);
        EXPECT_EQ (vesk::isStorableLine (text), c.storable) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        // The juce::String overload must agree with the byte overload for every case.
        EXPECT_EQ (vesk::isWellFormedUtf8Text (text), vesk::isWellFormedUtf8Text (c.bytes.data(), c.bytes.size()));

        // What the check passes, the file's lines take as text and give back as it was.
        std::string written;
        // fileBytesFromLines accepts a line exactly when isStorableLine does.
        EXPECT_EQ (vesk::fileBytesFromLines ({ { text, {} } }, written), c.storable);
    }
}

TEST (TextFileBytes, FileNamesThatAreNotUtf8AreNeitherListedNorTaken)
{
    vesk::test::ScopedTempHome home;
    const auto folder = home.appDataFolder();

    // Made from the bytes: the file system takes any name.
    const auto make = [&folder] (const std::string& relative, const std::string& text)
    {
        // The folder's path is converted to UTF-8 bytes and the raw relative bytes are appended,
        // so the name reaches the file system unchanged.
        const auto path = folder.getFullPathName().toStdString() + "/" + relative;
        std::filesystem::create_directories (std::filesystem::path (path).parent_path());
        std::ofstream (path, std::ios::binary) << text;
        ASSERT_TRUE (std::filesystem::exists (path)) << relative;
    };

    const std::string preset = "<VESKPRESET version=\"2\"><META author=\"Ann\"/><PARAMS/></VESKPRESET>";
    const std::string shape = "0.5,\r\nshaper 0 1";
    const std::string latin1 = "Caf\xe9", copyright = "Pad \xa9", overlong = "Pad\xc1\x81";

    // Of the four names only cafe is well-formed UTF-8; each name gets a preset, a story and a
    // shape.
    for (const auto& name : { cafe, latin1, copyright, overlong })
    {
        make ("Presets/" + name + ".xml", preset);
        make ("Stories/" + name + ".story", "<VESKSTORY/>");
        make ("Shapes/" + name + ".shape", shape);
    }

    // A folder with a broken name and a broken file name inside a good folder check that the
    // nesting level makes no difference.
    make ("Presets/" + copyright + "/Inside.xml", preset);
    make ("Presets/Pads/" + overlong + ".xml", preset);
    make ("Presets/Pads/Warm.xml", preset);

    const auto cafeName = juce::String::fromUTF8 (cafe.c_str());
    // Only the well-formed names are listed; the expected list is exactly the cafe name and
    // "Pads/Warm".
    EXPECT_EQ (vesk::scanPresets(), juce::StringArray (cafeName, "Pads/Warm"));
    EXPECT_EQ (vesk::listStories(), juce::StringArray (cafeName));
    EXPECT_EQ (vesk::listShapes(), juce::StringArray (cafeName));

    // Nor are they read by their bytes.
    float values[128];
    // The well-formed name still loads, so the refusals below come from the names and not from the
    // files' contents.
    EXPECT_EQ (vesk::readPresetMeta (cafeName).author, "Ann");
    EXPECT_TRUE (vesk::loadShape (cafeName, values, nullptr, nullptr));

    for (const auto& name : { latin1, copyright, overlong })
    {
        // A lookup by raw broken bytes returns an empty author rather than opening the file.
        EXPECT_EQ (vesk::readPresetMeta (rawString (name)).author, "") << name;
        EXPECT_FALSE (vesk::loadShape (rawString (name), values, nullptr, nullptr)) << name;
    }
}

TEST (TextFileBytes, ATextStartingWithAByteOrderMarkCharacterReadsBackUnchanged)
{
    vesk::test::ScopedTempFolder temp;
    const auto file = temp.folder().getChildFile ("marks.txt");
    const juce::String bom = juce::String::charToString ((juce::juce_wchar) 0xfeff);

    // Covers a lone mark, a mark before text, two marks, and plain text.
    for (const auto& text : { bom, bom + "a=1", bom + bom + "b", juce::String ("plain") })
    {
        // The first test shows a lone leading mark in a file reads as nothing, so for a text that
        // starts with U+FEFF to come back equal, its own mark has to survive reading.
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

    // The key is built with a U+FEFF character at its front to match that line.
    const auto key = juce::String::charToString ((juce::juce_wchar) 0xfeff) + "sphoskin";
    EXPECT_EQ (vesk::readUiSetting (key), "r=03");

    ASSERT_TRUE (vesk::writeUiSetting (key, "v"));
    EXPECT_EQ (vesk::readUiSetting (key), "v");
    // Writing a different key must leave the marked key and its new value intact.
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

    // Each byte outside a complete sequence becomes one U+FFFD (three bytes: EF BF BD); for
    // example "end\xe2\x82" gives two replacements, one per byte, and the four bytes above
    // U+10FFFF give four.
    const Case cases[] = {
        { "plain <xml/>", "plain <xml/>" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
        { "end\xf0", "end\xef\xbf\xbd" },
        { "end\xe2\x82", "end\xef\xbf\xbd\xef\xbf\xbd" },
        { "</P\xff\xff>", "</P\xef\xbf\xbd\xef\xbf\xbd>" },
        { "\x80x\xbfy", "\xef\xbf\xbdx\xef\xbf\xbdy" },
        { "caf\xe9!", "caf\xef\xbf\xbd!" }, // Latin-1
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // above U+10FFFF
        // Overlong forms and surrogates, which the framework keeps as text: a copy of part of such
        // a string overruns its buffer.
        { "a=\xc0\xb0z", "a=\xef\xbf\xbd\xef\xbf\xbdz" },
        { "\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "\xed\xa0\x80!", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!" },
    };

    for (const auto& c : cases)
    {
        // The input goes through fromUTF8 first, so the test covers strings the framework has
        // already accepted.
        const auto result = vesk::platform::withWellFormedUtf8 (juce::String::fromUTF8 (c.in));
        EXPECT_STREQ (result.toRawUTF8(), c.out) << c.in;
        EXPECT_TRUE (vesk::isWellFormedUtf8Text (result)) << c.in;
    }

    // A text file, a preset's meta data and a host's state holding an overlong form come in as
    // well-formed text.
    {
        vesk::test::ScopedTempFolder temp;
        const auto file = temp.folder().getChildFile ("overlong.xml");
        const std::string overlong = "<A b=\"\xc0\xb0\xc0\xb0\"/>";
        ASSERT_TRUE (file.replaceWithData (overlong.data(), overlong.size()));
        juce::String text;
        ASSERT_TRUE (vesk::readTextFileCapped (file, 1024, text));
        EXPECT_TRUE (vesk::isWellFormedUtf8Text (text));

        const std::string document = "<PARAMS a=\"\xc0\xb0\xc0\xb0\"/>";
        // The length goes in the first of four bytes with the rest zero, which holds while the
        // document is shorter than 128 bytes; here it is 18.
        const char length[4] = { (char) document.size(), 0, 0, 0 };
        const std::string state = "VC2!" + std::string (length, 4) + document;
        // The attribute read from the parsed state must come out well-formed even though the
        // blob's bytes were overlong.
        const auto xml = vesk::parseStateBlob (state.data(), (int) state.size());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (vesk::isWellFormedUtf8Text (xml->getStringAttribute ("a")));
    }

    // Text files holding such bytes are read as Windows-1252 instead, which is safe to parse.
    vesk::test::ScopedTempFolder temp;
    const auto file = temp.folder().getChildFile ("cut.xml");
    // 14 bytes: a lone Latin-1 byte inside the attribute and a stray trailing byte after the
    // element.
    ASSERT_TRUE (file.replaceWithData ("<A b=\"caf\xe9\"/>\xf0", 14));
    juce::String text;
    ASSERT_TRUE (vesk::readTextFileCapped (file, 1024, text));
    // The UTF-8 validity check is capped at 1 << 20 bytes, far more than this text holds.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1 << 20));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The single byte comes back as the two-byte UTF-8 form of é, which shows it was mapped as
    // Windows-1252.
    EXPECT_EQ (xml->getStringAttribute ("b"), juce::String::fromUTF8 ("caf\xc3\xa9"));
}
