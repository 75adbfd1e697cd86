#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::standalone
{

/** The bar the standalone window shows above the editor while its audio device is stopped: what
    stopped, that it is being tried again, and a button that tries at once. Drawn in the editor's
    current skin. */
class DeviceStoppedNotice : public juce::Component
{
public:
    /** The height at the editor's design size; the notice grows with the editor (setScale). */
    static constexpr int designHeight = 30;

    /** palette gives the skin to draw in; onRetry runs at a click on the button. */
    DeviceStoppedNotice (std::function<SkinPalette()> palette, std::function<void()> onRetry);

    /** deviceText names the device ("system" (JACK)); stillAway after a retry that failed;
        neverStarted for a stored device that has not played since the start. */
    void setDevice (const juce::String& deviceText, bool stillAway, bool neverStarted);
    const juce::String& getMessage() const noexcept { return message; }

    /** Repaints when the skin changed. */
    void refreshSkin();

    /** The editor's size over its design size (0.85 to 2): text and button grow with it. */
    void setScale (float editorScale);
    int getPreferredHeight() const noexcept;

    juce::Rectangle<int> getButtonBounds() const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::function<SkinPalette()> palette;
    std::function<void()> onRetry;
    juce::String message;
    SkinId paintedSkin = -1;
    float scale = 1.0f;
    bool buttonHovered = false, buttonDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceStoppedNotice)
};

} // namespace vesk::standalone
