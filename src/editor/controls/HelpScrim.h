#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{

/** One card area of the help overlay. */
struct HelpSection
{
    juce::Rectangle<int> bounds;
    juce::String title;
    juce::Colour colour;
};

/** The help overlay's click catcher: any click, or Escape, dismisses help mode. */
class HelpScrim : public juce::Component
{
public:
    HelpScrim();
    ~HelpScrim() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void()> onDismiss;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpScrim)
};

} // namespace vesk::ui
