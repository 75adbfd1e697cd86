/*
 * Builds the five skin palettes from a colour table and derives the palettes and colours made from
 * them. Skins 0, 1, 3 and 4 each read one column of paletteTable, whose rows are the palette slots
 * in order; skin 2 starts from skin 0 and passes its colours through regradeForSkin2. The cycle
 * helpers map ids through skinCycleOrder. canvasPaletteFor copies a palette and rewrites a fixed
 * set of slots for the curve canvas.
 */
#include "SkinPalette.h"

#include <cmath>

namespace vesk
{

namespace
{

// ARGB of every slot for skins 0, 1, 3 and 4 (skin 2 is derived from skin 0).
constexpr juce::uint32 paletteTable[skinPaletteSlotCount][4] = {
    { 0xff5fa0b4u, 0xff3c5233u, 0xff603808u, 0xff343a40u }, // 0
    { 0xff5fa0b4u, 0xff3c5233u, 0xff603808u, 0xff343a40u }, // 1
    { 0xff5fa0b4u, 0xff3c5233u, 0xff603808u, 0xff343a40u }, // 2
    { 0xff3f7d94u, 0xff2b3b25u, 0xff442600u, 0xff212529u }, // 3
    { 0xffa9cdd9u, 0xff8fa07au, 0xffd8ab81u, 0xffced4dau }, // 4
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 5
    { 0xffcfc9bbu, 0xffcfc9bbu, 0xffcfc9bbu, 0xffcfc9bbu }, // 6
    { 0xff9db2b6u, 0xff9aa88cu, 0xffc8966bu, 0xff9aa3acu }, // 7
    { 0xff203a42u, 0xff0d1f22u, 0xff221400u, 0xff101214u }, // 8
    { 0xff2b3d45u, 0xff16292bu, 0xff392000u, 0xff1d2023u }, // 9
    { 0xff182830u, 0xff0a181bu, 0xff221400u, 0xff101214u }, // 10
    { 0xff14242cu, 0xff050f12u, 0xff170c00u, 0xff08090bu }, // 11
    { 0xff3a6580u, 0xff6f732fu, 0xffa47148u, 0xff758493u }, // 12
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 13
    { 0xff6fadc2u, 0xff939a4eu, 0xffd79a4fu, 0xffadb5bdu }, // 14
    { 0xff376888u, 0xff264027u, 0xff4b2a00u, 0xff272c31u }, // 15
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 16
    { 0xff212f30u, 0xff1c2a18u, 0xff221400u, 0xff101214u }, // 17
    { 0xffd3ccbeu, 0xffd3ccbeu, 0xffd3ccbeu, 0xffd3ccbeu }, // 18
    { 0xff45809au, 0xff2f4429u, 0xff502c00u, 0xff1b1e21u }, // 19
    { 0xff9db2b6u, 0xff9aa88cu, 0xffc8966bu, 0xff9aa3acu }, // 20
    { 0xff376888u, 0xff0d1f22u, 0xff2a1800u, 0xff121619u }, // 21
    { 0xff2d5a74u, 0xff081619u, 0xff1e1100u, 0xff0c0f11u }, // 22
    { 0xff44789au, 0xff526e46u, 0xff7d5227u, 0xff495057u }, // 23
    { 0xff3a6a86u, 0xff5b7a4eu, 0xff8b5e34u, 0xff556575u }, // 24
    { 0xff9db2b6u, 0xff7d8f6au, 0xff8e7867u, 0xff6c757du }, // 25
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 26
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 27
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 28
    { 0xffc3e6f4u, 0xffd6e8b4u, 0xffb2d6f1u, 0xffc3e6f4u }, // 29
    { 0xff8fc8ddu, 0xffa8c47cu, 0xff80b9deu, 0xff8fc8ddu }, // 30
    { 0xff2f5f7au, 0xff1a2f1cu, 0xff3e2300u, 0xff1f2327u }, // 31
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 32
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 33
    { 0xff9db2b6u, 0xff9aa88cu, 0xffc8966bu, 0xff9aa3acu }, // 34
    { 0xff305f7cu, 0xff1b3020u, 0xff3e2300u, 0xff1f2327u }, // 35
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 36
    { 0xffd4f25cu, 0xffb38a58u, 0xffb28b4bu, 0xff85929fu }, // 37
    { 0xff2f5f7au, 0xff16281au, 0xff331d00u, 0xff181d21u }, // 38
    { 0xff305f7cu, 0xff1b3020u, 0xff583101u, 0xff2e343au }, // 39
    { 0xffff5a4au, 0xffff5a4au, 0xffff5a4au, 0xffff5a4au }, // 40
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 41
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 42
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 43
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 44
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 45
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 46
    { 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 47
    { 0xffd4f25cu, 0xffb38a58u, 0xffcf9505u, 0xffc5a128u }, // 48
    { 0xff203a42u, 0xffeae4d8u, 0xffeae4d8u, 0xffeae4d8u }, // 49
};

// Column 0 holds skin 0, column 1 skin 1, column 2 skin 3 and column 3 skin 4, as the skinPalette
// functions below pass them; column must be 0..3, since it indexes the table unchecked.
SkinPalette paletteFromColumn (int column, bool isDark, SkinId id)
{
    SkinPalette p;
    p.isDark = isDark;
    p.skinId = id;

    // The row index is the slot number, so row n of the table fills slot n of the palette.
    for (int slot = 0; slot < skinPaletteSlotCount; ++slot)
        p.set (slot, juce::Colour (paletteTable[slot][column]));

    return p;
}

juce::uint8 regradeChannel (double value) noexcept
{
    // std::round rounds halves away from zero.
    return (juce::uint8) juce::jlimit (0.0, 255.0, std::round (value));
}

} // namespace

juce::Colour regradeForSkin2 (juce::Colour colour) noexcept
{
    const auto r = (double) colour.getRed();
    const auto g = (double) colour.getGreen();
    const auto b = (double) colour.getBlue();

    return juce::Colour (regradeChannel (1.20578 * r + 4.64837 - 0.00101906 * r * r),
                         regradeChannel (0.000589 * g * g + 0.8155 * g + 10.44),
                         regradeChannel (0.001352 * b * b + 0.6314 * b + 16.58),
                         colour.getAlpha());
}

SkinPalette skinPalette0() { return paletteFromColumn (0, false, 0); }
SkinPalette skinPalette1() { return paletteFromColumn (1, true, 1); }
SkinPalette skinPalette3() { return paletteFromColumn (2, true, 3); }
SkinPalette skinPalette4() { return paletteFromColumn (3, true, 4); }

// isDark stays false, as skin 0 has it, so the canvas treats skin 2 as a light skin too.
SkinPalette skinPalette2()
{
    auto p = skinPalette0();
    p.skinId = 2;

    // The loop stops before the last slot, labelInk (49), which is not regraded but overwritten
    // below with the already regraded darkBase.
    for (int slot = 0; slot < skinPaletteSlotCount - 1; ++slot)
        p.set (slot, regradeForSkin2 (p[slot]));

    p.set (PaletteSlot::labelInk, p[PaletteSlot::darkBase]);
    return p;
}

// Unknown ids fall to skin 0 here, whereas validSkinIdOrDefault and nextSkinId fall to
// defaultSkinId, which is 1.
SkinPalette skinPaletteFor (int id)
{
    switch (id)
    {
        case 1: return skinPalette1();
        case 2: return skinPalette2();
        case 3: return skinPalette3();
        case 4: return skinPalette4();
        default: return skinPalette0();
    }
}

// Linear search over the five entries; each id appears once, so the first match is the only one.
int skinOrderIndex (int id) noexcept
{
    for (size_t i = 0; i < skinCycleOrder.size(); ++i)
        if (skinCycleOrder[i] == id)
            return (int) i;

    return -1;
}

SkinId nextSkinId (int id) noexcept
{
    const auto index = skinOrderIndex (id);

    if (index < 0)
        return defaultSkinId;

    // The modulo wraps the last entry back to the first: 3, at index 4, is followed by 1.
    return skinCycleOrder[(size_t) (index + 1) % skinCycleOrder.size()];
}

SkinId validSkinIdOrDefault (int id) noexcept
{
    return skinOrderIndex (id) >= 0 ? id : defaultSkinId;
}

// Works on a copy. Dark palettes change only the two body-coloured slots; light ones (isDark
// false) also get the fixed dark inks, guides and lane colours below.
SkinPalette canvasPaletteFor (const SkinPalette& current)
{
    auto p = current;
    p.set (PaletteSlot::background, current[PaletteSlot::body]);
    p.set (PaletteSlot::markerFill, current[PaletteSlot::body]);

    if (! current.isDark)
    {
        const juce::Colour ink (0xff203a42);

        p.set (PaletteSlot::ink, ink);
        p.set (PaletteSlot::secondaryInk, juce::Colour (0xff3a5661));
        p.set (PaletteSlot::dimInk, juce::Colour (0xff5a7580));
        p.set (PaletteSlot::guide, juce::Colour (0xff4a7d92));
        p.set (PaletteSlot::guideStrong, juce::Colour (0xff3f7189));
        p.set (PaletteSlot::spectrum, current[PaletteSlot::meterTrack]);

        // The lanes, the curve and the active marker all take the current palette's meterLight.
        for (auto slot : { PaletteSlot::undrawnLane, PaletteSlot::drawnLane, PaletteSlot::curveLine, PaletteSlot::activeMarker })
            p.set (slot, current[PaletteSlot::meterLight]);

        p.set (PaletteSlot::laneGlow, ink);
        p.set (PaletteSlot::inactiveMarker, juce::Colour (0xff6f8a94));
        p.set (PaletteSlot::axisLine, juce::Colour (0xff3f7189));

        // Groups 0 to 6 are knobFillDelay through knobFillOutput, slots 41 to 47.
        for (int group = 0; group <= 6; ++group)
            p.set (knobFillSlot (group), ink);
    }

    return p;
}

juce::Colour canvasStatusColour (const SkinPalette& canvasPalette) noexcept
{
    return canvasPalette.isDark ? juce::Colour (0xffd9a957) : canvasPalette[PaletteSlot::ink];
}

} // namespace vesk
