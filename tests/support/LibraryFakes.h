#pragma once

// The library services without a processor: the real ProgramLibrary over a sound of its own.

#include "processor/FactoryPrograms.h"
#include "processor/ProgramLibrary.h"

#include <vector>

namespace vesk::test
{

/** The sound a ProgramLibrary names, owned by no processor: a program index, a state that is that
    index and the preset the library names, user presets recorded as applied; a host's selection is
    held while a test says so. */
class FakeSound : public ProgramLibrary::Sound
{
public:
    int getCurrentProgram() override { return program; }
    void loadFactoryProgram (int index) override
    {
        if (index < 0 || index >= getNumFactoryPrograms())
            return;

        program = index;
        library->noteFactoryProgram();
        library->resetAbComparison();
        ++changes;
    }
    void applyHeldProgram() override {}
    uint32_t getProgramChangeCount() const noexcept override { return changes; }
    int shownProgram() const noexcept override { return program; }
    bool isProgramHeld() const noexcept override { return held; }

    /** The state: "PARAMS" with the program and what the library names. */
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        juce::ValueTree state ("PARAMS");
        state.setProperty ("program", program, nullptr);
        state.setProperty ("presetKind", library->storedPresetKind(), nullptr);
        state.setProperty ("presetUser", library->storedPresetUser(), nullptr);
        destData.reset();
        juce::MemoryOutputStream out (destData, false);
        state.writeToStream (out);
    }
    void applyStateXml (const void* data, int sizeInBytes, StateLoadMode) override
    {
        const auto state = juce::ValueTree::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));

        if (! state.hasType ("PARAMS"))
            return;

        program = juce::jlimit (0, getNumFactoryPrograms() - 1, (int) state["program"]);
        library->restoreLoaded ((int) state["presetKind"], state["presetUser"].toString());
        ++changes;
    }
    StateLoadMode abSlotLoadMode() const override { return StateLoadMode::host; }

    void applyUserPreset (const LoadedPreset& preset, const juce::String& relativePath) override
    {
        appliedPresets.push_back (relativePath);
        appliedStates.push_back (preset.state);
        library->noteUserPreset (relativePath);
        ++changes;
    }
    bool capturePresetState (juce::ValueTree& state, juce::String& coversTags, bool& speedAuthored) override
    {
        state = juce::ValueTree ("PARAMS");
        state.setProperty ("program", program, nullptr);
        coversTags = {};
        speedAuthored = false;
        return true;
    }
    void noteProgramChange() noexcept override { ++changes; }

    ProgramLibrary* library = nullptr;
    int program = 0;
    bool held = false;
    uint32_t changes = 0;
    std::vector<juce::String> appliedPresets;
    std::vector<juce::ValueTree> appliedStates;
};

/** The library services a panel takes, with no processor behind them (the user's files go to the
    HOME of the test, see ScopedTempHome). */
struct FakeLibrary
{
    FakeLibrary() { sound.library = &library; }

    FakeSound sound;
    ProgramLibrary library { sound };
};

} // namespace vesk::test
