// Symbolic links inside the library folders: they may lead anywhere inside, never outside.

#include "model/Favourites.h"
#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using vesk::test::snapshotOf;

// A minimal version-2 preset whose author is "A". The tests read that author back to tell a preset
// read through a link apart from one that was refused, which reads as an empty author.
const juce::String presetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<VESKPRESET version=\"2\"><META author=\"A\"/><PARAMS><PARAM id=\"mix\" value=\"0.8\"/></PARAMS></VESKPRESET>";

// Creates the parent folder first because replaceWithText does not. ASSERT_TRUE inside a void
// helper returns only from the helper, so the calling test goes on after a failed write.
void writeFile (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
}

// juce's createSymbolicLink is called on the file the link leads to and is given the path of the
// link to make, so the call reads backwards. Passing false leaves an existing file at linkFile in
// place.
void link (const juce::File& linkFile, const juce::File& target)
{
    linkFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.createSymbolicLink (linkFile, false)) << linkFile.getFullPathName();
}
} // namespace

TEST (LibraryLinks, PresetsBehindALinkOutsideAreNeitherListedReadWrittenNorDeleted)
{
    // The temporary home makes appDataFolder, and every library call below, work inside a folder
    // of its own.
    test::ScopedTempHome home;
    const auto presets = home.appDataFolder().getChildFile ("Presets");
    const auto outside = home.folder().getChildFile ("outside");

    writeFile (presets.getChildFile ("Pads/Warm.xml"), presetText);
    writeFile (outside.getChildFile ("Stolen.xml"), presetText);
    // The links cover each case. "Root" and "Out" lead to folders outside the library, "Away.xml"
    // to a file outside, "Pads/Again" to a folder that holds it, "Alias" is a second way into
    // "Pads", and "Linked.xml" leads to a file inside.
    link (presets.getChildFile ("Root"), juce::File ("/"));
    link (presets.getChildFile ("Out"), outside);
    link (presets.getChildFile ("Away.xml"), outside.getChildFile ("Stolen.xml"));
    link (presets.getChildFile ("Pads/Again"), presets.getChildFile ("Pads")); // a cycle
    link (presets.getChildFile ("Alias"), presets.getChildFile ("Pads")); // listed before "Pads" by name
    link (presets.getChildFile ("Linked.xml"), presets.getChildFile ("Pads/Warm.xml"));

    // The link to "/" would walk the whole system (through /proc, for ever); the folder reached
    // by its own path wins over the links to it, and each folder is listed once.
    EXPECT_EQ (scanPresets(), juce::StringArray ({ "Linked", "Pads/Warm" }));

    // The snapshot is taken before the refused calls, so any file they write, change or remove
    // outside shows up as a difference.
    const auto outsideBefore = snapshotOf (outside);
    FavouritesList favourites;

    // Each path reaches a file only through a link that leaves the library. Reading, reading its
    // metadata and deleting must all fail, and the metadata comes back with an empty author rather
    // than "A".
    for (auto* path : { "Out/Stolen", "Away", "Root/etc/passwd" })
    {
        LoadedPreset loaded;
        EXPECT_FALSE (readPresetFile (path, loaded)) << path;
        EXPECT_EQ (readPresetMeta (path).author, "") << path;
        EXPECT_FALSE (deleteUserPreset (path, favourites)) << path;
    }

    // An empty name back means the write was refused. Saving under "Away" would otherwise go
    // through the link onto Stolen.xml.
    EXPECT_EQ (writePresetFile ("Away", juce::ValueTree ("PARAMS"), {}, false), "");
    EXPECT_EQ (snapshotOf (outside), outsideBefore);
    // The delete through "Root" must have left the system file where it was.
    EXPECT_TRUE (juce::File ("/etc/passwd").existsAsFile());

    // Links that stay inside work.
    LoadedPreset loaded;
    // The scan listed only "Linked" and "Pads/Warm", yet reading through either inside link still
    // works, and so does reading the metadata through "Alias".
    EXPECT_TRUE (readPresetFile ("Linked", loaded));
    EXPECT_TRUE (readPresetFile ("Alias/Warm", loaded));
    EXPECT_EQ (readPresetMeta ("Alias/Warm").author, "A");

    // The link to "/" is removed before the temporary home is cleared, so the clearing never meets
    // a link that leads to the root of the system.
    presets.getChildFile ("Root").deleteFile();
}

TEST (LibraryLinks, ALinkedPresetsOrConfigFolderKeepsWorking)
{
    // Each round makes one folder on the way to the presets a link to "elsewhere" inside the
    // temporary home. Listing, reading, writing, deleting and stories must all work as if the
    // folder were real.
    for (auto* linked : { ".config", ".config/Vesk/Presets" })
    {
        test::ScopedTempHome home;
        const auto linkFile = home.folder().getChildFile (linked);
        const auto real = home.folder().getChildFile ("elsewhere");
        real.createDirectory();
        link (linkFile, real);

        const auto presets = home.appDataFolder().getChildFile ("Presets");
        writeFile (presets.getChildFile ("Pads/Warm.xml"), presetText);

        EXPECT_EQ (scanPresets(), juce::StringArray ({ "Pads/Warm" })) << linked;
        LoadedPreset loaded;
        EXPECT_TRUE (readPresetFile ("Pads/Warm", loaded)) << linked;
        // writePresetFile answers with the name it saved under; here "New" shows the save went
        // through the linked folder.
        EXPECT_EQ (writePresetFile ("New", juce::ValueTree ("PARAMS"), {}, false), "New") << linked;
        EXPECT_TRUE (presets.getChildFile ("New.xml").existsAsFile()) << linked;

        FavouritesList favourites;
        EXPECT_TRUE (deleteUserPreset ("New", favourites)) << linked;
        EXPECT_FALSE (presets.getChildFile ("New.xml").exists()) << linked;

        StoryFileData story;
        story.count = 1;
        ASSERT_TRUE (writeStoryFile ("Tale", story)) << linked;
        EXPECT_EQ (listStories(), juce::StringArray ({ "Tale" })) << linked;
    }
}

TEST (LibraryLinks, ThePackIsNeverInstalledThroughALinkOutside)
{
    // The pack's folder is linked once to an existing folder outside and once to a path under it
    // that does not exist.
    for (auto* target : { "outside", "outside/missing" })
    {
        test::ScopedTempHome home;
        const auto outside = home.folder().getChildFile ("outside");
        outside.createDirectory();
        const auto presets = home.appDataFolder().getChildFile ("Presets");
        presets.createDirectory();
        link (presets.getChildFile ("VESK SPEED"), home.folder().getChildFile (target));

        // The installer still counts what it found but installs nothing, records nothing in the
        // "packs" setting, and leaves the outside folder empty.
        const auto result = installPresetPacks();
        EXPECT_EQ (result.found, 13) << target;
        EXPECT_EQ (result.installed, 0) << target;
        EXPECT_FALSE (result.recorded) << target;
        EXPECT_EQ (readUiSetting ("packs"), "") << target;
        EXPECT_EQ (snapshotOf (outside).size(), 0) << target;
    }
}

TEST (LibraryLinks, StoriesAndShapesBehindALinkOutsideAreRefused)
{
    test::ScopedTempHome home;
    const auto outside = home.folder().getChildFile ("outside");
    const auto stories = home.appDataFolder().getChildFile ("Stories");
    const auto shapes = home.appDataFolder().getChildFile ("Shapes");

    // The story is written the normal way and then copied outside, so the outside file has valid
    // content and only its place gets it refused.
    StoryFileData story;
    story.count = 1;
    ASSERT_TRUE (writeStoryFile ("Mine", story));
    outside.createDirectory();
    stories.getChildFile ("Mine.story").copyFileTo (outside.getChildFile ("Theirs.story"));
    writeFile (outside.getChildFile ("Theirs.shape"), "0.3,");
    writeFile (shapes.getChildFile ("Mine.shape"), "0.7,");

    // Both "Away" links lead outside. "Same.story" is a link to a story inside, which must be
    // listed and read like any other.
    link (stories.getChildFile ("Away.story"), outside.getChildFile ("Theirs.story"));
    link (shapes.getChildFile ("Away.shape"), outside.getChildFile ("Theirs.shape"));
    link (stories.getChildFile ("Same.story"), stories.getChildFile ("Mine.story"));

    // The lists leave out links that lead outside but keep the inside link.
    EXPECT_EQ (listStories(), juce::StringArray ({ "Mine", "Same" }));
    EXPECT_EQ (listShapes(), juce::StringArray ({ "Mine" }));

    const auto outsideBefore = snapshotOf (outside);
    StoryFileData read;
    EXPECT_FALSE (readStoryFile ("Away", read));
    EXPECT_TRUE (readStoryFile ("Same", read));
    float out[128];
    EXPECT_FALSE (loadShape ("Away", out, nullptr, nullptr));
    EXPECT_TRUE (loadShape ("Mine", out, nullptr, nullptr));

    // Writes through the outside links are refused as well, and the snapshot shows both outside
    // files unchanged.
    EXPECT_FALSE (writeStoryFile ("Away", story));
    const float values[] = { 0.1f, 0.9f };
    EXPECT_FALSE (saveShapeFile ("Away", values, 2, 0.0f, 1.0f));
    EXPECT_EQ (snapshotOf (outside), outsideBefore);
}
