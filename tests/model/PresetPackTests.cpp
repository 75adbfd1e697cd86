/*
 * Tests for installing the embedded preset pack into a temporary home folder, covering first-run
 * and repeat installs, the recorded "packs" version, concurrent installs, and keeping user-edited
 * files. `installPresetPacks` reads the built-in archive, while `installPresetPackArchive` takes
 * raw zip bytes and optionally a shipped-file hash list, so each case can build its own archive.
 * Both return a `PackInstallResult` whose counters (found, installed, written, kept) and flags
 * (skipped, recorded) the tests check alongside the files on disk. Later tests read the installed
 * presets back through the preset library and lane codecs to check their parameters and curve
 * data.
 */
#include "model/CurveStateCodec.h"
#include "model/LaneModel.h"
#include "model/LaneTextCodec.h"
#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/SafeFileWriter.h"
#include "model/Sha256.h"
#include "model/UserSettings.h"
#include "processor/ParameterLayout.h"
#include "processor/TavrinAudioProcessor.h"
#include "resources/EmbeddedResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>

using namespace vesk;

namespace
{
using vesk::test::snapshotOf;

// Folder the embedded pack's thirteen presets land in, under the temporary home's app data
// "Presets" folder.
juce::File packFolder (const test::ScopedTempHome& home)
{
    return home.appDataFolder().getChildFile ("Presets/VESK SPEED");
}

// Builds an in-memory zip with one entry per (name, text) pair at compression level 9; an empty
// text gives a zero-byte entry, which some tests rely on.
juce::MemoryBlock makeZip (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    // The builder takes ownership of each input stream added to it, so the raw `new` below is not
    // leaked.
    juce::ZipFile::Builder builder;

    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Installs from raw archive bytes, leaving the shipped-file hash list at whatever
// `installPresetPackArchive` uses when none is passed.
PackInstallResult installFrom (const juce::MemoryBlock& zip)
{
    return installPresetPackArchive (zip.getData(), zip.getSize());
}

// Identifies a file on disk. An unchanged inode across an install shows the file was not deleted
// and replaced by a new one.
ino_t inodeOf (const juce::File& f)
{
    // Zero-initialised, so a failed `stat` returns inode 0 rather than garbage.
    struct stat st
    {
    };
    ::stat (f.getFullPathName().toRawUTF8(), &st);
    return st.st_ino;
}

// Kept in alphabetical order because the first test compares these names index by index with the
// archive's entry order.
const juce::StringArray packNames { "Bass Anchor Scrub", "Doppler Pass", "Frozen Panorama", "Gear Ratchet", "Granular Dust", "Half Speed Bloom", "Octave Ladder", "Reverse Riser", "Reverse Sky", "Scrub Choir", "Spectral Elastic", "Tape Halt", "Tape Wow" };
} // namespace

// Checks the embedded resource directly, without installing anything.
TEST (PresetPack, EmbeddedArchiveIsAZipOfThirteenPresetsInOneFolder)
{
    int size = 0;
    const auto* data = getNamedResource ("packs_zip", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 4);
    // A zip archive begins with these four signature bytes.
    EXPECT_EQ (std::memcmp (data, "PK\x03\x04", 4), 0);

    juce::MemoryInputStream in (data, (size_t) size, false);
    juce::ZipFile zip (in);
    ASSERT_EQ (zip.getNumEntries(), 13);

    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (zip.getEntry (i)->filename, "VESK SPEED/" + packNames[i] + ".xml");
}

TEST (PresetPack, FirstRunInstallsThirteenPresetsAndRecordsTheVersionSecondRunWritesNothing)
{
    test::ScopedTempHome home;
    // The temporary home starts with no app data folder, so this run is a true first run.
    EXPECT_FALSE (home.appDataFolder().exists());

    const auto first = installPresetPacks();
    EXPECT_FALSE (first.skipped);
    EXPECT_EQ (first.found, 13);
    EXPECT_EQ (first.written, 13);
    EXPECT_TRUE (first.recorded);
    // A complete install records "5" under the "packs" UI setting; later runs compare against
    // this.
    EXPECT_EQ (readUiSetting ("packs"), "5");
    EXPECT_EQ (scanPresets().size(), 13);

    for (const auto& name : packNames)
        EXPECT_TRUE (packFolder (home).getChildFile (name + ".xml").existsAsFile()) << name;

    // A byte-level snapshot of the whole home folder proves the skipped second run touched no
    // file, including ui.settings.
    const auto before = snapshotOf (home.folder());
    const auto second = installPresetPacks();
    EXPECT_TRUE (second.skipped);
    EXPECT_EQ (second.written, 0);
    EXPECT_EQ (snapshotOf (home.folder()), before);

    // Deleting the pack after a complete run does not bring it back.
    packFolder (home).deleteRecursively();
    // With the version recorded, the install is skipped outright, so presets the user deletes stay
    // deleted.
    EXPECT_TRUE (installPresetPacks().skipped);
    EXPECT_FALSE (packFolder (home).exists());
}

// Eight threads spin on `go` so they all call `installPresetPacks` as close together as possible.
TEST (PresetPack, InstancesInstallingAtOnceInstallItOnce)
{
    // Each instance installs from a thread of its own: one installs, the others find it in place.
    test::ScopedTempHome home;
    std::vector<PackInstallResult> results (8);
    std::vector<std::thread> threads;
    std::atomic<bool> go { false };

    for (auto& result : results)
        threads.emplace_back ([&result, &go]
                              {
                                  while (! go.load())
                                      std::this_thread::yield();

                                  result = installPresetPacks(); });

    go = true;

    for (auto& thread : threads)
        thread.join();

    // Exactly one result may be a non-skipped install; every other thread must see the pack as
    // already installed.
    const auto installs = std::count_if (results.begin(), results.end(), [] (const auto& r)
                                         { return ! r.skipped; });
    EXPECT_EQ (installs, 1);
    EXPECT_TRUE (isPresetPackInstalled());
    EXPECT_EQ (packFolder (home).getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 13);
}

// Each case starts from a fresh home, installs, edits one preset and empties another, then makes
// the record current, deleted or older before installing again.
TEST (PresetPack, AUserEditedPackPresetIsKeptWhenThePackInstallsAgain)
{
    // The pack installs again when its record is gone (ui.settings deleted to reset the skin, or
    // unreadable) or older: a file the user changed stays as the user left it.
    const std::pair<const char*, std::function<void (const test::ScopedTempHome&)>> cases[] = {
        { "the record is current", [] (const test::ScopedTempHome&) {} },
        { "ui.settings deleted", [] (const test::ScopedTempHome& home)
          { ASSERT_TRUE (home.appDataFolder().getChildFile ("ui.settings").deleteFile()); } },
        { "an older version recorded", [] (const test::ScopedTempHome&)
          { ASSERT_TRUE (writeUiSetting ("packs", "4")); } },
    };

    // In the "record is current" case the second install is skipped, so only the shared checks
    // apply; the other two cases run a full install.
    for (const auto& [what, forget] : cases)
    {
        test::ScopedTempHome home;
        ASSERT_TRUE (installPresetPacks().recorded);
        const auto edited = packFolder (home).getChildFile ("Tape Halt.xml");
        const auto emptied = packFolder (home).getChildFile ("Tape Wow.xml");
        ASSERT_TRUE (edited.replaceWithText ("<PARAMS/>"));
        // An empty file still counts as a user change because its bytes match no shipped version,
        // so it must not be refilled.
        ASSERT_TRUE (emptied.replaceWithText (""));
        const auto before = snapshotOf (home.appDataFolder().getChildFile ("Presets"));
        forget (home);

        const auto result = installPresetPacks();
        EXPECT_EQ (result.written, 0) << what;
        EXPECT_EQ (snapshotOf (home.appDataFolder().getChildFile ("Presets")), before) << what;
        // Even when it keeps files, a re-install that accounts for every entry records the version
        // again.
        EXPECT_EQ (readUiSetting ("packs"), "5") << what;

        if (! result.skipped)
        {
            // Kept files still count as installed: 13 installed, of which 2 are kept and 0 are
            // written, since the other 11 already hold the shipped bytes.
            EXPECT_EQ (result.kept, 2) << what;
            EXPECT_EQ (result.installed, 13) << what;
            EXPECT_TRUE (result.recorded) << what;
        }
    }
}

// Uses a hand-made shipped list and archive so each rule for an existing file gets its own entry.
TEST (PresetPack, ALaterPackUpdatesOnlyFilesNobodyChanged)
{
    test::ScopedTempHome home;
    const auto text = [] (const char* s) { return juce::String (s); };
    // Hashes are held in `std::string`s that outlive `shipped`, because each `ShippedPackFile`
    // stores a `const char*` into them.
    const auto hashOf = [] (const char* s) { return sha256Hex (s, std::strlen (s)).toStdString(); };

    // What versions 1 and 2 of a pack shipped, and version 3 in the archive.
    const std::vector<std::string> hashes { hashOf ("a1"), hashOf ("a2"), hashOf ("b1"), hashOf ("c1"), hashOf ("e1") };
    const std::vector<ShippedPackFile> shipped {
        { 1, "Pack/A.xml", hashes[0].c_str() },
        { 2, "Pack/A.xml", hashes[1].c_str() },
        { 1, "Pack/B.xml", hashes[2].c_str() },
        { 1, "Pack/C.xml", hashes[3].c_str() },
        { 1, "Pack/E.xml", hashes[4].c_str() },
    };

    const auto presets = home.appDataFolder().getChildFile ("Presets");
    const auto place = [&] (const char* name, const juce::String& bytes)
    {
        ASSERT_TRUE (presets.getChildFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (presets.getChildFile (name).replaceWithText (bytes));
    };

    place ("Pack/A.xml", "a1"); // an old version nobody changed: updated
    place ("Pack/B.xml", "b-mine"); // changed by the user: kept
    place ("Pack/C.xml", "a1"); // another file's old bytes: the user's, kept
    place ("Pack/D.xml", "d3"); // already the new bytes
    // One byte over `maxArchiveEntryBytes`, so it cannot equal any shipped version and is treated
    // as the user's.
    place ("Pack/F.xml", juce::String::repeatedString ("f", (int) maxArchiveEntryBytes + 1)); // too large for any version: kept

    const auto zip = makeZip ({ { "Pack/A.xml", text ("a3") },
                                { "Pack/B.xml", text ("b3") },
                                { "Pack/C.xml", text ("c3") },
                                { "Pack/D.xml", text ("d3") },
                                { "Pack/E.xml", text ("e3") }, // not there: written
                                { "Pack/F.xml", text ("f3") } });

    // Trace: A matches version 1 of A and is rewritten. B matches nothing and C holds A's old
    // bytes, so both are kept. D already equals the new bytes. E is missing and gets written. F is
    // too large and is kept.
    const auto result = installPresetPackArchive (zip.getData(), zip.getSize(), shipped);
    // That gives written 2 (A, E), kept 3 (B, C, F) and installed 6, since every entry is
    // accounted for. All six entries end in .xml, so all six are found.
    EXPECT_EQ (result.found, 6);
    EXPECT_EQ (result.installed, 6);
    EXPECT_EQ (result.written, 2);
    EXPECT_EQ (result.kept, 3);
    EXPECT_TRUE (result.recorded);

    EXPECT_EQ (presets.getChildFile ("Pack/A.xml").loadFileAsString(), "a3");
    EXPECT_EQ (presets.getChildFile ("Pack/B.xml").loadFileAsString(), "b-mine");
    // Hashes are matched per entry name, so bytes shipped for another file do not make C
    // replaceable.
    EXPECT_EQ (presets.getChildFile ("Pack/C.xml").loadFileAsString(), "a1");
    EXPECT_EQ (presets.getChildFile ("Pack/D.xml").loadFileAsString(), "d3");
    EXPECT_EQ (presets.getChildFile ("Pack/E.xml").loadFileAsString(), "e3");
    EXPECT_EQ (presets.getChildFile ("Pack/F.xml").getSize(), (juce::int64) maxArchiveEntryBytes + 1);
}

// Fails with the entry name and hash whenever the embedded archive holds bytes not listed for the
// current `presetPackVersion`.
TEST (PresetPack, EveryFileOfTheEmbeddedPackIsListedAsShipped)
{
    // scripts/make-pack-presets.py lists a changed pack's files under a new pack version.
    int size = 0;
    const auto* data = getNamedResource ("packs_zip", size);
    ASSERT_NE (data, nullptr);
    juce::MemoryInputStream input (data, (size_t) size, false);
    juce::ZipFile zip (input);
    ASSERT_EQ (zip.getNumEntries(), 13);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        ASSERT_NE (stream, nullptr);
        juce::MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes);
        const auto name = zip.getEntry (i)->filename;
        const auto hash = sha256Hex (bytes.getData(), bytes.getSize());

        // A match needs the same pack version, entry name and SHA-256 hex text all at once.
        const auto listed = std::any_of (shippedPackFiles().begin(), shippedPackFiles().end(), [&] (const ShippedPackFile& f)
                                         { return f.packVersion == presetPackVersion && name == f.entryName && hash == f.sha256; });
        EXPECT_TRUE (listed) << name << " " << hash;
    }
}

TEST (PresetPack, RecordedVersionDecidesWhetherToInstall)
{
    // Values that read as a whole number at least the current version skip the install, even with
    // surrounding spaces, leading zeros or far too many digits. Empty, older, signed, decimal or
    // trailing-text values cause an install.
    const std::pair<const char*, bool> cases[] = { { "5", true }, { "12", true }, { " 5 ", true }, { "0005", true }, { "99999999999999999999", true }, { "4", false }, { "", false }, { "5a", false }, { "-5", false }, { "5.0", false } };

    for (const auto& [value, skips] : cases)
    {
        test::ScopedTempHome home;
        const auto settings = home.appDataFolder().getChildFile ("ui.settings");
        home.appDataFolder().createDirectory();
        // ui.settings is written by hand as "packs=value", so the raw text reaches the parser
        // unaltered.
        settings.replaceWithText (juce::String ("packs=") + value);

        const auto result = installPresetPacks();
        EXPECT_EQ (result.skipped, skips) << value;
        // The pack folder exists exactly when the install ran.
        EXPECT_EQ (packFolder (home).exists(), ! skips) << value;
    }
}

TEST (PresetPack, IdenticalFilesAreNotRewritten)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (installPresetPacks().recorded);
    const auto file = packFolder (home).getChildFile ("Doppler Pass.xml");
    const auto inode = inodeOf (file);

    // Deleting the record forces a full install over files that already hold the shipped bytes.
    home.appDataFolder().getChildFile ("ui.settings").deleteFile();
    const auto result = installPresetPacks();
    EXPECT_EQ (result.installed, 13);
    EXPECT_EQ (result.written, 0);
    EXPECT_TRUE (result.recorded);
    // The same inode shows the unchanged preset was left in place, not rewritten.
    EXPECT_EQ (inodeOf (file), inode);
}

// A target path the installer cannot write stops the version from being recorded, so a later run
// tries again.
TEST (PresetPack, BlockedTargetsAreSkippedAndTheVersionIsNotRecorded)
{
    test::ScopedTempHome home;

    // One target path is a folder: the other twelve are written.
    ASSERT_TRUE (packFolder (home).getChildFile ("Reverse Sky.xml").createDirectory());
    auto result = installPresetPacks();
    EXPECT_EQ (result.found, 13);
    EXPECT_EQ (result.installed, 12);
    EXPECT_FALSE (result.recorded);
    // No record was written, so the setting reads back empty.
    EXPECT_EQ (readUiSetting ("packs"), "");
    EXPECT_TRUE (packFolder (home).getChildFile ("Reverse Sky.xml").isDirectory());
    EXPECT_EQ (packFolder (home).getNumberOfChildFiles (juce::File::findFiles), 12);

    // "Presets" is a file: nothing is written at all.
    home.appDataFolder().deleteRecursively();
    home.appDataFolder().createDirectory();
    home.appDataFolder().getChildFile ("Presets").replaceWithText ("file");
    const auto before = snapshotOf (home.folder());
    result = installPresetPacks();
    EXPECT_EQ (result.installed, 0);
    // Nothing is written at all, ui.settings included.
    EXPECT_EQ (snapshotOf (home.folder()), before);
}

TEST (PresetPack, UnsafeOrOversizedEntriesAreNeverInstalled)
{
    test::ScopedTempHome home;
    const auto good = juce::String ("<PARAMS/>");
    // Of these twelve entries, only Good.xml and Upper.XML should install. The rest escape the
    // folder, are absolute, sit at the top level, are hidden, start with "~", contain ":", are
    // empty, are one byte over 1 MiB, or are not .xml.
    const auto zip = makeZip ({ { "Pack/Good.xml", good },
                                { "../evil.xml", good },
                                { "Pack/../../evil2.xml", good },
                                { "/abs/evil3.xml", good },
                                { "top.xml", good },
                                { "Pack/.hidden.xml", good },
                                { "~Pack/x.xml", good },
                                { "Pack/a:b.xml", good },
                                { "Pack/Empty.xml", {} },
                                { "Pack/Big.xml", juce::String::repeatedString ("x", 1024 * 1024 + 1) },
                                { "Pack/readme.txt", "not a preset" },
                                { "Pack/Upper.XML", good } });

    const auto result = installFrom (zip);
    // The .xml test ignores case, so Upper.XML counts; only readme.txt is not found, which gives
    // 11 of the 12 entries.
    EXPECT_EQ (result.found, 11);
    EXPECT_EQ (result.installed, 2);
    EXPECT_FALSE (result.recorded);

    const auto presetsDir = home.appDataFolder().getChildFile ("Presets");
    EXPECT_TRUE (presetsDir.getChildFile ("Pack/Good.xml").existsAsFile());
    EXPECT_TRUE (presetsDir.getChildFile ("Pack/Upper.XML").existsAsFile());
    // Only the two good files exist anywhere under Presets; rejected entries leave no partial
    // files.
    EXPECT_EQ (presetsDir.findChildFiles (juce::File::findFiles, true, "*").size(), 2);
    EXPECT_EQ (home.folder().findChildFiles (juce::File::findFiles, true, "evil*").size(), 0);
    // The absolute entry must not have created anything at the filesystem root.
    EXPECT_FALSE (juce::File ("/abs").exists());

    // Broken archive bytes install nothing and record nothing.
    const char junk[] = "PK\x03\x04 this is not really a zip";
    EXPECT_EQ (installPresetPackArchive (junk, sizeof (junk)).installed, 0);
    // The setting is still empty here because the earlier install in this test was also not
    // recorded.
    EXPECT_EQ (readUiSetting ("packs"), "");
}

TEST (PresetPack, InstalledPresetsCarryTheirMetaAndSpeedSettings)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (installPresetPacks().recorded);

    // Expected values for one preset: its name, its "covers" meta list, and nine parameter values
    // compared as floats.
    struct Row
    {
        const char* name;
        const char* covers;
        float speedRange, sync, div, mode, gears, physics, mix, time, feedback;
    };

    const Row rows[] = {
        { "Bass Anchor Scrub", "delay,delay,lr,speed", 250, 1, 2, 0, 0, 0.45f, 0.4f, 420, 0.45f },
        { "Doppler Pass", "delay,delay,pan,speed", 1000, 1, 6, 0, 0, 1, 0.5f, 700, 0.5f },
        { "Frozen Panorama", "delay,delay,pan,speed,width", 2000, 1, 8, 0, 0, 0.3f, 0.6f, 1500, 0.6f },
        { "Gear Ratchet", "delay,delay,mod,speed", 250, 1, 2, 0, 3, 0.35f, 0.5f, 350, 0.45f },
        { "Granular Dust", "delay,delay,fb,speed", 125, 1, 0, 0, 3, 0.8f, 0.45f, 120, 0.65f },
        { "Half Speed Bloom", "delay,delay,shim,speed", 1000, 1, 6, 0, 0, 1, 0.55f, 900, 0.55f },
        { "Octave Ladder", "delay,delay,lvl,speed", 500, 1, 4, 0, 1, 0.6f, 0.5f, 500, 0.5f },
        { "Reverse Riser", "delay,delay,speed", 2000, 1, 8, 0, 0, 1, 0.7f, 2000, 0.7f },
        { "Reverse Sky", "delay,delay,fb,speed", 1000, 1, 6, 0, 0, 1, 0.45f, 600, 0.35f },
        { "Scrub Choir", "delay,delay,lr,speed", 2000, 0, 6, 0, 2, 0.2f, 0.6f, 1200, 0.6f },
        { "Spectral Elastic", "delay,delay,speed", 1000, 1, 6, 0, 2, 0.7f, 0.55f, 800, 0.55f },
        { "Tape Halt", "delay,delay,speed", 4000, 0, 6, 1, 0, 1, 0.6f, 900, 0.5f },
        { "Tape Wow", "delay,delay,speed", 500, 1, 4, 0, 0, 1, 0.35f, 380, 0.4f },
    };

    for (const auto& row : rows)
    {
        const auto relative = juce::String ("VESK SPEED/") + row.name;
        // Preset paths are relative to the Presets folder and have no ".xml" extension.
        EXPECT_TRUE (isFactoryPackPreset (relative));

        const auto meta = readPresetMeta (relative);
        EXPECT_EQ (meta.author, "Vesk") << row.name;
        EXPECT_EQ (meta.covers, juce::String (row.covers)) << row.name;

        const auto xml = juce::parseXML (packFolder (home).getChildFile (juce::String (row.name) + ".xml"));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("version"), "2");

        LoadedPreset preset;
        ASSERT_TRUE (readPresetFile (relative, preset)) << row.name;
        juce::StringArray speedIds;

        for (auto id : speedLaneParameterIds())
            speedIds.add (idText (id));

        // Each pack preset lists exactly the speed lane's parameter ids, in that order, as
        // authored.
        EXPECT_EQ (preset.authored, speedIds) << row.name;

        // Every parameter once, in host order, followed by the curve data.
        ASSERT_EQ (preset.state.getNumChildren(), numParameters + 1) << row.name;

        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ (preset.state.getChild (i)["id"].toString(), juce::String (parameterIdRows[i].text)) << row.name;

        const auto value = [&] (const char* id)
        { return (float) preset.state.getChildWithProperty ("id", id)["value"]; };
        EXPECT_FLOAT_EQ (value ("speedRange"), row.speedRange) << row.name;
        EXPECT_FLOAT_EQ (value ("speedRangeSync"), row.sync) << row.name;
        EXPECT_FLOAT_EQ (value ("speedRangeDiv"), row.div) << row.name;
        EXPECT_FLOAT_EQ (value ("speedMode"), row.mode) << row.name;
        EXPECT_FLOAT_EQ (value ("speedGears"), row.gears) << row.name;
        EXPECT_FLOAT_EQ (value ("speedPhysics"), row.physics) << row.name;
        EXPECT_FLOAT_EQ (value ("mix"), row.mix) << row.name;
        EXPECT_FLOAT_EQ (value ("time"), row.time) << row.name;
        EXPECT_FLOAT_EQ (value ("feedback"), row.feedback) << row.name;

        const auto curve = preset.state.getChild (numParameters);
        EXPECT_EQ (curve.getType().toString(), "CURVE");
        EXPECT_EQ (curve["custom"].toString(), "1");
        EXPECT_EQ (curve["speedcustom"].toString(), "1");
        EXPECT_EQ (curve["speedloop"].toString(), "1");

        // Each curve key holds 128 comma-separated points, every one written as "d.dddd" and lying
        // within 0 to 1.
        for (auto* key : { "a", "b", "ar", "fb", "lvl", "pan", "shim", "mod", "lr", "width", "speed" })
        {
            juce::StringArray fields;
            fields.addTokens (curve[key].toString(), ",", {});
            fields.removeEmptyStrings();
            ASSERT_EQ (fields.size(), 128) << row.name << " " << key;

            for (const auto& f : fields)
            {
                ASSERT_EQ (f.length(), 6) << row.name << " " << key; // d.dddd
                ASSERT_TRUE (f.getFloatValue() >= 0.0f && f.getFloatValue() <= 1.0f);
            }
        }
    }
}

TEST (PresetPack, CurveDataReadsBackThroughTheStateCodecUnchanged)
{
    test::ScopedTempHome home;
    ASSERT_TRUE (installPresetPacks().recorded);

    for (const auto& name : packNames)
    {
        LoadedPreset preset;
        ASSERT_TRUE (readPresetFile ("VESK SPEED/" + name, preset));
        const auto curve = preset.state.getChildWithName ("CURVE");
        ASSERT_TRUE (curve.isValid()) << name;

        LaneState lanes;
        lanes.setDefaults();
        // `readDelayHead` returns the split flag that `readLaneTail` needs; no pack preset uses a
        // split delay.
        const auto split = readDelayHead (curve, lanes);
        readLaneTail (curve, lanes, split);

        EXPECT_FALSE (split) << name;
        // Both the delay lane and the speed lane must come back as drawn curves.
        EXPECT_TRUE (lanes.delay.drawn.load() != 0) << name;
        EXPECT_TRUE (lanes.curves (Lane::speed).drawn.load() != 0) << name;

        // Writing the lanes back gives the same keys, in the same order, with the same numbers
        // (the pack's four-decimal text comes back in the shortest form of the same floats).
        juce::ValueTree rewritten ("CURVE");
        writeDelayHead (rewritten, lanes);
        writeLaneTail (rewritten, lanes);

        // The rewritten CURVE must have the same property count and order as the stored one.
        ASSERT_EQ (rewritten.getNumProperties(), curve.getNumProperties()) << name;

        for (int i = 0; i < curve.getNumProperties(); ++i)
        {
            const auto key = curve.getPropertyName (i);
            EXPECT_EQ (rewritten.getPropertyName (i), key) << name;

            const auto written = juce::StringArray::fromTokens (rewritten[key].toString(), ",", "");
            const auto stored = juce::StringArray::fromTokens (curve[key].toString(), ",", "");
            ASSERT_EQ (written.size(), stored.size()) << name << " " << key.toString();

            // Compared as numbers through `parseNumber`, not as text, because the rewrite may
            // print the same float with different digits.
            for (int f = 0; f < stored.size(); ++f)
                EXPECT_EQ (parseNumber (written[f]), parseNumber (stored[f])) << name << " " << key.toString() << " " << f;
        }
    }
}

// Only constructing and destroying the processor happens here; the install itself is checked
// through the files and setting it leaves behind.
TEST (PresetPack, ConstructingTheProcessorInstallsThePackOnce)
{
    test::ScopedTempHome home;

    {
        const auto processor = std::make_unique<TavrinAudioProcessor>();
    }

    EXPECT_EQ (readUiSetting ("packs"), "5");
    EXPECT_EQ (packFolder (home).getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 13);

    const auto edited = packFolder (home).getChildFile ("Tape Wow.xml");
    // With the version recorded, a second processor must leave the user's edit alone.
    ASSERT_TRUE (edited.replaceWithText ("<PARAMS/>"));

    {
        const auto processor = std::make_unique<TavrinAudioProcessor>();
    }

    EXPECT_EQ (edited.loadFileAsString(), "<PARAMS/>");
}
