/*
 * Hosts the plug-in directly through the VST3 interfaces, without JUCE's hosting, to act out what
 * a session host does: load the module, create and connect component and controller, list the
 * automatable parameters, process silent blocks, and save and restore. The host keeps a shadow of
 * each listed parameter's normalised value under a recursive lock, and edits from the controller,
 * from the host's setters and from the processor's output changes all land there. Changes bound
 * for the processor wait in the plug-in's input queue and are swapped out at the start of each
 * block. create must succeed before any other call.
 */
#include "Vst3SessionHost.h"

#include "HostFixture.h"
#include "Vst3HostObjects.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter", "-Wextra", "-Wpedantic", "-Wsign-conversion", "-Wcast-align", "-Wdeprecated-copy-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <deque>
#include <dlfcn.h>

using namespace Steinberg;

namespace vesk::host
{
namespace
{
// One parameter's points for a block, kept in the order they were added; the index addPoint hands
// back is the position in that order.
class ValueQueue : public Vst::IParamValueQueue
{
public:
    explicit ValueQueue (Vst::ParamID paramId)
        : id (paramId) {}

    VESK_HOST_OWNED_OBJECT (Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        // Out-of-range indices are refused rather than read, so a plug-in probing past
        // getPointCount gets kResultFalse.
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultTrue;
    }

    const Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// The changes of one block, one queue per parameter ID.
class ParameterChanges : public Vst::IParameterChanges
{
public:
    VESK_HOST_OWNED_OBJECT (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A second change to an ID already queued goes into its existing queue, so each ID appears
        // once per block.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        }

        index = (int32) queues.size();
        queues.emplace_back (id);
        return &queues.back();
    }

    // A single point at sample offset 0, so the value applies from the start of the next block.
    // Two calls for one ID before that block give its queue two points, in call order.
    void add (Vst::ParamID id, double value)
    {
        int32 index = 0;
        addParameterData (id, index)->addPoint (0, value, index);
    }

    // A deque, because growing it at the back leaves valid the queue pointers already handed out
    // by addParameterData.
    std::deque<ValueQueue> queues;
};

// String128 holds zero-terminated UTF-16 text, which is read here as such.
juce::String fromString128 (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

//==============================================================================
struct Vst3SessionHost::Plugin
{
    // The handle from dlopen; ModuleExit is looked up through it at destruction.
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    // inputChanges gathers, under the host's lock, every change waiting for the processor's next
    // block.
    ParameterChanges inputChanges, outputChanges;

    ~Plugin()
    {
        // Component and controller are disconnected from each other before either is terminated or
        // released.
        if (auto* a = queryFrom<Vst::IConnectionPoint> (component))
            if (auto* b = queryFrom<Vst::IConnectionPoint> (controller))
            {
                a->disconnect (b);
                b->disconnect (a);
                a->release();
                b->release();
            }

        // Controller, processor reference and component are then ended in releaseInstance's order.
        releaseInstance (component, controller, processor, true, true);

        if (factory != nullptr)
            factory->release();

        // ModuleExit runs last, after every object from the module and the factory have been
        // released.
        if (module != nullptr)
            if (auto* exitModule = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exitModule();
    }
};

// The component handler that the controller reports edits and restarts to; it refers back to the
// host to update the shadow.
struct Vst3SessionHost::Handler : public Vst::IComponentHandler
{
    explicit Handler (Vst3SessionHost& h)
        : host (h) {}

    VESK_HOST_OWNED_OBJECT (Vst::IComponentHandler)

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::recursive_mutex> guard (host.lock);

        if (host.shadow.count (id) != 0)
        {
            host.shadow[id] = (float) value;
            host.changedByPlugin[id] = true;
            host.plugin->inputChanges.add (id, (float) value);
        }

        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // Only a change of parameter values triggers a re-read; any other restart flag is
        // acknowledged and ignored.
        if ((flags & Vst::kParamValuesChanged) != 0)
            host.updateShadowFromController();

        return kResultOk;
    }

    Vst3SessionHost& host;
};

//==============================================================================
uint32_t Vst3SessionHost::idOf (const juce::String& parameterId)
{
    // The framework's VST3 parameter IDs: the hash of the parameter ID, as 31 bits.
    return (uint32_t) parameterId.hashCode() & 0x7fffffffu;
}

std::unique_ptr<Vst3SessionHost> Vst3SessionHost::create (double sampleRate, int blockSize, juce::String& error, bool activated)
{
    // The plug-in and handler exist before anything can fail, so every early return destroys a
    // host whose destructor finds whatever was set up so far.
    std::unique_ptr<Vst3SessionHost> host (new Vst3SessionHost());
    host->rate = sampleRate;
    host->block = blockSize;
    host->plugin = std::make_unique<Plugin>();
    host->handler = std::make_unique<Handler> (*host);
    auto& p = *host->plugin;

    const auto binary = juce::File (VESK_VST3_BINARY_DIR).getChildFile ("Vesk.so");
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at a later
    // call.
    p.module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (p.module == nullptr)
    {
        error = "cannot load " + binary.getFullPathName();
        return nullptr;
    }

    auto* enterModule = reinterpret_cast<bool (*) (void*)> (dlsym (p.module, "ModuleEntry"));
    auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (p.module, "GetPluginFactory"));

    // The module is entered before the factory is fetched. ModuleEntry returning false is treated
    // like missing entry points.
    if (enterModule == nullptr || getFactory == nullptr || ! enterModule (p.module) || (p.factory = getFactory()) == nullptr)
    {
        error = "no VST3 entry points";
        return nullptr;
    }

    for (int32 i = 0; i < p.factory->countClasses(); ++i)
    {
        PClassInfo info;

        // Only classes in the audio effect category are instantiated, each asked for as
        // IComponent.
        if (p.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            p.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&p.component));
    }

    if (p.component == nullptr || p.component->initialize (nullptr) != kResultOk)
    {
        error = "no component";
        return nullptr;
    }

    TUID controllerId;

    // The controller gets the handler before the parameter scan, so edits it reports from then on
    // reach the shadow. The processor is the component's own IAudioProcessor interface.
    if (p.component->getControllerClassId (controllerId) != kResultTrue
        || p.factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&p.controller)) != kResultTrue
        || p.controller->initialize (nullptr) != kResultOk
        || p.controller->setComponentHandler (host->handler.get()) != kResultOk
        || (p.processor = queryFrom<Vst::IAudioProcessor> (p.component)) == nullptr)
    {
        error = "no controller";
        return nullptr;
    }

    {
        auto* a = queryFrom<Vst::IConnectionPoint> (p.component);
        auto* b = queryFrom<Vst::IConnectionPoint> (p.controller);

        if (a == nullptr || b == nullptr)
        {
            error = "no connection points";
            return nullptr;
        }

        // They are connected both ways, so component and controller can message each other. The
        // references from queryFrom are released once connected.
        a->connect (b);
        b->connect (a);
        a->release();
        b->release();
    }

    // The parameters a DAW lists: automatable ones, without the program and the MIDI CC stand-ins.
    for (int32 i = 0; i < p.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info;

        if (p.controller->getParameterInfo (i, info) != kResultTrue)
            continue;

        // The program parameter is kept apart. A step count of 120 means 121 programs, and
        // selectProgram and restore scale by programCount - 1.
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            host->programParamId = info.id;
            host->programCount = info.stepCount + 1;
            continue;
        }

        if ((info.flags & Vst::ParameterInfo::kCanAutomate) == 0 || fromString128 (info.title).contains ("MIDI CC "))
            continue;

        host->ids.push_back (info.id);
        // The shadow starts at each parameter's default normalised value.
        host->shadow[info.id] = (float) info.defaultNormalizedValue;
    }

    // The component's state handed to the controller.
    {
        // The stream is rewound after the component writes, so the controller reads the state from
        // its first byte.
        MemoryStream stream;
        p.component->getState (&stream);
        stream.rewind();
        p.controller->setComponentState (&stream);
    }

    Vst::SpeakerArrangement inputs[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
    Vst::SpeakerArrangement outputs[] = { Vst::SpeakerArr::kStereo };
    // Both stereo inputs (main and side chain), the stereo output and the event input for MIDI are
    // turned on before the arrangements are set.
    p.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    p.component->activateBus (Vst::kAudio, Vst::kInput, 1, true);
    p.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    p.component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
    p.processor->setBusArrangements (inputs, 2, outputs, 1);

    // The processing set-up comes before activation, at the block size that processBlocks always
    // uses.
    setUpProcessing (*p.processor, blockSize, sampleRate);

    if (activated)
        host->activate();

    return host;
}

Vst3SessionHost::~Vst3SessionHost()
{
    // A host whose creation stopped early has no processor, and is not deactivated.
    if (plugin != nullptr && plugin->processor != nullptr)
        deactivate();

    // The plug-in is released here in the body, before the members are destroyed. The handler is
    // among those members, so the controller drops its handler while the handler still exists.
    plugin.reset();
}

void Vst3SessionHost::activate()
{
    // Activation and deactivation each happen once; a repeated call does nothing.
    if (active)
        return;

    startProcessing (*plugin->component, *plugin->processor);
    active = true;
}

void Vst3SessionHost::deactivate()
{
    if (! active)
        return;

    stopProcessing (*plugin->component, *plugin->processor);
    active = false;
}

void Vst3SessionHost::updateShadowFromController()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    // Each listed parameter whose controller value differs from the shadow is queued for the
    // processor and written to the shadow. Equal ones are skipped, so a call with nothing changed
    // queues nothing.
    for (const auto id : ids)
    {
        const auto value = (float) plugin->controller->getParamNormalized (id);

        if (shadow[id] != value)
        {
            plugin->inputChanges.add (id, value);
            shadow[id] = value;
        }
    }
}

std::map<uint32_t, juce::String> Vst3SessionHost::listedParameters()
{
    std::map<uint32_t, juce::String> listed;

    for (int32 i = 0; i < plugin->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info;

        if (plugin->controller->getParameterInfo (i, info) == kResultTrue)
            listed[info.id] = fromString128 (info.title);
    }

    return listed;
}

std::optional<uint32_t> Vst3SessionHost::midiControllerAssignment (int channel, int controllerNumber)
{
    // The mapping is asked on event bus 0. Without an IMidiMapping interface or a kResultTrue
    // answer there is no assignment, and the result is empty.
    auto* mapping = queryFrom<Vst::IMidiMapping> (plugin->controller);

    if (mapping == nullptr)
        return {};

    Vst::ParamID id = Vst::kNoParamId;
    const auto result = mapping->getMidiControllerAssignment (0, (int16) channel, (Vst::CtrlNumber) controllerNumber, id);
    // The reference from queryFrom is released once the answer is in.
    mapping->release();

    if (result != kResultTrue)
        return {};

    return id;
}

void Vst3SessionHost::selectProgram (int program)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // Normalised as program over the last index: with 121 programs, program 7 is 7/120, about
    // 0.0583. jmax keeps a single program from dividing by zero.
    const auto value = (double) program / (double) juce::jmax (1, programCount - 1);
    // The processor gets the value with the next block, and the controller gets it at once.
    plugin->inputChanges.add (programParamId, value);
    plugin->controller->setParamNormalized (programParamId, value);
    lastProgram = program;
}

void Vst3SessionHost::setParameter (uint32_t paramId, float value)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    plugin->inputChanges.add (paramId, value);
    shadow[paramId] = value;
    changedByPlugin[paramId] = true; // handed to the controller when next read
}

float Vst3SessionHost::getParameter (uint32_t paramId)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    // Values set by the host, by the controller's edits or by the processor reach the controller
    // here, lazily and once each. An ID never seen before reads 0 and gets shadow entries.
    if (changedByPlugin[paramId])
    {
        changedByPlugin[paramId] = false;
        plugin->controller->setParamNormalized (paramId, shadow[paramId]);
    }

    return shadow[paramId];
}

juce::MemoryBlock Vst3SessionHost::componentState()
{
    MemoryStream stream;
    plugin->component->getState (&stream);
    // The bytes the component wrote, from the start of the stream.
    return stream.data;
}

Vst3SessionHost::SavedPlugin Vst3SessionHost::save()
{
    SavedPlugin saved;
    saved.program = lastProgram;

    // Reading through getParameter also brings the controller up to date with every pending value
    // before the chunk is taken.
    for (const auto id : ids)
        saved.values.emplace_back (id, getParameter (id));

    saved.chunk = componentState();
    return saved;
}

void Vst3SessionHost::loadChunk (const juce::MemoryBlock& chunk)
{
    MemoryStream stream (chunk);
    // The component is loaded first, then the controller from the same bytes read from the start,
    // so both hold one state. The shadow then queues whatever the controller now reports
    // differently.
    plugin->component->setState (&stream);
    stream.rewind();
    plugin->controller->setComponentState (&stream);
    updateShadowFromController();
}

void Vst3SessionHost::restore (const SavedPlugin& saved)
{
    // A negative program means none was saved. The program goes to the controller only, not into
    // the processor's queue.
    if (saved.program >= 0)
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        plugin->controller->setParamNormalized (programParamId, (double) saved.program / (double) juce::jmax (1, programCount - 1));
        lastProgram = saved.program;
    }

    // Saved values are queued first and the chunk is loaded after them. Where both set a
    // parameter, component and controller end up holding the chunk's state.
    for (const auto& [id, value] : saved.values)
        setParameter (id, value);

    loadChunk (saved.chunk);

    // An active instance is switched off and on again, so the processor prepares again with the
    // restored state.
    if (active)
    {
        deactivate();
        activate();
    }
}

void Vst3SessionHost::setActive (bool shouldBeActive)
{
    if (shouldBeActive)
        activate();
    else
        deactivate();
}

void Vst3SessionHost::processBlocks (int count)
{
    // Four input channels: the first two are the main input and the last two the side chain. They
    // are cleared before every block, so the plug-in processes silence.
    juce::AudioBuffer<float> in (4, block), out (2, block);
    float* inputs[] = { in.getWritePointer (0), in.getWritePointer (1) };
    float* sidechain[] = { in.getWritePointer (2), in.getWritePointer (3) };
    float* outputs[] = { out.getWritePointer (0), out.getWritePointer (1) };

    for (int b = 0; b < count; ++b)
    {
        in.clear();
        ParameterChanges inputChanges, outputChanges;

        {
            const std::lock_guard<std::recursive_mutex> guard (lock);
            // The pending changes are swapped out under the lock, which leaves the plug-in's queue
            // empty, so changes made while the block runs wait for the next one.
            std::swap (inputChanges.queues, plugin->inputChanges.queues);
        }

        processStereoBlock (*plugin->processor, rate, block, inputs, sidechain, outputs, inputChanges, outputChanges);

        // What the plug-in reports becomes the host's copy (the last point of each parameter).
        const std::lock_guard<std::recursive_mutex> guard (lock);

        for (auto& queue : outputChanges.queues)
        {
            // Only listed parameters with at least one point count. The last point is taken as the
            // value the block ended on, and a change is marked for the controller's next read.
            if (shadow.count (queue.id) == 0 || queue.points.empty())
                continue;

            const auto value = (float) queue.points.back().second;

            if (shadow[queue.id] != value)
            {
                shadow[queue.id] = value;
                changedByPlugin[queue.id] = true;
            }
        }
    }
}

} // namespace vesk::host
