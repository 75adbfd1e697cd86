#pragma once

#include "model/ParameterEditRecorder.h"
#include "model/UndoHistory.h"
#include "processor/HeldProgramSelection.h"
#include "processor/ParameterValueCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace vesk
{

/** The processor's listeners on its parameters and the undo history's way back to them: every
    parameter's normalised value as last set (ParameterValueCache), the count of the tree's changes
    the audio callback compares, the changes made while a host's selection is held, and the gestures
    fed to the history's edit recorder; undo and redo set a parameter by index (UndoTarget). */
class ParameterRecording final : public juce::AudioProcessorParameter::Listener,
                                 public UndoTarget
{
public:
    ParameterRecording (juce::AudioProcessorValueTreeState& parameterTree, HeldProgramSelection& heldSelection, ParameterEditRecorder& editRecorder) noexcept
        : parameters (parameterTree), held (heldSelection), recorder (editRecorder)
    {
    }

    /** Stops listening. */
    ~ParameterRecording() override;

    /** Sizes the cache and the recorder to the processor's parameters, takes their values and listens
        to each of them and to the tree (once, at the processor's construction). */
    void startListening();

    /** Raised after the tree stored a new raw value (any thread); the audio callback's key for what it
        keeps between blocks. */
    uint32_t changeCount() const noexcept { return parameterChanges.count.load (std::memory_order_acquire); }
    ParameterValueCache& getValueCache() noexcept { return valueCache; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // UndoTarget
    bool applyParameterFromHistory (int index, float normalisedValue) override;

private:
    /** Counts the changes of the tree's raw values: the tree calls it after it stored the new value. */
    struct ParameterChangeCount : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { count.fetch_add (1, std::memory_order_release); }
        std::atomic<uint32_t> count { 0 };
    };

    juce::AudioProcessorValueTreeState& parameters;
    HeldProgramSelection& held;
    ParameterEditRecorder& recorder;
    ParameterValueCache valueCache;
    juce::Array<juce::AudioProcessorParameter*> listenedParameters;
    ParameterChangeCount parameterChanges;

    JUCE_DECLARE_NON_COPYABLE (ParameterRecording)
};

} // namespace vesk
