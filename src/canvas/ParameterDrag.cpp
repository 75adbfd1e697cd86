#include "canvas/ParameterDrag.h"

namespace vesk
{

void ParameterDrag::begin (juce::RangedAudioParameter* p, juce::Rectangle<float> newRegion)
{
    end();

    if (p == nullptr)
        return;

    p->beginChangeGesture();
    parameter = p;
    region = newRegion;
}

void ParameterDrag::set (float normalised)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

void ParameterDrag::setAlongRegion (float x)
{
    set ((x - region.getX()) / juce::jmax (region.getWidth(), 1.0f));
}

void ParameterDrag::end()
{
    if (auto* p = std::exchange (parameter, nullptr))
        p->endChangeGesture();

    region = {};
}

void ParameterDrag::setOnce (juce::RangedAudioParameter* p, float normalised)
{
    if (p == nullptr)
        return;

    p->beginChangeGesture();
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    p->endChangeGesture();
}

} // namespace vesk
