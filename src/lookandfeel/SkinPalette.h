#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** A skin's identity: 0 to 4. */
using SkinId = int;

/** The skin a fresh instance starts with. */
constexpr SkinId defaultSkinId = 1;

/** The number of colour slots of a palette. */
constexpr int skinPaletteSlotCount = 50;

/** Every colour of the interface, addressed by slot number (0 to 49), plus whether the skin is
    dark and which skin it was built for. A default palette has every colour fully transparent
    black, isDark true and skinId 0. Palettes are plain values: copy them, never share them. */
struct SkinPalette
{
    std::array<juce::Colour, skinPaletteSlotCount> colours {};
    bool isDark = true;
    SkinId skinId = 0;

    /** The colour of a slot; a slot outside 0..49 gives transparent black. */
    juce::Colour operator[] (int slot) const noexcept
    {
        return isSlot (slot) ? colours[(size_t) slot] : juce::Colour();
    }

    /** The colour of a slot with its alpha replaced by round (alpha x 255). */
    juce::Colour withAlpha (int slot, float alpha) const noexcept { return (*this)[slot].withAlpha (alpha); }

    /** The colour of a slot with its alpha replaced by the given byte. */
    juce::Colour withAlphaByte (int slot, int alphaByte) const noexcept
    {
        return (*this)[slot].withAlpha ((juce::uint8) juce::jlimit (0, 255, alphaByte));
    }

    /** Writes a slot; a slot outside 0..49 is ignored. */
    void set (int slot, juce::Colour colour) noexcept
    {
        if (isSlot (slot))
            colours[(size_t) slot] = colour;
    }

    bool operator== (const SkinPalette& other) const noexcept
    {
        return colours == other.colours && isDark == other.isDark && skinId == other.skinId;
    }

    bool operator!= (const SkinPalette& other) const noexcept { return ! (*this == other); }

private:
    static constexpr bool isSlot (int slot) noexcept { return slot >= 0 && slot < skinPaletteSlotCount; }
};

/** The light skin the others derive from. */
SkinPalette skinPalette0();
SkinPalette skinPalette1();
/** Skin 0 regraded channel by channel; slot 49 is its new slot 8. */
SkinPalette skinPalette2();
SkinPalette skinPalette3();
SkinPalette skinPalette4();

/** The palette of skin 1, 2, 3 or 4; any other id (0, negative, 5 and above) gives skin 0. */
SkinPalette skinPaletteFor (int id);

/** The skin button's cycle order. */
constexpr std::array<SkinId, 5> skinCycleOrder { 1, 2, 4, 0, 3 };

/** The position of id in the cycle order {1, 2, 4, 0, 3}, or -1 when it is not in it. */
int skinOrderIndex (int id) noexcept;

/** The skin after id in the cycle order; an id that is not in it gives 1. */
SkinId nextSkinId (int id) noexcept;

/** id when it names a skin, else the start default 1. */
SkinId validSkinIdOrDefault (int id) noexcept;

/** The palette the curve canvas draws with, derived from the current one: slots 21 and 31 take
    slot 0, and the light skins get dark ink on a light ground. */
SkinPalette canvasPaletteFor (const SkinPalette& current);

/** The per-channel regrade that turns skin 0 into skin 2 (alpha kept). */
juce::Colour regradeForSkin2 (juce::Colour colour) noexcept;
