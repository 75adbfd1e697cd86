#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vesk
{

/** What a story file holds: the storyboard's steps with their Delay and Speed curves,
    the step generator list texts, the length in bars, glide and the two arms. */
struct StoryFileData
{
    static constexpr int maxSteps = 16;
    static constexpr int points = 128;

    int count = 0; // 1..16
    int bars = 2; // 1..8
    float glide = 1.0f; // 0..1
    std::array<std::array<float, points>, maxSteps> delayCurves {};
    std::array<std::array<float, points>, maxSteps> speedCurves {};
    bool speedCurvesValid = false; // false: the Speed curves of the loaded steps are 0.75
    juce::String stepShapes; // step generator list text of the Delay generators
    juce::String speedStepShapes; // the same for the Speed generators
    bool armDelay = true;
    bool armSpeed = true;
};

/** appDataFolder() + "Stories" / + "Shapes", created when nothing exists at the path. */
juce::File storiesFolder();
juce::File shapesFolder();

/** Names of the saved stories / shapes, in natural order ignoring case; the folders are
    not created. Names that a load would refuse are not listed. The extension matches in
    any letter case ("Tale.Story" lists as "Tale"). */
juce::StringArray listStories();
juce::StringArray listShapes();

/** Whether "Stories/<name>.story" / "Shapes/<name>.shape" exists on disk now (the extension
    in any letter case); a save under that name replaces it. */
bool storyFileExists (const juce::String& name);
bool shapeFileExists (const juce::String& name);

/** Reads "Stories/<name>.story" ("VESKSTORY", or the legacy "QUORVELSTORY", root names
    ignoring case). False when the name is unsafe, the file is missing, too large or not
    parsable, has another root, a count below 1, or "steps" of other than count x 512
    bytes. Curve values are made finite and clamped to 0..1. */
bool readStoryFile (const juce::String& name, StoryFileData& result);

/** Parses story file text, as readStoryFile. */
bool parseStoryText (const juce::String& text, StoryFileData& result);

/** Writes "Stories/<cleaned name>.story"; false when the name is unusable or longer than
    maxSavedNameBytes (".story") in UTF-8, count is 0 or the write failed (an existing story
    of that name is then left untouched, and failureReason, when given, holds the line to
    show). */
bool writeStoryFile (const juce::String& name, const StoryFileData& story, juce::String* failureReason = nullptr);

/** Fills out[128] from "Shapes/<name>.shape" (values resampled to 128 points, clamped to
    0..1); tilt and curve (either may be null) get the "shaper" line's values, 0 and 1
    without one. False when the name is unsafe, the file is missing or unreadable, or
    its first line holds no value or is longer than maxShapeValuesTextBytes. */
bool loadShape (const juce::String& name, float* out, float* tilt, float* curve);

/** The longest first line a shape file may have: our writer stores 128 values in under 1 KB;
    a reader resamples any count, so the limit leaves room for thousands. A longer line is
    refused (the shape does not load). */
constexpr size_t maxShapeValuesTextBytes = 32 * 1024;

/** Parses shape file text, as loadShape. */
bool parseShapeText (const juce::String& text, float* out, float* tilt, float* curve);

/** Writes "Shapes/<cleaned name>.shape" with the values and the tilt and curve amounts;
    false when the name is unusable or too long (as for stories), there are no values or
    the write failed (failureReason, when given, then holds the line to show). */
bool saveShapeFile (const juce::String& name, const float* values, int count, float tilt, float curve, juce::String* failureReason = nullptr);

} // namespace vesk
