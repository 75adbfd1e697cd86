#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own dispatch step (external linkage); the test programs are built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{

/** Delivers every message waiting on the message thread's queue (this thread's). */
inline void dispatchMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

} // namespace vesk::test
