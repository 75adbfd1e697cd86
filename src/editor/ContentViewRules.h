#pragma once

#include "lookandfeel/SkinPalette.h"
#include "model/UserFileWrite.h"

#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** In which view of the main content a control is shown. */
enum class ViewRule
{
    advanced, // only in the advanced view
    both,     // in both views
    simple,   // only in the simple view
    never     // never (edited elsewhere)
};

/** Whether a control of that rule is shown in the simple (true) or advanced view. */
bool isShownInView (ViewRule rule, bool simpleView) noexcept;

/** Texts that change with the view (a knob's caption: knobCaption, in the knob table). */
const char* viewButtonText (bool simpleView) noexcept;   // the view the button offers: "ADVANCED" / "SIMPLE"

/** The canvas notice when the skin could not be stored for editors opened later, or was stored
    without the settings lock; empty when there is nothing to say. */
juce::String skinStoredNotice (const UserFileWrite& result);

/** A colour with its red, green and blue bytes multiplied by factor and truncated, alpha kept. */
juce::Colour scaledRgb (juce::Colour c, float factor) noexcept;

} // namespace vesk
