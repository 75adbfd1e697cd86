/*
 * Checks the skin palettes: fixed slot colours per skin, each builder's id and dark flag, skin 2
 * as a regrade of skin 0, slot bounds, the fallback for unknown ids, the skin cycle order, and the
 * canvas palette derived from a skin. Palettes come from skinPaletteFor or a builder and are
 * indexed by slot. canvasPaletteFor takes a finished palette, so each test builds the skin first
 * and then its canvas. The last test measures canvasStatusColour against the canvas's ground
 * slots.
 */
#include "lookandfeel/SkinPalette.h"
#include "support/Contrast.h"

#include <gtest/gtest.h>

using vesk::canvasPaletteFor;
using vesk::nextSkinId;
using vesk::regradeForSkin2;
using vesk::skinOrderIndex;
using vesk::SkinPalette;
using vesk::skinPalette0;
using vesk::skinPalette1;
using vesk::skinPalette2;
using vesk::skinPalette3;
using vesk::skinPalette4;
using vesk::skinPaletteFor;
using vesk::skinPaletteSlotCount;
using vesk::validSkinIdOrDefault;

namespace
{

// One expected opaque ARGB value for a skin and slot, read back through skinPaletteFor.
struct SlotCase
{
    int skin, slot;
    juce::uint32 argb;
};

} // namespace

TEST (SkinPalette, SlotColoursOfEverySkin)
{
    // These are sample slots per skin, not every slot. The skin 2 rows are skin 0 slots after
    // regradeForSkin2, so they change if either the skin 0 value or the regrade changes.
    const SlotCase cases[] = {
        // skin 0
        { 0, 0, 0xff5fa0b4 }, { 0, 3, 0xff3f7d94 }, { 0, 5, 0xffeae4d8 }, { 0, 8, 0xff203a42 },
        { 0, 17, 0xff212f30 }, { 0, 21, 0xff376888 }, { 0, 37, 0xffd4f25c }, { 0, 40, 0xffff5a4a },
        { 0, 48, 0xffd4f25c }, { 0, 49, 0xff203a42 },
        // skin 1
        { 1, 0, 0xff3c5233 }, { 1, 9, 0xff16292b }, { 1, 12, 0xff6f732f }, { 1, 21, 0xff0d1f22 },
        { 1, 29, 0xffd6e8b4 }, { 1, 38, 0xff16281a }, { 1, 48, 0xffb38a58 }, { 1, 49, 0xffeae4d8 },
        // skin 2: skin 0 regraded
        { 2, 0, 0xff6e9cae }, { 2, 40, 0xfff65947 }, { 2, 8, 0xff2a3c40 }, { 2, 49, 0xff2a3c40 },
        { 2, 5, 0xffe7e3d8 }, { 2, 37, 0xffd6f256 }, { 2, 48, 0xffd6f256 },
        // skin 3
        { 3, 0, 0xff603808 }, { 3, 4, 0xffd8ab81 }, { 3, 14, 0xffd79a4f }, { 3, 22, 0xff1e1100 },
        { 3, 39, 0xff583101 }, { 3, 48, 0xffcf9505 }, { 3, 49, 0xffeae4d8 },
        // skin 4
        { 4, 0, 0xff343a40 }, { 4, 7, 0xff9aa3ac }, { 4, 11, 0xff08090b }, { 4, 24, 0xff556575 },
        { 4, 30, 0xff8fc8dd }, { 4, 37, 0xff85929f }, { 4, 48, 0xffc5a128 }, { 4, 49, 0xffeae4d8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (skinPaletteFor (c.skin)[c.slot].getARGB(), c.argb) << "skin " << c.skin << " slot " << c.slot;
}

// Pairs each builder with its expected skinId and isDark. Among the five builders only skins 1, 3
// and 4 are dark, and every slot of every builder must be fully opaque.
TEST (SkinPalette, FlagsAndIdsOfTheBuilders)
{
    const std::pair<SkinPalette, std::pair<int, bool>> cases[] = {
        { skinPalette0(), { 0, false } }, { skinPalette1(), { 1, true } }, { skinPalette2(), { 2, false } },
        { skinPalette3(), { 3, true } }, { skinPalette4(), { 4, true } },
    };

    for (const auto& [palette, expected] : cases)
    {
        EXPECT_EQ (palette.skinId, expected.first);
        EXPECT_EQ (palette.isDark, expected.second) << "skin " << expected.first;

        for (int slot = 0; slot < skinPaletteSlotCount; ++slot)
            EXPECT_EQ (palette[slot].getAlpha(), 0xff) << "skin " << expected.first << " slot " << slot;
    }
}

TEST (SkinPalette, SkinTwoIsSkinZeroRegraded)
{
    const auto zero = skinPalette0();
    const auto two = skinPalette2();

    // Slots 0 to 48 follow the regrade of skin 0 slot by slot. Slot 49 is instead checked as a
    // copy of skin 2's own slot 8.
    for (int slot = 0; slot < 49; ++slot)
        EXPECT_EQ (two[slot], regradeForSkin2 (zero[slot])) << slot;

    EXPECT_EQ (two[49], two[8]);

    // Channels are clamped, rounded half away from zero, and the alpha is carried over.
    EXPECT_EQ (regradeForSkin2 (juce::Colour (0xffffffff)).getARGB(), 0xfff6ffffu);
    // White keeps green and blue at the 0xff clamp while red drops to 0xf6. Black is lifted to
    // 0x05, 0x0a and 0x11, so each channel is shifted by its own amount.
    EXPECT_EQ (regradeForSkin2 (juce::Colour (0xff000000)).getARGB(), 0xff050a11u);
    EXPECT_EQ (regradeForSkin2 (juce::Colour (0x80ffffff)).getAlpha(), 0x80);
}

TEST (SkinPalette, DefaultPaletteAndSlotAccess)
{
    // A default-constructed palette has isDark set, skinId 0 and every slot zero. This differs
    // from skinPalette0, whose flag is false.
    SkinPalette p;
    EXPECT_TRUE (p.isDark);
    EXPECT_EQ (p.skinId, 0);

    for (int slot = 0; slot < skinPaletteSlotCount; ++slot)
        EXPECT_EQ (p[slot].getARGB(), 0u) << slot;

    // Slots outside 0..49 read as transparent and are never written.
    p.set (50, juce::Colours::red);
    p.set (-1, juce::Colours::red);
    // Equality with a fresh palette shows that both out-of-range set calls changed nothing.
    EXPECT_EQ (p, SkinPalette());
    EXPECT_EQ (skinPalette1()[50].getARGB(), 0u);
    EXPECT_EQ (skinPalette1()[-1].getARGB(), 0u);

    // withAlpha keeps slot 40's RGB and turns 0.6 into a byte: 0.6 × 255 = 153 = 0x99.
    // withAlphaByte takes the byte as given: 140 = 0x8c.
    EXPECT_EQ (skinPalette1().withAlpha (40, 0.6f).getARGB(), 0x99ff5a4au);
    EXPECT_EQ (skinPalette1().withAlphaByte (42, 140).getARGB(), 0x8ceae4d8u);
}

TEST (SkinPalette, IdsOutsideTheSkinsGiveSkinZero)
{
    // Zero, negatives and any id from 5 up all give skin 0's palette, including its false isDark
    // flag.
    for (auto id : { 0, -1, 5, 7, 1000 })
        EXPECT_EQ (skinPaletteFor (id), skinPalette0()) << id;

    EXPECT_EQ (skinPaletteFor (2), skinPalette2());
}

TEST (SkinPalette, CycleOrder)
{
    // The cycle runs 1, 2, 4, 0, 3, and an id outside the five skins has index -1.
    const std::pair<int, int> orderIndex[] = { { 1, 0 }, { 2, 1 }, { 4, 2 }, { 0, 3 }, { 3, 4 }, { 5, -1 }, { -1, -1 } };

    for (auto [id, index] : orderIndex)
        EXPECT_EQ (skinOrderIndex (id), index) << id;

    // nextSkinId steps along that order and wraps from 3 back to 1. Unknown ids such as 7, -3 or 5
    // restart at 1, the head of the cycle, not at skin 0.
    const std::pair<int, int> next[] = { { 1, 2 }, { 2, 4 }, { 4, 0 }, { 0, 3 }, { 3, 1 }, { 7, 1 }, { -3, 1 }, { 5, 1 } };

    for (auto [id, expected] : next)
        EXPECT_EQ (nextSkinId (id), expected) << id;

    // Five presses from any skin return to it, so the cycle visits each of the five skins once.
    for (int start = 0; start < 5; ++start)
    {
        auto id = start;
        for (int press = 0; press < 5; ++press)
            id = nextSkinId (id);

        EXPECT_EQ (id, start);
    }

    EXPECT_EQ (validSkinIdOrDefault (4), 4);
    EXPECT_EQ (validSkinIdOrDefault (0), 0);
    // Invalid ids fall back to 1 here, whereas skinPaletteFor falls back to skin 0.
    EXPECT_EQ (validSkinIdOrDefault (5), 1);
    EXPECT_EQ (validSkinIdOrDefault (-2), 1);
}

TEST (SkinPalette, CanvasPaletteOfDarkSkinsOnlyMovesTheBackgrounds)
{
    // For dark skins the canvas only replaces slots 21 and 31 with slot 0. Every other slot,
    // isDark and skinId pass through unchanged.
    for (auto id : { 1, 3, 4 })
    {
        const auto current = skinPaletteFor (id);
        const auto canvas = canvasPaletteFor (current);

        for (int slot = 0; slot < skinPaletteSlotCount; ++slot)
        {
            if (slot == 21 || slot == 31)
                EXPECT_EQ (canvas[slot], current[0]) << "skin " << id << " slot " << slot;
            else
                EXPECT_EQ (canvas[slot], current[slot]) << "skin " << id << " slot " << slot;
        }

        EXPECT_EQ (canvas.isDark, current.isDark);
        EXPECT_EQ (canvas.skinId, current.skinId);
    }
}

TEST (SkinPalette, CanvasPaletteOfLightSkinsDrawsDarkInkOnALightGround)
{
    for (auto id : { 0, 2 })
    {
        const auto current = skinPaletteFor (id);
        const auto canvas = canvasPaletteFor (current);

        // Light skins also get slot 0 in slots 21 and 31, plus fixed ink values and copies of
        // slots 36 and 38 in the listed slots. The rows after the marker check slots that
        // canvasPaletteFor leaves as they were.
        const std::pair<int, juce::Colour> expected[] = {
            { 21, current[0] }, { 31, current[0] },
            { 5, juce::Colour (0xff203a42) }, { 6, juce::Colour (0xff3a5661) }, { 7, juce::Colour (0xff5a7580) },
            { 23, juce::Colour (0xff4a7d92) }, { 24, juce::Colour (0xff3f7189) }, { 25, current[38] },
            { 26, current[36] }, { 27, current[36] }, { 32, current[36] }, { 33, current[36] },
            { 28, juce::Colour (0xff203a42) }, { 34, juce::Colour (0xff6f8a94) }, { 35, juce::Colour (0xff3f7189) },
            { 41, juce::Colour (0xff203a42) }, { 44, juce::Colour (0xff203a42) }, { 47, juce::Colour (0xff203a42) },
            // untouched
            { 0, current[0] }, { 8, current[8] }, { 36, current[36] }, { 40, current[40] }, { 48, current[48] }, { 49, current[49] },
        };

        for (const auto& [slot, colour] : expected)
            EXPECT_EQ (canvas[slot], colour) << "skin " << id << " slot " << slot;
    }

    // The fixed values are not regraded for skin 2; the copied slots are.
    const auto canvas2 = canvasPaletteFor (skinPalette2());
    EXPECT_EQ (canvas2[5].getARGB(), 0xff203a42u);
    EXPECT_EQ (canvas2[25], skinPalette2()[38]);
    // The inequality shows slot 25 is copied from the palette passed in, not from a built-in skin
    // 0 value.
    EXPECT_NE (canvas2[25], skinPalette0()[38]);
}

TEST (SkinPalette, CanvasStatusColourStandsOutFromTheCanvasGroundOfEverySkin)
{
    // The canvas stands on the window's body (a gradient between these slots); at least 3:1, the
    // least contrast bold text and marks should have.
    for (int skin = 0; skin < 5; ++skin)
    {
        const auto canvas = canvasPaletteFor (skinPaletteFor (skin));
        const auto colour = vesk::canvasStatusColour (canvas);

        // Every ground slot must pass on its own, for each of the five skins.
        for (auto ground : { vesk::PaletteSlot::background, vesk::PaletteSlot::bodyGradientTop, vesk::PaletteSlot::bodyGradientBottom })
            EXPECT_GE (vesk::test::contrastRatio (colour, canvas[ground]), 3.0) << "skin " << skin << ", slot " << (int) ground;

        EXPECT_TRUE (colour.isOpaque()) << "skin " << skin;
    }
}
