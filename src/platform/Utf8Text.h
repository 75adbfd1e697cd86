#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk::platform
{

/** The length of the well-formed UTF-8 sequence at bytes (1 to 4), or 0 when the bytes there are
    not one: an overlong form, a surrogate, a code above U+10FFFF, a cut or stray byte, or a zero. */
size_t wellFormedUtf8SequenceLength (const char* bytes, size_t available) noexcept;

/** True for well-formed UTF-8 without a zero byte. The framework takes overlong forms for text too
    and keeps their bytes, but a copy of part of such a string is sized by the characters they
    decode to and overruns its buffer: text from outside is checked with this, not the framework's
    test. */
bool isWellFormedUtf8Text (const char* bytes, size_t numBytes) noexcept;

/** The same for the bytes a string holds (up to its terminating zero). A string made from
    bytes that are not UTF-8 keeps them, and the framework's comparisons then read characters
    that the bytes do not name. */
bool isWellFormedUtf8Text (const juce::String& text) noexcept;

/** The text with every byte that does not belong to a well-formed sequence replaced by U+FFFD;
    the text itself when it is well-formed. For text made from outside bytes. */
juce::String withWellFormedUtf8 (const juce::String& text);

} // namespace vesk::platform
