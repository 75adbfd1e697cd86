#include "PresetLibrary.h"

#include "AppDataFolder.h"
#include "Favourites.h"
#include "OutsideXml.h"
#include "PathGuard.h"
#include "SafeFileWriter.h"
#include "StateBlob.h"
#include "UserSettings.h"
#include "model/LaneModel.h"
#include "model/ParameterWrites.h"
#include "platform/Platform.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace vesk
{

namespace
{
bool isUsable (const juce::File& f)
{
    return f.getFullPathName().isNotEmpty();
}

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

juce::String speedAuthoredText()
{
    return speedLaneParameterIds().joinIntoString (" ");
}
} // namespace

juce::File presetsFolder()
{
    const auto folder = appDataFolder();
    return isUsable (folder) ? folder.getChildFile ("Presets") : juce::File();
}

juce::File ensurePresetsFolder()
{
    const auto folder = presetsFolder();

    if (isUsable (folder) && ! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File userPresetFile (const juce::String& relativePath)
{
    return resolveInside (presetsFolder(), relativePath, ".xml");
}

juce::StringArray scanPresets()
{
    juce::StringArray result;
    const auto folder = presetsFolder();

    if (! isUsable (folder) || ! folder.isDirectory())
        return result;

    // Links lead nowhere outside the folder and into no folder twice (a link to "/" would
    // otherwise walk the whole system, through /proc for ever).
    const auto files = findFilesInside (folder, ".xml", true);

    for (const auto& file : files)
    {
        auto relative = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        relative = relative.dropLastCharacters (4);

        if (relative.isEmpty() || relative.startsWithChar ('~'))
            continue;

        // Only what a load would accept is listed.
        if (! isSafeRelativePath (relative))
            continue;

        result.add (relative);
    }

    result.sortNatural();
    return result;
}

PresetMeta readPresetMeta (const juce::String& relativePath)
{
    const auto file = userPresetFile (relativePath);

    if (! isUsable (file) || ! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    char buffer[presetMetaScanBytes];
    const auto got = in.read (buffer, (int) sizeof (buffer));
    return presetMetaFromHead (buffer, got);
}

PresetMeta presetMetaFromHead (const char* bytes, int numBytes)
{
    if (bytes == nullptr || numBytes <= 0)
        return {};

    // The read may end inside a character.
    const auto text = withValidUtf8 (juce::String::fromUTF8 (bytes, juce::jmin (numBytes, presetMetaScanBytes)));

    const auto metaStart = text.indexOf ("<META");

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

    if (end < 0)
        return {};

    // A document the loader refuses for its document type declaration has no META either.
    if (text.substring (0, metaStart).containsIgnoreCase ("<!DOCTYPE"))
        return {};

    auto element = text.substring (metaStart, end + 1);

    if (! element.endsWith ("/>"))
        element = element.dropLastCharacters (1) + "/>";

    const auto xml = parseOutsideXml (element);

    if (xml == nullptr)
        return {};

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
            authored.addTokens (meta->getStringAttribute ("authored"), " ,", {});
            authored.removeEmptyStrings();
        }
    }
    else if (xml->getTagName().equalsIgnoreCase ("PARAMS"))
    {
        stateElement = xml.get();
    }
    else
    {
        return false;
    }

    const auto tree = juce::ValueTree::fromXml (*stateElement);

    if (! tree.isValid())
        return false;

    result.state = normaliseLoadedState (tree);
    result.authored = authored;
    return true;
}

bool readPresetFile (const juce::String& relativePath, LoadedPreset& result)
{
    ensurePresetsFolder();
    const auto file = userPresetFile (relativePath);

    if (! isUsable (file) || ! file.existsAsFile())
        return false;

    juce::String text;

    if (! readTextFileCapped (file, maxPresetFileBytes, text))
        return false;

    return parsePresetText (text, result);
}

juce::String writePresetFile (const juce::String& name, const juce::ValueTree& state, const juce::String& covers, bool speedLaneAuthored)
{
    const auto cleaned = safePresetName (name);

    if (cleaned.isEmpty() || ! state.isValid())
        return {};

    const auto folder = ensurePresetsFolder();

    if (! isUsable (folder) || ! folder.isDirectory())
        return {};

    const auto file = resolveInside (folder, cleaned, ".xml");

    if (! isUsable (file))
        return {};

    auto stateXml = state.createXml();

    if (stateXml == nullptr)
        return {};

    juce::XmlElement root ("VESKPRESET");
    root.setAttribute ("version", "2");

    auto* meta = root.createNewChildElement ("META");
    const auto author = readUiSetting ("author");

    if (author.isNotEmpty())
        meta->setAttribute ("author", author);

    if (covers.isNotEmpty())
        meta->setAttribute ("covers", covers);

    if (speedLaneAuthored)
        meta->setAttribute ("authored", speedAuthoredText());

    root.addChildElement (stateXml.release());

    if (! writeTextFileAtomically (file, root.toString()))
        return {};

    return cleaned;
}

bool deleteUserPreset (const juce::String& relativePath, FavouritesList& favourites)
{
    ensurePresetsFolder();
    const auto file = userPresetFile (relativePath);

    if (! isUsable (file) || ! file.existsAsFile())
        return false;

    if (! platform::moveToTrash (file) && ! file.deleteFile())
        return false;

    if (file.existsAsFile())
        return false;

    favourites.removeUserFavourite (relativePath);
    return true;
}

bool isFactoryPackPath (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    const auto first = path.upToFirstOccurrenceOf ("/", false, false);
    return first == "VESK SPEED";
}

bool isFactoryPackPreset (const juce::String& relativePath)
{
    return isFactoryPackPath (folderPartOfPath (relativePath));
}

const juce::StringArray& alwaysKeptParameterIds()
{
    static const juce::StringArray ids { "fftSize", "xoverFreq", "latmode", "clipmode", "osmode", "envTarget", "keyMidi", "keyRoot", "scale", "keyAuto", "throw", "drift", "tailplay", "monofreq", "bypass", "lfo1Amt", "lfo2Amt", "envAmt", "revmix", "revmode", "revlen", "revsrc", "revlaw", "revanchor", "revsplit", "revside", "eqPhase", "resetOnStop" };
    return ids;
}

const juce::StringArray& speedLaneParameterIds()
{
    static const juce::StringArray ids { "speedRange", "speedRangeSync", "speedRangeDiv", "speedMode", "speedGears", "speedPhysics" };
    return ids;
}

juce::String laneTagName (int lane)
{
    static const char* const names[] = { "delay", "fb", "pan", "level", "shim", "mod", "lr", "width", "speed" };
    return names[juce::jlimit (0, 8, lane)];
}

juce::String formatCoversTags (const CoversFacts& facts)
{
    juce::StringArray tags;

    for (int lane = 0; lane < 9; ++lane)
        if (facts.laneDrawn[lane])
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
    facts.laneDrawn[0] = lanes.delay.drawn.load() != 0;

    for (int lane = 1; lane < 9; ++lane)
        facts.laneDrawn[lane] = lanes.curves (lane).drawn.load() != 0;

    facts.storyStepCount = storyStepCount;
    facts.delaySplit = lanes.delay.split != 0;

    for (int lane = 0; lane < 9 && ! facts.anyNodeCurve; ++lane)
    {
        // While split, the Delay lane's edited side is the one that counts.
        const auto index = (lane == 0 && facts.delaySplit && lanes.delay.editSide == 1) ? LaneState::rightNodeCurve : lane;
        const auto& curve = lanes.nodeCurves[(size_t) index];
        facts.anyNodeCurve = lanes.nodeCurves[(size_t) lane].nodesMode != 0 && curve.validCount() >= 2;
    }

    facts.matrixInUse = isMatrixInUse (parameters);
    return facts;
}

bool isMatrixInUse (juce::AudioProcessorValueTreeState& parameters)
{
    for (int source = 0; source < numModSources; ++source)
        for (int destination = 0; destination < numModDestinations; ++destination)
            if (std::abs (getPlainValue (parameters, makeModParameterId (source, destination), 0.0f)) > 0.0001f)
                return true;

    return false;
}

float getPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float fallback)
{
    if (auto* parameter = parameters.getParameter (id))
        return parameter->convertFrom0to1 (parameter->getValue());

    return fallback;
}

void applyPresetTree (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree, const juce::StringArray& authoredIds, float& referenceMix, const PresetLoadHooks& hooks)
{
    static const juce::Identifier mixLockKey ("mixLock"), motionLockKey ("motionLock"),
        uiViewKey ("uiView"), uiSkinKey ("uiSkin");

    // 1. What the load keeps.
    const auto wasMixLocked = (int) parameters.state.getProperty (mixLockKey, 0) != 0;
    const auto wasMotionLocked = (int) parameters.state.getProperty (motionLockKey, 0) != 0;
    const auto keptMix = getPlainValue (parameters, "mix", 0.5f);
    const auto keptGlide = getPlainValue (parameters, "glide", 1.0f);

    struct KeptValue
    {
        juce::String id;
        float value;
        bool speedLane;
    };

    juce::Array<KeptValue> kept;

    for (const auto& id : alwaysKeptParameterIds())
        if (parameters.getParameter (id) != nullptr)
            kept.add ({ id, getPlainValue (parameters, id, 0.0f), false });

    for (const auto& id : speedLaneParameterIds())
        if (parameters.getParameter (id) != nullptr)
            kept.add ({ id, getPlainValue (parameters, id, 0.0f), true });

    const auto hadView = parameters.state.hasProperty (uiViewKey);
    const auto hadSkin = parameters.state.hasProperty (uiSkinKey);
    const auto keptView = parameters.state.getProperty (uiViewKey);
    const auto keptSkin = parameters.state.getProperty (uiSkinKey);

    // 2. - 4. Replace the state, migrating an older shimmer setting.
    // What the preset does not mention keeps its value, as for a host's state; the legacy
    // shimmer setting is looked for before the omitted parameters are filled in.
    auto newState = normaliseLoadedState (tree);
    const auto legacyShimmer = hooks.findLegacyShimmerIndex != nullptr ? hooks.findLegacyShimmerIndex (newState) : -1;
    completeLoadedState (parameters, newState);

    parameters.replaceState (newState);

    if (hooks.applyLegacyShimmerIndex != nullptr)
        hooks.applyLegacyShimmerIndex (legacyShimmer);

    // 5. Lanes.
    if (hooks.readLaneCurves != nullptr)
        hooks.readLaneCurves (parameters.state, wasMotionLocked ? 1 : 0);

    // 6. - 7. Locks, view and skin stay with the instance.
    parameters.state.setProperty (mixLockKey, wasMixLocked ? 1 : 0, nullptr);
    parameters.state.setProperty (motionLockKey, wasMotionLocked ? 1 : 0, nullptr);

    if (hadView)
        parameters.state.setProperty (uiViewKey, keptView, nullptr);

    if (hadSkin)
        parameters.state.setProperty (uiSkinKey, keptSkin, nullptr);

    // 8. - 9. Kept parameters; authored Speed-lane parameters take the preset's values.
    for (const auto& k : kept)
        if (! k.speedLane || ! authoredIds.contains (k.id, false))
            setParameterPlainValue (parameters, k.id, k.value);

    // 10. - 12. Glide under the motion lock, mix under the mix lock.
    if (wasMotionLocked)
        setParameterPlainValue (parameters, "glide", keptGlide);

    if (parameters.getParameter ("mix") != nullptr)
        referenceMix = getPlainValue (parameters, "mix", referenceMix);

    if (wasMixLocked)
        setParameterPlainValue (parameters, "mix", juce::jlimit (0.0f, 1.0f, keptMix));
}

} // namespace vesk
