/*
 * Tests for readWholeFile: reads that race a writer which keeps replacing the file must always
 * return one whole version, never a refusal or a mix of the two. A file that does not exist
 * reports missing, while a file over the size cap or without read permission reports unreadable.
 */
#include "platform/FileRead.h"
#include "support/ReplacingWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using vesk::platform::FileReadResult;
using vesk::platform::readWholeFile;

namespace
{
std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

TEST (FileRead, AFileReplacedWhileItIsOpenedIsReadWholeNotRefused)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("ui.settings");
    const std::string first = "skin=1\r\nauthor=Jo", second = "skin=3\r\nauthor=Ann\r\npacks=5";
    ASSERT_TRUE (file.replaceWithData (first.data(), first.size()));

    int refused = 0, torn = 0, reads = 0;

    {
        vesk::test::ReplacingWriter writer (file, first, second);

        // Enough reads to overlap many replacements (each one of them a chance to land between
        // the check and the open).
        while (reads < 20000 || writer.replacements() < 2000)
        {
            juce::MemoryBlock data;
            const auto result = readWholeFile (file, 1024, data);
            ++reads;

            if (result != FileReadResult::read)
                ++refused;
            else if (textOf (data) != first && textOf (data) != second)
                ++torn;

            if (reads > 2000000)
                break;
        }
    }

    EXPECT_EQ (refused, 0) << "of " << reads << " reads";
    EXPECT_EQ (torn, 0);
    folder.getFile().deleteRecursively();
}

TEST (FileRead, RealFailuresStayUnreadableAndAbsenceStaysMissing)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("favourites.txt");
    juce::MemoryBlock data;

    EXPECT_EQ (readWholeFile (file, 16, data), FileReadResult::missing);

    ASSERT_TRUE (file.replaceWithText ("F:A\r\nF:B"));
    // "F:A\r\nF:B" is 8 bytes: over a cap of 4 it is unreadable, and under 16 it reads.
    EXPECT_EQ (readWholeFile (file, 4, data), FileReadResult::unreadable); // over its cap
    EXPECT_EQ (readWholeFile (file, 16, data), FileReadResult::read);

    // No permission (a test run as root reads it anyway).
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    // Root ignores permission bits, so the refusal is checked only for other users.
    if (::geteuid() != 0)
    {
        EXPECT_EQ (readWholeFile (file, 16, data), FileReadResult::unreadable);
    }

    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    folder.getFile().deleteRecursively();
}
