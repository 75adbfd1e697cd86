#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The few operating-system services the program needs beyond what JUCE abstracts:
    the per-user application-data root, the recycle bin, the file manager, a zero-length
    sleep for spin locks and a millisecond clock. */
namespace vesk::platform
{

/** The user's application-data folder (roaming AppData on Windows, ~/.config on Linux):
    specialLocation (userApplicationDataDirectory). Resolved anew at every call, so a changed
    HOME takes effect at once. An invalid File (empty path) when there is no user folder. */
juce::File appDataRoot();

/** Why no path may be built from the user's environment, or empty when paths may be. On Linux
    and the BSDs: HOME (or, when it is not set, the home folder of the user's account) must be an
    absolute path in well-formed UTF-8 (isWellFormedUtf8Text), and XDG_CONFIG_HOME and
    XDG_DATA_HOME, when set, well-formed UTF-8. The framework builds paths from these unchecked and
    overruns its buffers on other bytes, so when one fails nothing is built from any of them: there
    is no user folder, and every folder below asks for gives an invalid File. A home folder named
    in Latin-1 (or any other 8-bit set) fails like any other name that is not UTF-8. The reason is
    short and plain, for the user: "HOME is not UTF-8 text", "HOME is not set", "HOME is not an
    absolute path", "XDG_DATA_HOME is not UTF-8 text". Checked anew at every call. */
juce::String userFolderProblem();

/** The user's home folder, checked as userFolderProblem says; invalid when there is no user folder. */
juce::File userHomeFolder();

/** The base of the user's data folders: $XDG_DATA_HOME when it is an absolute path, else
    ~/.local/share; invalid when there is no user folder. */
juce::File userDataHome();

/** The framework lists the system's fonts once per process, at its first typeface, from folders
    it builds from HOME and XDG_DATA_HOME unchecked ("~/.fonts" and the data home's "fonts" in the
    system's fonts.conf). When there is no user folder this hands it the list instead (the
    variable JUCE_FONT_PATH, which it reads first: the fonts.conf folders that lie outside the
    home), so that it never reads those two. Call before anything draws text; nothing happens when
    the user folders are usable or the list was already given. */
void keepFrameworkFontsOffUserFolders();

/** The largest list of user folders ("~/.config/user-dirs.dirs") that is read; the lists the
    desktop writes are under 1 KB. */
constexpr size_t maxUserDirsFileBytes = 64 * 1024;

/** juce::File::getSpecialLocation, except that on Linux and the BSDs the home folder is checked
    first (userFolderProblem: when there is no user folder, every folder below the home gives an
    invalid File) and the list of user folders
    that the framework reads for the documents, music, videos, pictures, desktop and
    application-data folders is read only when it is a regular file of at most
    maxUserDirsFileBytes (the framework opens whatever is there: a named pipe would block it for
    ever, a link to a device would be read without end). Anything else reads as no list, which
    gives the framework's fallback (~/Documents, ~/.config ...). For every list that is read the
    folder is the one the framework gives, except that a line naming a relative path is passed
    over (the framework would take it from the current folder). Every special folder the program
    asks for goes through here. */
juce::File specialLocation (juce::File::SpecialLocationType type);

/** Moves a file or folder to the recycle bin / trash. On Linux and the BSDs it goes to the
    freedesktop trash with the ".trashinfo" record of its original path and deletion date, so a
    desktop can restore it: the home trash when that lies on the file's drive, else the trash at
    the top of the file's drive, both found from the resolved paths (links in the folders above
    are followed; a link where a trash folder should be is not used), else, for a regular file,
    the home trash across the drives (copied, then removed). Never a permanent delete: false when
    it could not be moved (the file is then where it was, also when there is no user folder);
    failureReason (when given) says why, in lower case. */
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

} // namespace vesk::platform
