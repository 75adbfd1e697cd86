/*
 * Manages the user's preset files in a Presets folder under the app-data folder and applies a
 * loaded preset to the parameter tree. Paths named from outside are resolved with resolveInside,
 * and scans use listFilesInside, both of which keep results below that folder. Scanning turns the
 * listed files into relative paths without ".xml", deduplicated by extension case and sorted
 * naturally. Reading only a file's head yields the META author and covers tags. parsePresetText
 * accepts a VESKPRESET document (version 1 or 2) or a bare PARAMS element. applyPresetTree records
 * what stays with the instance, replaces the state exactly, then writes those kept values and
 * properties back.
 */
#include "PresetLibrary.h"

#include "AppDataFolder.h"
#include "Favourites.h"
#include "ModParameterIds.h"
#include "OutsideXml.h"
#include "ParameterIds.h"
#include "ParameterLookup.h"
#include "PathGuard.h"
#include "SafeFileWriter.h"
#include "StateBlob.h"
#include "UserSettings.h"
#include "model/LaneModel.h"
#include "model/ParameterWrites.h"
#include "platform/Platform.h"
#include "platform/Utf8Text.h"

#include <cmath>
#include <unordered_map>

namespace vesk
{

namespace
{
// An empty full path is how an invalid File shows here, including the one resolveInside returns
// when it refuses a path.
bool isUsable (const juce::File& f)
{
    return f.getFullPathName().isNotEmpty();
}

// Tag names are compared ignoring case, and the first matching child wins.
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// The Speed-lane parameter IDs are joined by spaces, the form that parsePresetText splits again
// (on space or comma) into authored IDs.
juce::String speedAuthoredText()
{
    juce::StringArray ids;

    for (auto id : speedLaneParameterIds())
        ids.add (idText (id));

    return ids.joinIntoString (" ");
}

// Hashes a juce::String with its own hash so that it can key an unordered_map.
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return s.hash(); }
};
} // namespace

juce::File presetsFolder()
{
    const auto folder = appDataFolder();
    // Without a usable app-data folder this gives an invalid File, which callers check with
    // isUsable.
    return isUsable (folder) ? folder.getChildFile ("Presets") : juce::File();
}

juce::File ensurePresetsFolder()
{
    const auto folder = presetsFolder();

    // Creation is attempted only when the folder is missing, and a failure is not reported here;
    // writePresetFile checks isDirectory afterwards.
    if (isUsable (folder) && ! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File userPresetFile (const juce::String& relativePath)
{
    // A relative path without extension, such as "Pads/Warm", becomes Presets/Pads/Warm.xml, or an
    // existing Warm.XML; an unsafe path gives an invalid File.
    return resolveInside (presetsFolder(), relativePath, ".xml");
}

PresetScan scanPresetFiles (bool recursive)
{
    PresetScan scan;
    const auto folder = presetsFolder();

    if (! isUsable (folder))
        return scan;

    // Links lead nowhere outside the folder and into no folder twice (a link to "/" would
    // otherwise walk the whole system, through /proc for ever). Each file is checked here
    // once; later reads of its meta data take the file as listed.
    scan.listing = listFilesInside (folder, ".xml", recursive);
    std::unordered_map<juce::String, size_t, StringHash> byPath;
    byPath.reserve ((size_t) scan.listing.files.size());
    scan.presets.reserve ((size_t) scan.listing.files.size());

    // Every listed file lies below the folder's path as written: its relative path is the rest.
    const auto prefix = folder.getFullPathName().length() + 1;

    for (const auto& file : scan.listing.files)
    {
        const auto& full = file.getFullPathName();
        // The folder path and its separator are dropped from the front, and the four extension
        // characters from the end. For example, folder /x/Presets and file
        // /x/Presets/Pads/Warm.XML give "Pads/Warm".
        auto relative = full.substring (prefix, full.length() - 4);

        // The separator is converted so that relative paths use '/', as isSafeRelativePath and
        // resolveInside expect.
        if (juce::File::getSeparatorChar() != '/')
            relative = relative.replaceCharacter (juce::File::getSeparatorChar(), '/');

        if (relative.isEmpty() || relative.startsWithChar ('~'))
            continue;

        // Only what a load would accept is listed.
        if (! isSafeRelativePath (relative))
            continue;

        // "Warm.xml" and "Warm.XML" name one preset; a load takes the lower-case one.
        const auto known = byPath.find (relative);

        // A second file with the same relative path differs only in extension case. The entry
        // keeps its first position but switches to the file ending exactly in ".xml" when that one
        // comes later.
        if (known != byPath.end())
        {
            if (file.getFileExtension() == ".xml")
                scan.presets[known->second].file = file;

            continue;
        }

        // The map stores an index into presets, so a later duplicate can replace the file of that
        // entry in place.
        byPath.emplace (relative, scan.presets.size());
        scan.presets.push_back ({ relative, file });
    }

    // Natural order puts "Pad 2" before "Pad 10"; stable_sort keeps the listing order for paths
    // that compare equal.
    std::stable_sort (scan.presets.begin(), scan.presets.end(), [] (const ScannedPreset& a, const ScannedPreset& b)
                      { return a.relativePath.compareNatural (b.relativePath) < 0; });
    return scan;
}

juce::StringArray scanPresets()
{
    juce::StringArray result;

    // Only the relative paths are kept; the listing with its folder stamps is dropped.
    for (const auto& preset : scanPresetFiles().presets)
        result.add (preset.relativePath);

    return result;
}

juce::StringArray listTopLevelPresetNames()
{
    juce::StringArray result;

    // This is a non-recursive scan, so it finds only presets directly in the Presets folder.
    for (const auto& preset : scanPresetFiles (false).presets)
        result.add (preset.relativePath);

    return result;
}

PresetMeta readPresetMeta (const juce::String& relativePath)
{
    const auto file = userPresetFile (relativePath);

    // A missing or refused file gives empty meta rather than an error.
    if (! isUsable (file) || ! file.existsAsFile())
        return {};

    return readPresetMetaOfFile (file);
}

PresetMeta readPresetMetaOfFile (const juce::File& file)
{
    // A file that went away fails to open; a folder opens but cannot be read.
    if (! isUsable (file))
        return {};

    juce::MemoryBlock head;

    // Only the first presetMetaScanBytes are read; META has to appear within them.
    if (! readFileHead (file, (size_t) presetMetaScanBytes, head))
        return {};

    return presetMetaFromHead (static_cast<const char*> (head.getData()), (int) head.getSize());
}

PresetMeta presetMetaFromHead (const char* bytes, int numBytes)
{
    if (bytes == nullptr || numBytes <= 0)
        return {};

    // The read may end inside a character.
    const auto text = platform::withWellFormedUtf8 (juce::String::fromUTF8 (bytes, juce::jmin (numBytes, presetMetaScanBytes)));

    const auto metaStart = text.indexOf ("<META");

    // META must come after <VESKPRESET and before any <PARAMS in the head; otherwise nothing is
    // returned.
    if (metaStart < 0)
        return {};

    const auto paramsStart = text.indexOf ("<PARAMS");

    if (paramsStart >= 0 && paramsStart < metaStart)
        return {};

    const auto rootStart = text.indexOf ("<VESKPRESET");

    if (rootStart < 0 || rootStart >= metaStart)
        return {};

    int end = -1;
    juce::juce_wchar quote = 0;
    auto chars = text.getCharPointer() + metaStart;

    // This finds the '>' that closes the META tag, skipping any '>' inside single or double
    // quotes, so covers="a>b" does not end the element early; i counts characters from metaStart,
    // so end indexes text.
    for (int i = metaStart; ! chars.isEmpty(); ++i)
    {
        const auto c = chars.getAndAdvance();

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            end = i;
            break;
        }
    }

    // No closing '>' within the head means the tag was cut off by the read limit or never closed.
    if (end < 0)
        return {};

    // A document the loader refuses for its document type declaration has no META either.
    if (text.substring (0, metaStart).containsIgnoreCase ("<!DOCTYPE"))
        return {};

    // For example, '<META author="A">' becomes '<META author="A"/>', a self-closing element that
    // parses on its own without its children or closing tag.
    auto element = text.substring (metaStart, end + 1);

    if (! element.endsWith ("/>"))
        element = element.dropLastCharacters (1) + "/>";

    const auto xml = parseOutsideXml (element);

    if (xml == nullptr)
        return {};

    // Only author and covers are taken, and a missing attribute reads as an empty string.
    return { xml->getStringAttribute ("author"), xml->getStringAttribute ("covers") };
}

bool parsePresetText (const juce::String& text, LoadedPreset& result)
{
    const auto xml = parseOutsideXml (text);

    if (xml == nullptr)
        return false;

    const juce::XmlElement* stateElement = nullptr;
    juce::StringArray authored;

    if (xml->getTagName().equalsIgnoreCase ("VESKPRESET"))
    {
        // A missing version is refused rather than read as 0, and only versions 1 and 2 are
        // accepted.
        if (! xml->hasAttribute ("version"))
            return false;

        const auto version = xml->getIntAttribute ("version");

        if (version != 1 && version != 2)
            return false;

        stateElement = findChildIgnoringCase (*xml, "PARAMS");

        if (stateElement == nullptr)
            return false;

        if (const auto* meta = findChildIgnoringCase (*xml, "META"))
        {
            // Authored IDs may be separated by spaces or commas; empty tokens from doubled
            // separators are removed.
            authored.addTokens (meta->getStringAttribute ("authored"), " ,", {});
            authored.removeEmptyStrings();
        }
    }
    else if (xml->getTagName().equalsIgnoreCase ("PARAMS"))
    {
        // A bare PARAMS document has no META, so authored stays empty.
        stateElement = xml.get();
    }
    else
    {
        return false;
    }

    const auto tree = juce::ValueTree::fromXml (*stateElement);

    if (! tree.isValid())
        return false;

    // result is written only on success, so a failed parse leaves the caller's LoadedPreset
    // untouched.
    result.state = normaliseLoadedState (tree);
    result.authored = authored;
    return true;
}

bool readPresetFile (const juce::String& relativePath, LoadedPreset& result)
{
    // This is called for its side effect of creating the folder; its result is unused because
    // userPresetFile resolves presetsFolder again.
    ensurePresetsFolder();
    const auto file = userPresetFile (relativePath);

    if (! isUsable (file) || ! file.existsAsFile())
        return false;

    juce::String text;

    if (! readTextFileCapped (file, maxPresetFileBytes, text))
        return false;

    return parsePresetText (text, result);
}

juce::String writePresetFile (const juce::String& name, const juce::ValueTree& state, const juce::String& covers, bool speedLaneAuthored, juce::String* failureReason, const juce::String* author)
{
    // fail stores the reason when the caller asked for one and returns an empty name, which
    // signals failure.
    const auto fail = [failureReason] (const juce::String& reason) -> juce::String
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return {};
    };

    // The cleaned name is used for every check and is the name returned, so the caller learns the
    // name actually saved.
    const auto cleaned = safePresetName (name);

    if (cleaned.isEmpty())
        return fail ("No usable characters in that name.");

    // The length is checked in UTF-8 bytes, not characters, so a name of many multi-byte
    // characters can fail while looking short.
    if ((int) cleaned.getNumBytesAsUTF8() > maxSavedNameBytes (".xml"))
        return fail (couldNotWriteMessage (cleaned + ".xml", "file name too long"));

    if (! state.isValid())
        return fail ("Could not save: the current state cannot be read.");

    const auto folder = ensurePresetsFolder();

    // noUserFolderMessage is used when it has text; otherwise a generic message is used.
    if (! isUsable (folder))
        return fail (noUserFolderMessage().isNotEmpty() ? noUserFolderMessage() : juce::String ("Could not save: there is no folder for presets."));

    if (! folder.isDirectory())
        return fail ("Could not create the folder \"" + folder.getFullPathName() + "\".");

    // resolveInside also matches an existing file whose extension differs only in case, so saving
    // "Warm" over "Warm.XML" rewrites that file.
    const auto file = resolveInside (folder, cleaned, ".xml");

    if (! isUsable (file))
        return fail (couldNotWriteMessage (cleaned + ".xml", "it would lie outside the presets folder"));

    auto stateXml = state.createXml();

    if (stateXml == nullptr)
        return fail ("Could not save: the current state cannot be written as XML.");

    juce::XmlElement root ("VESKPRESET");
    // Presets are written as version 2; parsePresetText also accepts 1.
    root.setAttribute ("version", "2");

    auto* meta = root.createNewChildElement ("META");
    // An explicit author is cleaned; otherwise the default author is used, and an empty result
    // writes no author attribute.
    const auto authorName = author != nullptr ? cleanedAuthorName (*author) : getDefaultAuthor();

    if (authorName.isNotEmpty())
        meta->setAttribute ("author", authorName);

    if (covers.isNotEmpty())
        meta->setAttribute ("covers", covers);

    // authored lists every Speed-lane ID, so a later load lets the preset's Speed-lane values
    // stand instead of the instance's.
    if (speedLaneAuthored)
        meta->setAttribute ("authored", speedAuthoredText());

    // release hands ownership of the PARAMS element to root.
    root.addChildElement (stateXml.release());

    juce::String reason;

    if (! writeTextFileAtomically (file, root.toString(), &reason))
        return fail (couldNotWriteMessage (file.getFileName(), reason));

    return cleaned;
}

bool deleteUserPreset (const juce::String& relativePath, FavouritesList& favourites, juce::String* failureReason)
{
    const auto fail = [failureReason] (const juce::String& reason)
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return false;
    };

    ensurePresetsFolder();
    const auto file = userPresetFile (relativePath);

    // A preset already gone (another instance deleted it first) keeps no star.
    const auto alreadyGone = [&]
    {
        // The star is removed before the failure is reported, so the favourites list drops a
        // preset that no longer exists.
        favourites.removeUserFavourite (relativePath);
        return fail ("\"" + relativePath + "\" is no longer in the presets folder.");
    };

    // Unlike alreadyGone, a path that does not resolve leaves favourites untouched.
    if (! isUsable (file))
        return fail ("\"" + relativePath + "\" is no longer in the presets folder.");

    if (! file.existsAsFile())
        return alreadyGone();

    // A preset that the recycle bin cannot take is kept: deleting it for good would lose
    // what the user may still want back.
    juce::String reason;

    // Success needs moveToTrash to report it and the file to be gone afterwards.
    if (! platform::moveToTrash (file, &reason) || file.existsAsFile())
    {
        // A failure with the file gone means it was removed in the meantime, which is treated like
        // a preset deleted elsewhere.
        if (! file.existsAsFile())
            return alreadyGone();

        // Paths over 40 characters are cut to 39 plus an ellipsis so the message stays short.
        const auto name = relativePath.length() > 40 ? relativePath.substring (0, 39) + juce::String::fromUTF8 ("\xe2\x80\xa6") : relativePath;
        return fail ("Kept \"" + name + "\": the trash cannot take it (" + reason + ").");
    }

    favourites.removeUserFavourite (relativePath);
    return true;
}

bool isFactoryPackPath (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    // Only the first segment decides. "VESK SPEED/Bass" is a factory path, "Mine/VESK SPEED" is
    // not, and a path without '/' is compared whole.
    const auto first = path.upToFirstOccurrenceOf ("/", false, false);
    return first == "VESK SPEED";
}

bool isFactoryPackPreset (const juce::String& relativePath)
{
    // The folder part of the preset path is checked, not the preset's own name.
    return isFactoryPackPath (folderPartOfPath (relativePath));
}

const std::vector<ParamId>& alwaysKeptParameterIds()
{
    // applyPresetTree reads these before a load and writes them back after it, so they keep the
    // instance's values.
    static const std::vector<ParamId> ids { ParamId::fftSize, ParamId::xoverFreq, ParamId::latmode, ParamId::clipmode, ParamId::osmode, ParamId::envTarget, ParamId::keyMidi, ParamId::keyRoot, ParamId::scale, ParamId::keyAuto, ParamId::throwAmt, ParamId::drift, ParamId::tailplay, ParamId::monofreq, ParamId::bypass, ParamId::lfo1Amt, ParamId::lfo2Amt, ParamId::envAmt, ParamId::revmix, ParamId::revmode, ParamId::revlen, ParamId::revsrc, ParamId::revlaw, ParamId::revanchor, ParamId::revsplit, ParamId::revside, ParamId::eqPhase, ParamId::resetOnStop };
    return ids;
}

const std::vector<ParamId>& speedLaneParameterIds()
{
    // These are kept across a load as well, except those the preset's META lists as authored.
    static const std::vector<ParamId> ids { ParamId::speedRange, ParamId::speedRangeSync, ParamId::speedRangeDiv, ParamId::speedMode, ParamId::speedGears, ParamId::speedPhysics };
    return ids;
}

juce::String laneTagName (Lane lane)
{
    // The array is indexed by toIndex(lane), so its order must match the lane numbering; these
    // tags are what formatCoversTags writes into covers.
    static const char* const names[] = { "delay", "fb", "pan", "level", "shim", "mod", "lr", "width", "speed" };
    return names[toIndex (lane)];
}

juce::String formatCoversTags (const CoversFacts& facts)
{
    juce::StringArray tags;

    // For example, with Delay and Pan drawn and a story, the tags include "delay", "pan" and
    // "story", joined by commas with the lane tags first.
    for (auto lane : allLanes)
        if (facts.laneDrawn[toIndex (lane)])
            tags.add (laneTagName (lane));

    if (facts.storyStepCount > 0)
        tags.add ("story");

    if (facts.delaySplit)
        tags.add ("split");

    if (facts.anyNodeCurve)
        tags.add ("nodes");

    if (facts.matrixInUse)
        tags.add ("matrix");

    return tags.joinIntoString (",");
}

CoversFacts makeCoversFacts (const LaneState& lanes, int storyStepCount, juce::AudioProcessorValueTreeState& parameters)
{
    CoversFacts facts;
    // Index 0 is the Delay lane, read from its own state; the other lanes come through
    // slottedLanes.
    facts.laneDrawn[0] = lanes.delay.drawn.load() != 0;

    for (auto lane : slottedLanes)
        facts.laneDrawn[toIndex (lane)] = lanes.curves (lane).drawn.load() != 0;

    facts.storyStepCount = storyStepCount;
    facts.delaySplit = lanes.delay.split != 0;

    // The loop stops at the first lane that has a node curve in use.
    for (int lane = 0; lane < 9 && ! facts.anyNodeCurve; ++lane)
    {
        // While split, the Delay lane's edited side is the one that counts.
        const auto index = (lane == 0 && facts.delaySplit && lanes.delay.editSide == 1) ? LaneState::rightNodeCurve : lane;
        const auto& curve = lanes.nodeCurves[(size_t) index];
        // The mode flag comes from the lane's own slot, while the point count comes from the
        // edited side's curve; a curve needs at least two valid points to count.
        facts.anyNodeCurve = lanes.nodeCurves[(size_t) lane].nodesMode != 0 && curve.validCount() >= 2;
    }

    facts.matrixInUse = isMatrixInUse (parameters);
    return facts;
}

bool isMatrixInUse (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto id : modParameterIds)
        if (std::abs (getPlainValue (parameters, id, 0.0f)) > 0.0001f)
            return true;

    return false;
}

float getPlainValue (juce::AudioProcessorValueTreeState& parameters, ParamId id, float fallback)
{
    // The plain value is derived from the normalised one; the fallback covers a tree without the
    // parameter.
    if (auto* parameter = findParameter (parameters, id))
        return parameter->convertFrom0to1 (parameter->getValue());

    return fallback;
}

void applyPresetTree (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree, const juce::StringArray& authoredIds, float& referenceMix, const PresetLoadHooks& hooks)
{
    static const juce::Identifier mixLockKey ("mixLock"), motionLockKey ("motionLock"),
        uiViewKey ("uiView"), uiSkinKey ("uiSkin");

    // 1. What the load keeps.
    const auto wasMixLocked = (int) parameters.state.getProperty (mixLockKey, 0) != 0;
    // The lock flags, mix and glide are read before the state is replaced; the fallbacks 0.5 and 1
    // apply only when the parameter is absent.
    const auto wasMotionLocked = (int) parameters.state.getProperty (motionLockKey, 0) != 0;
    const auto keptMix = getPlainValue (parameters, ParamId::mix, 0.5f);
    const auto keptGlide = getPlainValue (parameters, ParamId::glide, 1.0f);

    struct KeptValue
    {
        ParamId id;
        float value;
        bool speedLane;
    };

    juce::Array<KeptValue> kept;

    // Only parameters the tree has are recorded, so every setParameterPlainValue call below finds
    // its parameter.
    for (auto id : alwaysKeptParameterIds())
        if (findParameter (parameters, id) != nullptr)
            kept.add ({ id, getPlainValue (parameters, id, 0.0f), false });

    for (auto id : speedLaneParameterIds())
        if (findParameter (parameters, id) != nullptr)
            kept.add ({ id, getPlainValue (parameters, id, 0.0f), true });

    // View and skin are restored only when they existed before the load; otherwise whatever the
    // preset's state brought stays.
    const auto hadView = parameters.state.hasProperty (uiViewKey);
    const auto hadSkin = parameters.state.hasProperty (uiSkinKey);
    const auto keptView = parameters.state.getProperty (uiViewKey);
    const auto keptSkin = parameters.state.getProperty (uiSkinKey);

    // 2. - 4. Replace the state, migrating an older shimmer setting.
    // What the preset does not mention keeps its value, as for a host's state; the legacy
    // shimmer setting is looked for before the omitted parameters are filled in.
    auto newState = normaliseLoadedState (tree);
    // The legacy index is taken from the normalised tree before completion fills in omitted
    // parameters; it is -1 when no hook is set.
    const auto legacyShimmer = hooks.findLegacyShimmerIndex != nullptr ? hooks.findLegacyShimmerIndex (newState) : -1;
    replaceStateExactly (parameters, newState);

    // The index is passed on even when it is -1.
    if (hooks.applyLegacyShimmerIndex != nullptr)
        hooks.applyLegacyShimmerIndex (legacyShimmer);

    // 5. Lanes.
    if (hooks.readLaneCurves != nullptr)
        hooks.readLaneCurves (parameters.state, wasMotionLocked ? StateLoadMode::motionLocked : StateLoadMode::preset);

    // 6. - 7. Locks, view and skin stay with the instance.
    parameters.state.setProperty (mixLockKey, wasMixLocked ? 1 : 0, nullptr);
    // The lock properties are written back after the state was replaced with the preset's.
    parameters.state.setProperty (motionLockKey, wasMotionLocked ? 1 : 0, nullptr);

    if (hadView)
        parameters.state.setProperty (uiViewKey, keptView, nullptr);

    if (hadSkin)
        parameters.state.setProperty (uiSkinKey, keptSkin, nullptr);

    // 8. - 9. Kept parameters; authored Speed-lane parameters take the preset's values.
    for (const auto& k : kept)
        if (! k.speedLane || ! authoredIds.contains (idText (k.id), false))
            setParameterPlainValue (parameters, k.id, k.value);

    // 10. - 12. Glide under the motion lock, mix under the mix lock.
    if (wasMotionLocked)
        setParameterPlainValue (parameters, ParamId::glide, keptGlide);

    // referenceMix takes the preset's mix, read before the mix lock restores the kept one.
    if (findParameter (parameters, ParamId::mix) != nullptr)
        referenceMix = getPlainValue (parameters, ParamId::mix, referenceMix);

    // Under the mix lock, the kept mix is clamped to 0..1 and written back.
    if (wasMixLocked)
        setParameterPlainValue (parameters, ParamId::mix, juce::jlimit (0.0f, 1.0f, keptMix));
}

} // namespace vesk
