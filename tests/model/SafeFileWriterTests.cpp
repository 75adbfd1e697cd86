#include "model/PathGuard.h"
#include "model/SafeFileWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace vesk;

namespace
{
/** Limits the size of any file this process writes (honoured for root too), so a write
    fails part-way as on a full disk. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ok = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool ok = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

int countChildren (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
           + folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size();
}
} // namespace

TEST (SafeFileWriter, ReplacesWholeAndLeavesNoTemporaryFile)
{
    test::ScopedTempFolder tmp;
    const auto target = tmp.folder().getChildFile ("a.txt");
    ASSERT_TRUE (writeTextFileAtomically (target, "first"));
    ASSERT_TRUE (writeTextFileAtomically (target, "second, longer"));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (countChildren (tmp.folder()), 1);

    ASSERT_TRUE (writeTextFileAtomically (target, {}));
    EXPECT_EQ (target.getSize(), 0);
}

TEST (SafeFileWriter, AFailedWriteKeepsTheOldFileAndReportsFailure)
{
    test::ScopedTempFolder tmp;
    const auto target = tmp.folder().getChildFile ("preset.xml");
    ASSERT_TRUE (writeTextFileAtomically (target, "old content"));

    const auto big = juce::String::repeatedString ("0123456789", 20000); // 200 KB

    {
        ScopedFileSizeLimit limit (4096);
        ASSERT_TRUE (limit.ok);
        EXPECT_FALSE (writeTextFileAtomically (target, big));
    }

    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (countChildren (tmp.folder()), 1);

    // The framework's own replace reports success here and leaves a truncated file,
    // which is why the libraries do not use it.
    const auto other = tmp.folder().getChildFile ("other.xml");
    ASSERT_TRUE (writeTextFileAtomically (other, "old content"));
    bool frameworkResult = false;

    {
        ScopedFileSizeLimit limit (4096);
        frameworkResult = other.replaceWithText (big);
    }

    EXPECT_TRUE (frameworkResult);
    EXPECT_NE (other.loadFileAsString(), big);
}

TEST (SafeFileWriter, TargetOccupiedByAFolderOrMissingParentFails)
{
    test::ScopedTempFolder tmp;
    const auto occupied = tmp.folder().getChildFile ("x.xml");
    ASSERT_TRUE (occupied.createDirectory());
    ASSERT_TRUE (occupied.getChildFile ("keep").replaceWithText ("k"));

    EXPECT_FALSE (writeTextFileAtomically (occupied, "data"));
    EXPECT_TRUE (occupied.isDirectory());
    EXPECT_EQ (occupied.getChildFile ("keep").loadFileAsString(), "k");
    EXPECT_EQ (countChildren (tmp.folder()), 1);

    EXPECT_FALSE (writeTextFileAtomically (tmp.folder().getChildFile ("missing/y.xml"), "data"));
    EXPECT_FALSE (tmp.folder().getChildFile ("missing").exists());
    EXPECT_FALSE (writeTextFileAtomically (juce::File(), "data"));
}

TEST (SafeFileWriter, ReadsAreCapped)
{
    test::ScopedTempFolder tmp;
    const auto f = tmp.folder().getChildFile ("f.bin");
    juce::MemoryBlock data (1000, true);
    ASSERT_TRUE (f.replaceWithData (data.getData(), data.getSize()));

    juce::MemoryBlock out;
    EXPECT_TRUE (readFileCapped (f, 1000, out));
    EXPECT_EQ (out.getSize(), 1000u);
    EXPECT_FALSE (readFileCapped (f, 999, out));
    EXPECT_EQ (out.getSize(), 0u);
    EXPECT_FALSE (readFileCapped (tmp.folder(), 1000, out));
    EXPECT_FALSE (readFileCapped (tmp.folder().getChildFile ("none"), 1000, out));

    juce::String text;
    ASSERT_TRUE (f.replaceWithData ("\xEF\xBB\xBF"
                                    "abc",
                                    6));
    EXPECT_TRUE (readTextFileCapped (f, 100, text));
    EXPECT_EQ (text, "abc");
}

TEST (SafeFileWriter, LineSplittingAndCrLf)
{
    EXPECT_EQ (splitLines ("a\r\nb\nc\rd"), juce::StringArray ({ "a", "b", "c", "d" }));
    EXPECT_EQ (splitLines ("a\n"), juce::StringArray ({ "a", "" }));
    EXPECT_EQ (withCrLfLineEnds ("a\nb\r\nc"), "a\r\nb\r\nc");
}

TEST (PathGuard, RefusesEverythingThatCouldLeaveTheFolder)
{
    test::ScopedTempFolder tmp;
    const auto folder = tmp.folder().getChildFile ("Presets");

    const char* refused[] = { "", "..", "../x", "a/../../x", "a/..", "/etc/passwd", "~/x", "~x", ".hidden", "a/.hidden", "a//b", "a/", "./a", "a\\..\\x", "a/./b", "line\nbreak" };

    for (auto* path : refused)
    {
        EXPECT_FALSE (isSafeRelativePath (path)) << path;
        EXPECT_EQ (resolveInside (folder, path, ".xml"), juce::File()) << path;
    }

    const char* accepted[] = { "x", "Pads/Warm", "VESK SPEED/Tape Halt", "a/~b", "a..b", "x.y" };

    for (auto* path : accepted)
    {
        const auto f = resolveInside (folder, path, ".xml");
        EXPECT_TRUE (f.isAChildOf (folder)) << path;
        EXPECT_EQ (f.getFileName(), juce::String (path).fromLastOccurrenceOf ("/", false, false) + ".xml");
    }

    EXPECT_EQ (resolveInside (juce::File(), "x", ".xml"), juce::File());
}

TEST (PathGuard, ArchiveEntriesNeedAFolderAndLegalSegments)
{
    const char* refused[] = { "top.xml", "/abs/x.xml", "a//x.xml", "../x.xml", "a/../x.xml", "a/._x.xml", "~a/x.xml", "a/~x.xml", "a:b/x.xml", "a/x?.xml", "a/\"q\".xml", "a\\x.xml" };

    for (auto* name : refused)
        EXPECT_FALSE (isSafeArchiveEntryPath (name)) << name;

    EXPECT_TRUE (isSafeArchiveEntryPath ("VESK SPEED/Tape Halt.xml"));
    EXPECT_TRUE (isSafeArchiveEntryPath ("a/b/c.xml"));
}
