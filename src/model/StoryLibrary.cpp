/*
 * Converts between a live Storyboard and the plain StoryFileData that the story file reader and
 * writer use. captureStoryFile copies the step curves, generator list texts, bars and arms out.
 * applyStoryFile ends any step edit, hands glide to the caller's setter, then overwrites the steps
 * under the story lock and rebuilds the play tables.
 */
#include "StoryLibrary.h"

#include "model/LaneTextCodec.h"
#include "model/Storyboard.h"

namespace vesk
{

bool captureStoryFile (const Storyboard& story, float glide, StoryFileData& out)
{
    // The count is held to 0..16 before it indexes the arrays; with zero steps the function
    // returns false before out is reset, so out keeps what it held.
    const auto count = juce::jlimit (0, StoryFileData::maxSteps, story.stepCount.load());

    if (count < 1)
        return false;

    out = {};
    out.count = count;
    out.bars = juce::jlimit (1, 8, story.bars.load());
    out.glide = glide;

    for (int s = 0; s < count; ++s)
    {
        out.delayCurves[(size_t) s] = story.steps.delayCurves[(size_t) s];
        out.speedCurves[(size_t) s] = story.steps.speedCurves[(size_t) s];
    }

    out.speedCurvesValid = true;
    out.stepShapes = formatStepGenerators (story.steps.delayGenerators.data(), count);
    out.speedStepShapes = formatStepGenerators (story.steps.speedGenerators.data(), count);
    out.armDelay = story.armDelay.load() != 0;
    out.armSpeed = story.armSpeed.load() != 0;
    return true;
}

void applyStoryFile (Storyboard& story, const StoryFileData& data, bool delaySplit, const std::function<void (float)>& setGlide)
{
    const auto count = juce::jlimit (1, StoryFileData::maxSteps, data.count);

    // endStepEdit takes the story lock itself, so it runs before the lock below is held.
    story.endStepEdit (true);

    if (setGlide != nullptr)
        setGlide (juce::jlimit (0.0f, 1.0f, data.glide));

    const SpinLock::ScopedLock lock (story.storyLock);

    for (int s = 0; s < count; ++s)
    {
        story.steps.delayCurves[(size_t) s] = data.delayCurves[(size_t) s];

        if (data.speedCurvesValid)
            story.steps.speedCurves[(size_t) s] = data.speedCurves[(size_t) s];
        else
            story.steps.speedCurves[(size_t) s].fill (0.75f);
    }

    parseStepGenerators (data.stepShapes, count, story.steps.delayGenerators.data());
    parseStepGenerators (data.speedStepShapes, count, story.steps.speedGenerators.data());

    story.stepCount.store (count);
    story.editedStep.store (-1);
    ++story.storyVersion;
    story.bars.exchange (juce::jlimit (1, 8, data.bars));
    story.armDelay.store (data.armDelay ? 1 : 0);
    story.armSpeed.store (data.armSpeed ? 1 : 0);
    story.buildStoryTables();
    // Playing starts only with two or more steps, no Delay split and at least one armed lane; a
    // one-step story, for example, loads stopped.
    story.setPlaying (count >= 2 && ! delaySplit && (data.armDelay || data.armSpeed));
}

} // namespace vesk
