#pragma once

#include "lookandfeel/SkinPalette.h"
#include "processor/AudioControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{

/** Six FREEZE-CHORDS pads that capture, audition and clear the freeze slots of the audio side. */
class FreezePads : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    FreezePads() = default;
    /** Clears the audition bit of a pad still held. */
    ~FreezePads() override;

    /** Bit i set while pad i holds a captured spectrum. */
    int storedMask() const;
    void refresh();
    /** The clear menu's result: 1 clears pad, 2 clears every pad, anything else nothing. */
    void onClearMenuResult (int item, int pad);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** Hidden while a pad is held (the simple view): the audition stops, no mouse-up will come. */
    void visibilityChanged() override;

    /** Drops a held pad's audition (release, capture loss, teardown). */
    void releaseHeldPad();

    static constexpr const char* padNames[6] { "C0", "C#0", "D0", "D#0", "E0", "F0" };

    vesk::AudioControls* audioControls = nullptr;
    const SkinPalette* palette = nullptr;
    int shownMask = -1;
    int heldPad = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezePads)
};

} // namespace vesk::ui
