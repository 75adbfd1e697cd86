#pragma once

#include "BackgroundImage.h"

namespace vesk
{

/** The editor's large images, made on threads of their own so that the message thread goes on while
    an editor is built: the maker's logo decoded from its embedded file, the wordmark's mask and the
    grain at the device-pixel scale the first paint is expected at. The content starts them as it is
    built and its first paint takes them. A program that shows an editor right after it starts (the
    standalone application) starts them first thing with startAhead(); the next editor takes those.
    Message thread. */
struct EditorArtwork
{
    BackgroundImage logo, wordmark, grain;
    /** The size in pixels of the grain started (zero when none was). */
    juce::Point<int> grainStartedSize;

    /** Starts the three for a content at its design size, or takes over what startAhead() started. */
    void start();

    /** The grain when it was started at this size (waiting for it while it is being made), else
        null without waiting: a grain of another size is left to be dropped with the artwork. */
    juce::Image takeGrain (juce::Point<int> size);

    /** Starts the artwork of the next editor. */
    static void startAhead();

    /** True while artwork started ahead waits for an editor to take it. */
    static bool isWaitingAhead();

    /** The logo's embedded PNG file. */
    static const void* logoFile (int& size) noexcept;

    /** The wordmark's mask as the decoder makes it: the wordmark's area of its embedded file, alpha
        only; null when the file is missing or does not decode. Any thread. */
    static juce::Image decodeWordmark();

    /** The size decodeWordmark() gives when the file decodes, read from the file's header. */
    static juce::Point<int> wordmarkSize();

    /** The device-pixel scale a new editor is expected to be painted at: the main display's, as the
        window of a new editor is laid out at its design size. */
    static float expectedPaintScale();

    /** The grain's size in pixels for a content of this size at this device-pixel scale. */
    static juce::Point<int> grainSize (juce::Point<int> contentSize, float scale) noexcept;
};

} // namespace vesk
