/*
 * Reads what is at a path into a FileIdentity, with one part for the entry itself and one for what
 * it leads to, and renames a file only while its new name is free. On Windows both parts come from
 * std::filesystem with no device or inode, so only kind, size and write time tell files apart;
 * elsewhere lstat and stat fill them in.
 */
#include "platform/FileIdentity.h"

#if JUCE_WINDOWS
#include <chrono>
#include <filesystem>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

FileIdentity fileIdentityOf (const juce::File& file)
{
    FileIdentity identity;

    // An empty path leaves both parts at their defaults, which report that nothing exists.
    if (file.getFullPathName().isEmpty())
        return identity;

#if JUCE_WINDOWS
    // No inode: the kind, size and time of what the path leads to.
    namespace fs = std::filesystem;
    const fs::path path (file.getFullPathName().toWideCharPointer());
    // Passing an error code selects the non-throwing overloads, so a failed query reports through
    // it instead of throwing.
    std::error_code error;
    const auto part = [&] (fs::file_status status)
    {
        FileIdentity::Part p;
        p.exists = fs::exists (status);

        if (p.exists)
        {
            p.type = (int) status.type();
            p.size = fs::is_regular_file (status) ? (juce::uint64) fs::file_size (path, error) : 0;
            p.modifiedNanoseconds = (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (fs::last_write_time (path, error).time_since_epoch()).count();
        }

        return p;
    };

    // symlink_status does not follow a link and status does, matching lstat and stat in the other
    // branch.
    identity.entry = part (fs::symlink_status (path, error));
    identity.target = part (fs::status (path, error));
#else
    const auto path = file.getFullPathName().toStdString();
    const auto part = [] (int result, const struct stat& st)
    {
        FileIdentity::Part p;
        p.exists = result == 0;

        if (p.exists)
        {
            p.device = (juce::uint64) st.st_dev;
            p.inode = (juce::uint64) st.st_ino;
            p.size = (juce::uint64) st.st_size;
            // Seconds and nanoseconds fold into one count: for example, 2 s and 5 ns give
            // 2000000005.
            p.modifiedNanoseconds = (juce::int64) st.st_mtim.tv_sec * 1000000000 + (juce::int64) st.st_mtim.tv_nsec;
            // Only the file-type bits of the mode are kept, so a change of permissions alone
            // leaves the type unchanged.
            p.type = (int) (st.st_mode & S_IFMT);
        }

        return p;
    };

    struct stat entry
    {
    }, target {};
    const auto entryResult = ::lstat (path.c_str(), &entry);
    identity.entry = part (entryResult, entry);
    const auto targetResult = ::stat (path.c_str(), &target);
    identity.target = part (targetResult, target);
#endif

    return identity;
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (from.getFullPathName().isEmpty() || to.getFullPathName().isEmpty())
        return false;

#if JUCE_WINDOWS
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    return ::MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(), 0) != 0;
#else
    const auto fromPath = from.getFullPathName().toStdString();
    const auto toPath = to.getFullPathName().toStdString();

#if defined(__linux__) && defined(RENAME_NOREPLACE)
    // With RENAME_NOREPLACE the rename refuses in one step when the target name already exists.
    if (::renameat2 (AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;

    // Anything but a file system that cannot do it is an answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif

    // A second name made only where none exists, then the first one removed.

    if (::link (fromPath.c_str(), toPath.c_str()) != 0)
        return false;

    // The new name exists at this point, so if the old name cannot be removed, the new link is
    // undone and both names are left as they were.
    if (::unlink (fromPath.c_str()) != 0)
    {
        ::unlink (toPath.c_str());
        return false;
    }

    return true;
#endif
}

} // namespace vesk::platform
