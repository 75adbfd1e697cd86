#pragma once

#include "model/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{

/** The parameters the user interface binds and writes, one at a time by ID, and the settings the
    state keeps for the editor: the mix and motion locks, the view and the skin. TreeParameters
    implements it over the plug-in's parameter tree.

    Message thread. The getters of the locks and view settings read atomic copies, never the tree. */
class ParameterServices
{
public:
    virtual ~ParameterServices() = default;

    /** The host parameter of an ID, which attachments and gestures bind to; nullptr only for a set
        of parameters that lacks it (a test's). */
    virtual juce::RangedAudioParameter* parameter (ParamId id) const noexcept = 0;
    /** The atomic plain value of an ID as the audio side reads it; nullptr as for parameter. */
    virtual std::atomic<float>* rawValue (ParamId id) const noexcept = 0;
    /** Sets a parameter to a plain value with host notification and no gesture. */
    virtual void setParameterPlainValue (ParamId id, float plainValue) = 0;

    virtual bool isMixLocked() const noexcept = 0;
    virtual bool isMotionLocked() const noexcept = 0;
    /** Unlocking the mix sets "mix" back to the value the locked loads kept. */
    virtual void setMixLock (bool locked) = 0;
    virtual void setMotionLock (bool locked) = 0;

    /** "uiView": 1 simple view (also when absent), 0 advanced view. */
    virtual int getUiView() const noexcept = 0;
    /** "uiSkin" as an integer, 1 when absent or not a number. */
    virtual int getUiSkin() const noexcept = 0;
    /** Write "uiView" / "uiSkin" as an int, only when the stored value differs. */
    virtual void setUiView (int view) = 0;
    virtual void setUiSkin (int skin) = 0;
    /** Whether the state holds "uiView" at all. */
    virtual bool hasUiViewProperty() const noexcept = 0;
};

} // namespace vesk
