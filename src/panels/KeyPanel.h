#pragma once

#include "VeskPanel.h"
#include "model/ParameterIds.h"
#include "processor/DisplayFeed.h"
#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace vesk
{

/** The key the panel shows: the processor's key in effect, or the detected key while AUTO leads. */
struct KeyInView
{
    int root = 0;
    int scale = 0;
};

KeyInView keyInView (int effectiveRoot, int effectiveScale, bool keyAuto, bool keyMidi, int lastMidiPitchClass, int detectedKey) noexcept;

/** The status line: root and scale, with the MIDI prefix or the detection confidence. */
juce::String keyStatusText (KeyInView key, bool keyAuto, bool keyMidi, int lastMidiPitchClass, int detectedKey, float confidence);

/** The root a click at offset d from the wheel's centre picks (C at the top, clockwise), or nothing
    inside the dead zone around the centre. */
std::optional<int> keyWheelRootAt (juce::Point<float> offsetFromCentre) noexcept;

/** Moves "keyAuto" and "keyMidi" on to the next key source (nextKeySource), each as one gesture;
    false (nothing written) for a tree without them. */
bool writeNextKeySource (const ParameterServices&);

/** The key panel: key source, root and scale, the key in effect and the wheel of pitch classes. */
class KeyPanel : public VeskPanel,
                public juce::Timer
{
public:
    KeyPanel (vesk::ParameterServices* parameters, const vesk::DisplayFeed* display, const SkinPalette* paletteToUse);
    ~KeyPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void syncButtons();
    void cycleKeySource();

    juce::TextButton sourceButton;
    juce::ComboBox rootBox, scaleBox;

    juce::Rectangle<int> getWheelBounds() const noexcept { return wheelBounds; }
    juce::Point<float> getWheelCentre() const noexcept;

private:
    void releaseBindings() override;
    void dropServices() override;

    vesk::ParameterServices* parameterServices;
    const vesk::DisplayFeed* displayFeed;
    /** The wheel of the key and the detected key the status line shows. */
    void paintKeyWheel (juce::Graphics&, KeyInView, int detectedKey);
    bool readsOn (ParamId id) const;
    void writePlain (ParamId id, float plain);

    std::unique_ptr<juce::ComboBoxParameterAttachment> rootAttachment, scaleAttachment;
    juce::Rectangle<int> statusBounds, wheelBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPanel)
};

} // namespace vesk
