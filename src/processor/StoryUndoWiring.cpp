#include "TavrinAudioProcessor.h"

#include "model/ParameterGesture.h"

#include <cmath>

// The processor's side of the undo history: the parameters the history sets.

bool TavrinAudioProcessor::applyParameterFromHistory (int index, float normalisedValue)
{
    const auto& params = getParameters();
    auto* param = index >= 0 && index < params.size() ? dynamic_cast<juce::RangedAudioParameter*> (params[index]) : nullptr;

    if (param == nullptr)
        return false;

    vesk::ParameterGesture::setOnce (param, std::isfinite (normalisedValue) ? normalisedValue : 0.0f);
    return true;
}
