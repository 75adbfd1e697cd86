#pragma once

// The steps of moveToTrash on Linux and the BSDs (the freedesktop trash), as free functions.

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <functional>
#include <sys/types.h>

namespace vesk::platform::trash
{

/** The device of an existing folder, given by its resolved path; false when it cannot be told. */
using DeviceLookup = std::function<bool (const juce::File& resolvedFolder, dev_t& device)>;

/** The device as stat gives it. */
bool deviceOf (const juce::File& folder, dev_t& device);

/** The folder's path with every link in it resolved; invalid when the folder does not exist. */
juce::File resolvedFolder (const juce::File& folder);

/** The top folder of the drive that holds a resolved folder: its highest ancestor on the same device
    (the folder itself when its parent lies on another). Invalid when the folder's device cannot be told. */
juce::File driveTopOf (const juce::File& resolvedFolder, const DeviceLookup& lookup);

/** Makes a trash folder with its "files" and "info" (mode 0700) where they are missing. Links and
    missing folders above it are followed and made, but neither it nor "files" nor "info" may be a
    link or anything but a folder; ownerOnly also wants them to belong to this user. False, with the
    reason, when it cannot be used. */
bool makeTrashFolder (const juce::File& folder, bool ownerOnly, juce::String& reason);

/** Where a file goes. */
struct Place
{
    juce::File trashFolder; // holds "files" and "info"
    juce::String pathInRecord; // absolute, or relative from the drive's top for a trash there
    bool copyAcrossDrives = false; // the home trash on another drive: the file is copied, then removed
};

/** Finds the trash for a file (making the folders it needs), as the freedesktop trash rules say,
    from the resolved path of the file's folder, so that links to other drives lead to the right
    one: the home trash when it lies on the file's drive (through links in its parents as well);
    otherwise at the top of the file's drive, ".Trash/$uid" when the administrator made ".Trash" (a
    folder with the sticky bit, not a link) or else ".Trash-$uid"; when neither can be used, the
    home trash across the drives, for a regular file. homeTrash is invalid when there is no user
    folder. False, with the reason, when there is no trash for it. */
bool findTrashFor (const juce::File& file, const juce::File& homeTrash, const DeviceLookup& lookup, Place& place, juce::String& reason);

/** moveToTrash with the home trash and the device lookup given. */
bool moveToTrash (const juce::File& file, const juce::File& homeTrash, const DeviceLookup& lookup, juce::String* failureReason);

} // namespace vesk::platform::trash
#endif
