#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** The base of every popover panel. A panel lives in a call-out box that the content opens and that
    may close after the content (and even the processor) is gone, so the content detaches every open
    panel while it is still alive: detach() stops the panel's timer, lets the panel drop its
    attachments and end open gestures, then nulls the pointers to the services the panel was given
    (each panel holds only those it uses) and the palette. A detached panel paints nothing and
    touches nothing. Message thread only. */
class VeskPanel : public juce::Component
{
public:
    explicit VeskPanel (const SkinPalette* paletteToUse);
    ~VeskPanel() override;

    /** Makes the panel inert; safe to call more than once. */
    void detach();
    bool isDetached() const noexcept { return detached; }

    /** The content's palette; null once detached. */
    const SkinPalette* palette;

protected:
    /** Destroy attachments and end open gestures here; called once by detach() while the services
        are still alive. */
    virtual void releaseBindings() {}
    /** Null the service pointers here; called once by detach() after releaseBindings(). */
    virtual void dropServices() {}

    /** A text button drawn by the panel itself: an active button is filled with its colour, an
        inactive one is a dim body; a disabled one is fainter still. Needs the palette. */
    void paintPanelButton (juce::Graphics&, juce::Rectangle<float> area, const juce::String& text, bool enabled, bool active, juce::Colour colour) const;

private:
    bool detached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskPanel)
};

} // namespace vesk
