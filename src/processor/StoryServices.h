#pragma once

#include "model/Storyboard.h"

#include <juce_core/juce_core.h>

namespace vesk
{

/** The storyboard and the story and shape files. TavrinAudioProcessor implements it; the steps,
    arms, bars and playback are the storyboard's own calls.

    Message thread. */
class StoryServices
{
public:
    virtual ~StoryServices() = default;

    virtual Storyboard& getStoryboard() noexcept = 0;
    virtual const Storyboard& getStoryboard() const noexcept = 0;

    /** Loads "Stories/<name>.story" into the storyboard; false when nothing changed. */
    virtual bool loadStory (const juce::String& name) = 0;
    /** Saves the storyboard as a story; false when nothing was saved (failureReason says why). */
    virtual bool saveStory (const juce::String& name, juce::String* failureReason = nullptr) = 0;
    /** Saves count values with the current "tilt" and "curve" as a shape; false when nothing was saved. */
    virtual bool saveShape (const juce::String& name, const float* values, int count, juce::String* failureReason = nullptr) = 0;
};

} // namespace vesk
