/*
 * Tests for the PNG helpers. writePng creates missing parent folders, replaces a longer existing
 * file, and reports failure when a file or folder is in the way. imageFolderFromEnvironment reads
 * VESK_IMAGE_DIR and creates the folder it names.
 */
#include "support/ImageFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (ImageFiles, WritesAPngThatReadsBackAndReplacesAnOlderFile)
{
    vesk::test::ScopedTempFolder tmp;
    const auto file = tmp.folder().getChildFile ("new/folder/image.png");

    juce::Image image (juce::Image::ARGB, 8, 4, true);
    image.setPixelAt (3, 2, juce::Colour (0xff204080));

    // Neither "new" nor "folder" exists yet, so success shows that writePng creates them.
    ASSERT_TRUE (vesk::test::writePng (image, file)); // the folders are made
    EXPECT_TRUE (file.getParentDirectory().getChildFile ("image.png").existsAsFile());

    // A longer file of that name is replaced, not overwritten in part.
    juce::Image big (juce::Image::RGB, 300, 300, true);
    // Varied colours compress poorly, so this PNG is much longer than the small one. Copying it
    // over file and then writing the small image checks that no old bytes are left past the new
    // end.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            big.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) (x * 7919 + y * 104729))));

    const auto other = tmp.folder().getChildFile ("other.png");
    ASSERT_TRUE (vesk::test::writePng (big, other));
    ASSERT_TRUE (other.copyFileTo (file));
    ASSERT_TRUE (vesk::test::writePng (image, file));

    const auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getWidth(), 8);
    EXPECT_EQ (back.getHeight(), 4);
    EXPECT_EQ (back.getPixelAt (3, 2).getARGB(), 0xff204080u);
    // The image was created cleared, so an untouched pixel must keep alpha 0 after the round trip.
    EXPECT_EQ (back.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (ImageFiles, SaysWhenItCannotWrite)
{
    vesk::test::ScopedTempFolder tmp;
    const auto plainFile = tmp.folder().getChildFile ("not-a-folder");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    juce::Image image (juce::Image::ARGB, 2, 2, true);
    // The parent path is a plain file, so no folder can be created there.
    EXPECT_FALSE (vesk::test::writePng (image, plainFile.getChildFile ("image.png")));

    // A folder in the way of the file.
    const auto folder = tmp.folder().getChildFile ("taken.png");
    ASSERT_TRUE (folder.getChildFile ("inside").createDirectory());
    EXPECT_FALSE (vesk::test::writePng (image, folder));
}

TEST (ImageFiles, TheFolderForLookingComesFromTheEnvironment)
{
    vesk::test::ScopedTempFolder tmp;
    const auto wanted = tmp.folder().getChildFile ("looks");

    ::unsetenv ("VESK_IMAGE_DIR");
    // With the variable unset, the result is an empty juce::File.
    EXPECT_EQ (vesk::test::imageFolderFromEnvironment(), juce::File());

    ::setenv ("VESK_IMAGE_DIR", wanted.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (vesk::test::imageFolderFromEnvironment(), wanted);
    // The call itself creates the folder.
    EXPECT_TRUE (wanted.isDirectory());
    ::unsetenv ("VESK_IMAGE_DIR");
}
