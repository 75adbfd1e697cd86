#pragma once

// A bare VST3 host over the SDK interfaces that makes the calls a DAW makes when it saves and
// reopens a session, in the order Ardour 7.3 makes them (logged from a real session load):
//
//   instantiate: component and controller initialised and connected, the component's state handed
//                to the controller, buses and processing set up, then activated;
//   restore:     the saved program selected on the controller (setParamNormalized of the program
//                parameter), every saved parameter value queued for the first block, then the chunk
//                (component setState, controller setComponentState, the controller's values read
//                back), then deactivated and activated again; blocks follow. A deactivated plug-in
//                (or one on a deactivated track) is kept inactive (or active without blocks), so its
//                values reach the controller only when the host reads them to save.
//
// Like Ardour it keeps a copy of every parameter value: the plug-in's output parameter changes and
// performEdit update it, and reading a value from the user interface or for saving hands a changed
// copy back to the controller.

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::host
{

class Vst3SessionHost
{
public:
    /** What a session file keeps of the plug-in. */
    struct SavedPlugin
    {
        int program = -1; // the factory program last selected through the host, or -1
        std::vector<std::pair<uint32_t, float>> values; // every automatable parameter (VST3 ID, value)
        juce::MemoryBlock chunk; // the component's state
    };

    /** Loads the module and makes one instance, activated or kept inactive (as a host keeps a
        deactivated plug-in), or nullptr with the reason in error. */
    static std::unique_ptr<Vst3SessionHost> create (double sampleRate, int blockSize, juce::String& error, bool activated = true);
    ~Vst3SessionHost();

    /** The host's preset list: selects a factory program while the instance runs. */
    void selectProgram (int program);
    /** A parameter value from the host (automation, a generic control), queued for the next block. */
    void setParameter (uint32_t paramId, float value);
    /** The value the host shows (and saves); a value the plug-in changed goes back to the controller. */
    float getParameter (uint32_t paramId);

    SavedPlugin save();
    /** Restores a saved plug-in; an active instance is then deactivated and activated again, an
        inactive one stays so. */
    void restore (const SavedPlugin& saved);
    /** The host's switch of the plug-in: activation prepares it, blocks may follow. */
    void setActive (bool shouldBeActive);
    /** Loads a chunk into the running instance, as a host restoring a state does. */
    void loadChunk (const juce::MemoryBlock& chunk);

    void processBlocks (int count);
    juce::MemoryBlock componentState();

    /** Every parameter the controller lists, by VST3 ID, with its title. */
    std::map<uint32_t, juce::String> listedParameters();
    /** What the controller's MIDI mapping answers for a controller number (0..129, with 128 aftertouch
        and 129 pitch bend) of a channel (0..15): the parameter ID, or nothing when it names none. */
    std::optional<uint32_t> midiControllerAssignment (int channel, int controllerNumber);

    /** The VST3 ID of a parameter given by its JUCE parameter ID. */
    static uint32_t idOf (const juce::String& parameterId);
    const std::vector<uint32_t>& parameterIds() const noexcept { return ids; }

    struct Plugin;
    struct Handler;

private:
    Vst3SessionHost() = default;

    void activate();
    void deactivate();
    void updateShadowFromController();

    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Handler> handler;

    std::vector<uint32_t> ids;
    std::map<uint32_t, float> shadow;
    std::map<uint32_t, bool> changedByPlugin;
    uint32_t programParamId = 0;
    int programCount = 0;
    int lastProgram = -1;
    double rate = 48000.0;
    int block = 1024;
    bool active = false;
    std::recursive_mutex lock; // the plug-in may call the handler from its own message thread
};

} // namespace vesk::host
