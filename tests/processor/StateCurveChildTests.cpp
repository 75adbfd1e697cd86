// A stored state with more than one "CURVE" child (found by the state fuzzer).

#include "processor/TavrinAudioProcessor.h"
#include "support/StateDocuments.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vesk::test::stateOf;

juce::String flatTable (const char* value)
{
    juce::String text;

    // Writes laneTableSize copies of the value, each followed by a comma, including after the last
    // one.
    for (int i = 0; i < vesk::laneTableSize; ++i)
        text << value << ",";

    return text;
}
} // namespace

TEST (StateCurveChild, ASavedStateCarriesOneCurveChildSoItLoadsBackAsLoaded)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (48000.0, 512);

    const auto original = stateOf (*p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (original.getData(), (int) original.getSize());
    ASSERT_NE (xml, nullptr);
    auto* curve = xml->getChildByName ("CURVE");
    ASSERT_NE (curve, nullptr);

    // The reader takes the first "CURVE" child; a stale second one follows it.
    auto* stale = new juce::XmlElement (*curve);
    stale->setAttribute ("lvl", flatTable ("0.9000"));
    stale->setAttribute ("lvlcustom", 1);
    curve->setAttribute ("lvl", flatTable ("0.3000"));
    curve->setAttribute ("lvlcustom", 1);
    xml->addChildElement (stale);

    juce::MemoryBlock twoCurves;
    juce::AudioProcessor::copyXmlToBinary (*xml, twoCurves);
    p->setStateInformation (twoCurves.getData(), (int) twoCurves.getSize());

    const auto& level = p->laneDocument().getLaneModel().getState().curves (vesk::Lane::level);
    ASSERT_TRUE (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::level));
    EXPECT_FLOAT_EQ (level.live[0], 0.3f);

    // Edit the lane, save, load the saved state: the edit is what comes back.
    p->laneDocument().getLaneModel().getState().curves (vesk::Lane::level).live.fill (0.6f);
    const auto saved = stateOf (*p);
    auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);

    int curveChildren = 0;

    // Counts the CURVE children in the re-saved state. It must be exactly one, and it must be the
    // last child, so the reader's first CURVE is the current one.
    for (auto* child : savedXml->getChildWithTagNameIterator ("CURVE"))
        curveChildren += child != nullptr ? 1 : 0;

    EXPECT_EQ (curveChildren, 1);
    EXPECT_TRUE (savedXml->getChildElement (savedXml->getNumChildElements() - 1)->hasTagName ("CURVE"));

    p->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (p->laneDocument().getLaneModel().getState().curves (vesk::Lane::level).live[0], 0.6f);
    // Saving after the load gives the same bytes.
    EXPECT_EQ (stateOf (*p), saved);
}
