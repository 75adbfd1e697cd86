#pragma once

#include "model/Storyboard.h"
#include "processor/ParameterServices.h"

#include <juce_core/juce_core.h>

namespace vesk
{

class LaneModel;

/** The story and shape files of the document's storyboard, through the model's story and shape
    files, with "glide", "tilt" and "curve" read and written through the parameter services.

    Message thread. */
class StoryboardFiles
{
public:
    StoryboardFiles (Storyboard& board, const LaneModel& lanes, ParameterServices& parameters);

    /** Loads "Stories/<name>.story" into the storyboard; false when nothing changed. */
    bool loadStory (const juce::String& name);
    /** Saves the storyboard as a story; false when nothing was saved (failureReason says why). */
    bool saveStory (const juce::String& name, juce::String* failureReason = nullptr);
    /** Saves count values with the current "tilt" and "curve" as a shape; false when nothing was saved. */
    bool saveShape (const juce::String& name, const float* values, int count, juce::String* failureReason = nullptr);

private:
    Storyboard& storyboard;
    const LaneModel& laneModel;
    ParameterServices& parameterServices;
};

} // namespace vesk
