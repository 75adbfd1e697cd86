/*
 * Declares the padlock toggle beside MIX, drawn from an optional palette.
 */
#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{

/** The padlock toggle beside MIX. */
class MixLockButton : public juce::Button
{
public:
    MixLockButton();

    // Null paints a black padlock with no hover wash.
    const SkinPalette* palette = nullptr;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixLockButton)
};

} // namespace vesk::ui
