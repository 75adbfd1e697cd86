/*
 * Tests the preset library against a temporary home folder: saving, listing, reading, deleting and
 * applying preset files, the favourites bookkeeping that follows deletes and listings, and the
 * covers tags. TreeOwner holds a tree of the real parameter layout so reads and writes use real
 * ids. presetText builds XML with a chosen root, letting cases vary version, letter case and META
 * placement. Many tests snapshot the home folder before a failing call and compare it afterwards,
 * so a refused write, read or delete must leave the files untouched. Names passed in are relative
 * to the presets folder; paths that try to leave it, and hidden entries, are refused.
 */
#include "model/AppDataFolder.h"
#include "model/CurveStateCodec.h"
#include "model/Favourites.h"
#include "model/LaneModel.h"
#include "model/ParameterWrites.h"
#include "model/PresetLibrary.h"
#include "model/UserSettings.h"
#include "processor/ParameterLayout.h"
#include "support/TestSupport.h"

#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <set>
#include <sys/resource.h>

using namespace vesk;

namespace
{
using vesk::test::snapshotOf;

/** A bare processor that owns a parameter tree of the real layout. */
class TreeOwner : public vesk::test::TreeHostProcessor
{
public:
    TreeOwner()
        : vesk::test::TreeHostProcessor (createParameterLayout()) {}

    // get falls back to -12345 when the value cannot be read, so a failed lookup shows as an
    // obviously wrong number; set ignores the write's result.
    float get (ParamId id) { return getPlainValue (parameters, id, -12345.0f); }
    void set (ParamId id, float v) { setParameterPlainValue (parameters, id, v); }

    juce::AudioProcessorValueTreeState& parameters = tree;
};

// The presets folder sits in the app data folder of the temporary home and may not exist yet.
juce::File presets (const test::ScopedTempHome& home)
{
    return home.appDataFolder().getChildFile ("Presets");
}

// Parent folders are created first, so nested names such as Pads/Deep/Sub.xml can be written. A
// failed ASSERT returns only from this helper, not from the calling test.
void writeFile (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text));
}

// Passing empty rootOpen and rootClose gives a bare PARAMS document with no wrapping root.
juce::String presetText (const juce::String& rootOpen, const juce::String& inner, const juce::String& rootClose)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootOpen + inner + rootClose;
}

// Eight PARAM children; the bare read expects exactly 8, and the apply tests check which of these
// values reach the tree.
const juce::String paramsMix08 = "<PARAMS><PARAM id=\"mix\" value=\"0.8\"/><PARAM id=\"fftSize\" value=\"2\"/>"
                                 "<PARAM id=\"speedMode\" value=\"1\"/><PARAM id=\"speedGears\" value=\"3\"/>"
                                 "<PARAM id=\"speedPhysics\" value=\"0.25\"/><PARAM id=\"glide\" value=\"0.1\"/>"
                                 "<PARAM id=\"time\" value=\"1234\"/><PARAM id=\"bypass\" value=\"1\"/></PARAMS>";
} // namespace

//==============================================================================
TEST (PresetLibrary, SaveWritesVersionTwoWithMetaFirstAndReturnsTheCleanedName)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    setDefaultAuthor ("Jo");

    auto state = owner.parameters.copyState();
    state.appendChild (juce::ValueTree ("CURVE").setProperty ("custom", 1, nullptr), nullptr);

    // Surrounding spaces, the '~', '/' and ':' are expected to be stripped, and the returned clean
    // name is also the file stem.
    EXPECT_EQ (writePresetFile ("  ~My/Pre:set  ", state, "delay,speed", true), "MyPreset");
    const auto file = presets (home).getChildFile ("MyPreset.xml");
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    // The declaration ends in CRLF, and META comes before PARAMS in the raw text, not only in
    // element order.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_LT (text.indexOf ("<META"), text.indexOf ("<PARAMS"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VESKPRESET");
    EXPECT_EQ (xml->getStringAttribute ("version"), "2");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "META");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("author"), "Jo");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("covers"), "delay,speed");
    // With the last argument true, META lists the six speed-lane ids as authored.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("authored"),
               "speedRange speedRangeSync speedRangeDiv speedMode speedGears speedPhysics");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "PARAMS");
    // One PARAM per parameter plus one more child, which matches the appended CURVE tree.
    EXPECT_EQ (xml->getChildElement (1)->getNumChildElements(), numParameters + 1);

    const auto meta = readPresetMeta ("MyPreset");
    EXPECT_EQ (meta.author, "Jo");
    EXPECT_EQ (meta.covers, "delay,speed");

    // Without author, covers and authored, META carries no attributes.
    setDefaultAuthor ("");
    // With an empty author, no covers and false, META is written but carries no attributes.
    EXPECT_EQ (writePresetFile ("Plain", state, {}, false), "Plain");
    const auto plain = juce::parseXML (presets (home).getChildFile ("Plain.xml"));
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getChildElement (0)->getNumAttributes(), 0);

    // Unusable names write nothing.
    const auto before = snapshotOf (home.folder());
    // Names made only of dots or tildes, and an invalid state tree, return an empty name and write
    // nothing.
    EXPECT_EQ (writePresetFile ("...", state, {}, false), "");
    EXPECT_EQ (writePresetFile ("~~", state, {}, false), "");
    EXPECT_EQ (writePresetFile ("x", juce::ValueTree(), {}, false), "");
    EXPECT_EQ (snapshotOf (home.folder()), before);
}

// Each failure is made by occupying a path, not by permissions: a file where the folder should be,
// a folder where the file should be, and a file-size limit.
TEST (PresetLibrary, SavingIntoABlockedFolderFailsCleanlyAndKeepsExistingFiles)
{
    // Tests run as root, where permission bits do not stop a write; the folder is blocked
    // by occupying the paths instead, and a full disk is imitated with a file-size limit.
    test::ScopedTempHome home;
    TreeOwner owner;
    const auto state = owner.parameters.copyState();

    // "Presets" is a file.
    writeFile (presets (home), "not a folder");
    EXPECT_EQ (writePresetFile ("A", state, {}, false), "");
    EXPECT_EQ (presets (home).loadFileAsString(), "not a folder");
    presets (home).deleteFile();

    // The target is occupied by a folder.
    writeFile (presets (home).getChildFile ("B.xml").getChildFile ("inside.txt"), "keep");
    EXPECT_EQ (writePresetFile ("B", state, {}, false), "");
    EXPECT_EQ (presets (home).getChildFile ("B.xml").getChildFile ("inside.txt").loadFileAsString(), "keep");

    // The disk fills up while an existing preset is overwritten.
    ASSERT_EQ (writePresetFile ("C", state, "old", false), "C");
    const auto old = presets (home).getChildFile ("C.xml").loadFileAsString();

    // The file-size soft limit is lowered to 2048 bytes and SIGXFSZ ignored, so the oversized
    // write fails instead of ending the process; both are restored right after the write.
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 2048;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto result = writePresetFile ("C", state, "new", false);
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    // The overwrite fails as a whole: the old C.xml text survives, and the hidden-file search
    // finds no leftover temporary file.
    EXPECT_EQ (result, "");
    EXPECT_EQ (presets (home).getChildFile ("C.xml").loadFileAsString(), old);
    EXPECT_EQ (scanPresets(), juce::StringArray ({ "C" })); // no temporary file is left or listed
    EXPECT_EQ (presets (home).findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST (PresetLibrary, ScanListsSubFoldersInNaturalOrderAndSkipsHiddenAndTemporaryFiles)
{
    test::ScopedTempHome home;
    // With no presets folder the listing is empty and must not create the folder.
    EXPECT_TRUE (scanPresets().isEmpty());
    EXPECT_FALSE (presets (home).exists()); // listing creates nothing

    // Expected to be skipped: names starting with '.', including '._' files and hidden folders,
    // the dot-named temporary file, a bare '.xml', non-xml files, and the top folder '~Top'. A '~'
    // name inside a subfolder is kept.
    const char* files[] = { "Preset 10.xml", "Preset 2.xml", "alpha.xml", "Beta.xml", "Pads/Warm.xml", "Pads/Deep/Sub.xml", "sub/~tilde.xml", "~Top/x.xml", "._apple.xml", "a/._b.xml", ".hidden.xml", ".HiddenDir/y.xml", ".Preset 2_temp1a2b3c4d.xml", "a/.xml", "notes.txt", "UPPER.XML" };

    // Built from the full path: a relative path beginning with '~' would name a home folder.
    for (auto* name : files)
        writeFile (juce::File (presets (home).getFullPathName() + "/" + name), "<PARAMS/>");

    // The extension matches in any letter case: "UPPER.XML" is a preset too.
    EXPECT_EQ (scanPresets(), juce::StringArray ({ "alpha", "Beta", "Pads/Deep/Sub", "Pads/Warm", "Preset 2", "Preset 10", "sub/~tilde", "UPPER" }));
}

TEST (PresetLibrary, ExtensionsInAnyLetterCaseListLoadReplaceAndDelete)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    const auto text = presetText ("<VESKPRESET version=\"2\"><META author=\"Ann\"/>", paramsMix08, "</VESKPRESET>");

    for (auto* name : { "Upper.XML", "Mixed.Xml", "Pads/Deep.xMl", "Twice.xml", "Twice.XML" })
        writeFile (presets (home).getChildFile (name), text);

    // Twice.xml and Twice.XML are listed as one preset.
    EXPECT_EQ (scanPresets(), juce::StringArray ({ "Mixed", "Pads/Deep", "Twice", "Upper" }));

    for (auto* path : { "Upper", "Mixed", "Pads/Deep", "Twice" })
    {
        LoadedPreset loaded;
        EXPECT_TRUE (readPresetFile (path, loaded)) << path;
        EXPECT_EQ (readPresetMeta (path).author, "Ann") << path;
    }

    // A save of that name replaces the file that is there, under its own name.
    ASSERT_EQ (writePresetFile ("Upper", owner.parameters.copyState(), "new", false), "Upper");
    EXPECT_FALSE (presets (home).getChildFile ("Upper.xml").exists());
    EXPECT_TRUE (presets (home).getChildFile ("Upper.XML").loadFileAsString().contains ("covers=\"new\""));
    EXPECT_EQ (scanPresets().size(), 4);

    FavouritesList favourites;
    // The delete finds Mixed.Xml despite the mixed-case extension.
    EXPECT_TRUE (deleteUserPreset ("Mixed", favourites));
    EXPECT_FALSE (presets (home).getChildFile ("Mixed.Xml").exists());
    EXPECT_EQ (scanPresets(), juce::StringArray ({ "Pads/Deep", "Twice", "Upper" }));
}

TEST (PresetLibrary, ANameTooLongForAFileIsRefusedWithItsReason)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    const auto cjk = juce::String::fromUTF8 ("\xe9\x9f\xb3"); // three bytes in UTF-8

    struct Case
    {
        juce::String name;
        bool saved;
    };

    // The limit is counted in UTF-8 bytes, not characters: 79 three-byte characters (237 bytes)
    // fit and one more byte fails, while 128 one-byte characters fit.
    const Case cases[] = {
        { juce::String::repeatedString (cjk, 100), false }, // 300 bytes, 100 characters
        { juce::String::repeatedString (cjk, 79), true }, // 237 bytes: the longest that fits
        { juce::String::repeatedString (cjk, 79) + "a", false }, // 238 bytes
        { juce::String::repeatedString ("a", 128), true },
    };

    for (const auto& c : cases)
    {
        juce::String reason;
        const auto before = snapshotOf (home.folder());
        const auto result = writePresetFile (c.name, owner.parameters.copyState(), {}, false, &reason);

        if (c.saved)
        {
            EXPECT_EQ (result, c.name);
            EXPECT_TRUE (presets (home).getChildFile (c.name + ".xml").existsAsFile());
            EXPECT_TRUE (reason.isEmpty()) << reason;
        }
        else
        {
            EXPECT_EQ (result, "");
            // A refused name reports this exact reason, with the .xml extension, and leaves the
            // folder snapshot unchanged.
            EXPECT_EQ (reason, "Could not write \"" + c.name + ".xml\": file name too long");
            EXPECT_EQ (snapshotOf (home.folder()), before);
        }
    }
}

TEST (PresetLibrary, MetaIsReadFromTheStartOfTheFileOnly)
{
    test::ScopedTempHome home;
    const auto dir = presets (home);

    struct Case
    {
        const char* name;
        juce::String text;
        const char* author;
        const char* covers;
    };

    // Over 4200 characters of comment push META past the start of the file that readPresetMeta
    // inspects, so the "late" case reads no author.
    const juce::String padding = "<!--" + juce::String::repeatedString ("x", 4200) + "-->";

    // quoted: a '>' inside single- or double-quoted values does not end the tag; open: a META with
    // a separate closing tag still gives its author; after, lower-case root, bare and broken all
    // give empty fields.
    const Case cases[] = {
        { "ok", presetText ("<VESKPRESET version=\"2\">", "<META author=\"A\" covers=\"delay\"/>" + paramsMix08, "</VESKPRESET>"), "A", "delay" },
        { "quoted", presetText ("<VESKPRESET version=\"2\">", "<META covers=\"a>b\" author='x>y'/>" + paramsMix08, "</VESKPRESET>"), "x>y", "a>b" },
        { "open", presetText ("<VESKPRESET version=\"2\">", "<META author=\"A\">"
                                                            "</META>"
                                                                + paramsMix08,
                              "</VESKPRESET>"),
          "A",
          "" },
        { "late", presetText ("<VESKPRESET version=\"2\">" + padding, "<META author=\"A\"/>" + paramsMix08, "</VESKPRESET>"), "", "" },
        { "after", presetText ("<VESKPRESET version=\"2\">", paramsMix08 + "<META author=\"A\"/>", "</VESKPRESET>"), "", "" },
        { "lower", presetText ("<veskpreset version=\"2\">", "<META author=\"A\"/>" + paramsMix08, "</veskpreset>"), "", "" },
        { "bare", presetText ({}, paramsMix08, {}), "", "" },
        { "broken", "<VESKPRESET version=\"2\"><META author=\"A", "", "" },
    };

    for (const auto& c : cases)
    {
        writeFile (dir.getChildFile (juce::String (c.name) + ".xml"), c.text);
        const auto meta = readPresetMeta (c.name);
        EXPECT_EQ (meta.author, juce::String (c.author)) << c.name;
        EXPECT_EQ (meta.covers, juce::String (c.covers)) << c.name;
    }

    // A missing file gives empty fields rather than an error.
    EXPECT_EQ (readPresetMeta ("missing").author, "");
}

TEST (PresetLibrary, ReadAcceptsVersionOneAndTwoAndBareParamsIgnoringCase)
{
    test::ScopedTempHome home;
    const auto dir = presets (home);

    // Authored lists split on commas and spaces alike; blank entries from leading, doubled or
    // trailing separators are dropped, giving two ids in each case.
    writeFile (dir.getChildFile ("v1.xml"), presetText ("<VESKPRESET version=\"1\">", "<META authored=\"speedMode,speedGears\"/>" + paramsMix08, "</VESKPRESET>"));
    writeFile (dir.getChildFile ("v2.xml"), presetText ("<veskpreset version=\"2\">", "<meta authored=\" speedMode  speedRange,\"/>" + paramsMix08.replace ("PARAMS", "Params"), "</veskpreset>"));
    writeFile (dir.getChildFile ("bare.xml"), presetText ({}, paramsMix08.replace ("PARAMS", "params"), {}));

    LoadedPreset loaded;
    ASSERT_TRUE (readPresetFile ("v1", loaded));
    EXPECT_EQ (loaded.state.getType().toString(), "PARAMS");
    EXPECT_EQ (loaded.authored, juce::StringArray ({ "speedMode", "speedGears" }));

    ASSERT_TRUE (readPresetFile ("v2", loaded));
    EXPECT_EQ (loaded.state.getType().toString(), "PARAMS"); // never "Params": the host state must stay loadable
    EXPECT_EQ (loaded.authored, juce::StringArray ({ "speedMode", "speedRange" }));

    ASSERT_TRUE (readPresetFile ("bare", loaded));
    EXPECT_EQ (loaded.state.getType().toString(), "PARAMS");
    EXPECT_TRUE (loaded.authored.isEmpty());
    // A bare PARAMS file is read too, keeping all eight children and authoring nothing.
    EXPECT_EQ (loaded.state.getNumChildren(), 8);
}

TEST (PresetLibrary, MalformedFilesAreRefusedAndChangeNothing)
{
    test::ScopedTempHome home;
    const auto dir = presets (home);

    // Refused cases: versions other than 1 and 2, no version, no PARAMS, another root, truncated
    // XML, empty text and binary bytes.
    const std::pair<const char*, juce::String> cases[] = {
        { "v3", presetText ("<VESKPRESET version=\"3\">", paramsMix08, "</VESKPRESET>") },
        { "v0", presetText ("<VESKPRESET version=\"0\">", paramsMix08, "</VESKPRESET>") },
        { "noversion", presetText ("<VESKPRESET>", paramsMix08, "</VESKPRESET>") },
        { "noparams", presetText ("<VESKPRESET version=\"2\">", "<META author=\"A\"/>", "</VESKPRESET>") },
        { "otherroot", presetText ("<VESKSTORY count=\"1\">", paramsMix08, "</VESKSTORY>") },
        { "broken", "<VESKPRESET version=\"2\"><PARAMS><PARAM id=\"mix\" value=\"0.8\"" },
        { "empty", "" },
        { "binary", juce::String::repeatedString ("\x01\x02", 50) },
    };

    for (const auto& [name, text] : cases)
        writeFile (dir.getChildFile (juce::String (name) + ".xml"), text);

    // A folder with a preset's name must not be read as a preset.
    dir.getChildFile ("folder.xml").createDirectory();

    // Larger than the 4 MiB limit, though otherwise a good preset.
    writeFile (dir.getChildFile ("huge.xml"),
               presetText ("<VESKPRESET version=\"2\">", "<!--" + juce::String::repeatedString ("x", 4 * 1024 * 1024) + "-->" + paramsMix08, "</VESKPRESET>"));

    TreeOwner owner;
    owner.set (ParamId::mix, 0.3f);
    const auto before = snapshotOf (home.folder());
    // The state is captured as text, so any change made by a refused read would show.
    const auto stateBefore = owner.parameters.copyState().toXmlString();

    for (const auto& [name, text] : cases)
    {
        LoadedPreset loaded;
        EXPECT_FALSE (readPresetFile (name, loaded)) << name;
    }

    for (auto* name : { "folder", "huge", "missing" })
    {
        LoadedPreset loaded;
        EXPECT_FALSE (readPresetFile (name, loaded)) << name;
    }

    EXPECT_EQ (snapshotOf (home.folder()), before);
    EXPECT_EQ (owner.parameters.copyState().toXmlString(), stateBefore);
}

TEST (PresetLibrary, PathsFromOutsideNeverLeaveThePresetsFolder)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    FavouritesList favourites;

    const auto good = presetText ("<VESKPRESET version=\"2\">", "<META author=\"Outside\"/>" + paramsMix08, "</VESKPRESET>");
    writeFile (home.appDataFolder().getChildFile ("x.xml"), good);
    writeFile (home.folder().getChildFile ("x.xml"), good);
    writeFile (presets (home).getChildFile (".hidden.xml"), good);
    writeFile (presets (home).getChildFile ("a/.hidden.xml"), good);
    writeFile (presets (home).getChildFile (".dir/y.xml"), good);
    const auto outsideAbsolute = home.folder().getChildFile ("abs");
    writeFile (outsideAbsolute.getChildFile ("z.xml"), good);

    // Escapes with '..' in either slash style, absolute paths, a home-relative '~', hidden files
    // or folders, and an empty name must fail for read, meta and delete alike.
    const juce::String paths[] = { "../x", "a/../../x", "../../../x", "/etc/passwd", outsideAbsolute.getFullPathName() + "/z", "~/x", ".hidden", "a/.hidden", ".dir/y", "a/./../../x", "..\\x", "" };

    const auto before = snapshotOf (home.folder());

    for (const auto& path : paths)
    {
        LoadedPreset loaded;
        EXPECT_FALSE (readPresetFile (path, loaded)) << path;
        EXPECT_EQ (readPresetMeta (path).author, "") << path;
        EXPECT_FALSE (deleteUserPreset (path, favourites)) << path;
    }

    EXPECT_EQ (snapshotOf (home.folder()), before);
    EXPECT_TRUE (juce::File ("/etc/passwd").existsAsFile());
}

TEST (PresetLibrary, DeleteMovesToTheTrashAndForgetsTheFavourite)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    ASSERT_EQ (writePresetFile ("Warm", owner.parameters.copyState(), {}, false), "Warm");
    // U:Warm appears twice; a successful delete must remove both lines and keep the F: entry.
    writeFile (home.appDataFolder().getChildFile ("favourites.txt"), "U:Warm\r\nF:Synced Throw\r\nU:Warm");

    FavouritesList favourites;
    // A delete of a preset that is not there fails and leaves the favourites file unchanged.
    EXPECT_FALSE (deleteUserPreset ("Cold", favourites));
    EXPECT_EQ (home.appDataFolder().getChildFile ("favourites.txt").loadFileAsString(), "U:Warm\r\nF:Synced Throw\r\nU:Warm");

    EXPECT_TRUE (deleteUserPreset ("Warm", favourites));
    EXPECT_FALSE (presets (home).getChildFile ("Warm.xml").exists());
    EXPECT_EQ (home.appDataFolder().getChildFile ("favourites.txt").loadFileAsString(), "F:Synced Throw");

    // Exactly one Warm file is expected in the trash's files folder inside the temporary home.
    const auto trash = home.folder().getChildFile (".local/share/Trash/files");
    EXPECT_EQ (trash.findChildFiles (juce::File::findFiles, false, "Warm*").size(), 1);
}

TEST (PresetLibrary, StarsAreOnlyForPresetsThatExist)
{
    // Each starred key names a preset, "Gone" one that another instance deleted, or that was
    // removed by hand.
    test::ScopedTempHome home;
    TreeOwner owner;
    ASSERT_EQ (writePresetFile ("Here", owner.parameters.copyState(), {}, false), "Here");
    writeFile (presets (home).getChildFile ("Pads/Deep.xml"), "preset");
    const auto favourites = home.appDataFolder().getChildFile ("favourites.txt");
    const auto keysInFile = [&favourites]
    { return juce::StringArray::fromLines (favourites.loadFileAsString()); };

    // A delete that finds the file gone still takes its star.
    writeFile (favourites, "U:Gone\r\nF:Synced Throw\r\nU:Here");
    FavouritesList list;
    juce::String reason;
    // The delete fails with this reason, yet the star of the missing preset is still removed from
    // the file.
    EXPECT_FALSE (deleteUserPreset ("Gone", list, &reason));
    EXPECT_EQ (reason, "\"Gone\" is no longer in the presets folder.");
    EXPECT_EQ (keysInFile(), juce::StringArray ({ "F:Synced Throw", "U:Here" }));

    // A star is given only to a preset that exists when it is stored.
    juce::String starFailure;
    // The callback receives the write result; starring a missing preset reports this failure and
    // the star is not kept.
    list.toggleFavourite (true, "Gone", [&starFailure] (const UserFileWrite& write)
                          { starFailure = write.saved ? "saved" : write.failure; });
    EXPECT_EQ (starFailure, "\"Gone\" is no longer in the presets folder");
    EXPECT_FALSE (list.isFavourite (true, "Gone"));
    // Pads/Deep exists, so its star is appended and stored.
    list.toggleFavourite (true, "Pads/Deep");
    EXPECT_EQ (keysInFile(), juce::StringArray ({ "F:Synced Throw", "U:Here", "U:Pads/Deep" }));

    // A listing drops the stars of the presets it did not find, where they are still gone when the
    // change is stored: "Late" was saved after the listing and keeps its star; keys of programs
    // and presets listed stay, in their order.
    writeFile (favourites, "U:Gone\r\nU:Here\r\nF:Synced Throw\r\nU:Gone\r\nU:Late\r\nU:Pads/Deep\r\nU:../x");
    // Listing happens before Late.xml exists. Storing rechecks existence, so Late keeps its star,
    // while both Gone lines and the escaping ../x go, and the kept keys stay in order.
    const auto listed = scanPresets();
    writeFile (presets (home).getChildFile ("Late.xml"), "preset");
    FavouritesList shown;
    shown.forgetGonePresets (listed);
    EXPECT_EQ (keysInFile(), juce::StringArray ({ "U:Here", "F:Synced Throw", "U:Late", "U:Pads/Deep" }));
    EXPECT_EQ (shown.keys(), keysInFile());

    // Nothing to drop: the file is not written.
    const auto modified = favourites.getLastModificationTime();
    // Backdating the file by an hour makes an unneeded write visible: the time must stay
    // backdated.
    ASSERT_TRUE (favourites.setLastModificationTime (modified - juce::RelativeTime::hours (1)));
    shown.forgetGonePresets (scanPresets());
    EXPECT_EQ (favourites.getLastModificationTime(), modified - juce::RelativeTime::hours (1));

    // Without a presets folder a listing finds nothing, which says nothing about the stars.
    ASSERT_TRUE (presets (home).deleteRecursively());
    // An empty listing with no presets folder must drop no star.
    shown.forgetGonePresets ({});
    EXPECT_EQ (keysInFile(), juce::StringArray ({ "U:Here", "F:Synced Throw", "U:Late", "U:Pads/Deep" }));
}

TEST (PresetLibrary, DeleteKeepsThePresetWhenTheTrashCannotTakeIt)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    ASSERT_EQ (writePresetFile ("Warm", owner.parameters.copyState(), {}, false), "Warm");
    writeFile (home.appDataFolder().getChildFile ("favourites.txt"), "U:Warm");
    const auto preset = presets (home).getChildFile ("Warm.xml");
    const auto content = preset.loadFileAsString();

    // The trash folder's place is taken by a file.
    writeFile (home.folder().getChildFile (".local/share/Trash"), "not a folder");

    FavouritesList favourites;
    juce::String reason;
    // With the trash's place taken by a file, the delete fails with a one-line reason, and both
    // the preset and its favourite stay.
    EXPECT_FALSE (deleteUserPreset ("Warm", favourites, &reason));
    EXPECT_TRUE (reason.startsWith ("Kept \"Warm\": the trash cannot take it (")) << reason;
    EXPECT_FALSE (reason.containsChar ('\n'));
    EXPECT_EQ (preset.loadFileAsString(), content);
    EXPECT_EQ (home.appDataFolder().getChildFile ("favourites.txt").loadFileAsString(), "U:Warm");
}

TEST (PresetLibrary, ApplyKeepsInstanceSettingsLocksAndUnauthoredSpeedParameters)
{
    test::ScopedTempHome home;
    TreeOwner owner;
    // Instance values set before the apply; the checks below show which of them survive the
    // preset.
    owner.set (ParamId::fftSize, 1.0f);
    owner.set (ParamId::speedMode, 0.0f);
    owner.set (ParamId::speedGears, 1.0f);
    owner.set (ParamId::speedPhysics, 0.9f);
    owner.set (ParamId::glide, 0.7f);
    owner.set (ParamId::mix, 0.3f);
    owner.parameters.state.setProperty ("uiSkin", 3, nullptr);

    LoadedPreset preset;
    // The preset's PARAMS carries uiSkin, uiView and mixLock properties, and its authored list
    // spells SpeedPhysics in another letter case than the real id.
    ASSERT_TRUE (parsePresetText (presetText ("<VESKPRESET version=\"2\">", "<META authored=\"speedMode,speedGears,SpeedPhysics\"/>" + paramsMix08.replace ("<PARAMS>", "<PARAMS uiSkin=\"1\" uiView=\"4\" mixLock=\"1\">"), "</VESKPRESET>"), preset));

    std::optional<StateLoadMode> laneMode;
    int legacyApplied = -2;
    PresetLoadHooks hooks;
    // Returns 2 only for a PARAMS tree, so legacyApplied becoming 2 shows the preset tree was
    // passed to this hook.
    hooks.findLegacyShimmerIndex = [] (const juce::ValueTree& t)
    { return t.getType().toString() == "PARAMS" ? 2 : -1; };
    hooks.applyLegacyShimmerIndex = [&] (int i)
    { legacyApplied = i; };
    hooks.readLaneCurves = [&] (const juce::ValueTree&, StateLoadMode mode)
    { laneMode = mode; };

    float referenceMix = 0.5f;
    // referenceMix is in-out: here it takes the preset's mix of 0.8.
    applyPresetTree (owner.parameters, preset.state, preset.authored, referenceMix, hooks);

    EXPECT_EQ (laneMode, StateLoadMode::preset);
    EXPECT_EQ (legacyApplied, 2);
    EXPECT_FLOAT_EQ (owner.get (ParamId::time), 1234.0f); // taken from the preset
    EXPECT_FLOAT_EQ (owner.get (ParamId::mix), 0.8f);
    EXPECT_FLOAT_EQ (referenceMix, 0.8f);
    EXPECT_FLOAT_EQ (owner.get (ParamId::glide), 0.1f);
    EXPECT_FLOAT_EQ (owner.get (ParamId::fftSize), 1.0f); // always kept
    EXPECT_FLOAT_EQ (owner.get (ParamId::bypass), 0.0f);
    EXPECT_FLOAT_EQ (owner.get (ParamId::speedMode), 1.0f); // authored
    EXPECT_FLOAT_EQ (owner.get (ParamId::speedGears), 3.0f); // authored
    EXPECT_NEAR (owner.get (ParamId::speedPhysics), 0.9f, 1e-6); // 'SpeedPhysics' is another letter case
    EXPECT_EQ ((int) owner.parameters.state["uiSkin"], 3); // the instance had one
    EXPECT_EQ ((int) owner.parameters.state["uiView"], 4); // the instance had none
    EXPECT_EQ ((int) owner.parameters.state["mixLock"], 0); // the preset's lock is ignored
    EXPECT_EQ ((int) owner.parameters.state["motionLock"], 0);

    // With both locks on: mix and glide stay, lanes are read motion-locked, and releasing
    // the mix lock later can restore the preset's mix from referenceMix.
    owner.set (ParamId::mix, 0.2f);
    owner.set (ParamId::glide, 0.6f);
    owner.parameters.state.setProperty ("mixLock", 1, nullptr);
    owner.parameters.state.setProperty ("motionLock", 1, nullptr);
    LoadedPreset bare;
    ASSERT_TRUE (parsePresetText (presetText ({}, paramsMix08, {}), bare));
    // With both locks set, mix and glide keep their instance values, lanes load motion-locked, and
    // referenceMix keeps the preset's 0.8 for a later unlock.
    applyPresetTree (owner.parameters, bare.state, bare.authored, referenceMix, hooks);

    EXPECT_EQ (laneMode, StateLoadMode::motionLocked);
    EXPECT_FLOAT_EQ (owner.get (ParamId::mix), 0.2f);
    EXPECT_FLOAT_EQ (referenceMix, 0.8f);
    EXPECT_FLOAT_EQ (owner.get (ParamId::glide), 0.6f);
    EXPECT_FLOAT_EQ (owner.get (ParamId::speedMode), 1.0f); // kept: a bare tree authors nothing
    EXPECT_EQ ((int) owner.parameters.state["mixLock"], 1);
    EXPECT_EQ ((int) owner.parameters.state["motionLock"], 1);
}

TEST (PresetLibrary, NonFiniteParameterValuesFallBackToDefaults)
{
    TreeOwner owner;
    owner.set (ParamId::time, 900.0f);
    LoadedPreset preset;
    // "nan" and "inf" parse, but the apply uses the defaults instead: time 400 and mix 0.5, and
    // referenceMix stays finite.
    ASSERT_TRUE (parsePresetText ("<PARAMS><PARAM id=\"time\" value=\"nan\"/><PARAM id=\"mix\" value=\"inf\"/></PARAMS>", preset));

    float referenceMix = 0.5f;
    applyPresetTree (owner.parameters, preset.state, preset.authored, referenceMix, {});
    EXPECT_FLOAT_EQ (owner.get (ParamId::time), 400.0f);
    EXPECT_FLOAT_EQ (owner.get (ParamId::mix), 0.5f);
    EXPECT_TRUE (std::isfinite (referenceMix));
}

TEST (PresetLibrary, WhatAPresetOmitsKeepsItsValueAsInAHostState)
{
    TreeOwner owner;
    owner.set (ParamId::feedback, 0.7f);
    owner.set (ParamId::time, 900.0f);
    owner.set (ParamId::shimSemis, 7.0f);

    // An older preset: no "feedback", and "shimmerPitch" in place of "shimSemis".
    LoadedPreset preset;
    // The preset lacks feedback and has the older shimmerPitch; the instance's feedback of 0.7 is
    // expected to survive.
    ASSERT_TRUE (parsePresetText ("<PARAMS><PARAM id=\"time\" value=\"1234\"/><PARAM id=\"shimmerPitch\" value=\"0\"/></PARAMS>", preset));

    int legacy = -2;
    PresetLoadHooks hooks;
    hooks.findLegacyShimmerIndex = [] (const juce::ValueTree& t)
    { return findLegacyShimmerIndex (t); };
    hooks.applyLegacyShimmerIndex = [&] (int i)
    { legacy = i; };

    float referenceMix = 0.5f;
    applyPresetTree (owner.parameters, preset.state, preset.authored, referenceMix, hooks);

    EXPECT_NEAR (owner.get (ParamId::feedback), 0.7f, 1e-5f); // was reset to its default (0)
    EXPECT_NEAR (owner.get (ParamId::time), 1234.0f, 1e-5f);
    // The legacy index is looked up on the tree before missing ids such as shimSemis are filled
    // in, so shimmerPitch 0 is seen as index 0.
    EXPECT_EQ (legacy, 0); // found before the omitted "shimSemis" was filled in
}

TEST (PresetLibrary, PackPathsCoversTagsAndKeptTables)
{
    // A pack preset needs the exact upper-case pack folder followed by '/' and a name;
    // isFactoryPackPath also accepts the folder alone.
    EXPECT_TRUE (isFactoryPackPreset ("VESK SPEED/Tape Halt"));
    EXPECT_TRUE (isFactoryPackPreset ("VESK SPEED/sub/x"));
    EXPECT_FALSE (isFactoryPackPreset ("VESK SPEED"));
    EXPECT_FALSE (isFactoryPackPreset ("vesk speed/x"));
    EXPECT_TRUE (isFactoryPackPath ("VESK SPEED"));
    EXPECT_FALSE (isFactoryPackPath (""));

    CoversFacts facts;
    EXPECT_EQ (formatCoversTags (facts), "");
    // Lanes 0 and 8 give delay and speed, and a step count of 2 gives story; tags come in a fixed
    // order whatever order the flags were set in.
    facts.laneDrawn[0] = facts.laneDrawn[8] = true;
    facts.storyStepCount = 2;
    facts.matrixInUse = true;
    EXPECT_EQ (formatCoversTags (facts), "delay,speed,story,matrix");
    facts.laneDrawn[3] = facts.delaySplit = facts.anyNodeCurve = true;
    EXPECT_EQ (formatCoversTags (facts), "delay,level,speed,story,split,nodes,matrix");

    TreeOwner owner;
    EXPECT_FALSE (isMatrixInUse (owner.parameters));
    // Moving one modulation parameter off its default is enough for the matrix to count as in use.
    owner.set (ParamId::modLfo2Wid, 0.3f);
    EXPECT_TRUE (isMatrixInUse (owner.parameters));

    // Fixed sizes of both id tables; changing a table means updating these counts.
    EXPECT_EQ (alwaysKeptParameterIds().size(), 28);
    EXPECT_EQ (speedLaneParameterIds().size(), 6);

    // No parameter is listed twice.
    const auto& kept = alwaysKeptParameterIds();
    EXPECT_EQ (std::set<ParamId> (kept.begin(), kept.end()).size(), kept.size());
}

TEST (PresetLibrary, CoversFactsComeFromTheLaneState)
{
    TreeOwner owner;
    LaneState lanes;
    lanes.setDefaults();
    // Default lanes with a step count of 0 yield only delay.
    EXPECT_EQ (formatCoversTags (makeCoversFacts (lanes, 0, owner.parameters)), "delay");

    lanes.curves (Lane::speed).drawn.store (1);
    lanes.curves (Lane::pan).drawn.store (1);
    owner.set (ParamId::modLfo2Wid, 0.3f);
    EXPECT_EQ (formatCoversTags (makeCoversFacts (lanes, 2, owner.parameters)), "delay,pan,speed,story,matrix");

    // NODES mode counts only with two nodes; a split Delay lane tests its edited side.
    lanes.nodeCurves[0].nodesMode = 1;
    // A node curve counts only in NODES mode with at least two nodes: a count of 1 gives false, 2
    // gives true.
    lanes.nodeCurves[0].count = 1;
    EXPECT_FALSE (makeCoversFacts (lanes, 0, owner.parameters).anyNodeCurve);
    lanes.nodeCurves[0].count = 2;
    EXPECT_TRUE (makeCoversFacts (lanes, 0, owner.parameters).anyNodeCurve);
    // With the Delay lane split and its right side edited, the right node curve (count 0) decides,
    // so anyNodeCurve is false although curve 0 has two nodes.
    lanes.delay.split = 1;
    lanes.delay.editSide = 1;
    lanes.nodeCurves[LaneState::rightNodeCurve].count = 0;
    const auto facts = makeCoversFacts (lanes, 0, owner.parameters);
    EXPECT_FALSE (facts.anyNodeCurve);
    EXPECT_TRUE (facts.delaySplit);
}
