#include "Platform.h"

#include <thread>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace vesk::platform
{

juce::File appDataRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

bool moveToTrash (const juce::File& file)
{
    if (! file.exists())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // The desktop creates the trash folder on first use; do the same when no desktop did.
    const juce::File legacyTrash ("~/.Trash");
    const juce::File trash ("~/.local/share/Trash/files");

    if (! legacyTrash.isDirectory() && ! trash.isDirectory())
        trash.createDirectory();
#endif

    return file.moveToTrash() && ! file.exists();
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
