#pragma once

// Parameter access by ID in tests: a mistyped ID fails the running test with the ID's name (and the
// test goes on) instead of dereferencing a null pointer.

#include "support/ParameterAccess.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace vesk
{
/** Test output names a parameter by its ID. */
inline void PrintTo (ParamId id, std::ostream* out)
{
    *out << idText (id);
}
} // namespace vesk

namespace vesk::test
{

/** The parameter of an ID; a missing one fails the test and gives nullptr. */
template <typename Owner>
juce::RangedAudioParameter* parameter (Owner& owner, const juce::String& id)
{
    auto* p = findParameter (owner, id);

    if (p == nullptr)
        ADD_FAILURE() << "no parameter \"" << id << "\"";

    return p;
}

/** Sets a parameter's plain value with host notification, as automation does; a missing ID fails
    the test and changes nothing. */
template <typename Owner>
void setPlain (Owner& owner, const juce::String& id, float plain)
{
    if (! trySetPlain (owner, id, plain))
        ADD_FAILURE() << "no parameter \"" << id << "\"";
}

/** A parameter's plain value as the audio side reads it; a missing ID fails the test and gives NaN. */
template <typename Owner>
float plainValue (Owner& owner, const juce::String& id)
{
    if (const auto value = tryPlainValue (owner, id))
        return *value;

    ADD_FAILURE() << "no parameter \"" << id << "\"";
    return std::numeric_limits<float>::quiet_NaN();
}

template <typename Owner>
juce::RangedAudioParameter* parameter (Owner& owner, ParamId id)
{
    return parameter (owner, juce::String (idText (id)));
}

template <typename Owner>
void setPlain (Owner& owner, ParamId id, float plain)
{
    setPlain (owner, juce::String (idText (id)), plain);
}

template <typename Owner>
float plainValue (Owner& owner, ParamId id)
{
    return plainValue (owner, juce::String (idText (id)));
}

} // namespace vesk::test
