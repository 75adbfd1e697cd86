#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vesk
{

/** A skin's identity: 0 to 4. */
using SkinId = int;

/** The skin a fresh instance starts with. */
constexpr SkinId defaultSkinId = 1;

/** The number of colour slots of a palette. */
constexpr int skinPaletteSlotCount = 50;

/** What each colour slot of a palette is for; the values are the slot numbers of the skin tables. */
enum class PaletteSlot : int
{
    body = 0,
    bodyGradientTop = 1,
    bodyGradientBottom = 2,
    separator = 3,
    bodyTint = 4,
    ink = 5,
    secondaryInk = 6,
    dimInk = 7,
    darkBase = 8,
    controlTop = 9,
    controlBottom = 10,
    controlShadow = 11,
    knobPointer = 12,
    knobIndicator = 13,
    knobHighlight = 14,
    bodyShade = 15,
    activeFill = 16,
    inkOnLight = 17,
    thumbOutline = 18,
    boxFill = 19,
    boxOutline = 20,
    background = 21,
    backgroundShade = 22,
    guide = 23,
    guideStrong = 24,
    spectrum = 25,
    undrawnLane = 26,
    drawnLane = 27,
    laneGlow = 28,
    frozenLane = 29,
    frozenGlow = 30,
    markerFill = 31,
    curveLine = 32,
    activeMarker = 33,
    inactiveMarker = 34,
    axisLine = 35,
    meterLight = 36,
    signal = 37,
    meterTrack = 38,
    meterShade = 39,
    warning = 40,
    knobFillDelay = 41,
    knobFillFeedback = 42,
    knobFillStereo = 43,
    knobFillShimmer = 44,
    knobFillKey = 45,
    knobFillMotion = 46,
    knobFillOutput = 47,
    accent = 48,
    labelInk = 49,

    // Knob fills that also mark other things
    highlight = knobFillFeedback,
    valueBar = knobFillShimmer,
    keyMark = knobFillKey
};

/** The knob fill of a control group 0..6 (delay, feedback, stereo, shimmer, key, motion, output). */
constexpr PaletteSlot knobFillSlot (int group) noexcept
{
    return (PaletteSlot) ((int) PaletteSlot::knobFillDelay + group);
}

/** Every colour of the interface, addressed by slot (by name in the interface code; the numeric
    forms serve the skin tables, which list the slots in order), plus whether the skin is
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

    /** The same by name. */
    juce::Colour operator[] (PaletteSlot slot) const noexcept { return (*this)[(int) slot]; }
    juce::Colour withAlpha (PaletteSlot slot, float alpha) const noexcept { return withAlpha ((int) slot, alpha); }
    juce::Colour withAlphaByte (PaletteSlot slot, int alphaByte) const noexcept { return withAlphaByte ((int) slot, alphaByte); }
    void set (PaletteSlot slot, juce::Colour colour) noexcept { set ((int) slot, colour); }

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
/** Skin 0 regraded channel by channel; labelInk is its new darkBase. */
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

/** The palette the curve canvas draws with, derived from the current one: background and
    markerFill take body, and the light skins get dark ink on a light ground. */
SkinPalette canvasPaletteFor (const SkinPalette& current);

/** The colour of the canvas's status lines (the story step being edited, notices) on the canvas
    palette's ground: amber on the dark grounds, the canvas's dark ink on the light ones, where
    amber would barely show. */
juce::Colour canvasStatusColour (const SkinPalette& canvasPalette) noexcept;

/** The per-channel regrade that turns skin 0 into skin 2 (alpha kept). */
juce::Colour regradeForSkin2 (juce::Colour colour) noexcept;

} // namespace vesk
