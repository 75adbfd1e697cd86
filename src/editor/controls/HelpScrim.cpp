/*
 * Calls onDismiss on any mouse press or on an Escape with no Shift, Ctrl or Alt; asking for
 * keyboard focus lets it receive that key.
 */
#include "HelpScrim.h"

namespace vesk::ui
{

HelpScrim::HelpScrim()
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void HelpScrim::mouseDown (const juce::MouseEvent&)
{
    if (onDismiss != nullptr)
        onDismiss();
}

bool HelpScrim::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! key.getModifiers().isShiftDown() && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown())
    {
        if (onDismiss != nullptr)
            onDismiss();

        // A plain Escape is consumed even without a callback; every other key passes on.
        return true;
    }

    return false;
}

} // namespace vesk::ui
