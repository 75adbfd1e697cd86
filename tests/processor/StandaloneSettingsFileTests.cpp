/*
 * Tests the standalone settings file and the plug-in state keeper. Settings text is produced with
 * standaloneSettingsText, must pass checkStandaloneSettingsFile, and is then read back with a
 * plain PropertiesFile. StandaloneSettingsFile collects setValue calls as pending changes. It
 * writes them when the message loop runs its timer after writeDelayMs, when writeIfNeeded is
 * called, or when it is destroyed, and a failed write keeps the change pending. PluginStateKeeper
 * is polled with a time and a reader callback, and stores the state base-64 under "filterState"
 * once it has rested. The last test checks which state file stateFileToOffer proposes.
 */
#include "processor/StandaloneSettings.h"
#include "processor/StandaloneSettingsFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;
using namespace vesk::standalone;

namespace juce
{
// JUCE's own dispatch step (external linkage); the test programs are built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Runs the message loop (and so the timers) for the time given. */
void runMessagesFor (int ms)
{
    // The end time is fixed once, so the loop runs for the given span however long each message
    // takes. When the dispatch call reports no message, the loop sleeps 5 ms instead of spinning.
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

// With an absolute folderName, getDefaultFile resolves to "Vesk.settings" inside that folder. The
// link test relies on this when it builds its own file of the same name.
juce::PropertiesFile::Options settingsOptions (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vesk";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    return options;
}

/** Values the application keeps: a device setup (XML), a base-64 state, the mute, a path. */
juce::StringPairArray typicalValues()
{
    // Each value stresses a different part of the round trip: markup and quotes in an attribute, a
    // base-64 form with '.', '+' and letters of both cases, a non-ASCII path with markup
    // characters, and an empty value.
    juce::StringPairArray values;
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");
    values.set ("shouldMuteInput", "0");
    values.set ("filterState", "12.Cv.AAAbcdefghij+");
    // Wrapping the bytes in CharPointer_UTF8 makes the two-byte sequence one character rather than
    // two Latin-1 ones.
    values.set ("lastStateFile", juce::CharPointer_UTF8 ("/home/u/St\xc3\xa4nde & \"quotes\" <x>.vstate"));
    values.set ("empty", "");
    return values;
}
} // namespace

TEST (StandaloneSettingsFile, WrittenTextPassesTheCheckAndReadsBackEveryValueExactly)
{
    test::ScopedTempFolder folder;
    const auto file = folder.folder().getChildFile ("Vesk.settings");
    const auto values = typicalValues();

    // The text is written as UTF-8 with no header bytes and unchanged line endings, so the checker
    // sees exactly what standaloneSettingsText produced.
    ASSERT_TRUE (file.replaceWithText (standaloneSettingsText (values), false, false, nullptr));
    EXPECT_EQ (checkStandaloneSettingsFile (file), SettingsFileCheck::accepted);

    // Default options are used, so only the file's own text decides what is read.
    juce::PropertiesFile read (file, juce::PropertiesFile::Options());

    for (const auto& key : values.getAllKeys())
        EXPECT_TRUE (read.getValue (key) == values[key]) << key;

    // The counts must match, so no value may be added, split or dropped by the writing and
    // reading.
    EXPECT_EQ (read.getAllProperties().size(), values.size());
}

TEST (StandaloneSettingsFile, ChangesAreWrittenOnceAfterTheDelayAndNothingIsLeftPending)
{
    test::ScopedTempFolder folder;
    const auto options = settingsOptions (folder.folder());
    const auto file = options.getDefaultFile();

    {
        StandaloneSettingsFile settings (options);
        // The file must not exist until a change is written.
        EXPECT_FALSE (file.exists()); // opening writes nothing

        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("windowX", 10);
        EXPECT_TRUE (settings.hasPendingChanges());
        EXPECT_FALSE (file.exists()); // changes made together are written together, a moment later

        // The extra 400 ms leaves room for timer jitter past writeDelayMs.
        runMessagesFor (StandaloneSettingsFile::writeDelayMs + 400);
        EXPECT_FALSE (settings.hasPendingChanges());
        ASSERT_TRUE (file.existsAsFile());

        juce::PropertiesFile read (file, juce::PropertiesFile::Options());
        EXPECT_EQ (read.getIntValue ("windowX"), 10);
        EXPECT_FALSE (read.getBoolValue ("shouldMuteInput", true));

        // The same value again is no change.
        const auto written = file.getLastModificationTime();
        settings.setValue ("windowX", 10);
        EXPECT_FALSE (settings.hasPendingChanges());
        EXPECT_EQ (file.getLastModificationTime(), written);

        // No messages run after this, so only the destructor can write the 20 read back below.
        settings.setValue ("windowX", 20); // pending when the settings close
    }

    juce::PropertiesFile read (file, juce::PropertiesFile::Options());
    EXPECT_EQ (read.getIntValue ("windowX"), 20);
}

TEST (StandaloneSettingsFile, AFailedWriteKeepsTheChangeForTheNextTry)
{
    test::ScopedTempFolder temp;
    // A plain file stands where the settings folder would go, so creating the folder and writing
    // the file both fail.
    const auto blocked = temp.folder().getChildFile ("config"); // a file where the folder belongs
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    const auto options = settingsOptions (blocked);

    StandaloneSettingsFile settings (options);
    settings.setValue ("shouldMuteInput", false);
    // The failure must leave three things behind: an error text, the change still pending, and the
    // blocking file untouched.
    EXPECT_FALSE (settings.writeIfNeeded());
    EXPECT_TRUE (settings.getLastWriteError().startsWith ("Could not write")) << settings.getLastWriteError();
    EXPECT_TRUE (settings.hasPendingChanges());
    EXPECT_TRUE (blocked.loadFileAsString() == "not a folder");

    ASSERT_TRUE (blocked.deleteFile());
    // Once the blocking file is gone, the same pending change is written and the error text is
    // cleared.
    EXPECT_TRUE (settings.writeIfNeeded());
    EXPECT_TRUE (settings.getLastWriteError().isEmpty());
    EXPECT_FALSE (juce::PropertiesFile (options.getDefaultFile(), juce::PropertiesFile::Options()).getBoolValue ("shouldMuteInput", true));
}

TEST (StandaloneSettingsFile, ALinkedSettingsFileStaysLinkedAndPrivateAndALinkToAFolderIsRefused)
{
    test::ScopedTempFolder folder;
    const auto options = settingsOptions (folder.folder().getChildFile ("config"));
    const auto link = options.getDefaultFile();
    const auto kept = folder.folder().getChildFile ("dotfiles/Vesk.settings");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory() && link.getParentDirectory().createDirectory());
    ASSERT_TRUE (kept.replaceWithText (standaloneSettingsText (typicalValues()), false, false, nullptr));
    // Mode 0600 is set on the target, so the check below shows that a write through the link keeps
    // the target's permissions.
    ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (kept.createSymbolicLink (link, false));

    StandaloneSettingsFile settings (options);
    settings.setValue ("windowX", 10);
    // The write must go through the link into "kept" and leave the link itself in place.
    ASSERT_TRUE (settings.writeIfNeeded()) << settings.getLastWriteError();

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), kept);
    EXPECT_EQ (juce::PropertiesFile (kept, juce::PropertiesFile::Options()).getIntValue ("windowX"), 10);
    // The stat struct is value-initialised before ::stat fills it.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (kept.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // Led to a folder meanwhile: refused, saying why, and nothing is written into the folder.
    ASSERT_TRUE (link.deleteFile());
    const auto place = folder.folder().getChildFile ("a folder");
    // The same link path now leads to a folder, and the next write must not put anything into it.
    ASSERT_TRUE (place.createDirectory() && place.createSymbolicLink (link, false));
    settings.setValue ("windowX", 20);
    EXPECT_FALSE (settings.writeIfNeeded());
    EXPECT_TRUE (settings.getLastWriteError().endsWith ("it is a link to a folder, not to a file")) << settings.getLastWriteError();
    EXPECT_TRUE (settings.hasPendingChanges());
    EXPECT_EQ (place.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST (StandaloneSettingsFile, ReadOnlySettingsNeverWrite)
{
    test::ScopedTempFolder folder;
    auto options = settingsOptions (folder.folder());
    // doNotSave makes the settings read-only: setValue leaves nothing pending and writeIfNeeded
    // reports true with nothing to write.
    options.doNotSave = true;

    {
        StandaloneSettingsFile settings (options);
        settings.setValue ("windowX", 10);
        EXPECT_FALSE (settings.hasPendingChanges());
        EXPECT_TRUE (settings.writeIfNeeded());
    }

    EXPECT_FALSE (options.getDefaultFile().exists());
}

//==============================================================================
namespace
{
// A fake state reader: it copies the UTF-8 bytes of state into the block and always succeeds.
struct StateSource
{
    juce::String state = "a";
    int reads = 0;

    bool read (juce::MemoryBlock& block)
    {
        ++reads;
        block.replaceAll (state.toRawUTF8(), state.getNumBytesAsUTF8());
        return true;
    }
};

// Decodes the stored "filterState". It returns "(none)" when that value does not decode, which the
// case table uses to mean nothing was stored.
juce::String storedState (const juce::PropertySet& settings)
{
    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (settings.getValue ("filterState")))
        return "(none)";

    return block.toString();
}
} // namespace

// Each step sets the source's state, polls at that time and compares what is stored. The cases
// treat the starting "a" as already kept. In "one change", "b" is first seen at 1000, is still
// unstored at 1000 + quiet - 1, and is stored at 1000 + quiet. In "changes every second", the
// state never rests, so the latest one, "e", is stored at 1000 + longest.
TEST (PluginStateKeeper, StoresAStateOnceItRestsOrAtTheLatestAfterTheLongestWait)
{
    struct Step
    {
        double ms;
        const char* state; // the plug-in's state at that poll
        const char* stored; // what the settings hold after it ("" none)
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    // The step times are built from the keeper's own constants, so the cases follow whatever
    // values they hold.
    const auto quiet = PluginStateKeeper::quietMs, longest = PluginStateKeeper::maxWaitMs;
    const Case cases[] = {
        { "unchanged: nothing", { { 0, "a", "" }, { 1000, "a", "" }, { 60000, "a", "" } } },
        { "one change, stored once it rests",
          { { 1000, "b", "" }, { 1000 + quiet - 1, "b", "" }, { 1000 + quiet, "b", "b" }, { 1000 + 2 * quiet, "b", "b" } } },
        { "changed and changed back: nothing", { { 1000, "b", "" }, { 2000, "a", "" }, { 2000 + quiet, "a", "" } } },
        { "changes every second: stored after the longest wait",
          { { 1000, "b", "" }, { 2000, "c", "" }, { 1000 + longest - 1, "d", "" }, { 1000 + longest, "e", "e" } } },
        { "a new change after a store waits again",
          { { 1000, "b", "" }, { 1000 + quiet, "b", "b" }, { 5000, "c", "b" }, { 5000 + quiet, "c", "c" } } },
    };

    // Each case gets a new source, settings and keeper, so no stored state carries over between
    // cases.
    for (const auto& c : cases)
    {
        StateSource source;
        juce::PropertySet settings;
        PluginStateKeeper keeper ([&source] (juce::MemoryBlock& b)
                                  { return source.read (b); },
                                  settings);

        for (const auto& step : c.steps)
        {
            source.state = step.state;
            keeper.poll (step.ms);
            const juce::String expected (step.stored);
            EXPECT_EQ (storedState (settings), expected.isEmpty() ? "(none)" : expected) << c.name << " at " << step.ms << " ms";
        }
    }
}

// restart must adopt the state the application loaded as the stored one, so polling it later
// stores nothing. A reader that fails must store nothing either.
TEST (PluginStateKeeper, RestartTakesTheCurrentStateAsStoredAndAMissingStateStoresNothing)
{
    StateSource source;
    juce::PropertySet settings;
    bool available = true;
    PluginStateKeeper keeper ([&] (juce::MemoryBlock& b)
                              { return available && source.read (b); },
                              settings);

    source.state = "loaded";
    keeper.restart(); // the application loaded a state itself
    keeper.poll (0);
    keeper.poll (60000);
    EXPECT_FALSE (settings.containsKey ("filterState"));

    available = false; // no processor (being replaced)
    source.state = "other";
    // With the reader failing, poll reports false at every time, however long it has been.
    EXPECT_FALSE (keeper.poll (100000));
    EXPECT_FALSE (keeper.poll (200000));
    EXPECT_FALSE (settings.containsKey ("filterState"));
}

//==============================================================================
TEST (StandaloneSettingsFile, TheStateFileOfferedIsInAnExistingFolderWithAnExtension)
{
    test::ScopedTempFolder temp;
    const auto home = temp.folder().getChildFile ("home");
    const auto documents = home.getChildFile ("Documents");
    const auto elsewhere = temp.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (home.createDirectory());
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto saved = elsewhere.getChildFile ("mine.state");
    ASSERT_TRUE (saved.replaceWithText ("x"));

    struct Case
    {
        const char* name;
        bool documentsExist;
        bool documentsIsAFile;
        juce::File last;
        juce::File expected;
    };

    // The expected files below follow one order of choices. A last file is offered if its folder
    // exists, or that folder itself if it is one. Otherwise the default name goes in Documents
    // when that is a folder, and in home when it is not.
    const Case cases[] = {
        { "no Documents folder: home", false, false, {}, home.getChildFile (defaultStateFileName) },
        { "Documents folder", true, false, {}, documents.getChildFile (defaultStateFileName) },
        { "the last file", true, false, saved, saved },
        { "a last file not written yet, in an existing folder", true, false, elsewhere.getChildFile ("new.vstate"), elsewhere.getChildFile ("new.vstate") },
        { "the last file's folder is gone", true, false, temp.folder().getChildFile ("gone/old.vstate"), documents.getChildFile (defaultStateFileName) },
        { "the last is a folder", false, false, elsewhere, elsewhere.getChildFile (defaultStateFileName) },
        { "a file where Documents belongs", false, true, documents, home.getChildFile (defaultStateFileName) },
    };

    for (const auto& c : cases)
    {
        // Documents is removed before each case, whether it is a folder or a file, so each case
        // sets up only what it names.
        documents.deleteRecursively();

        if (c.documentsExist)
        {
            ASSERT_TRUE (documents.createDirectory());
        }

        if (c.documentsIsAFile)
        {
            ASSERT_TRUE (documents.replaceWithText ("an earlier state"));
        }

        const auto offered = stateFileToOffer (c.last, documents, home);
        EXPECT_EQ (offered.getFullPathName(), c.expected.getFullPathName()) << c.name;
        EXPECT_TRUE (offered.getParentDirectory().isDirectory()) << c.name;
        // Only the case that offers "saved" keeps that file's .state extension. Every other case
        // expects .vstate, which the default name and the not-yet-written file carry.
        EXPECT_TRUE (offered.hasFileExtension (c.last == saved ? "state" : "vstate")) << c.name;
    }
}
