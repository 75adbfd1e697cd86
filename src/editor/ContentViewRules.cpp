/*
 * Rules for which controls each view shows and for view-dependent texts: a switch over the view
 * rule, the view button's label, the skin save notice and a colour scaling helper. Each function
 * is independent and stateless.
 */
#include "ContentViewRules.h"

namespace vesk
{

bool isShownInView (ViewRule rule, bool simpleView) noexcept
{
    switch (rule)
    {
        case ViewRule::advanced: return ! simpleView;
        case ViewRule::both: return true;
        case ViewRule::simple: return simpleView;
        // A never control falls through to false in both views.
        case ViewRule::never: break;
    }

    return false;
}

const char* viewButtonText (bool simpleView) noexcept { return simpleView ? "ADVANCED" : "SIMPLE"; }

juce::String skinStoredNotice (const UserFileWrite& result)
{
    // A failed save takes precedence over an unlocked one, so only one notice is shown.
    if (! result.saved)
        return "SKIN NOT SAVED FOR NEW WINDOWS  -  " + result.failure.toUpperCase();

    if (result.unlockedReason.isNotEmpty())
        return "SKIN SAVED WITHOUT THE SETTINGS LOCK  -  " + result.unlockedReason.toUpperCase();

    return {};
}

juce::Colour scaledRgb (juce::Colour c, float factor) noexcept
{
    // Each channel is multiplied by the factor and truncated: a red of 200 with factor 0.5 becomes
    // 100.
    return juce::Colour ((juce::uint8) ((float) c.getRed() * factor), (juce::uint8) ((float) c.getGreen() * factor),
                         (juce::uint8) ((float) c.getBlue() * factor), c.getAlpha());
}

} // namespace vesk
