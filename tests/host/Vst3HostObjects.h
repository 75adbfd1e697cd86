#pragma once

// Objects a bare VST3 host owns and hands to a plug-in (the interface query they answer, a memory
// stream for states) and the calls it makes to process: the set-up, activation, one block of
// stereo audio and the end of an instance. Used by the host tests and the host benches.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter", "-Wextra", "-Wpedantic", "-Wsign-conversion", "-Wcast-align", "-Wdeprecated-copy-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>

namespace vesk::host
{
using namespace Steinberg;

/** The interface an object the host owns answers to; the plug-in may count references, nothing is
    freed through them. */
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

#define VESK_HOST_OWNED_OBJECT(Interface)                                                                                                     \
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return ::vesk::host::answerQuery<Interface> (this, iid, obj); } \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                                         \
    uint32 PLUGIN_API release() override { return 1; }

class MemoryStream : public IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (const juce::MemoryBlock& source)
        : data (source) {}

    VESK_HOST_OWNED_OBJECT (IBStream)

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) juce::jlimit ((int64) 0, (int64) numBytes, (int64) data.getSize() - position);

        if (n > 0)
            std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) n);

        position += n;

        if (numBytesRead != nullptr)
            *numBytesRead = n;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        if ((size_t) position + (size_t) numBytes > data.getSize())
            data.setSize ((size_t) position + (size_t) numBytes);

        data.copyFrom (buffer, (size_t) position, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                      : (int64) data.getSize();
        position = juce::jlimit ((int64) 0, (int64) data.getSize(), base + pos);

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }

    void rewind() noexcept { position = 0; }

    juce::MemoryBlock data;

private:
    int64 position = 0;
};

/** The interface an object answers to (a reference the caller releases), or nullptr. */
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (result);
}

/** Real-time processing of 32-bit samples, blocks of up to maxBlockSize at sampleRate. */
inline tresult setUpProcessing (Vst::IAudioProcessor& processor, int maxBlockSize, double sampleRate)
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
    return processor.setupProcessing (setup);
}

/** Activation, which prepares the plug-in, then processing on; false (processing left off) when the
    component refuses to be activated. */
inline bool startProcessing (Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    if (component.setActive (true) != kResultOk)
        return false;

    processor.setProcessing (true);
    return true;
}

/** Processing off, then deactivation. */
inline void stopProcessing (Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    processor.setProcessing (false);
    component.setActive (false);
}

/** Ends an instance's parts (each may be null) in a host's order: the controller (its handler taken
    away and terminated, if it was initialised), the processor's reference, then the component
    (terminated, if it was initialised). */
inline void releaseInstance (Vst::IComponent* component, Vst::IEditController* controller, Vst::IAudioProcessor* processor, bool componentInitialised, bool controllerInitialised)
{
    if (controller != nullptr)
    {
        if (controllerInitialised)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
        }

        controller->release();
    }

    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        if (componentInitialised)
            component->terminate();

        component->release();
    }
}

/** One real-time block of numSamples: stereo main input and side chain in, stereo out (output may be
    the main input, for processing in place), at 120 BPM in 4/4, with the parameter changes going in
    and coming out. */
inline tresult processStereoBlock (Vst::IAudioProcessor& processor, double sampleRate, int numSamples, float** mainInput, float** sidechain, float** output, Vst::IParameterChanges& inputChanges, Vst::IParameterChanges& outputChanges)
{
    Vst::AudioBusBuffers inBuses[2] {};
    inBuses[0].numChannels = 2;
    inBuses[0].channelBuffers32 = mainInput;
    inBuses[1].numChannels = 2;
    inBuses[1].channelBuffers32 = sidechain;
    Vst::AudioBusBuffers outBus {};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = output;

    Vst::ProcessContext context {};
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inBuses;
    data.outputs = &outBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;
    return processor.process (data);
}

} // namespace vesk::host
