/*
 * Table-driven tests of the preset panel's text helpers: browse-key parsing, the wrap-around
 * stepping rule, display-text cleaning and tooltips, display names, the save-name check with its
 * messages, author cleaning, and how long cleaning takes on very long text. Each table row is fed
 * to one free function and every field it returns is compared. The input is streamed into each
 * failure message, so a failing row names itself. Apart from the temporary folder in the
 * file-system check, the tests share no state and may run in any order.
 */
#include "model/AppDataFolder.h"
#include "panels/PresetStepping.h"
#include "panels/SaveNameCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

// Keys are "F:" plus a factory index or "U:" plus a user path. Leading zeros are accepted ("F:007"
// gives 7), but a sign, a space, trailing letters, an empty number or a value too large for an int
// make the key invalid. An invalid key always carries index -1 and an empty path.
TEST (PresetStepping, BrowseKeys)
{
    struct Case
    {
        const char* key;
        BrowseKey::Kind kind;
        int index;
        const char* path;
    };

    const Case cases[] {
        { "F:0", BrowseKey::Kind::Factory, 0, "" },
        { "F:120", BrowseKey::Kind::Factory, 120, "" },
        { "F:007", BrowseKey::Kind::Factory, 7, "" },
        { "F:121", BrowseKey::Kind::Invalid, -1, "" }, // past the programs
        { "F:-1", BrowseKey::Kind::Invalid, -1, "" },
        { "F:", BrowseKey::Kind::Invalid, -1, "" },
        { "F:abc", BrowseKey::Kind::Invalid, -1, "" }, // not program 0
        { "F:12x", BrowseKey::Kind::Invalid, -1, "" },
        { "F: 3", BrowseKey::Kind::Invalid, -1, "" },
        { "F:99999999999", BrowseKey::Kind::Invalid, -1, "" },
        { "U:Pads/Warm", BrowseKey::Kind::User, -1, "Pads/Warm" },
        { "U:", BrowseKey::Kind::Invalid, -1, "" },
        { "X:3", BrowseKey::Kind::Invalid, -1, "" },
        { "", BrowseKey::Kind::Invalid, -1, "" },
    };

    for (const auto& c : cases)
    {
        // 121 is the program count, so valid factory indexes run from 0 to 120 and "F:121" is
        // rejected.
        const auto key = parseBrowseKey (c.key, 121);
        EXPECT_EQ (key.kind, c.kind) << c.key;
        EXPECT_EQ (key.factoryIndex, c.index) << c.key;
        EXPECT_EQ (key.userPath, c.path) << c.key;
    }
}

// Worked rows: (4, 5, +1) wraps to 0 and (0, 5, -1) wraps to 4. A current position outside 0..n-1,
// such as -1 or 7, starts from the first entry going forwards and from the last going backwards. A
// one-entry list stays at 0, and an empty list gives -1.
TEST (PresetStepping, SteppingRuleWrapsAndFallsBackToTheEnds)
{
    struct Case
    {
        int current, n, direction, expected;
    };

    const Case cases[] {
        { 0, 5, 1, 1 },
        { 4, 5, 1, 0 }, // wraps forwards
        { 0, 5, -1, 4 }, // wraps backwards
        { 2, 5, -1, 1 },
        { -1, 5, 1, 0 }, // current not in the list: first forwards
        { -1, 5, -1, 4 }, //                           last backwards
        { 7, 5, 1, 0 },
        { 0, 1, 1, 0 },
        { 0, 1, -1, 0 },
        { -1, 0, 1, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (steppedPosition (c.current, c.n, c.direction), c.expected) << c.current << " " << c.n << " " << c.direction;
}

TEST (PresetStepping, DisplayTextsAndTooltip)
{
    // Tabs and newlines become single spaces. Other control characters are dropped, as the \x01
    // and \x7f of the next row show, and the result is trimmed.
    EXPECT_EQ (cleanDisplayText ("Warm\tPad\nTwo"), "Warm Pad Two");
    EXPECT_EQ (cleanDisplayText ("  \x01Lead\x7f "), "Lead");
    // The two multi-byte separators in this UTF-8 input also come out as spaces. The next row
    // shows that printable multi-byte text passes through unchanged.
    EXPECT_EQ (cleanDisplayText (juce::String::fromUTF8 ("A\xe2\x80\xa8"
                                                         "B\xc2\x85"
                                                         "C")),
               "A B C");
    EXPECT_EQ (cleanDisplayText (juce::String::fromUTF8 ("Caf\xc3\xa9")), juce::String::fromUTF8 ("Caf\xc3\xa9"));

    // The tooltip reads "category/name". An empty name gives the short fallback and ignores the
    // category.
    EXPECT_EQ (presetNameTooltip ("Synced Throw", "Start Here"), "Preset - Start Here/Synced Throw. Click to browse.");
    EXPECT_EQ (presetNameTooltip ("Warm", "User Presets"), "Preset - User Presets/Warm. Click to browse.");
    EXPECT_EQ (presetNameTooltip ("", "Start Here"), "Preset - click to browse.");
}

// A factory name is shown whole, even with a slash. A user name shows only its last path segment,
// cleaned like display text, so "Pads/" shows as empty.
TEST (PresetStepping, DisplayNameOfFactoryProgramsAndUserPresets)
{
    const struct
    {
        bool isUser;
        const char* name;
        const char* shown;
    } cases[] = {
        { false, "Synced Throw", "Synced Throw" },
        { false, "Ping/Pong", "Ping/Pong" }, // a program name is never a path
        { true, "Warm Pad", "Warm Pad" },
        { true, "Pads/Deep/Bottom", "Bottom" },
        { true, "  Lead", "Lead" },
        { true, "Pads/  Glass  ", "Glass" },
        { true, "Pads/Odd\tName\n", "Odd Name" },
        { true, "Pads/", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetDisplayName (c.isUser, c.name), juce::String (c.shown)) << c.name;
}

// Cleaning drops the leading "~~ ." and the surrounding spaces. A clean name that matches an
// existing one gives Replaces. When cleaning changed more than the surrounding spaces, as with
// "Bass", the message is SavesAs. Mere trimming, as with "Brand New", gives the plain library
// message. Blank input is Unusable.
TEST (SaveNameCheck, MessagesAndTheReplaceWarning)
{
    const juce::StringArray existing { "Warm Pad", "Lead" };

    struct Case
    {
        const char* typed;
        bool caseSensitive;
        const char* clean;
        SaveNameCheck::Message message;
        const char* text;
    };

    const Case cases[] {
        { "~~ .Lead", true, "Lead", SaveNameCheck::Message::Replaces, "Replaces the existing preset \"Lead\"." },
        { "~~ .Bass", true, "Bass", SaveNameCheck::Message::SavesAs, "Saves as \"Bass\"." },
        { "Warm Pad", true, "Warm Pad", SaveNameCheck::Message::Replaces, "Replaces the existing preset \"Warm Pad\"." },
        // A case-sensitive file system keeps "warm pad" beside "Warm Pad": no warning there.
        { "warm pad", true, "warm pad", SaveNameCheck::Message::SavesToLibrary, "Saves to your preset library." },
        { "warm pad", false, "warm pad", SaveNameCheck::Message::Replaces, "Replaces the existing preset \"warm pad\"." },
        { "   ", true, "", SaveNameCheck::Message::Unusable, "No usable characters in that name - nothing would be saved." },
        { "", true, "", SaveNameCheck::Message::Unusable, "No usable characters in that name - nothing would be saved." },
        { "  Brand New  ", true, "Brand New", SaveNameCheck::Message::SavesToLibrary, "Saves to your preset library." },
    };

    for (const auto& c : cases)
    {
        const auto check = checkSaveName (c.typed, existing, c.caseSensitive);
        EXPECT_EQ (check.cleanName, c.clean) << c.typed;
        EXPECT_EQ (check.message, c.message) << c.typed;
        // replacesExisting must always agree with the Replaces message.
        EXPECT_EQ (check.replacesExisting, c.message == SaveNameCheck::Message::Replaces) << c.typed;
        // "preset" is the noun used in the text, and the quoted name is the clean one.
        EXPECT_EQ (saveMessageText (check, "preset"), c.text) << c.typed;
    }

    // The default follows the file system of the machine (Linux: case-sensitive).
    EXPECT_EQ (checkSaveName ("warm pad", existing).replacesExisting, ! juce::File::areFileNamesCaseSensitive());
}

TEST (SaveNameCheck, WarningMatchesWhatTheFileSystemDoes)
{
    // Save "Warm Pad", then check a differently cased name against the real folder: the
    // warning must appear exactly when writing that name hits the existing file.
    test::ScopedTempFolder folder;
    const auto existingFile = folder.folder().getChildFile ("Warm Pad.xml");
    ASSERT_TRUE (existingFile.replaceWithText ("x"));

    for (const auto* typed : { "Warm Pad", "warm pad", "WARM PAD" })
    {
        // The default case rule is checked against a real file: the warning must appear exactly
        // when the cleaned name opens the existing file, whether or not this file system folds
        // case.
        const auto check = checkSaveName (typed, { "Warm Pad" });
        const bool fileExists = folder.folder().getChildFile (check.cleanName + ".xml").existsAsFile();
        EXPECT_EQ (check.replacesExisting, fileExists) << typed;
    }
}

TEST (SaveNameCheck, AuthorCleaning)
{
    // Carriage returns and line feeds are removed rather than turned into spaces, so "Ann" and
    // "Lee" join. Text longer than 64 characters is cut to 64.
    EXPECT_EQ (cleanAuthorText ("  Ann\r\nLee  "), "AnnLee");
    EXPECT_EQ (cleanAuthorText (juce::String::repeatedString ("a", 80)).length(), 64);
    EXPECT_EQ (cleanAuthorText (""), "");
}

TEST (PresetText, CleaningCostsAboutAsMuchAsOneCopyOfTheName)
{
    // A state may name a user preset path of up to 4 KB, a preset file name is any length, and a
    // control character may stand at every step: the cleaning walks the text once, like the
    // framework's own character replacement (a walk from the start for every character took 20 s
    // for a megabyte).
    const auto name = juce::String::repeatedString ("Warm\tPad ", 1000000 / 9);

    const auto cleaning = test::bestCpuSeconds ([&]
                                                { cleanDisplayText (name); },
                                                3);
    const auto copying = test::bestCpuSeconds ([&]
                                               { name.replaceCharacter ('\t', ' ').trim(); },
                                               3);
    // Each time is the best of 3 CPU timings. Cleaning may cost up to 20 times one
    // replace-and-trim copy before the test fails.
    EXPECT_LT (cleaning, 20.0 * copying) << cleaning << " s, " << copying << " s";

    const auto cleaned = cleanDisplayText (name);
    // This input has only tabs and spaces, so cleaning must give the same text as the plain
    // replacement.
    EXPECT_EQ (cleaned, name.replaceCharacter ('\t', ' ').trim());
}
