/*
 * Connects the storyboard to story and shape files. Loading reads a named story, then applies it
 * with the lane model's delay-split flag and a callback that sets the "glide" parameter. Saving a
 * story captures the storyboard together with the current glide value. Saving a shape stores the
 * given values with the current "tilt" and "curve". These three parameter values are read in plain
 * units through plainValue, which falls back to a fixed value for each.
 */
#include "processor/StoryboardFiles.h"

#include "model/LaneModel.h"
#include "model/StoryLibrary.h"
#include "model/StoryShapeFiles.h"

namespace vesk
{

namespace
{
// Converts the parameter's normalised value back to its plain range. It returns the fallback when
// the services have no parameter for the id: 1.0 for glide, 0.0 for tilt and 1.0 for curve.
float plainValue (const ParameterServices& parameters, ParamId id, float fallback)
{
    if (auto* parameter = parameters.parameter (id))
        return parameter->convertFrom0to1 (parameter->getValue());

    return fallback;
}
} // namespace

StoryboardFiles::StoryboardFiles (Storyboard& board, const LaneModel& lanes, ParameterServices& parameters)
    : storyboard (board), laneModel (lanes), parameterServices (parameters)
{
}

bool StoryboardFiles::loadStory (const juce::String& name)
{
    StoryFileData data;

    if (! readStoryFile (name, data))
        return false;

    applyStoryFile (storyboard, data, laneModel.isDelaySplit(), [this] (float glide)
                    { parameterServices.setParameterPlainValue (ParamId::glide, glide); });
    return true;
}

bool StoryboardFiles::saveStory (const juce::String& name, juce::String* failureReason)
{
    StoryFileData data;

    // Only a failed capture gets the "no steps" message here; when writeStoryFile fails, it is
    // handed failureReason to fill itself.
    if (captureStoryFile (storyboard, plainValue (parameterServices, ParamId::glide, 1.0f), data))
        return writeStoryFile (name, data, failureReason);

    if (failureReason != nullptr)
        *failureReason = "Could not save: the storyboard has no steps.";

    return false;
}

bool StoryboardFiles::saveShape (const juce::String& name, const float* values, int count, juce::String* failureReason)
{
    return saveShapeFile (name, values, count, plainValue (parameterServices, ParamId::tilt, 0.0f), plainValue (parameterServices, ParamId::curve, 1.0f), failureReason);
}

} // namespace vesk
