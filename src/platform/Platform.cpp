/*
 * Thin wrappers: the data root goes through specialLocation, yielding is Sleep (0) on Windows and
 * std::this_thread::yield elsewhere, and the clock is JUCE's millisecond counter.
 */
#include "Platform.h"

#include <thread>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace vesk::platform
{

juce::File appDataRoot()
{
    return specialLocation (juce::File::userApplicationDataDirectory);
}

void yieldThread() noexcept
{
#if JUCE_WINDOWS
    ::Sleep (0);
#else
    std::this_thread::yield();
#endif
}

uint32_t millisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounter();
}

} // namespace vesk::platform
