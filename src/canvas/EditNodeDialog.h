#pragma once

#include <juce_core/juce_core.h>

/** The Edit Node dialog's conversions between a node's lane value (0..1) and the number typed in
    the lane's own units: ms on the Delay view, percent, pan and L/R amounts, width percent and the
    Speed rate. */
namespace vesk
{

/** The label of the value field for a canvas view. */
juce::String editNodeValueLabel (int view);

/** The initial text of the value field; delayMs is the Delay lane's time at y (used on view 0). */
juce::String editNodeValueText (int view, float y, float delayMs);

/** The lane value of a typed number, not yet clamped; fullDelayMs is the Delay lane's time at
    y = 1 (used on view 0). */
float editNodeValueFromNumber (int view, double number, float fullDelayMs) noexcept;

/** The frequency field's text of an axis position: round(20 x 1000^x). */
juce::String editNodeFrequencyText (float x);

/** The axis position of a typed frequency, clamped to 20..20000 Hz first. */
float editNodeFrequencyToX (double hz) noexcept;

/** A typed number: text that is not a number (or not finite) reads as 0. */
double editNodeNumber (const juce::String& text) noexcept;

} // namespace vesk
