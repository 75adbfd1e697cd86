#pragma once

#include "BackgroundImage.h"

namespace vesk
{

/** The editor's grain, made on a thread of its own at the device-pixel scale the first paint is
    expected at, so that the message thread goes on while an editor is built. The content starts it
    as it is built and its first paint takes it. A program that shows an editor right after it
    starts (the standalone application) starts it first thing with startAhead(); the next editor
    takes that one. Message thread. */
struct EditorArtwork
{
    BackgroundImage grain;
    /** The size in pixels of the grain started (zero when none was). */
    juce::Point<int> grainStartedSize;

    /** Starts the grain for a content at its design size, or takes over what startAhead() started. */
    void start();

    /** The grain when it was started at this size (waiting for it while it is being made), else
        null without waiting: a grain of another size is left to be dropped with the artwork. */
    juce::Image takeGrain (juce::Point<int> size);

    /** Starts the artwork of the next editor. */
    static void startAhead();

    /** True while artwork started ahead waits for an editor to take it. */
    static bool isWaitingAhead();

    /** The device-pixel scale a new editor is expected to be painted at: the main display's, as the
        window of a new editor is laid out at its design size. */
    static float expectedPaintScale();

    /** The grain's size in pixels for a content of this size at this device-pixel scale. */
    static juce::Point<int> grainSize (juce::Point<int> contentSize, float scale) noexcept;
};

} // namespace vesk
