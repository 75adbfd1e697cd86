#pragma once

// Fakes of the services the user interface takes (processor/EditorServices.h), for tests of a part
// that needs one or two of them and no processor: the plug-in's own parameters outside any
// processor, the document model on recording targets, a display feed whose values a test sets, and
// audio controls and a library that record what they are asked.

#include "model/ParameterEditRecorder.h"
#include "model/ParameterGesture.h"
#include "model/ParameterWrites.h"
#include "processor/AudioControls.h"
#include "processor/DisplayFeed.h"
#include "processor/LaneServices.h"
#include "processor/LibraryServices.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterServices.h"
#include "support/StoryFakes.h"
#include "support/TreeHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <atomic>
#include <memory>
#include <vector>

namespace vesk::test
{

/** Every parameter of the plug-in, owned by no processor: attachments and gestures bind to them,
    their plain values follow as the audio side would read them, and the gestures feed a recorder
    of their own. The locks and the view settings are plain values. */
class FakeParameters : public ParameterServices
{
public:
    FakeParameters()
        : owned (createParameters())
    {
        recorder.resize ((int) owned.size());

        for (size_t i = 0; i < owned.size(); ++i)
        {
            plain[i].store (owned[i]->convertFrom0to1 (owned[i]->getValue()));
            followers[i].owner = this;
            followers[i].index = (int) i;
            owned[i]->addListener (&followers[i]);
        }
    }

    ~FakeParameters() override
    {
        for (size_t i = 0; i < owned.size(); ++i)
            owned[i]->removeListener (&followers[i]);
    }

    juce::RangedAudioParameter* parameter (ParamId id) const noexcept override { return owned[(size_t) hostIndex (id)].get(); }
    std::atomic<float>* rawValue (ParamId id) const noexcept override { return &plain[(size_t) hostIndex (id)]; }
    void setParameterPlainValue (ParamId id, float plainValue) override
    {
        if (std::isfinite (plainValue))
            writeParameterValue (*parameter (id), parameter (id)->convertTo0to1 (plainValue));
    }

    bool isMixLocked() const noexcept override { return mixLocked; }
    bool isMotionLocked() const noexcept override { return motionLocked; }
    void setMixLock (bool locked) override { mixLocked = locked; }
    void setMotionLock (bool locked) override { motionLocked = locked; }
    int getUiView() const noexcept override { return uiView; }
    int getUiSkin() const noexcept override { return uiSkin; }
    void setUiView (int view) override { uiView = view; }
    void setUiSkin (int skin) override { uiSkin = skin; }
    bool hasUiViewProperty() const noexcept override { return true; }

    /** The parameter of an ID text ("mix"), or nullptr. */
    juce::RangedAudioParameter* operator[] (const juce::String& id) const
    {
        for (const auto& p : owned)
            if (p->getParameterID() == id)
                return p.get();

        return nullptr;
    }

    /** The gestures made on these parameters, as the processor records them (host index order). */
    ParameterEditRecorder recorder;
    bool mixLocked = false, motionLocked = false;
    int uiView = 1, uiSkin = 1;

private:
    struct Follower : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override
        {
            owner->plain[(size_t) index].store (owner->owned[(size_t) index]->convertFrom0to1 (value));
        }

        void parameterGestureChanged (int, bool starting) override
        {
            if (starting)
                owner->recorder.gestureStarted (index, owner->owned[(size_t) index]->getValue());
            else
                owner->recorder.gestureEnded (index, owner->owned[(size_t) index]->getValue());
        }

        FakeParameters* owner = nullptr;
        int index = -1;
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    mutable std::array<std::atomic<float>, numParameterIds> plain {};
    std::array<Follower, numParameterIds> followers {};
};

/** The lanes and the undo history on the model's recording fakes (StoryFixture). */
class FakeDocument : public StoryFixture,
                     public LaneServices
{
public:
    LaneModel& getLaneModel() noexcept override { return model; }
    const LaneModel& getLaneModel() const noexcept override { return model; }
    UndoHistory& getUndoHistory() noexcept override { return history; }
    const UndoHistory& getUndoHistory() const noexcept override { return history; }
};

/** A display feed that shows what the test sets. */
class FakeDisplay : public DisplayFeed
{
public:
    double getSampleRate() const noexcept override { return sampleRate; }
    int getLatencySamples() const noexcept override { return latencySamples; }
    int getMainBusNumInputChannels() const noexcept override { return inputChannels; }
    int getActiveOrder() const noexcept override { return activeOrder; }
    double getBinWidthHz() const override { return sampleRate / (double) (1 << activeOrder); }
    float delayMsAt (float x) const override { return delayMs * x; }

    const OutputMeters& getOutputMeters() const noexcept override { return meters; }
    bool copyActiveInputSpectrum (float* out128) const override { return copySpectrum (input, out128); }
    bool copyActiveOutputSpectrum (float* out128) const override { return copySpectrum (output, out128); }

    int getDetectedKey() const noexcept override { return detectedKey; }
    float getKeyConfidence() const noexcept override { return keyConfidence; }
    int getEffectiveKeyRoot() const noexcept override { return keyRoot; }
    int getEffectiveScaleIndex() const noexcept override { return scaleIndex; }
    int getLastMidiPitchClass() const noexcept override { return lastMidiPitchClass; }

    float getLfo1RateHz() const noexcept override { return lfo1RateHz; }
    float getModulationSourceValue (int source) const noexcept override { return modulation[(size_t) juce::jlimit (0, 2, source)]; }
    float getStoryPosition() const noexcept override { return storyPosition; }

    double sampleRate = 48000.0;
    int latencySamples = 0, inputChannels = 2, activeOrder = 11;
    float delayMs = 400.0f;
    OutputMeters meters;
    std::array<float, 128> input {}, output {};
    int detectedKey = -1;
    float keyConfidence = 0.0f;
    int keyRoot = 0, scaleIndex = 0, lastMidiPitchClass = -1;
    float lfo1RateHz = 0.5f;
    std::array<float, 3> modulation {};
    float storyPosition = 0.0f;

private:
    static bool copySpectrum (const std::array<float, 128>& from, float* out128)
    {
        if (out128 == nullptr)
            return false;

        std::copy (from.begin(), from.end(), out128);
        return true;
    }
};

/** Freeze pads as bit masks and a record of the other requests. */
class FakeAudioControls : public AudioControls
{
public:
    void captureFreezePad (int pad) override
    {
        if (pad >= 0 && pad < numFreezePads)
            filledMask |= 1 << pad;
    }
    void clearFreezePad (int pad) override
    {
        if (pad >= 0 && pad < numFreezePads)
            filledMask &= ~(1 << pad);
    }
    void clearAllFreezePads() override { filledMask = 0; }
    bool isFreezePadFilled (int pad) const noexcept override { return pad >= 0 && pad < numFreezePads && (filledMask & (1 << pad)) != 0; }
    void setPadAuditioned (int pad, bool held) noexcept override
    {
        if (pad >= 0 && pad < numFreezePads)
            auditionMask = held ? (auditionMask | (1 << pad)) : (auditionMask & ~(1 << pad));
    }

    void requestEngineReset() noexcept override { ++engineResets; }
    void resetDspPeak() noexcept override { ++dspPeakResets; }
    void editorOpened() noexcept override { ++openEditors; }
    void editorClosed() noexcept override { --openEditors; }

    int filledMask = 0, auditionMask = 0;
    int engineResets = 0, dspPeakResets = 0, openEditors = 0;
};

/** A processor with no parameters for a BareEditor (a base, so that it exists first). */
struct BareEditorHost
{
    TreeHostProcessor bareHost { juce::AudioProcessorValueTreeState::ParameterLayout {} };
};

/** An editor window of a bare processor of its own, for panels on FakeParameters: the panels run
    their timers only inside an editor. */
class BareEditor : private BareEditorHost,
                   public juce::AudioProcessorEditor
{
public:
    explicit BareEditor (FakeParameters&)
        : juce::AudioProcessorEditor (bareHost)
    {
        setSize (800, 600);
    }
};

} // namespace vesk::test
