#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The few operating-system services the program needs beyond what JUCE abstracts:
    the per-user application-data root, the recycle bin, the file manager, a zero-length
    sleep for spin locks, a millisecond clock and returning freed heap memory. */
namespace vesk::platform
{

/** The user's application-data folder (roaming AppData on Windows, ~/.config on Linux):
    specialLocation (userApplicationDataDirectory). Resolved anew at every call, so a changed
    HOME takes effect at once. */
juce::File appDataRoot();

/** The largest list of user folders ("~/.config/user-dirs.dirs") that is read; the lists the
    desktop writes are under 1 KB. */
constexpr size_t maxUserDirsFileBytes = 64 * 1024;

/** juce::File::getSpecialLocation, except that on Linux and the BSDs the list of user folders
    that the framework reads for the documents, music, videos, pictures, desktop and
    application-data folders is read only when it is a regular file of at most
    maxUserDirsFileBytes (the framework opens whatever is there: a named pipe would block it for
    ever, a link to a device would be read without end). Anything else reads as no list, which
    gives the framework's fallback (~/Documents, ~/.config ...). For every list that is read the
    folder is the one the framework gives. Every special folder the program asks for goes
    through here. */
juce::File specialLocation (juce::File::SpecialLocationType type);

/** Moves a file or folder to the recycle bin / trash. On Linux and the BSDs it goes to the
    freedesktop trash (the home trash, or the trash at the top of its own drive) with the
    ".trashinfo" record of its original path and deletion date, so a desktop can restore it.
    False when it could not be moved (the file is then where it was); failureReason (when
    given) says why, in lower case. */
bool moveToTrash (const juce::File& file, juce::String* failureReason = nullptr);

/** Opens a folder in the system's file manager without waiting for it, leaving no process
    behind (on Linux and the BSDs "xdg-open" is started through a double fork, so it is
    never this program's child once the call returns). False when no file manager could be
    started; failureReason (when given) says why ("no file manager is installed ..."). */
bool openFolderInFileManager (const juce::File& folder, juce::String* failureReason = nullptr);

/** Gives up the rest of the time slice (Sleep (0) on Windows). */
void yieldThread() noexcept;

/** A monotonic millisecond clock, wrapping at 2^32. */
uint32_t millisecondCounter() noexcept;

/** Hands the memory the heap keeps free back to the system, after large temporary blocks (such as
    decoded images) were freed. The C library on Linux keeps freed memory in the process once its
    threshold for blocks of their own has grown; Windows returns large blocks by itself, so there
    this does nothing. */
void releaseFreeHeapMemory() noexcept;

} // namespace vesk::platform
