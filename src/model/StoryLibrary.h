#pragma once

#include "model/StoryShapeFiles.h"

#include <functional>

namespace vesk
{

class Storyboard;

/** Copies the current storyboard into the form of a story file; false when it has no steps. */
bool captureStoryFile (const Storyboard& story, float glide, StoryFileData& out);

/** Replaces the storyboard by a story read from a file: ends step editing (with an undo
    entry), sets "glide" through setGlide, then under the story lock copies the steps,
    generators, bars and arms, rebuilds the tables and starts playing when the story has
    two or more steps, an armed lane and the Delay lane is not split. */
void applyStoryFile (Storyboard& story, const StoryFileData& data, bool delaySplit, const std::function<void (float)>& setGlide);

} // namespace vesk
