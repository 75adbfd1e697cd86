/*
 * Implements the parameter services over an AudioProcessorValueTreeState. Parameter lookups and
 * plain writes are passed to the model helpers, while the lock and UI settings stored as state
 * properties are copied into atomics. The constructor registers a listener on the state and fills
 * the copies at once. After that, each property change on the state tree itself, and each
 * redirect, reruns refreshMirrors, so the getters never touch the tree. Setters only write the
 * property and leave the copy to the listener.
 */
#include "processor/TreeParameters.h"

#include "model/ParameterGesture.h"
#include "model/ParameterLookup.h"
#include "model/ParameterWrites.h"

#include <cmath>

namespace vesk
{

namespace
{
/** A state property as an integer: a number, or text made only of an optional sign and digits;
    anything else (absent, letters, empty) gives the fallback. */
int integerProperty (const juce::ValueTree& state, const juce::Identifier& id, int fallback)
{
    // An absent property gives the fallback, so refreshMirrors tells a default from a stored value
    // only through the separate presence flags.
    if (! state.hasProperty (id))
        return fallback;

    const auto& value = state[id];

    // Numeric and boolean vars convert directly; true gives 1.
    if (value.isInt() || value.isInt64() || value.isBool())
        return (int) value;

    // Doubles are clamped to plus or minus 1e9 before the cast, so the int conversion cannot
    // overflow, and NaN or infinity gives the fallback. For example, 2.7 gives 2.
    if (value.isDouble())
        return std::isfinite ((double) value) ? (int) juce::jlimit (-1.0e9, 1.0e9, (double) value) : fallback;

    // Text is accepted only as an optional sign followed by 1 to 9 digits, so getIntValue cannot
    // overflow: "-42" gives -42 and "+7" gives 7, while "12a", "-" and "1234567890" give the
    // fallback.
    const auto text = value.toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return fallback;

    return text.getIntValue();
}
} // namespace

TreeParameters::TreeParameters (juce::AudioProcessorValueTreeState& treeToUse)
    : tree (treeToUse)
{
    tree.state.addListener (&stateListener);
    refreshMirrors();
}

TreeParameters::~TreeParameters()
{
    tree.state.removeListener (&stateListener);
}

juce::RangedAudioParameter* TreeParameters::parameter (ParamId id) const noexcept
{
    return findParameter (tree, id);
}

std::atomic<float>* TreeParameters::rawValue (ParamId id) const noexcept
{
    return findRawValue (tree, id);
}

void TreeParameters::setParameterPlainValue (ParamId id, float plainValue)
{
    vesk::setParameterPlainValue (tree, id, plainValue);
}

void TreeParameters::setMixLock (bool locked)
{
    // Returns early when the mirror already matches, so a repeated call writes nothing and resets
    // no mix.
    if (locked == isMixLocked())
        return;

    tree.state.setProperty ("mixLock", locked ? 1 : 0, nullptr);

    // Locking keeps the current mix; only unlocking writes referenceMix through
    // ParameterGesture::setPlainOnce, clamped to 0..1, so 1.3 becomes 1.
    if (locked)
        return;

    ParameterGesture::setPlainOnce (findParameter (tree, ParamId::mix), juce::jlimit (0.0f, 1.0f, referenceMix));
}

void TreeParameters::setMotionLock (bool locked)
{
    if (locked != isMotionLocked())
        tree.state.setProperty ("motionLock", locked ? 1 : 0, nullptr);
}

void TreeParameters::setUiView (int view)
{
    writeIntegerProperty ("uiView", view);
}

void TreeParameters::setUiSkin (int skin)
{
    writeIntegerProperty ("uiSkin", skin);
}

void TreeParameters::writeIntegerProperty (const juce::Identifier& id, int value)
{
    const auto& stored = tree.state[id];

    // Writes only when the stored value is not already that int, so a repeated call raises no
    // listener callback; a stored non-int value is replaced by the int.
    if (! (stored.isInt() && (int) stored == value))
        tree.state.setProperty (id, value, nullptr);
}

void TreeParameters::refreshMirrors()
{
    const auto& state = tree.state;
    // Missing lock properties read as unlocked.
    mixLocked.store ((bool) state.getProperty ("mixLock", false), std::memory_order_relaxed);
    motionLocked.store ((bool) state.getProperty ("motionLock", false), std::memory_order_relaxed);
    uiViewPresent.store (state.hasProperty ("uiView"), std::memory_order_relaxed);
    uiSkinPresent.store (state.hasProperty ("uiSkin"), std::memory_order_relaxed);
    // A missing or unparsable view or skin reads as 1, the same as the atomics' initial values.
    uiView.store (integerProperty (state, "uiView", 1), std::memory_order_relaxed);
    uiSkin.store (integerProperty (state, "uiSkin", 1), std::memory_order_relaxed);
}

void TreeParameters::StateListener::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&)
{
    // Changes on child trees are ignored; only the state tree's own properties feed the mirrors.
    if (changed == owner.tree.state)
        owner.refreshMirrors();
}

} // namespace vesk
