// Opening a folder in the system's file manager. The framework's own reveal on Linux forks a
// shell and never waits for it, which leaves a zombie process behind for every call.

#include "Platform.h"
#include "Utf8Text.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
/** The first executable file of that name on PATH, or an empty string. */
std::string findOnPath (const char* program)
{
    const auto* path = std::getenv ("PATH");

    if (path == nullptr)
        return {};

    // Split as bytes: a folder whose name is not UTF-8 is passed over (the framework's strings
    // would overrun their buffers on it).
    const std::string all (path);

    for (size_t start = 0; start <= all.size();)
    {
        auto end = all.find (':', start);

        if (end == std::string::npos)
            end = all.size();

        auto folder = all.substr (start, end - start);
        start = end + 1;

        if (folder.empty() || folder[0] != '/' || ! isWellFormedUtf8Text (folder.data(), folder.size()))
            continue;

        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();

        const auto candidate = (folder == "/" ? std::string() : folder) + "/" + program;

        if (::access (candidate.c_str(), X_OK) == 0 && juce::File (candidate).existsAsFile())
            return candidate;
    }

    return {};
}

/** Closes every descriptor from 3 up (between fork and exec: system calls only). */
void closeInheritedDescriptors (int highest) noexcept
{
#if defined(SYS_close_range)
    if (::syscall (SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif

    for (int fd = 3; fd <= highest; ++fd)
        ::close (fd);
}
} // namespace

bool openFolderInFileManager (const juce::File& folder, juce::String* failureReason)
{
    const auto fail = [failureReason] (const juce::String& reason)
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return false;
    };

    if (! folder.isDirectory())
        return fail ("the folder does not exist");

    const auto opener = findOnPath ("xdg-open");

    if (opener.empty())
        return fail ("no file manager is installed (xdg-open was not found)");

    // Everything the children need is prepared here: after fork only system calls run.
    const auto target = folder.getFullPathName().toStdString();
    char* const argv[] = { const_cast<char*> (opener.c_str()), const_cast<char*> (target.c_str()), nullptr };
    const auto highest = (int) juce::jlimit (3L, 65535L, ::sysconf (_SC_OPEN_MAX));
    const auto nullInput = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

    const auto child = ::fork();

    if (child < 0)
    {
        const auto error = errno;

        if (nullInput >= 0)
            ::close (nullInput);

        return fail ("could not start the file manager (" + juce::String (std::strerror (error)) + ")");
    }

    if (child == 0)
    {
        // The child starts the file manager in a grandchild and ends at once; the grandchild
        // belongs to the system from then on, so this program has nothing left to reap.
        ::setsid();
        const auto grandchild = ::fork();

        if (grandchild == 0)
        {
            ::signal (SIGPIPE, SIG_DFL);

            if (nullInput >= 0)
                ::dup2 (nullInput, 0);

            closeInheritedDescriptors (highest);
            ::execv (argv[0], argv);
            ::_exit (127);
        }

        ::_exit (grandchild < 0 ? 1 : 0);
    }

    if (nullInput >= 0)
        ::close (nullInput);

    int status = 0;
    pid_t reaped;

    do
        reaped = ::waitpid (child, &status, 0);
    while (reaped < 0 && errno == EINTR);

    // Children reaped elsewhere (SIGCHLD ignored) still started the grandchild.
    if (reaped == child && (! WIFEXITED (status) || WEXITSTATUS (status) != 0))
        return fail ("could not start the file manager");

    return true;
}

#else

bool openFolderInFileManager (const juce::File& folder, juce::String* failureReason)
{
    if (! folder.isDirectory())
    {
        if (failureReason != nullptr)
            *failureReason = "the folder does not exist";

        return false;
    }

    folder.revealToUser();
    return true;
}

#endif

} // namespace vesk::platform
