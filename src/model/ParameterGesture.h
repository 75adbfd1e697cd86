#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** Writes a normalised value with host notification and no gesture (a program or preset load, a
    hand-bound slider moved outside a drag): clamped to 0..1; a value that is not a finite number
    writes nothing. Every write of the user interface and of ParameterGesture goes through here. */
void writeParameterValue (juce::RangedAudioParameter&, float normalised);

/** The one way the user interface changes a parameter: a host gesture that opens when the object
    is made (or at begin) and closes when it is destroyed (or at end), with every value set in
    between clamped to 0..1, or snapped to the parameter's legal values when given in its own units.
    While it holds the parameter's gesture the processor's parameter listener turns what it sets
    into one undo entry (joined to the undo group current when it opened). Moving hands the gesture
    over: the moved-from object holds nothing and ends nothing. Message thread only. */
class ParameterGesture
{
public:
    /** Holds no gesture. */
    ParameterGesture() noexcept = default;

    /** Opens the parameter's gesture; holds nothing for nullptr. */
    explicit ParameterGesture (juce::RangedAudioParameter*);

    /** Ends the gesture it holds. */
    ~ParameterGesture();

    ParameterGesture (ParameterGesture&&) noexcept;

    /** Ends the gesture this one holds, then takes the other's. */
    ParameterGesture& operator= (ParameterGesture&&);

    /** Ends the gesture it holds (if any), then opens this parameter's; nothing for nullptr. */
    void begin (juce::RangedAudioParameter*);

    /** Ends the gesture it holds; safe to repeat. */
    void end();

    bool isOpen() const noexcept { return parameter != nullptr; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    /** Sets a normalised value, clamped to 0..1; nothing while no gesture is open or for a value
        that is not a finite number. */
    void set (float normalised) const;

    /** Sets a value in the parameter's own units (Hz, semitones, a choice index), snapped to its
        legal values and range. */
    void setPlain (float plain) const;

    /** Ends a press at its button's release. The release of a right-button press (rightButtonDown)
        only clears that flag and keeps the gesture (false); any other release ends it (true). */
    bool endAtRelease (bool& rightButtonDown);

    /** A whole gesture at once: begin, one value, end; nothing for nullptr. */
    static void setOnce (juce::RangedAudioParameter*, float normalised);
    static void setPlainOnce (juce::RangedAudioParameter*, float plain);

    /** One step (a wheel notch): inside `open` when that holds this parameter's gesture (a step
        during a drag joins the drag, which stays open), else a whole gesture of its own. */
    static void setJoining (const ParameterGesture& open, juce::RangedAudioParameter&, float normalised);

private:
    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ParameterGesture)
};

} // namespace vesk
