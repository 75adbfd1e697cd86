#pragma once

#include "PathGuard.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vesk
{

/** How a state tree is applied. */
enum class StateLoadMode
{
    /** A preset load without the motion lock. */
    preset = 0,
    /** A preset load or an A/B compare switch with the motion lock on: the running storyboard
        and the glide stay, the edited story step is cleared. */
    motionLocked = 1,
    /** The host's state, an A/B compare switch without the motion lock, the preset browser's
        revert; a drawn Speed lane from before the looping lane plays freely. */
    host = 2
};

/** The XML of a state block in the framework's binary layout (magic number, text length,
    UTF-8 text), or null. Bytes that are not UTF-8 are replaced before parsing, because the
    XML parser steps over them past the end of the text. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

/** The longest user preset path (a relative path below the presets folder) a state may name;
    a longer one reads as no user preset. */
constexpr size_t maxPresetUserPathBytes = maxRelativePathBytes;

/** The longest text of the root's other values (numbers); a longer one reads as absent. */
constexpr size_t maxRootNumberBytes = 32;

/** The "PARAMS" tree the parameter tree takes from a tree read from outside (a host's state, a
    preset), built from what the processor and the editor read and nothing else: type "PARAMS"
    whatever the letter case of the stored root; of the root's properties "program",
    "presetKind", "presetUser" (dropped when longer than maxPresetUserPathBytes), "uiView",
    "uiSkin", "motionLock" and "mixLock" (each dropped when longer than maxRootNumberBytes);
    every child with an "id" (the parameters), holding only "id" and a finite "value" (a
    parameter without one takes its default); the first "CURVE" child, holding only the keys the
    curve reader knows. Of a property given twice the first counts. Anything else, which would be
    carried into every later save, is dropped. */
juce::ValueTree normaliseLoadedState (const juce::ValueTree& loaded);

} // namespace vesk
