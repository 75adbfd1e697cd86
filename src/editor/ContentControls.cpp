#include "ContentControls.h"

#include "Padlock.h"
#include "processor/TavrinAudioProcessor.h"

namespace vesk::ui
{

MixLockButton::MixLockButton()
    : juce::Button ("mixLock")
{
}

void MixLockButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (palette == nullptr)
        return;

    drawPadlock (g, getLocalBounds().toFloat(), (*palette)[5], getToggleState());
}

FreezePads::~FreezePads()
{
    if (processor != nullptr && heldPad >= 0)
        processor->midiKey.setPadAuditioned (heldPad, false);
}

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

        return true;
    }

    return false;
}

} // namespace vesk::ui
