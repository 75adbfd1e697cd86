/*
 * Writes parameter values and loads saved states into a parameter tree so that each parameter ends
 * up holding exactly the stored plain value. Loading runs through replaceStateExactly. First,
 * completeLoadedState drops duplicate and unknown children, adds children for missing parameters
 * and clamps values. Next, readStoredParameterValues copies the stored values before replaceState
 * overwrites them. Last, holdStoredValuesExactly searches with normalisedValueHolding for a
 * normalised value whose round trip reads back the stored float. The single-value setters look a
 * parameter up by ParamId and hand a normalised value to writeParameterValue.
 */
#include "model/ParameterWrites.h"

#include "model/ParameterGesture.h"
#include "model/ParameterLookup.h"

#include <cmath>
#include <set>

namespace vesk
{

bool setParameterPlainValue (juce::AudioProcessorValueTreeState& tree, ParamId id, float plainValue)
{
    auto* parameter = findParameter (tree, id);

    // Checked before conversion, so a NaN or infinite value never reaches convertTo0to1; both
    // refusals report false.
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return false;

    writeParameterValue (*parameter, parameter->convertTo0to1 (plainValue));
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
        // A value may be stored as text or as a number, and both are read as double so the
        // comparison with the range works either way; a text that does not parse reads as 0.
        const auto value = v.isString() ? v.toString().getDoubleValue() : (double) v;
        const auto& range = parameter->getNormalisableRange();

        // Only out-of-range values are rewritten, and they are set to the exact bound. For
        // example, with range 20..20000 a stored 30000 becomes 20000, while in-range values keep
        // their stored form.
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

    // An indexed loop is used because children are removed during the walk; the i-- after
    // removeChild makes the next pass look at the child that moved into slot i.
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);

        if (! child.hasProperty (idKey))
            continue;

        const auto id = child[idKey].toString();

        // seen.insert fails for a repeated id, so the first child with an id stays and every later
        // one goes; a child whose id the tree does not know is removed as well.
        if (tree.getParameter (id) == nullptr || ! seen.insert (id).second)
            state.removeChild (i--, nullptr);
    }

    for (auto* p : tree.processor.getParameters())
    {
        // Parameters that are not RangedAudioParameter have no parameter ID to store here and are
        // skipped.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (withId == nullptr || state.getChildWithProperty (idKey, withId->getParameterID()).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idKey, withId->getParameterID(), nullptr);
        // getValue is normalised; convertFrom0to1 stores the plain value, the same unit the loaded
        // children use.
        child.setProperty (valueKey, withId->convertFrom0to1 (withId->getValue()), nullptr);
        state.appendChild (child, nullptr);
    }

    // Limiting runs last so the children just added are checked along with the loaded ones.
    limitStateValuesToRanges (tree, state);
}

float normalisedValueHolding (const juce::RangedAudioParameter& parameter, float plainValue)
{
    // What the parameter tree holds after the parameter is set to a normalised value: the
    // parameter's own value, normalised again and converted back.
    const auto held = [&parameter] (float normalised)
    { return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised))); };

    // This is the ordinary normalisation, clamped so that the search starts inside 0..1 even for a
    // plain value beyond the range.
    const auto ordinary = juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (plainValue));

    if (held (ordinary) == plainValue)
        return ordinary;

    // A value the parameter once held is the image of a normalised value a few steps away.
    auto below = ordinary, above = ordinary;

    // The search steps outwards one float at a time on both sides, for 64 steps at most, so up to
    // 128 candidates are tried; at equal distance the candidate below wins.
    for (int step = 0; step < 64; ++step)
    {
        // nextafter towards -1 and towards 2 moves exactly one representable float down or up; the
        // targets only give the direction.
        below = std::nextafter (below, -1.0f);
        above = std::nextafter (above, 2.0f);

        // A candidate that leaves 0..1 is skipped, but the search keeps going on the other side.
        if (below >= 0.0f && held (below) == plainValue)
            return below;

        if (above <= 1.0f && held (above) == plainValue)
            return above;
    }

    // When no neighbour reproduces the value, the ordinary normalisation is the fallback.
    return ordinary;
}

std::vector<StoredParameterValue> readStoredParameterValues (const juce::ValueTree& state)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");
    std::vector<StoredParameterValue> stored;
    stored.reserve ((size_t) state.getNumChildren());

    for (const auto& child : state)
        if (child.hasType ("PARAM") && child.hasProperty (valueKey))
            stored.push_back ({ child[idKey].toString(), (float) child[valueKey] });

    return stored;
}

void holdStoredValuesExactly (juce::AudioProcessorValueTreeState& tree, const std::vector<StoredParameterValue>& stored)
{
    for (const auto& [id, value] : stored)
    {
        auto* parameter = tree.getParameter (id);
        const auto* held = tree.getRawParameterValue (id);

        // The parameter is left alone when it or its raw value is unknown, when the stored value
        // is not finite, or when the raw value already equals the stored one exactly.
        if (parameter == nullptr || held == nullptr || ! std::isfinite (value) || held->load() == value)
            continue;

        const auto normalised = normalisedValueHolding (*parameter, value);

        // setValueNotifyingHost is called only when the search changes the normalised value, so a
        // parameter already at the chosen value sends no extra host notification.
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}

void replaceStateExactly (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
{
    // Completion comes first, so the values read below are already deduplicated and range-limited.
    completeLoadedState (tree, state);

    // Read before replaceState, which writes the values the parameters then hold over them.
    const auto storedValues = readStoredParameterValues (state);
    tree.replaceState (state);
    // This works from the copy taken before replaceState; running it before replaceState would
    // have its corrections overwritten.
    holdStoredValuesExactly (tree, storedValues);
}

bool setParameterBool (juce::AudioProcessorValueTreeState& tree, ParamId id, bool on)
{
    auto* parameter = findParameter (tree, id);

    if (parameter == nullptr)
        return false;

    // The value is written as normalised 1 or 0 directly, with no range conversion.
    writeParameterValue (*parameter, on ? 1.0f : 0.0f);
    return true;
}

bool setParameterChoiceIndex (juce::AudioProcessorValueTreeState& tree, ParamId id, int index, int choices)
{
    auto* parameter = findParameter (tree, id);

    if (parameter == nullptr)
        return false;

    // For example, index 2 of 5 choices gives 2 / 4 = 0.5; with fewer than 2 choices the divisor
    // would be zero or negative, so 0 is written instead.
    const float normalised = choices >= 2 ? (float) index / (float) (choices - 1) : 0.0f;
    writeParameterValue (*parameter, normalised);
    return true;
}

} // namespace vesk
