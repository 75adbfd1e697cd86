/*
 * Wraps a parameter's host change gesture in an object. begin opens the gesture and keeps the
 * pointer; end clears the pointer before closing, so the destructor, move assignment and repeated
 * calls never close one gesture twice. Every value passes through writeParameterValue. The static
 * helpers make a temporary gesture whose constructor opens it and whose destructor closes it
 * around a single value.
 */
#include "model/ParameterGesture.h"

#include <cmath>
#include <utility>

namespace vesk
{

void writeParameterValue (juce::RangedAudioParameter& parameter, float normalised)
{
    if (std::isfinite (normalised))
        parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

ParameterGesture::ParameterGesture (juce::RangedAudioParameter* p)
{
    begin (p);
}

ParameterGesture::~ParameterGesture()
{
    end();
}

// The source is left holding null, so its destructor ends nothing.
ParameterGesture::ParameterGesture (ParameterGesture&& other) noexcept
    : parameter (std::exchange (other.parameter, nullptr))
{
}

ParameterGesture& ParameterGesture::operator= (ParameterGesture&& other)
{
    if (this != &other)
    {
        // The gesture this object held is closed before the other's is taken over.
        end();
        parameter = std::exchange (other.parameter, nullptr);
    }

    return *this;
}

void ParameterGesture::begin (juce::RangedAudioParameter* p)
{
    end();

    if (p == nullptr)
        return;

    p->beginChangeGesture();
    parameter = p;
}

void ParameterGesture::end()
{
    if (auto* p = std::exchange (parameter, nullptr))
        p->endChangeGesture();
}

void ParameterGesture::set (float normalised) const
{
    if (parameter != nullptr)
        writeParameterValue (*parameter, normalised);
}

void ParameterGesture::setPlain (float plain) const
{
    if (parameter != nullptr)
        set (parameter->convertTo0to1 (plain));
}

bool ParameterGesture::endAtRelease (bool& rightButtonDown)
{
    // Clearing the flag here means the next release ends the gesture.
    if (std::exchange (rightButtonDown, false))
        return false;

    end();
    return true;
}

void ParameterGesture::setOnce (juce::RangedAudioParameter* p, float normalised)
{
    // The temporary is destroyed at the end of this statement, closing the gesture right after the
    // one value; for nullptr, set writes nothing.
    ParameterGesture (p).set (normalised);
}

void ParameterGesture::setPlainOnce (juce::RangedAudioParameter* p, float plain)
{
    ParameterGesture (p).setPlain (plain);
}

void ParameterGesture::setJoining (const ParameterGesture& open, juce::RangedAudioParameter& p, float normalised)
{
    // A step joins only when the open gesture is on this very parameter object.
    if (open.getParameter() == &p)
        open.set (normalised);
    else
        setOnce (&p, normalised);
}

} // namespace vesk
