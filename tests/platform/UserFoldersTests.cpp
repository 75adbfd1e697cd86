/*
 * Checks that platform::specialLocation and platform::appDataRoot read ~/.config/user-dirs.dirs as
 * the framework does. For each valid list, every listed folder must equal
 * juce::File::getSpecialLocation, and the documents folder must be the expected one. A list that
 * is a pipe, a link to a device, a folder or an oversized file must read as no list. Those lookups
 * run in a forked child with an alarm and, outside the sanitizers, a data limit, so a lookup that
 * blocks or reads without end fails the test instead of hanging.
 */
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_BSD
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Set by clang's sanitizer feature checks or by GCC's sanitizer macros; its only use is to turn
// off the data limit in lookupInChild.
#define VESK_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_TEST_SANITIZED 1
#endif

using namespace vesk;

namespace
{
using Type = juce::File::SpecialLocationType;

// The folders the framework looks up in the user's folder list.
const Type listedFolders[] = { juce::File::userDocumentsDirectory, juce::File::userMusicDirectory, juce::File::userMoviesDirectory, juce::File::userPicturesDirectory, juce::File::userDesktopDirectory, juce::File::userApplicationDataDirectory };

// The list is read from ~/.config below the temporary home.
juce::File userDirsFile (const test::ScopedTempHome& home)
{
    return home.folder().getChildFile (".config/user-dirs.dirs");
}

// Writes raw bytes, so byte-order marks and bytes that are not UTF-8 reach the file unchanged. A
// failure to create the parent shows up as the write failing.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** The folder a lookup gives, run in a child process that is stopped after 10 s (and, outside the
    sanitizers, cannot take more than 512 MB of data), or nothing when it did not return in time
    or died: a lookup that opens a named pipe waits for ever, one that reads a device grows
    without end. */
std::optional<juce::String> lookupInChild (const std::function<juce::File()>& lookup)
{
    // The child writes the folder's path into the pipe, and the parent reads it until end of file.
    int fds[2];

    if (::pipe (fds) != 0)
        return std::nullopt;

    const auto child = ::fork();

    // In the child, SIGALRM after 10 s ends the process by default, which the parent sees as an
    // abnormal exit.
    if (child == 0)
    {
        ::close (fds[0]);
        ::alarm (10);
#if ! defined(VESK_TEST_SANITIZED)
        // 512u << 20 is 536870912 bytes (512 MB), used as both the soft and hard limit; a lookup
        // that grows past it throws or dies.
        const rlimit data { 512u << 20, 512u << 20 };
        ::setrlimit (RLIMIT_DATA, &data);
#endif
        // Exit codes are 0 when the whole path was written, 1 for a short write and 2 for an
        // exception. _exit skips the atexit handlers and static destructors copied from the
        // parent.
        try
        {
            const auto path = lookup().getFullPathName().toStdString();
            const auto written = ::write (fds[1], path.data(), path.size());
            ::_exit (written == (ssize_t) path.size() ? 0 : 1);
        }
        catch (...)
        {
            ::_exit (2); // out of memory
        }
    }

    ::close (fds[1]);
    // The parent closed its write end first, so the read loop sees end of file once the child
    // exits.
    std::string path;
    char buffer[256];

    for (ssize_t got; (got = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
        path.append (buffer, (size_t) got);

    ::close (fds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);

    // A signal (the alarm or a kill) or a non-zero exit code gives nullopt, so any comparison with
    // a path fails.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return juce::String (path);
}
} // namespace

TEST (UserFolders, EveryValidFolderListGivesTheFrameworksFolders)
{
    struct Case
    {
        const char* what;
        std::string list; // the bytes of ~/.config/user-dirs.dirs; "-" for no file
        const char* documents; // the documents folder the framework gives, below HOME
    };

    // Each case pairs the raw bytes of a list with the documents folder expected from it. All
    // listed folders are compared with the framework's answers as well.
    const Case cases[] = {
        { "no list", "-", "Documents" },
        { "an empty list", "", "Documents" },
        { "as the desktop writes it",
          "# This file is written by xdg-user-dirs-update\n# If you want to change or add directories, just edit the line you're\n"
          "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
          "XDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_VIDEOS_DIR=\"$HOME/Films\"\nXDG_DOWNLOAD_DIR=\"$HOME/\"\n",
          "Docs" },
        { "folders that do not exist", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\nXDG_MUSIC_DIR=\"/nonexistent/music\"\n", "Documents" },
        { "absolute paths, no quotes, spaces, CRLF",
          "  XDG_DOCUMENTS_DIR = @FOLDER@/Docs \r\n\tXDG_MUSIC_DIR='$HOME/Tunes'\r\nXDG_CONFIG_HOME=\"$HOME/Settings\"\r\n",
          "Docs" },
        { "a longer key, duplicates, the first that exists wins",
          "XDG_MUSIC_DIRS=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/Missing\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_MUSIC_DIR=\"$HOME/Pics\"\n",
          "Documents" },
        { "a byte-order mark and names outside ASCII", "\xef\xbb\xbfXDG_DOCUMENTS_DIR=\"$HOME/Dok\xc3\xbc\"\nXDG_CONFIG_HOME=\"$HOME/Conf\xc3\xbc\"\n", "Dok\xc3\xbc" },
        { "bytes that are not UTF-8", "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xfc\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "Dok\xc3\xbc" },
        { "lines of CR only, no line end at the end", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\rXDG_MUSIC_DIR=\"$HOME/Tunes\"", "Docs" },
        { "$HOME more than once, a home of its own", "XDG_DOCUMENTS_DIR=$HOME$HOME\nXDG_MUSIC_DIR=~/Tunes\n", "Documents" },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        // The framework reads ~/.config whatever XDG_CONFIG_HOME says.
        test::ScopedTempFolder elsewhere;
        ::setenv ("XDG_CONFIG_HOME", elsewhere.folder().getFullPathName().toRawUTF8(), 1);

        // Every folder any case names is created, so a list entry pointing at one of them points
        // at a folder that exists.
        for (auto* name : { "Desk", "Docs", "Tunes", "Pics", "Films", "Settings", "Conf\xc3\xbc", "Dok\xc3\xbc" })
            home.folder().getChildFile (juce::CharPointer_UTF8 (name)).createDirectory();

        if (c.list != "-")
        {
            auto list = c.list;

            // 8 is the length of @FOLDER@, which is replaced by the home's absolute path for the
            // case with absolute paths.
            if (const auto at = list.find ("@FOLDER@"); at != std::string::npos)
                list.replace (at, 8, home.folder().getFullPathName().toStdString());

            writeBytes (userDirsFile (home), list);
        }

        // Every folder the list can affect must equal the framework's answer for that same list.
        for (const auto type : listedFolders)
            EXPECT_EQ (platform::specialLocation (type), juce::File::getSpecialLocation (type)) << c.what << ", folder " << (int) type;

        EXPECT_EQ (platform::specialLocation (juce::File::userDocumentsDirectory), home.folder().getChildFile (juce::CharPointer_UTF8 (c.documents))) << c.what;

        // Through a link to the list too.
        if (userDirsFile (home).existsAsFile())
        {
            // The list is moved into dotfiles and replaced by a link to it; the answers must not
            // change.
            const auto real = home.folder().getChildFile ("dotfiles/user-dirs.dirs");
            real.getParentDirectory().createDirectory();
            ASSERT_TRUE (userDirsFile (home).moveFileTo (real));
            ASSERT_TRUE (real.createSymbolicLink (userDirsFile (home), false));

            for (const auto type : listedFolders)
                EXPECT_EQ (platform::specialLocation (type), juce::File::getSpecialLocation (type)) << c.what << " (linked), folder " << (int) type;
        }

        ::unsetenv ("XDG_CONFIG_HOME");
    }

    // The folders no list names are the framework's.
    for (const auto type : { juce::File::userHomeDirectory, juce::File::tempDirectory, juce::File::commonApplicationDataDirectory })
        EXPECT_EQ (platform::specialLocation (type), juce::File::getSpecialLocation (type));
}

TEST (UserFolders, AListThatIsNotASmallRegularFileReadsAsNone)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };

    const std::string musicLine = "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_CONFIG_HOME=\"$HOME/Tunes\"\n";

    // Each case puts something other than a small regular file at the list's path. Reading the
    // pipe would block and reading /dev/zero would never end, hence lookupInChild.
    const Case cases[] = {
        { "a named pipe", [] (const juce::File& f)
          { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to an endless device", [] (const juce::File& f)
          { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, false)); } },
        { "a folder", [] (const juce::File& f)
          { ASSERT_TRUE (f.createDirectory()); } },
        { "a list past the size limit", [&musicLine] (const juce::File& f)
          { writeBytes (f, musicLine + std::string (platform::maxUserDirsFileBytes, '#')); } },
    };

    for (const auto& c : cases)
    {
        test::ScopedTempHome home;
        home.folder().getChildFile ("Tunes").createDirectory();
        userDirsFile (home).getParentDirectory().createDirectory();
        c.make (userDirsFile (home));

        // Because the list reads as none, its XDG_CONFIG_HOME line has no effect and the root is
        // ~/.config; music falls back to ~/Music even though Tunes exists.
        EXPECT_EQ (lookupInChild (platform::appDataRoot), home.folder().getChildFile (".config").getFullPathName()) << c.what;
        EXPECT_EQ (lookupInChild ([]
                                  { return platform::specialLocation (juce::File::userMusicDirectory); }),
                   home.folder().getChildFile ("Music").getFullPathName())
            << c.what;
    }

    // At the size limit it is read.
    test::ScopedTempHome home;
    home.folder().getChildFile ("Tunes").createDirectory();
    // Padded to exactly maxUserDirsFileBytes bytes, so the list is read and its music line takes
    // effect.
    writeBytes (userDirsFile (home), musicLine + std::string (platform::maxUserDirsFileBytes - musicLine.size(), '#'));
    EXPECT_EQ (platform::specialLocation (juce::File::userMusicDirectory), home.folder().getChildFile ("Tunes"));
}

#endif
