#pragma once

#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{

/** The parameter services over a parameter tree: its parameters by ID, plain writes with host
    notification, and the state's settings for the editor ("mixLock", "motionLock", "uiView",
    "uiSkin") read from atomic copies that every change of the state tree refreshes, whoever makes
    it, so that the editor's timer never reads the tree. Unlocking the mix returns "mix" to the
    reference mix, which the owner's program, preset and state loads set. Message thread. */
class TreeParameters final : public ParameterServices
{
public:
    /** Follows tree's state from now on; the tree outlives this object. */
    explicit TreeParameters (juce::AudioProcessorValueTreeState& tree);
    ~TreeParameters() override;

    juce::RangedAudioParameter* parameter (ParamId id) const noexcept override;
    std::atomic<float>* rawValue (ParamId id) const noexcept override;
    void setParameterPlainValue (ParamId id, float plainValue) override;

    bool isMixLocked() const noexcept override { return mixLocked.load (std::memory_order_relaxed); }
    bool isMotionLocked() const noexcept override { return motionLocked.load (std::memory_order_relaxed); }
    void setMixLock (bool locked) override;
    void setMotionLock (bool locked) override;

    int getUiView() const noexcept override { return uiView.load (std::memory_order_relaxed); }
    int getUiSkin() const noexcept override { return uiSkin.load (std::memory_order_relaxed); }
    void setUiView (int view) override;
    void setUiSkin (int skin) override;
    bool hasUiViewProperty() const noexcept override { return uiViewPresent.load (std::memory_order_relaxed); }
    bool hasUiSkinProperty() const noexcept { return uiSkinPresent.load (std::memory_order_relaxed); }

    /** The mix that unlocking the mix sets (the loaded program's or preset's own). */
    float getReferenceMix() const noexcept { return referenceMix; }
    void setReferenceMix (float mix) noexcept { referenceMix = mix; }

    /** Reads the four settings from the state again (the state listener does it on every change). */
    void refreshMirrors();

private:
    void writeIntegerProperty (const juce::Identifier& id, int value);

    struct StateListener : juce::ValueTree::Listener
    {
        explicit StateListener (TreeParameters& o)
            : owner (o) {}
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override;
        void valueTreeRedirected (juce::ValueTree&) override { owner.refreshMirrors(); }
        TreeParameters& owner;
    };

    juce::AudioProcessorValueTreeState& tree;
    float referenceMix = 0.5f;
    std::atomic<bool> mixLocked { false }, motionLocked { false };
    std::atomic<int> uiView { 1 }, uiSkin { 1 };
    std::atomic<bool> uiViewPresent { false }, uiSkinPresent { false };
    StateListener stateListener { *this };

    JUCE_DECLARE_NON_COPYABLE (TreeParameters)
};

} // namespace vesk
