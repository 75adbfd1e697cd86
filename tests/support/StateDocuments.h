#pragma once

// States and presets built from a processor's own state, for the tests and the benchmark of hostile
// input: the state as the host gets it, the same text with extra text put in, a preset file around it.

#include "processor/TavrinAudioProcessor.h"

#include <string>

namespace vesk::test
{

/** A processor's state as the host gets it. */
inline juce::MemoryBlock stateOf (TavrinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A state block around XML text, as the framework writes one. */
inline juce::MemoryBlock stateBlockOf (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return block;
}

/** The XML text of a state block. */
inline juce::String stateTextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** The text of a processor's own state with extra text put in: after the root's name, before
    the CURVE child's first attribute, and before the root's end tag. */
inline juce::String stateWith (TavrinAudioProcessor& p, const juce::String& onRoot, const juce::String& onCurve = {}, const juce::String& beforeEnd = {})
{
    auto text = stateTextOf (stateOf (p));
    text = text.replaceFirstOccurrenceOf ("<PARAMS ", "<PARAMS " + onRoot + " ");
    text = text.replaceFirstOccurrenceOf ("<CURVE ", "<CURVE " + onCurve + " ");
    return text.replaceFirstOccurrenceOf ("</PARAMS>", beforeEnd + "</PARAMS>");
}

/** count attributes u0="1" u1="1" ... */
inline juce::String unknownAttributes (int count)
{
    // (Appending to a juce::String measures it each time; a std::string does not.)
    std::string text;

    for (int i = 0; i < count; ++i)
        text += "u" + std::to_string (i) + "=\"1\" ";

    return juce::String (text);
}

/** A preset file around a state's text. */
inline juce::String presetAround (const juce::String& stateText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VESKPRESET version=\"2\"><META author=\"x\"/>"
           + stateText.fromFirstOccurrenceOf ("?>", false, false) + "</VESKPRESET>";
}

} // namespace vesk::test
