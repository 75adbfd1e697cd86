#pragma once

// A bare VST3 host over the SDK's interfaces, for the benches: the module loaded once (dlopen,
// ModuleEntry, the factory), and per instance the component and the controller, initialised and
// connected, the component's state handed to the controller, the main buses set up and processing
// activated, then blocks. It keeps no parameter objects of its own: what an instance costs here is
// what the plug-in holds.

#include <juce_audio_basics/juce_audio_basics.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter", "-Wextra", "-Wpedantic", "-Wsign-conversion", "-Wcast-align", "-Wdeprecated-copy-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <memory>
#include <vector>

#include <dlfcn.h>

#include "host/Vst3HostObjects.h"

namespace vesk::bench
{

namespace bare
{
using namespace Steinberg;

using vesk::host::MemoryStream;
using vesk::host::queryFrom;

/** Parameter changes in and out of a block: none go in, what comes out is dropped. */
class NoParameterChanges : public Vst::IParameterChanges
{
public:
    VESK_HOST_OWNED_OBJECT (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }
};

/** The host's side of the controller's calls: every edit accepted and forgotten. */
class ComponentHandler : public Vst::IComponentHandler
{
public:
    VESK_HOST_OWNED_OBJECT (Vst::IComponentHandler)

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

} // namespace bare

/** The module, loaded once for all instances; unloaded (ModuleExit, dlclose) when destroyed. */
class BareVst3Module
{
public:
    explicit BareVst3Module (const juce::File& binary)
    {
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        auto* enterModule = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));

        if (enterModule == nullptr || getFactory == nullptr || ! enterModule (handle))
            return;

        entered = true;
        factory = getFactory();

        if (factory == nullptr)
            return;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;

            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (effectClass, info.cid, sizeof (effectClass));
                hasEffect = true;
            }
        }
    }

    ~BareVst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
            if (auto* exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exitModule();

        if (handle != nullptr)
            dlclose (handle);
    }

    bool isLoaded() const noexcept { return factory != nullptr && hasEffect; }

    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID effectClass {};

private:
    void* handle = nullptr;
    bool entered = false, hasEffect = false;

    JUCE_DECLARE_NON_COPYABLE (BareVst3Module)
};

/** One instance: component, controller and processor, stereo in and out, processing once prepared. */
class BareVst3Instance
{
public:
    /** The instance made and set up for the rate and block size (not yet active), or nullptr. */
    static std::unique_ptr<BareVst3Instance> create (BareVst3Module& module, double sampleRate, int maxBlockSize)
    {
        using namespace Steinberg;

        if (! module.isLoaded())
            return nullptr;

        std::unique_ptr<BareVst3Instance> instance (new BareVst3Instance());
        auto& i = *instance;
        i.rate = sampleRate;

        if (module.factory->createInstance (module.effectClass, Vst::IComponent::iid, reinterpret_cast<void**> (&i.component)) != kResultOk
            || i.component == nullptr || i.component->initialize (nullptr) != kResultOk)
            return nullptr;

        i.componentInitialised = true;
        TUID controllerClass;

        if (i.component->getControllerClassId (controllerClass) != kResultTrue
            || module.factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&i.controller)) != kResultTrue
            || i.controller == nullptr || i.controller->initialize (nullptr) != kResultOk)
            return nullptr;

        i.controllerInitialised = true;
        i.controller->setComponentHandler (&i.handler);

        if ((i.processor = bare::queryFrom<Vst::IAudioProcessor> (i.component)) == nullptr)
            return nullptr;

        i.componentPoint = bare::queryFrom<Vst::IConnectionPoint> (i.component);
        i.controllerPoint = bare::queryFrom<Vst::IConnectionPoint> (i.controller);

        if (i.componentPoint == nullptr || i.controllerPoint == nullptr)
            return nullptr;

        i.componentPoint->connect (i.controllerPoint);
        i.controllerPoint->connect (i.componentPoint);

        {
            bare::MemoryStream stream;
            i.component->getState (&stream);
            stream.rewind();
            i.controller->setComponentState (&stream);
        }

        Vst::SpeakerArrangement inputs[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
        Vst::SpeakerArrangement outputs[] = { Vst::SpeakerArr::kStereo };
        i.processor->setBusArrangements (inputs, 2, outputs, 1);
        i.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        i.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        if (host::setUpProcessing (*i.processor, maxBlockSize, sampleRate) != kResultOk)
            return nullptr;

        return instance;
    }

    ~BareVst3Instance()
    {
        if (active)
            host::stopProcessing (*component, *processor);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        if (componentPoint != nullptr)
            componentPoint->release();

        if (controllerPoint != nullptr)
            controllerPoint->release();

        host::releaseInstance (component, controller, processor, componentInitialised, controllerInitialised);
    }

    /** Activation, which prepares the plug-in. */
    bool activate()
    {
        active = host::startProcessing (*component, *processor);
        return active;
    }

    /** One block of the stereo buffer in place (the sidechain bus stays inactive and silent). */
    void process (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();

        if ((int) silence.size() < n)
            silence.assign ((size_t) n, 0.0f);

        float* main[] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        float* sidechain[] = { silence.data(), silence.data() };
        host::processStereoBlock (*processor, rate, n, main, sidechain, main, noChanges, noChanges);
    }

private:
    BareVst3Instance() = default;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    bare::ComponentHandler handler;
    bare::NoParameterChanges noChanges;
    std::vector<float> silence;
    double rate = 48000.0;
    bool componentInitialised = false, controllerInitialised = false, active = false;

    JUCE_DECLARE_NON_COPYABLE (BareVst3Instance)
};

} // namespace vesk::bench
