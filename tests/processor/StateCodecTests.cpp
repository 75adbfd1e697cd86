/*
 * Tests for saving and loading the processor's state. They cover the binary XML wrapping,
 * malformed blobs that must change nothing, hostile values that must leave nothing non-finite,
 * legacy migrations, locks that keep running values, storyboard fallbacks, program-change notices,
 * the A/B compare slots and byte-stable round trips. Most tests build a prepared processor, wrap
 * hand-written XML with blobFromXml, load it through setStateInformation or applyStateXml, and
 * then read parameters in plain units or compare stateOf bytes.
 */
#include "ProcessorTestHelpers.h"

#include "model/CurveStateCodec.h"
#include "model/PresetLibrary.h"
#include "model/StateBlob.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/Parameters.h"
#include "support/ProcessorAccess.h"
#include "support/StateDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vesk::test::ProcessorAccess;

namespace
{

// Each test gets its own instance, prepared at 48 kHz with 512-sample blocks before any state is
// loaded, so no state leaks between cases.
std::unique_ptr<TavrinAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    return p;
}

using vesk::test::blobFromXml;
using vesk::test::plainValue;
using vesk::test::setPlain;
using vesk::test::stateOf;

// Returns false at the first non-finite value it finds. It checks every parameter's normalised
// value, the Delay lane's live curve and the live curve of each entry in the lanes list.
bool everythingFinite (TavrinAudioProcessor& p)
{
    for (auto* param : p.getParameters())
        if (! std::isfinite (param->getValue()))
            return false;

    // Reads the lane state directly without taking a lock, which is acceptable here only because
    // no audio thread is running.
    const auto& lanes = p.laneDocument().getLaneModel().getState();

    for (auto v : lanes.delay.live)
        if (! std::isfinite (v))
            return false;

    for (const auto& lane : lanes.lanes)
        for (auto v : lane.live)
            if (! std::isfinite (v))
                return false;

    return true;
}

/** A minimal stored state: the parameters of a fresh instance with extra XML in the CURVE child. */
juce::String stateXml (const juce::String& rootAttributes, const juce::String& params, const juce::String& curve)
{
    // The root's attributes are pasted in verbatim, and params and curve are concatenated as
    // children, so either may be empty. For example, stateXml ("program=\"5\"", "", "") gives
    // <PARAMS program="5"></PARAMS>.
    return "<PARAMS " + rootAttributes + ">" + params + curve + "</PARAMS>";
}

} // namespace

TEST (StateCodec, GetSetGetGivesTheSameBytes)
{
    auto p = makeProcessor();
    setPlain (*p, "mix", 0.3f);
    // Marks the feedback lane as drawn as well as filling it, so the saved state must carry the
    // lane data and the drawn flag.
    p->laneDocument().getLaneModel().getState().curves (vesk::Lane::feedback).live.fill (0.25f);
    p->laneDocument().getLaneModel().getState().curves (vesk::Lane::feedback).drawn.store (1);
    p->getStoryboard().addStep();
    p->getStoryboard().addStep();

    const auto first = stateOf (*p);
    ASSERT_GT (first.getSize(), 8u);

    // The binary XML wrapping: magic "VC2!", the text length, the text, a zero byte.
    const auto* bytes = static_cast<const uint8_t*> (first.getData());
    // The length field is tied to the block size: 8 header bytes, then the text, then one trailing
    // zero byte. So a text of 100 bytes gives a block of 109.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ ((size_t) length + 9, first.getSize());
    EXPECT_EQ (bytes[first.getSize() - 1], 0);

    auto q = makeProcessor();
    q->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = stateOf (*q);
    // The second save must match the first byte for byte, which means loading neither reorders nor
    // reformats anything.
    EXPECT_EQ (first, second);
    EXPECT_FLOAT_EQ (plainValue (*q, "mix"), 0.3f);
    EXPECT_EQ (q->getStoryboard().stepCount.load(), 2);
    EXPECT_TRUE (q->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::feedback));
}

TEST (StateCodec, MalformedBlobsChangeNothingAndLeaveNoNaN)
{
    auto p = makeProcessor();
    const auto before = stateOf (*p);
    // This is the XML text alone, skipping the 8 header bytes and the trailing zero.
    const auto good = juce::String::fromUTF8 (static_cast<const char*> (before.getData()) + 8, (int) before.getSize() - 9);

    std::vector<juce::MemoryBlock> rejected;
    // Empty block.
    rejected.emplace_back();
    // Seven bytes, shorter than the 8-byte header.
    rejected.emplace_back ("1234567", 7);
    {
        auto wrongMagic = before;
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        rejected.push_back (wrongMagic);
    }
    {
        auto zeroLength = before;
        juce::ByteOrder::littleEndianInt (static_cast<char*> (zeroLength.getData()) + 4);
        std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
        rejected.push_back (zeroLength);
    }
    // The header is intact but the text is cut in half, so the XML does not close.
    rejected.push_back (juce::MemoryBlock (before.getData(), before.getSize() / 2)); // truncated XML
    {
        juce::MemoryBlock garbage;
        garbage.append ("VC2!", 4);
        const uint32_t len = 20;
        garbage.append (&len, 4);
        garbage.append ("<<<not xml at all>>>", 20);
        rejected.push_back (garbage);
    }
    // This is a well-formed blob whose root is a preset document rather than PARAMS.
    rejected.push_back (blobFromXml ("<VESKPRESET version=\"2\"/>"));
    {
        // Not UTF-8: lead bytes without their continuation bytes in the closing tag and at the end.
        auto text = good.upToLastOccurrenceOf ("</", false, false).toStdString() + "</PARAMS\xff\xff\xff>\xf0";
        juce::MemoryBlock broken;
        broken.append ("VC2!", 4);
        const auto len = (uint32_t) text.size();
        broken.append (&len, 4);
        broken.append (text.data(), text.size());
        rejected.push_back (broken);
    }

    // Each rejected blob must leave the saved bytes exactly as they were before, and the index is
    // printed to identify the failing case.
    for (size_t i = 0; i < rejected.size(); ++i)
    {
        p->setStateInformation (rejected[i].getData(), (int) rejected[i].getSize());
        EXPECT_EQ (stateOf (*p), before) << "case " << i;
    }

    // A null pointer with a non-zero size must also be ignored.
    p->setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (*p), before);

    // Accepted, but hostile content: bad counts, non-finite values.
    const juce::String hostile[] = {
        stateXml ("", "<PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"time\" value=\"inf\"/><PARAM id=\"feedback\" value=\"1e999\"/>", "<CURVE a=\"nan,inf,-inf,\" storycount=\"3\" storysteps=\"-1.abc\" gesture=\"2000000000.abcd\"/>"),
        stateXml ("program=\"99999\" presetKind=\"1\"", "", "<CURVE storycount=\"-5\" gesturebars=\"900\" fb=\"5,5,5,\" nq0=\"nan,nan,nan,nan,1,1,0,0,\" nodemode0=\"1\"/>"),
        stateXml ("", "<PARAM id=\"fftSize\" value=\"2.7\"/>", "<CURVE shp3=\"99,-4,nan,abc\"/>"),
    };

    // Hostile content may be accepted, but every parameter and live curve must stay finite. This
    // covers nan and inf values, negative or huge counts, and malformed number lists.
    for (const auto& text : hostile)
    {
        const auto blob = blobFromXml (text);
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (everythingFinite (*p)) << text;
    }

    // A non-finite value leaves that parameter at its default.
    const auto blob = blobFromXml (stateXml ("", "<PARAM id=\"mix\" value=\"nan\"/>", ""));
    // Mix is moved away from its default first, so the check below can tell "reset to default"
    // apart from "kept the running value".
    setPlain (*p, "mix", 0.9f);
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    auto* mix = p->getParameterTree().getParameter ("mix");
    EXPECT_FLOAT_EQ (mix->getValue(), mix->getDefaultValue());

    // A discrete parameter stored between two choices is snapped to a legal one.
    const auto discrete = blobFromXml (stateXml ("", "<PARAM id=\"fftSize\" value=\"1.4\"/>", ""));
    p->setStateInformation (discrete.getData(), (int) discrete.getSize());
    // A stored value of 1.4 lands on the choice at 1.0.
    EXPECT_FLOAT_EQ (plainValue (*p, "fftSize"), 1.0f);
}

TEST (StateCodec, RootOfAnyLetterCaseIsStoredBackAsParams)
{
    auto p = makeProcessor();
    // A lowercase root is accepted, but the tree's type is normalised to PARAMS, so the next save
    // writes the usual root.
    const auto blob = blobFromXml ("<params><PARAM id=\"mix\" value=\"0.2\"/></params>");
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.2f);
    EXPECT_TRUE (p->getParameterTree().state.hasType ("PARAMS"));

    const auto saved = stateOf (*p);
    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (plainValue (*q, "mix"), 0.2f);
}

TEST (StateCodec, AStateThatLoadsSavesAStateThatLoads)
{
    // '>' and '"' stand in an attribute as they are, or as one reference each; written back, every
    // one is a reference. Long runs of them in the root's small values would make a state past the
    // reader's limits on its own next save, so those values read as absent.
    const auto longRun = [] (const char* text) { return juce::String::repeatedString (text, 9000); };
    // The root holds a 9000-character run of '>' and one of '\''. This text loads, but writing
    // those values back escaped would grow the state past the parser's limits.
    const auto text = stateXml ("uiView=\"" + longRun (">") + "\" uiSkin=\"" + longRun ("'") + "\" program=\"3\"",
                                "<PARAM id=\"mix\" value=\"0.25\"/>", {});

    // The block as a host keeps it: the text as it is (the framework's writer would escape it).
    juce::MemoryBlock blob;
    // JUCE streams write ints little-endian. This header's length counts the text plus its zero
    // terminator.
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    out.flush();

    // This checks that the hand-made input itself is within the parser's limits, so any later
    // failure lies in what the processor saves.
    ASSERT_NE (vesk::parseStateBlob (blob.getData(), (int) blob.getSize()), nullptr) << "the loaded state is inside the limits";

    auto p = makeProcessor();
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.25f);
    // The oversized uiView is read as absent rather than stored.
    EXPECT_FALSE (p->parameterServices().hasUiViewProperty());

    const auto saved = stateOf (*p);
    ASSERT_NE (vesk::parseStateBlob (saved.getData(), (int) saved.getSize()), nullptr) << "the saved state loads too";

    auto q = makeProcessor();
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (plainValue (*q, "mix"), 0.25f);
    // A third generation saves the same bytes as the second, so the state is stable after one
    // cycle.
    EXPECT_EQ (stateOf (*q), saved);
}

TEST (StateCodec, StateWithoutCurveDrawsTheDelayLaneFromTiltAndCurve)
{
    auto p = makeProcessor();
    // An undo snapshot is pushed so the undo history is not empty. The load must clear it.
    p->laneDocument().getUndoHistory().pushUndoSnapshot();
    const auto blob = blobFromXml (stateXml ("", "<PARAM id=\"tilt\" value=\"-1\"/><PARAM id=\"curve\" value=\"0.2\"/>", ""));
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    // Once the old tilt and curve parameters have been turned into the Delay lane, they are reset
    // to neutral values (tilt 0, curve 1), so they are not applied a second time.
    EXPECT_FLOAT_EQ (plainValue (*p, "tilt"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "curve"), 1.0f);
    EXPECT_TRUE (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::delay));
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isUndoEmpty());

    const auto& live = p->laneDocument().getLaneModel().getState().delay.live;
    EXPECT_NEAR (live[0], 1.0f, 1e-6f); // (1 - x)^0.2 at x = 0
    // The lane has 128 points over x = i / 127. At i = 64, x is about 0.504, and (1 - x)^0.2 is
    // about 0.869.
    EXPECT_NEAR (live[64], std::pow (1.0f - 64.0f / 127.0f, 0.2f), 1e-5f);
    EXPECT_FALSE (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::feedback));
    // Lanes the state does not mention stay undrawn at their defaults. The Pan lane reads 0.5.
    EXPECT_FLOAT_EQ (p->laneDocument().getLaneModel().getState().curves (vesk::Lane::pan).live[3], 0.5f);
}

TEST (StateCodec, LegacyShimmerPitchBecomesTheInterval)
{
    // These cases map old index values to intervals in semitones. A missing value gives 12, and so
    // do indices 2 and 3.
    const std::pair<juce::String, float> cases[] = {
        { "<PARAM id=\"shimmerPitch\" value=\"0\"/>", -12.0f },
        { "<PARAM id=\"shimmerPitch\" value=\"1\"/>", 7.0f },
        { "<PARAM id=\"shimmerPitch\" value=\"2\"/>", 12.0f },
        { "<PARAM id=\"shimmerPitch\" value=\"3\"/>", 12.0f },
        { "<PARAM id=\"shimmerPitch\" value=\"0.5\"/>", -12.0f }, // a half goes to the even neighbour
        { "<PARAM id=\"shimmerPitch\"/>", 12.0f },
    };

    for (const auto& [param, semis] : cases)
    {
        auto p = makeProcessor();
        // shimSemis starts at 3, which none of the expected results use, so each check proves the
        // load wrote the value.
        setPlain (*p, "shimSemis", 3.0f);
        const auto blob = blobFromXml (stateXml ("", param, ""));
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (plainValue (*p, "shimSemis"), semis) << param;
    }

    // With a "shimSemis" child the legacy value is ignored.
    auto p = makeProcessor();
    const auto blob = blobFromXml (stateXml ("", "<PARAM id=\"shimmerPitch\" value=\"0\"/><PARAM id=\"shimSemis\" value=\"5\"/>", ""));
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (*p, "shimSemis"), 5.0f);
}

TEST (StateCodec, MixLockKeepsMixAndTheRunningInstanceKeepsItsViewProperties)
{
    auto p = makeProcessor();
    // With mixLock set on the running instance, the stored mix and mixLock are ignored. The stored
    // uiSkin gives way to the instance's value.
    p->getParameterTree().state.setProperty ("mixLock", 1, nullptr);
    p->getParameterTree().state.setProperty ("uiSkin", 3, nullptr);
    setPlain (*p, "mix", 0.8f);

    const auto blob = blobFromXml (stateXml ("uiSkin=\"1\" uiView=\"1\" mixLock=\"0\" presetKind=\"1\" presetUser=\"My/Preset\"",
                                             "<PARAM id=\"mix\" value=\"0.25\"/>",
                                             ""));
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.8f);
    EXPECT_EQ ((int) p->getParameterTree().state["uiSkin"], 3);
    EXPECT_EQ ((int) p->getParameterTree().state["uiView"], 1); // the instance had none: stored value stays
    EXPECT_EQ ((int) p->getParameterTree().state["mixLock"], 1);
}

TEST (StateCodec, SpeedLoopMigrationOnlyForHostStates)
{
    // A stored custom speed curve. The lane is drawn in both modes, but only a host load also
    // switches speedMode to 1.
    const auto curve = juce::String ("<CURVE speedcustom=\"1\" speed=\"0.2,\"/>");

    for (const auto mode : { vesk::StateLoadMode::host, vesk::StateLoadMode::preset })
    {
        auto p = makeProcessor();
        setPlain (*p, "speedMode", 0.0f);
        const auto blob = blobFromXml (stateXml ("", "<PARAM id=\"speedMode\" value=\"0\"/>", curve));
        p->applyStateXml (blob.getData(), (int) blob.getSize(), mode);

        auto* speedMode = p->getParameterTree().getParameter ("speedMode");
        EXPECT_FLOAT_EQ (speedMode->getValue(), mode == vesk::StateLoadMode::host ? 1.0f : 0.0f) << "mode " << (int) mode;
        EXPECT_TRUE (p->laneDocument().getLaneModel().isLaneDrawn (vesk::Lane::speed));
    }
}

TEST (StateCodec, StoryStepsWithoutSpeedCurvesAndFallbacks)
{
    auto p = makeProcessor();
    // Three steps of 128 values, each a ramp from 0 to 1. The last value of step 2 is 127 / 127 =
    // 1.
    float curves[3 * 128];
    for (int i = 0; i < 3 * 128; ++i)
        curves[i] = (float) (i % 128) / 127.0f;

    const auto steps = vesk::encodeFloatBlock (curves, 3 * 128);
    const auto blob = blobFromXml (stateXml ("", "", "<CURVE storycount=\"3\" storysteps=\"" + steps + "\" gestureplay=\"1\"/>"));
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    const auto& story = p->getStoryboard();
    ASSERT_EQ (story.stepCount.load(), 3);
    for (int s = 0; s < 3; ++s)
        for (auto v : story.steps.speedCurves[(size_t) s])
            EXPECT_FLOAT_EQ (v, 0.75f);
    EXPECT_NEAR (story.steps.delayCurves[2][127], 1.0f, 1e-6f);
    EXPECT_EQ (story.playing.load(), 1);
    EXPECT_EQ (story.tablesValid.load(), 1);

    // Steps of the wrong length fall back to "gesture"; without a usable one the story is cleared.
    const auto wrong = blobFromXml (stateXml ("", "", "<CURVE storycount=\"2\" storysteps=\"" + steps + "\"/>"));
    p->setStateInformation (wrong.getData(), (int) wrong.getSize());
    EXPECT_EQ (p->getStoryboard().stepCount.load(), 0);
    EXPECT_EQ (p->getStoryboard().tablesValid.load(), 0);

    // This is a full 128 × 128 gesture table filled with 0.4. Index 5000 lies inside it, so any
    // entry shows the fallback was used.
    std::vector<float> table (128 * 128, 0.4f);
    const auto gesture = vesk::encodeFloatBlock (table.data(), 128 * 128);
    const auto stored = blobFromXml (stateXml ("", "", "<CURVE storycount=\"2\" storysteps=\"" + steps + "\" gesture=\"" + gesture + "\" gesturebars=\"4\"/>"));
    p->setStateInformation (stored.getData(), (int) stored.getSize());
    EXPECT_EQ (p->getStoryboard().stepCount.load(), 0);
    EXPECT_EQ (p->getStoryboard().tablesValid.load(), 1);
    EXPECT_EQ (p->getStoryboard().bars.load(), 4);
    EXPECT_FLOAT_EQ (p->getStoryboard().getTables()->delay.currentTable()[5000], 0.4f);
}

TEST (StateCodec, MotionLockKeepsTheRunningStoryboardAndGlide)
{
    auto source = makeProcessor();
    // A fresh instance's state has zero steps and the default glide.
    const auto stored = stateOf (*source); // no steps

    auto p = makeProcessor();
    p->getStoryboard().addStep();
    p->getStoryboard().addStep();
    setPlain (*p, "glide", 0.3f);
    // Under motionLocked, the running steps and glide survive the load. The host load below
    // replaces them.
    p->applyStateXml (stored.getData(), (int) stored.getSize(), vesk::StateLoadMode::motionLocked);
    EXPECT_EQ (p->getStoryboard().stepCount.load(), 2);
    EXPECT_FLOAT_EQ (plainValue (*p, "glide"), 0.3f);

    p->applyStateXml (stored.getData(), (int) stored.getSize(), vesk::StateLoadMode::host);
    EXPECT_EQ (p->getStoryboard().stepCount.load(), 0);
}

TEST (StateCodec, ProgramChangeIsReportedOnlyWhenTheProgramChanged)
{
    struct Listener : juce::AudioProcessorListener
    {
        int programChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts only the notices that carry the programChanged flag.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { programChanges += d.programChanged ? 1 : 0; }
    } listener;

    auto p = makeProcessor();
    p->addListener (&listener);

    // The fresh instance's current program is expected to be 0 here, so loading the same program
    // must not send a notice.
    const auto same = blobFromXml (stateXml ("program=\"0\"", "", ""));
    p->setStateInformation (same.getData(), (int) same.getSize());
    EXPECT_EQ (listener.programChanges, 0);

    const auto other = blobFromXml (stateXml ("program=\"5\"", "", ""));
    p->setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_EQ (listener.programChanges, 1);
    EXPECT_EQ (p->getCurrentProgram(), 5);

    p->removeListener (&listener);
}

TEST (StateCodec, ParametersTheStateDoesNotMentionKeepTheirValues)
{
    auto p = makeProcessor();
    setPlain (*p, "feedback", 0.6f);
    const auto blob = blobFromXml (stateXml ("", "<PARAM id=\"mix\" value=\"0.1\"/>", ""));
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    // A tolerance is used because the value passes through normalisation. The test asserts that
    // feedback was not reset, not that it is bit-exact.
    EXPECT_NEAR (plainValue (*p, "feedback"), 0.6f, 1e-4f);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.1f);
}

TEST (AbCompare, SwitchingSavesAndRestoresEachSlot)
{
    auto p = makeProcessor();
    setPlain (*p, "mix", 0.4f);

    // On first use, both slots are filled from the current state before the switch, so B starts as
    // a copy of A.
    p->library().selectAbSlot (1); // first use: both slots hold the current state
    EXPECT_EQ (p->library().getAbCurrentSlot(), 1);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.4f);

    setPlain (*p, "mix", 0.9f); // edit in B
    p->library().selectAbSlot (0);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.4f);
    // Switching slots must not add undo steps.
    EXPECT_TRUE (p->laneDocument().getUndoHistory().isUndoEmpty());

    p->library().selectAbSlot (1);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.9f);

    // The current slot again: nothing saved, nothing applied.
    setPlain (*p, "mix", 0.5f);
    p->library().selectAbSlot (1);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.5f);

    // Out-of-range slots are ignored.
    p->library().selectAbSlot (2);
    p->library().selectAbSlot (-1);
    EXPECT_EQ (p->library().getAbCurrentSlot(), 1);

    // Copies the current slot (B, with mix 0.5) into A, so selecting A then reads 0.5.
    p->library().copyAbSlotToOther();
    p->library().selectAbSlot (0);
    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 0.5f);
}

TEST (AbCompare, ProgramChangesResetTheComparison)
{
    auto p = makeProcessor();
    p->library().selectAbSlot (1);
    EXPECT_TRUE (p->library().abSlots().isInitialised());

    // Changing the program empties both A/B slots.
    p->setCurrentProgram (3);
    EXPECT_FALSE (p->library().abSlots().isInitialised());
}

TEST (StateCodec, OutOfRangeValuesAreStoredAsTheParametersHoldThem)
{
    auto p = makeProcessor();

    const auto storedValue = [&p] (const char* id)
    {
        // Parses the processor's current saved state and returns the stored value attribute of the
        // PARAM child with the given id.
        const auto state = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (stateOf (*p).getData(), (int) stateOf (*p).getSize()));
        return (float) state.getChildWithProperty ("id", id)["value"];
    };

    // A host state, then a preset file, each with values outside their ranges.
    const auto blob = blobFromXml (stateXml ("", "<PARAM id=\"mix\" value=\"7\"/><PARAM id=\"speedAmt\" value=\"250\"/><PARAM id=\"time\" value=\"-3\"/>", ""));
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    // For each id, the stored value must equal the value the parameter actually holds after
    // loading. An out-of-range input is not written back unchanged, as mix shows: 7 reads back as
    // 1.
    for (const auto* id : { "mix", "speedAmt", "time" })
        EXPECT_FLOAT_EQ (storedValue (id), plainValue (*p, id)) << id;

    EXPECT_FLOAT_EQ (plainValue (*p, "mix"), 1.0f);

    // This writes a real preset file into the presets folder, under the subfolder "Range". It is
    // loaded by its path relative to that folder, without the extension.
    const auto folder = vesk::ensurePresetsFolder().getChildFile ("Range");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("wide.xml").replaceWithText ("<VESKPRESET version=\"2\"><META author=\"x\"/><PARAMS><PARAM id=\"speedAmt\" value=\"250.0\"/>"
                                                                   "<PARAM id=\"feedback\" value=\"-9\"/></PARAMS></VESKPRESET>"));

    setPlain (*p, "speedAmt", 1.0f);
    ASSERT_TRUE (p->library().loadUserPreset ("Range/wide"));

    for (const auto* id : { "speedAmt", "feedback" })
        EXPECT_FLOAT_EQ (storedValue (id), plainValue (*p, id)) << id;

    // Saved and loaded again, the state is the same.
    const auto saved = p->library().saveUserPreset ("Range again");
    const auto before = stateOf (*p);
    ASSERT_TRUE (p->library().loadUserPreset (saved));
    EXPECT_EQ (stateOf (*p), before);
}

TEST (StateCodec, DuplicateAttributesLoadAsTheParameterHoldsThem)
{
    auto p = makeProcessor();

    // A PARAM with its value given twice: one of them is read and stored back, consistently.
    const std::string text = "<PARAMS><PARAM id=\"revsplit\" value=\"80abc\" value=\"6.0\"/></PARAMS>";
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto len = (uint32_t) text.size();
    blob.append (&len, 4);
    blob.append (text.data(), text.size());
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    const auto first = stateOf (*p);
    p->setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (stateOf (*p), first);
    EXPECT_FLOAT_EQ (plainValue (*p, "revsplit"), 80.0f); // the first of the two counts
}
