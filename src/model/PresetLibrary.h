#pragma once

#include "model/LaneTypes.h"
#include "model/ParameterIds.h"
#include "model/PathGuard.h"
#include "model/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vesk
{

class FavouritesList;

/** What a preset file says about itself, for the preset browser. */
struct PresetMeta
{
    juce::String author;
    juce::String covers;
};

/** A preset file read from disk: its "PARAMS" state tree and the parameter IDs it authors. */
struct LoadedPreset
{
    juce::ValueTree state;
    juce::StringArray authored;
};

/** appDataFolder() + "Presets" (not created; invalid when the app-data folder is unknown). */
juce::File presetsFolder();
/** presetsFolder(), created with missing parents when nothing exists at its path. */
juce::File ensurePresetsFolder();

/** The file of a user preset, or an invalid File when the relative path is not safe. */
juce::File userPresetFile (const juce::String& relativePath);

/** Relative paths ('/'-separated, without ".xml") of every preset below the presets
    folder, hidden files and folders skipped, in natural order ignoring case. The
    extension matches in any letter case ("Warm.XML" lists as "Warm"). */
juce::StringArray scanPresets();

/** One listed preset: its relative path and the file it names (checked once, when listed). */
struct ScannedPreset
{
    juce::String relativePath;
    juce::File file;
};

/** A scan of the presets folder: the presets in scanPresets' order with their files, and
    the listing with the folders' time stamps (to tell later whether the folder changed). */
struct PresetScan
{
    std::vector<ScannedPreset> presets;
    FolderListing listing;
};

/** scanPresets with the files; recursive false lists only the presets folder itself. */
PresetScan scanPresetFiles (bool recursive = true);

/** The names of the presets directly in the presets folder, read from the disk now: the
    names a save can replace. */
juce::StringArray listTopLevelPresetNames();

/** Author and covers from the META element at the start of a preset file. */
PresetMeta readPresetMeta (const juce::String& relativePath);
/** readPresetMeta of a file already known to lie inside the presets folder. */
PresetMeta readPresetMetaOfFile (const juce::File& file);

/** The part of a preset file that readPresetMeta reads. */
constexpr int presetMetaScanBytes = 4096;

/** readPresetMeta on the first bytes of a file (at most presetMetaScanBytes are used). */
PresetMeta presetMetaFromHead (const char* bytes, int numBytes);

/** Parses preset file text: a "VESKPRESET" root of version 1 or 2 with a "PARAMS"
    child (and optional "META"), or a bare "PARAMS" root. Element names are matched
    ignoring case; the state comes back with the type "PARAMS" and with every non-finite
    "value" of its parameters removed. False when the text is not a usable preset. */
bool parsePresetText (const juce::String& text, LoadedPreset& result);

/** Reads a user preset file (creating a missing presets folder first). False when the
    path is unsafe, the file is missing, too large or not a usable preset. */
bool readPresetFile (const juce::String& relativePath, LoadedPreset& result);

/** Saves a "VESKPRESET" file of version 2 directly in the presets folder under the
    cleaned name, with META (author, or without one the author from the user settings;
    covers, authored) and the given state tree. Returns the cleaned name, or empty when nothing
    was saved (an existing preset of that name is then left untouched); failureReason (when
    given) then holds the one line to show ("Could not write "X.xml": permission denied"). A
    name longer than maxSavedNameBytes (".xml") in UTF-8 is refused. */
juce::String writePresetFile (const juce::String& name, const juce::ValueTree& state, const juce::String& covers, bool speedLaneAuthored, juce::String* failureReason = nullptr, const juce::String* author = nullptr);

/** Moves a user preset to the recycle bin and removes its "U:" key from the favourites.
    When the recycle bin cannot take it the preset is kept (never deleted for good).
    False when the path is unsafe, the file is missing or could not be moved; failureReason
    (when given) then holds the line to show. A preset found missing (deleted meanwhile by
    another instance, or by hand) loses its key all the same; one that is kept keeps it. */
bool deleteUserPreset (const juce::String& relativePath, FavouritesList& favourites, juce::String* failureReason = nullptr);

/** True when the first '/'-segment of path is a factory-pack folder ("VESK SPEED"). */
bool isFactoryPackPath (const juce::String& path);
/** isFactoryPackPath of the folder part of a relative path. */
bool isFactoryPackPreset (const juce::String& relativePath);

/** The 28 parameters that every preset load keeps, and the 6 Speed-lane parameters that
    it keeps unless the preset authors them. */
const std::vector<ParamId>& alwaysKeptParameterIds();
const std::vector<ParamId>& speedLaneParameterIds();

/** "delay", "fb", "pan", "level", "shim", "mod", "lr", "width", "speed" by lane. */
juce::String laneTagName (Lane lane);

/** The facts about the current state that the covers tags describe. */
struct CoversFacts
{
    bool laneDrawn[numCurveLanes] {}; // lane order
    int storyStepCount = 0;
    bool delaySplit = false;
    bool anyNodeCurve = false; // a lane in NODES mode with at least two nodes
    bool matrixInUse = false; // a modulation amount above 0.0001 in magnitude
};

struct LaneState;

/** The covers facts of a lane state, a storyboard step count and the parameter tree. */
CoversFacts makeCoversFacts (const LaneState& lanes, int storyStepCount, juce::AudioProcessorValueTreeState& parameters);

/** The comma-separated tag list of a preset: drawn lanes, "story", "split", "nodes", "matrix". */
juce::String formatCoversTags (const CoversFacts& facts);

/** True when any of the 21 modulation-matrix amounts of the tree exceeds 0.0001 in magnitude. */
bool isMatrixInUse (juce::AudioProcessorValueTreeState& parameters);

/** The processor's lane-state work that a preset load needs from the state codec. */
struct PresetLoadHooks
{
    std::function<int (const juce::ValueTree&)> findLegacyShimmerIndex;
    std::function<void (int)> applyLegacyShimmerIndex;
    std::function<void (const juce::ValueTree&, StateLoadMode)> readLaneCurves;
};

/** Replaces the parameter state by a loaded preset tree, keeping the locks, the view and
    skin properties, the always-kept parameters, the Speed-lane parameters the preset does
    not author, "glide" under the motion lock and "mix" under the mix lock. Sets
    referenceMix to the preset's own mix. */
void applyPresetTree (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree, const juce::StringArray& authoredIds, float& referenceMix, const PresetLoadHooks& hooks);

/** The plain value of a parameter, or fallback for a tree without it. */
float getPlainValue (juce::AudioProcessorValueTreeState& parameters, ParamId id, float fallback);

} // namespace vesk
