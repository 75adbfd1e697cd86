/*
 * Renders the preset browser and the save panel in two skins at 1x and 2x onto the popover
 * surface. Colour sampling then checks that key parts are painted in the expected palette slots:
 * the current preset's name and star, the REPLACE button, a save-failure message, a too-long-name
 * warning with a disabled SAVE, and the browser's notice when a delete to the trash fails. Each
 * rendering can also be written out as a PNG. The checks sample scaled rectangles, so one set of
 * logical coordinates serves both scales.
 */
#include "PresetLibraryFixture.h"

#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskLookAndFeel.h"
#include "panels/PresetPanel.h"
#include "panels/SavePresetPanel.h"
#include "support/ImageFiles.h"

#include <cstdlib>

using namespace vesk;

namespace
{
/** The panel on the popover surface, at a scale; written as PNG into $VESK_IMAGE_DIR when set. */
juce::Image render (juce::Component& panel, const SkinPalette& palette, float scale, const juce::String& fileName)
{
    // The image size is the panel's logical size times the scale, rounded, and starts cleared to
    // transparent; at 2x a 300 by 200 panel gives 600 by 400 pixels.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale), juce::roundToInt ((float) panel.getHeight() * scale), true);
    {
        // The Graphics lives in its own block so it is destroyed before the image is written or
        // returned.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The surface fill goes down first so the colour checks see the panel over the popover
        // fill rather than over transparent pixels.
        g.fillAll (popoverSurfaceFill (palette));
        panel.paintEntireComponent (g, true);
    }

    // PNG output is optional: with no folder from the environment only the in-memory image is
    // returned and checked.
    if (const auto folder = vesk::test::imageFolderFromEnvironment(); folder != juce::File())
    {
        EXPECT_TRUE (vesk::test::writePng (image, folder.getChildFile (fileName))) << fileName;
    }

    return image;
}

// Returns true at the first pixel in the half-open area whose red, green and blue each lie within
// tolerance of the colour. Alpha is ignored and an empty area gives false. With tolerance 40, a
// pixel with red 100 matches target reds from 60 to 140.
bool hasPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}

struct PanelRendering : public test::PresetLibraryFixture
{
};
} // namespace

TEST_F (PanelRendering, BrowserAndSavePanelInALightAndADarkSkin)
{
    // Stars the factory program whose name and star the checks below look for.
    processor.library().toggleFavourite (false, "Synced Throw");

    for (const int skin : { 0, 1 })
    {
        const auto palette = skinPaletteFor (skin);

        for (const float scale : { 1.0f, 2.0f })
        {
            // A new browser is made for each skin and scale so no state carries between
            // renderings, and resized() is called directly so its layout exists before painting.
            PresetPanel browser (&processor.library(), &processor.parameterServices(), &palette, {}, {});
            browser.resized();
            const auto suffix = "-skin" + juce::String (skin) + "-x" + juce::String ((int) scale) + ".png";
            const auto image = render (browser, palette, scale, "preset-browser" + suffix);

            // The current preset's name (row 0 of its category) is drawn in slot 48 at x 24 and on.
            const auto s = [scale] (int v) { return juce::roundToInt ((float) v * scale); };
            EXPECT_TRUE (hasPixelNear (image, { s (150 + 24), s (56), s (80), s (20) }, palette[48], 40)) << skin;
            // Its star is filled in slot 48 too.
            EXPECT_TRUE (hasPixelNear (image, { s (150), s (56), s (20), s (20) }, palette[48], 40)) << skin;

            // The name is also in the list of existing names passed in, which the REPLACE check
            // below relies on.
            SavePresetPanel save (&palette, "PRESET", "Warm Pad", { "Warm Pad" }, {}, true, "Ann Lee");
            save.resized();
            const auto saveImage = render (save, palette, scale, "save-panel" + suffix);
            // REPLACE is filled with slot 40.
            const auto button = save.getSaveButtonBounds().toNearestInt();
            // Samples a 6 by 4 patch inset 4 across and 2 down from the button's corner.
            EXPECT_TRUE (hasPixelNear (saveImage, { s (button.getX() + 4), s (button.getY() + 2), s (6), s (4) }, palette[40], 40)) << skin;

            SavePresetPanel story (&palette, "STORY", "My Story", {}, {}, false, {});
            story.resized();
            // Rendered only for the written image; nothing is checked on it.
            render (story, palette, scale, "save-story" + suffix);
        }
    }
}

TEST_F (PanelRendering, SaveFailuresLengthLimitAndBrowserNoticesInALightAndADarkSkin)
{
    // 120 copies of a two-byte UTF-8 character give the 240-byte name that the too-long check
    // below needs.
    const auto accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 120); // 240 bytes

    for (const int skin : { 0, 1 })
    {
        const auto palette = skinPaletteFor (skin);

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto suffix = "-skin" + juce::String (skin) + "-x" + juce::String ((int) scale) + ".png";
            const auto s = [scale] (int v) { return juce::roundToInt ((float) v * scale); };

            // A write that failed: the reason in the message line, in the warning colour.
            SavePresetPanel failed (&palette, "PRESET", "Warm Pad 2", {}, {}, true, "Ann Lee");
            failed.resized();
            failed.showSaveFailure ("Could not write \"Warm Pad 2.xml\": permission denied");
            const auto failedImage = render (failed, palette, scale, "save-failed" + suffix);
            EXPECT_TRUE (hasPixelNear (failedImage, { s (30), s (105), s (200), s (12) }, palette[40], 40)) << skin;

            // A name too long for a file: said before SAVE, which stays disabled.
            SavePresetPanel tooLong (&palette, "STORY", accented, {}, {}, false, {});
            tooLong.resized();
            EXPECT_FALSE (tooLong.getCheck().canSave());
            const auto longImage = render (tooLong, palette, scale, "save-too-long" + suffix);
            EXPECT_TRUE (hasPixelNear (longImage, { s (14), s (61), s (200), s (24) }, palette[40], 40)) << skin;
            const auto button = tooLong.getSaveButtonBounds().toNearestInt();
            // With a tighter tolerance of 30, no pixel near slot 42 may appear in the button
            // patch, which is how the disabled SAVE is told apart.
            EXPECT_FALSE (hasPixelNear (longImage, { s (button.getX() + 4), s (button.getY() + 2), s (6), s (4) }, palette[42], 30)) << skin;
        }
    }

    // The browser's notice when DELETE could not move a preset to the trash.
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    // A plain file where the trash folder should be makes the move to the trash fail.
    ASSERT_TRUE (trash.getParentDirectory().createDirectory());
    ASSERT_TRUE (trash.replaceWithText ("in the way"));
    // Makes a user preset current before DELETE is clicked.
    ASSERT_TRUE (processor.library().loadUserPreset ("Warm Pad"));

    for (const int skin : { 0, 1 })
    {
        const auto palette = skinPaletteFor (skin);

        for (const float scale : { 1.0f, 2.0f })
        {
            PresetPanel browser (&processor.library(), &processor.parameterServices(), &palette, {}, {});
            browser.resized();
            // DELETE is clicked twice, and the status must hold a notice before any pixels are
            // sampled.
            browser.clickDelete();
            browser.clickDelete();
            ASSERT_TRUE (browser.getStatusText().isNotEmpty());
            const auto suffix = "-skin" + juce::String (skin) + "-x" + juce::String ((int) scale) + ".png";
            const auto image = render (browser, palette, scale, "preset-browser-notice" + suffix);
            const auto s = [scale] (int v) { return juce::roundToInt ((float) v * scale); };
            EXPECT_TRUE (hasPixelNear (image, { s (300), s (12), s (230), s (14) }, palette[40], 40)) << skin;
        }
    }
}
