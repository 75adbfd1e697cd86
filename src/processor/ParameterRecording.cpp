#include "ParameterRecording.h"

#include "model/ParameterGesture.h"
#include "model/ParameterIds.h"

#include <cmath>

namespace vesk
{

ParameterRecording::~ParameterRecording()
{
    for (auto* p : listenedParameters)
        p->removeListener (this);

    for (const auto& row : parameterIdRows)
        parameters.removeParameterListener (row.text, &parameterChanges);
}

void ParameterRecording::startListening()
{
    const auto& params = parameters.processor.getParameters();
    valueCache.resize (params.size());
    recorder.resize (params.size());

    for (int i = 0; i < params.size(); ++i)
        valueCache.values[(size_t) i].store (params[i]->getValue(), std::memory_order_relaxed);

    for (auto* p : params)
    {
        p->addListener (this);
        listenedParameters.add (p);
    }

    for (const auto& row : parameterIdRows)
        parameters.addParameterListener (row.text, &parameterChanges);
}

void ParameterRecording::parameterValueChanged (int parameterIndex, float newValue)
{
    // Any thread (automation arrives on the audio thread): atomic stores only, no lock, no allocation.
    if (valueCache.values != nullptr && parameterIndex >= 0 && parameterIndex < valueCache.count)
        valueCache.values[(size_t) parameterIndex].store (newValue, std::memory_order_relaxed);

    // A change while a host's selection is held (or its landing settles) is kept.
    held.noteChange (parameterIndex, newValue);
}

void ParameterRecording::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // The editor's thread, as a rule; a gesture from any other thread is kept too (never the audio
    // thread: hosts do not make gestures there).
    if (gestureIsStarting)
    {
        if (parameterIndex >= 0 && parameterIndex < listenedParameters.size())
            recorder.gestureStarted (parameterIndex, listenedParameters[parameterIndex]->getValue());
    }
    else
    {
        recorder.gestureEnded (parameterIndex, valueCache.get (parameterIndex));
    }
}

bool ParameterRecording::applyParameterFromHistory (int index, float normalisedValue)
{
    auto* param = index >= 0 && index < listenedParameters.size() ? dynamic_cast<juce::RangedAudioParameter*> (listenedParameters[index]) : nullptr;

    if (param == nullptr)
        return false;

    ParameterGesture::setOnce (param, std::isfinite (normalisedValue) ? normalisedValue : 0.0f);
    return true;
}

} // namespace vesk
