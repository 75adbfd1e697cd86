#include "model/ParameterWrites.h"

#include <cmath>
#include <set>

namespace vesk
{

bool setParameterPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue)
{
    auto* parameter = tree.getParameter (id);

    if (parameter == nullptr || ! std::isfinite (plainValue))
        return false;

    const auto& range = parameter->getNormalisableRange();
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

void limitStateValuesToRanges (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : state)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty (valueKey))
            continue;

        const auto* parameter = tree.getParameter (child[idKey].toString());

        if (parameter == nullptr)
            continue;

        const auto v = child[valueKey];
        const auto value = v.isString() ? v.toString().getDoubleValue() : (double) v;
        const auto& range = parameter->getNormalisableRange();

        if (value < (double) range.start)
            child.setProperty (valueKey, range.start, nullptr);
        else if (value > (double) range.end)
            child.setProperty (valueKey, range.end, nullptr);
    }
}

void completeLoadedState (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    // Only the first child of each parameter is read (the framework looks a parameter up by its
    // "id"); the others, and children of parameters this version does not have, would only be
    // carried into every later save. (An older setting is read before this, see
    // findLegacyShimmerIndex.)
    std::set<juce::String> seen;

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);

        if (! child.hasProperty (idKey))
            continue;

        const auto id = child[idKey].toString();

        if (tree.getParameter (id) == nullptr || ! seen.insert (id).second)
            state.removeChild (i--, nullptr);
    }

    for (auto* p : tree.processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (withId == nullptr || state.getChildWithProperty (idKey, withId->getParameterID()).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idKey, withId->getParameterID(), nullptr);
        child.setProperty (valueKey, withId->convertFrom0to1 (withId->getValue()), nullptr);
        state.appendChild (child, nullptr);
    }

    limitStateValuesToRanges (tree, state);
}

bool setParameterBool (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool on)
{
    auto* parameter = tree.getParameter (id);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    return true;
}

bool setParameterChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& id, int index, int choices)
{
    auto* parameter = tree.getParameter (id);

    if (parameter == nullptr)
        return false;

    const float normalised = choices >= 2 ? (float) index / (float) (choices - 1) : 0.0f;
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

} // namespace vesk
