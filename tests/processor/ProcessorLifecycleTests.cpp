/*
 * Checks how the audio processor binds parameters, reports tail and latency, prepares its engines,
 * handles freeze pads, programs, editors, undo gestures and bus layouts, and installs its preset
 * pack. Each test builds its own processor and reaches internals through ProcessorAccess and
 * EngineAccess, so no state passes from one test to the next. filledBlock turns a set of raw
 * parameter values into an engine block held as plain bytes, so that two blocks can be compared.
 * SmallTreeProcessor supplies a tree with only two parameters, so the tests can see which values
 * stand in for IDs the tree lacks.
 */
#include "FreezeSlotPlayer.h"
#include "ProcessorTestHelpers.h"

#include "model/UserSettings.h"
#include "processor/ParameterLayout.h"
#include "processor/ProcessorParameters.h"

#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"
#include "support/TestSupport.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

using vesk::test::EngineAccess;
using vesk::test::freezeSlotLevel;
using vesk::test::makePrepared;
using vesk::test::playTone;
using vesk::test::ProcessorAccess;
using vesk::test::setPlain;

namespace juce
{
// JUCE's own dispatch step (external linkage); the test programs are built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** The engine block of one block of raw values (512 samples at 44.1 kHz, no transport), its padding
    zeroed, so that two blocks compare byte for byte. */
std::array<unsigned char, sizeof (vesk::EngineParams)> filledBlock (const vesk::RawParameters& raw)
{
    // The {} zeroes every byte before the object is built. Padding that the construction leaves
    // alone stays zero, so a byte comparison of two blocks sees only the member values.
    alignas (vesk::EngineParams) std::array<unsigned char, sizeof (vesk::EngineParams)> bytes {};
    // The object is built in place inside the returned array, so the caller gets the block as
    // bytes and has to cast the data back to read its fields.
    auto* params = new (bytes.data()) vesk::EngineParams();
    vesk::BeatPositions positions;
    vesk::BlockContext context;
    // The tempo goes into the context before the fill, because the fill reads that context. Every
    // call uses the same 512 samples, 44.1 kHz and other arguments, so two calls differ only in
    // their raw values.
    context.tempo = vesk::computeBlockTempo (raw, {}, positions, 512, 44100.0, false, 2);
    vesk::fillEngineParams (*params, raw, context);
    return bytes;
}

/** A processor with a small parameter tree, to see what the readers do when IDs are missing. */
class SmallTreeProcessor : public vesk::test::TreeHostProcessor
{
public:
    // The host processor is built around the two-entry layout below.
    SmallTreeProcessor()
        : vesk::test::TreeHostProcessor (makeLayout()) {}

    // mix runs 0 to 1 with default 0.25, and feedback runs 0 to 0.95 with default 0.5. The
    // defaults test stores these same two values into the full tree.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 1.0f, 0.25f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "feedback", 1 }, "Feedback", 0.0f, 0.95f, 0.5f));
        return layout;
    }
};
} // namespace

// Every row of the ID table must be bound, and its pointer must be the exact atomic the tree hands
// out for the row's text ID, not a copy.
TEST (ProcessorLifecycle, EveryRawPointerIsTheTreesOwn)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto& raw = ProcessorAccess::getRawParameters (p);

    // One pointer per parameter, each the tree's own.
    for (const auto& row : vesk::parameterIdRows)
    {
        EXPECT_TRUE (raw.has (row.id)) << row.text;
        EXPECT_EQ (raw.pointer (row.id), p.getParameterTree().getRawParameterValue (row.text)) << row.text;
    }

    // These IDs have enum names that differ from their text IDs, so they are checked against
    // literal strings. A table row that pointed at the wrong text would fail here as well as
    // above.
    EXPECT_EQ (raw.pointer (vesk::ParamId::throwAmt), p.getParameterTree().getRawParameterValue ("throw"));
    EXPECT_EQ (raw.pointer (vesk::ParamId::modEnvMrph), p.getParameterTree().getRawParameterValue ("mod_env_mrph"));
    EXPECT_EQ (raw.pointer (vesk::ParamId::eq3Dyn), p.getParameterTree().getRawParameterValue ("eq3Dyn"));
    EXPECT_EQ (p.getBypassParameter(), p.getParameterTree().getParameter ("bypass"));
}

TEST (ProcessorLifecycle, MissingParametersReadAsTheirDefaults)
{
    SmallTreeProcessor small;
    vesk::RawParameters raw;
    // Binding looks up each table ID in this tree. Only mix and feedback are found, and the rest
    // report has() as false.
    raw.bind (small.tree);

    EXPECT_TRUE (raw.has (vesk::ParamId::mix));
    EXPECT_TRUE (raw.has (vesk::ParamId::feedback));
    EXPECT_FALSE (raw.has (vesk::ParamId::time));
    EXPECT_FALSE (raw.has (vesk::ParamId::fftSize));
    EXPECT_FALSE (raw.has (vesk::ParamId::eq2Freq));

    // The block of a tree with two parameters is the block of the whole layout holding every
    // default of the table, with those two as set.
    vesk::test::TreeHostProcessor whole (vesk::createParameterLayout());
    vesk::RawParameters wholeRaw;
    wholeRaw.bind (whole.tree);

    // Every parameter of the full tree is forced to its table default, so the result does not
    // depend on the layout's own defaults or a loaded program.
    for (const auto& row : vesk::parameterIdRows)
        wholeRaw.pointer (row.id)->store (vesk::defaultPlainValue (row.id));

    // The two present parameters get the small tree's values. The blocks below can then match byte
    // for byte only if each missing ID reads as its table default.
    wholeRaw.pointer (vesk::ParamId::mix)->store (0.25f);
    wholeRaw.pointer (vesk::ParamId::feedback)->store (0.5f);

    const auto block = filledBlock (raw);
    EXPECT_TRUE (block == filledBlock (wholeRaw));

    const auto& params = *reinterpret_cast<const vesk::EngineParams*> (block.data());
    EXPECT_FLOAT_EQ (params.mix, 0.25f);
    EXPECT_FLOAT_EQ (params.feedback, 0.5f);
    EXPECT_FLOAT_EQ (params.delayMs, 400.0f); // "time" default
    // One beat at 120 bpm is 60000 / 120 = 500 ms, so two beats give 1000 ms.
    EXPECT_FLOAT_EQ (params.speedRangeMs, 1000.0f); // two synced beats at 120 bpm
    EXPECT_EQ (params.speedSync, 1);
    EXPECT_FLOAT_EQ (params.eqFreq[1], 1000.0f);
    EXPECT_FLOAT_EQ (params.revLengthBeats, 1.0f); // "revlen" default: one beat
    EXPECT_FLOAT_EQ (params.wetGain, 1.0f);

    // No "freeze", no "time": not frozen, and the default 400 ms is longer than the running delay.
    const double tail = vesk::computeTailSeconds (raw.pointer (vesk::ParamId::freeze), raw.pointer (vesk::ParamId::time), raw.pointer (vesk::ParamId::feedback), 100.0f);
    // The expected value is the time for repeats that each scale by the feedback to fall to 0.001
    // (-60 dB): 0.4 × ln 0.001 / ln 0.5 ≈ 0.4 × 9.966 ≈ 3.99 s.
    EXPECT_NEAR (tail, 0.4 * std::log (0.001) / std::log (0.5), 1.0e-6);
}

TEST (ProcessorLifecycle, TailLength)
{
    // The values are atomics because computeTailSeconds takes pointers to atomic floats, the same
    // type the tree stores.
    std::atomic<float> on { 1.0f }, off { 0.0f };
    std::atomic<float> time100 { 100.0f }, time400 { 400.0f }, time4500 { 4500.0f }, time500 { 500.0f };
    std::atomic<float> fb0 { 0.0f }, fbHalf { 0.5f }, fb03 { 0.3f }, fb099 { 0.99f };

    struct Case
    {
        const std::atomic<float>* freeze;
        const std::atomic<float>* time;
        const std::atomic<float>* feedback;
        float currentDelay;
        double expected;
    };

    // Traced values: freeze on gives the 30 s ceiling. With zero feedback, 100 ms gives 0.5 s,
    // 4500 ms gives 4.0 s, and a running delay of 1200 ms gives 1.2 s. With feedback 0.3, 0.5 × ln
    // 0.001 / ln 0.3 ≈ 0.5 × 5.7375 ≈ 2.8687 s. All null pointers behave like the 100 ms,
    // zero-feedback row.
    const Case cases[] = {
        { &on, &time400, &fbHalf, 400.0f, 30.0 },
        { &off, &time100, &fb0, 100.0f, 0.5 },
        { &off, &time400, &fbHalf, 400.0f, 0.4 * std::log (0.001) / std::log (0.5) },
        { &off, &time4500, &fb0, 0.0f, 4.0 },
        { &off, &time500, &fb03, 0.0f, 2.8687 },
        { &off, &time100, &fb0, 1200.0f, 1.2 }, // the running delay counts too
        { &off, &time4500, &fb099, 0.0f, 30.0 }, // feedback clamped to 0.95, capped
        { nullptr, nullptr, nullptr, 100.0f, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (vesk::computeTailSeconds (c.freeze, c.time, c.feedback, c.currentDelay), c.expected, 1.0e-3);

    // Program 0: time 500 ms, feedback 0.3.
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // Program 0 is the same 500 ms, 0.3 feedback case as the table row, about 2.869 s.
    EXPECT_NEAR (p.getTailLengthSeconds(), 0.5 * std::log (0.001) / std::log (0.3), 1.0e-4);
    setPlain (p, "freeze", 1.0f);
    // Setting freeze alone switches the reported tail to exactly the 30 s ceiling.
    EXPECT_EQ (p.getTailLengthSeconds(), 30.0);
}

TEST (ProcessorLifecycle, AccessorsBeforePreparation)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // Before any preparation the display assumes a 2048-point transform at 44.1 kHz, which gives
    // 44100 / 2048 ≈ 21.53 Hz per bin.
    EXPECT_DOUBLE_EQ (p.displayFeed().getBinWidthHz(), 44100.0 / 2048.0);

    // One 512-sample hop at 44.1 kHz is 512 × 1000 / 44100 ≈ 11.61 ms, and that is what position 0
    // reports.
    const float hopMs = (float) (512.0 * 1000.0 / 44100.0);
    EXPECT_NEAR (p.displayFeed().delayMsAt (0.0f), hopMs, 1.0e-4f);
    EXPECT_GT (p.displayFeed().delayMsAt (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (p.displayFeed().delayMsAt (0.5f), 200.0f); // 400 ms until a block has run
    EXPECT_FALSE (p.parameterServices().isMixLocked());
    EXPECT_FALSE (p.parameterServices().isMotionLocked());
    // Lock state is read from a property on the tree's state, so setting the property shows up at
    // once with no preparation.
    p.getParameterTree().state.setProperty ("mixLock", true, nullptr);
    EXPECT_TRUE (p.parameterServices().isMixLocked());
}

TEST (ProcessorLifecycle, LatencyOfEverySettingAt44k)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        int latency;
    };

    // The default 2048 size gives 2048 + 4 samples, 1024 gives 1028 and 512 gives 516, while low
    // latency alone leaves only the 4. Multi-Res keeps 2052 even with low latency on. Relative to
    // 2052, the limiter adds 88, 4x adds 57, and both together add 145 = 88 + 57.
    const Case cases[] = {
        { "default", {}, 2052 },
        { "1024", { { "fftSize", 1.0f } }, 1028 },
        { "512", { { "fftSize", 2.0f } }, 516 },
        { "Multi-Res", { { "fftSize", 3.0f } }, 2052 },
        { "Multi-Res, low latency", { { "fftSize", 3.0f }, { "latmode", 1.0f } }, 2052 },
        { "low latency", { { "latmode", 1.0f } }, 4 },
        { "Limiter", { { "clipmode", 1.0f } }, 2140 },
        { "4x", { { "osmode", 1.0f } }, 2109 },
        { "Limiter and 4x", { { "clipmode", 1.0f }, { "osmode", 1.0f } }, 2197 },
    };

    for (const auto& c : cases)
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;

        for (const auto& s : c.settings)
            setPlain (p, s.first, s.second);

        p.prepareToPlay (44100.0, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.name;
        // The output stage's bypass path must be exactly as long as the reported latency in every
        // case, so that dry and processed signals line up.
        EXPECT_EQ (ProcessorAccess::outputStage (p).getBypassLength(), c.latency) << c.name;
    }
}

TEST (ProcessorLifecycle, PreparationSizesTheRunningEngines)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // A block size of 0 is prepared as 1. The display order of 11 matches 2^11 = 2048 points.
    p.prepareToPlay (44100.0, 0);
    EXPECT_EQ (ProcessorAccess::arrangement (p).preparedBlockSize, 1);
    EXPECT_EQ (p.displayFeed().getActiveOrder(), 11);
    // Only the default 2048-point pair holds histories. The other sizes keep none while they are
    // not running.
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair2048, 0));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair1024, 0));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair512, 1));
    // The two engines of a pair start their stereo LFO at phases 0 and 1.
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[0].getStereoLfoPhase(), 0.0f);
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair2048[1].getStereoLfoPhase(), 1.0f);
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair1024.exists()) << "a pair that does not run is not made";
    EXPECT_FALSE (ProcessorAccess::arrangement (p).engines.pair512.exists());

    // fftSize 3 is Multi-Res, as the latency table shows. It runs the 2048 and 512 pairs with
    // crossover index 1, leaves the 1024 pair idle, and the new 48 kHz rate gives 48000 / 2048 =
    // 23.4375 Hz per bin.
    setPlain (p, "fftSize", 3.0f);
    p.prepareToPlay (48000.0, 1);
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair512[0].getStereoLfoPhase(), 0.0f);
    EXPECT_EQ (ProcessorAccess::arrangement (p).engines.pair512[1].getStereoLfoPhase(), 1.0f);
    EXPECT_EQ (ProcessorAccess::arrangement (p).preparedBlockSize, 1);
    EXPECT_TRUE (ProcessorAccess::arrangement (p).isMultiResRunning());
    EXPECT_EQ (ProcessorAccess::arrangement (p).crossoverIndex, 1);
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair2048, 1));
    EXPECT_TRUE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair512, 0));
    EXPECT_FALSE (vesk::test::holdsHistories (ProcessorAccess::arrangement (p).engines.pair1024, 1));
    EXPECT_DOUBLE_EQ (p.displayFeed().getBinWidthHz(), 48000.0 / 2048.0);
}

TEST (ProcessorLifecycle, FreezePadsCaptureClearAndSurviveOnlyTheSameRate)
{
    auto p = makePrepared();

    // Pads outside 0..5 are ignored by both capture and clear, and the loop after this checks that
    // none of the six pads was filled.
    for (int pad : { -1, 6, 100 })
    {
        p->audioControls().captureFreezePad (pad);
        p->audioControls().clearFreezePad (pad);
    }

    for (int pad = 0; pad < 6; ++pad)
        EXPECT_FALSE (p->audioControls().isFreezePadFilled (pad));

    p->audioControls().captureFreezePad (0);
    p->audioControls().captureFreezePad (3);
    EXPECT_TRUE (p->audioControls().isFreezePadFilled (0));
    EXPECT_TRUE (p->audioControls().isFreezePadFilled (3));
    EXPECT_FALSE (p->audioControls().isFreezePadFilled (6));

    p->audioControls().clearFreezePad (3);
    EXPECT_FALSE (p->audioControls().isFreezePadFilled (3));
    EXPECT_TRUE (p->audioControls().isFreezePadFilled (0));

    p->audioControls().captureFreezePad (5);
    p->audioControls().clearAllFreezePads();

    for (int pad = 0; pad < 6; ++pad)
        EXPECT_FALSE (p->audioControls().isFreezePadFilled (pad));

    p->audioControls().captureFreezePad (2);
    // makePrepared must have used 44.1 kHz for the same-rate check to hold. Only the block size
    // changes here, and the pads survive.
    p->prepareToPlay (44100.0, 256);
    EXPECT_TRUE (p->audioControls().isFreezePadFilled (2)) << "same rate keeps the pads";
    p->prepareToPlay (48000.0, 256);
    EXPECT_FALSE (p->audioControls().isFreezePadFilled (2)) << "a new rate clears them";
}

TEST (ProcessorLifecycle, ClearingAPadEmptiesItsSlotInEveryEngine)
{
    // Every engine, running or not, holds a capture in slots 1 and 2.
    auto p = makePrepared();
    // Engine pairs are made for all sizes, so the pairs that are not running also exist and can be
    // played into and checked.
    vesk::test::makeAllEnginePairs (*p);
    ProcessorAccess::arrangement (*p).engines.forEach ([] (auto& e)
                                           {
                                               playTone (e);
                                               e.captureFreezeSlot (1);
                                               e.captureFreezeSlot (2); });

    // Out-of-range slots 6 and -1 clear nothing, which is why slot 2 still holds its level
    // afterwards.
    ProcessorAccess::clearFreezeSlotInEngines (*p, 6);
    ProcessorAccess::clearFreezeSlotInEngines (*p, -1);
    // Clearing pad 1 through the audio controls empties slot 1 in every engine, running or not.
    p->audioControls().clearFreezePad (1);

    int engines = 0;
    ProcessorAccess::arrangement (*p).engines.forEachWithIndex ([&engines] (auto& e, int index)
                                                    {
                                                        EXPECT_EQ (freezeSlotLevel (e, 1), 0.0) << "engine " << index;
                                                        EXPECT_GT (freezeSlotLevel (e, 2), 0.01) << "engine " << index << ": other slots stay";
                                                        ++engines; });
    // Three pairs of two engines give six.
    EXPECT_EQ (engines, 6);
}

TEST (ProcessorLifecycle, ProgramsAndEditors)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    EXPECT_EQ (p.getName(), "Vesk");
    // Valid program indices are 0..120, so index 121 has an empty name.
    EXPECT_EQ (p.getNumPrograms(), 121);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Synced Throw");
    EXPECT_EQ (p.getProgramName (121), juce::String());

    // Out-of-range indices are ignored, and program 0 stays current.
    p.setCurrentProgram (121);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (65);
    EXPECT_EQ (p.getCurrentProgram(), 65);

    EXPECT_TRUE (p.hasEditor());
    // The count goes up for each created editor and down when one is destroyed. Leaving the scope
    // destroys the second editor and brings it back to 0.
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 0);
    {
        std::unique_ptr<juce::AudioProcessorEditor> a (p.createEditor());
        std::unique_ptr<juce::AudioProcessorEditor> b (p.createEditor());
        EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 2);
        EXPECT_EQ (a->getWidth(), 1080);
        EXPECT_EQ (a->getHeight(), 700);
        b.reset();
        EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 1);
    }
    EXPECT_EQ (ProcessorAccess::display (p).openEditorCount.load(), 0);
}

TEST (ProcessorLifecycle, ParameterCacheFollowsChangesAndQueuesGestures)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    auto& cache = ProcessorAccess::getParameterValueCache (p);
    const auto& params = p.getParameters();
    // One cached value per parameter, in the same order as getParameters().
    ASSERT_EQ (cache.count, params.size());

    for (int i = 0; i < params.size(); ++i)
        EXPECT_FLOAT_EQ (cache.get (i), params[i]->getValue()) << i;

    auto* mix = params[0];
    // A change outside a gesture updates the cache but adds no pending edit.
    mix->setValueNotifyingHost (0.2f);
    EXPECT_FLOAT_EQ (cache.get (0), 0.2f);
    EXPECT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 0) << "no gesture, nothing recorded";

    // The whole gesture becomes one pending edit from the value at its start (0.2) to its last
    // value (0.6). The 0.4 in between is not kept.
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (0.4f);
    mix->setValueNotifyingHost (0.6f);
    mix->endChangeGesture();
    ASSERT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 1);
    EXPECT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getPendingEdits()[0].parameterIndex, 0);
    EXPECT_FLOAT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getPendingEdits()[0].oldValue, 0.2f);
    EXPECT_FLOAT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getPendingEdits()[0].newValue, 0.6f);

    // A click without a change records nothing; every gesture with a change is kept.
    mix->beginChangeGesture();
    mix->endChangeGesture();
    EXPECT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 1);

    // Each pass sets a value different from the one before (0 after 0.6, then 1, then 0, and so
    // on), so all 20 passes are recorded: 1 + 20 = 21.
    for (int i = 0; i < 20; ++i)
    {
        mix->beginChangeGesture();
        mix->setValueNotifyingHost ((float) (i % 2));
        mix->endChangeGesture();
    }

    EXPECT_EQ (p.laneDocument().getUndoHistory().getEditRecorder().getNumPendingEdits(), 21);
}

TEST (ProcessorLifecycle, SupportedBusLayouts)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct Case
    {
        juce::AudioChannelSet in, side, out;
        bool sideBus, supported;
    };

    // Only main buses that are both mono or both stereo are accepted, with the side bus absent,
    // disabled, mono or stereo. A 5.1 main or side bus, or a main input and output of different
    // widths, is rejected.
    const Case cases[] = {
        { stereo, off, stereo, true, true },
        { mono, off, mono, true, true },
        { stereo, stereo, stereo, true, true },
        { stereo, mono, stereo, true, true },
        { stereo, off, stereo, false, true },
        { mono, off, stereo, true, false },
        { stereo, off, mono, true, false },
        { surround, off, surround, true, false },
        { stereo, surround, stereo, true, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);

        // When sideBus is false the layout has only the main input bus.
        if (c.sideBus)
            layout.inputBuses.add (c.side);

        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.side.getDescription() << " / " << c.out.getDescription();
    }
}

TEST (ProcessorLifecycle, CaptureUnderMultiResFillsBothRunningPairs)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    setPlain (p, "fftSize", 3.0f);
    p.prepareToPlay (44100.0, 512);
    // All pairs are made so that the idle 1024-point pair exists and can show that capture skips
    // it.
    vesk::test::makeAllEnginePairs (p);

    // Every engine has a tone in its delayed spectrum, the 1024-point pair too (it does not run).
    ProcessorAccess::arrangement (p).engines.forEach ([] (auto& e)
                                          { playTone (e); });
    p.audioControls().captureFreezePad (4);
    EXPECT_TRUE (p.audioControls().isFreezePadFilled (4));

    auto& engines = ProcessorAccess::arrangement (p).engines;
    for (auto* e : { &engines.pair2048[0], &engines.pair2048[1] })
        EXPECT_GT (freezeSlotLevel (*e, 4), 0.01);

    for (auto* e : { &engines.pair512[0], &engines.pair512[1] })
        EXPECT_GT (freezeSlotLevel (*e, 4), 0.01);

    // This pair holds the tone too, but the capture fills slots only in running pairs, so its slot
    // stays silent.
    for (auto* e : { &engines.pair1024[0], &engines.pair1024[1] })
        EXPECT_EQ (freezeSlotLevel (*e, 4), 0.0) << "the 1024-point pair does not run";

    // Before its first capture an engine holds no freeze storage.
    auto fresh = std::make_unique<TavrinAudioProcessor>();
    fresh->prepareToPlay (44100.0, 512);
    vesk::test::makeAllEnginePairs (*fresh);
    fresh->audioControls().captureFreezePad (1);
    EXPECT_NE (EngineAccess::freezeSpectra (ProcessorAccess::arrangement (*fresh).engines.pair2048[0]).load(), nullptr);
    EXPECT_EQ (EngineAccess::freezeSpectra (ProcessorAccess::arrangement (*fresh).engines.pair1024[0]).load(), nullptr);
}

TEST (ProcessorLifecycle, ABogusSampleRateIsPreparedAs44k)
{
    // Zero, negative and NaN rates are each prepared as 44.1 kHz, so latency matches the 44.1 kHz
    // default.
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        auto pOwner = std::make_unique<TavrinAudioProcessor>();
        auto& p = *pOwner;
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), 2052);
        EXPECT_DOUBLE_EQ (p.laneUploadTarget().getLaneSampleRate(), 44100.0);

        std::vector<float> l, r;
        // 4096 samples in 512-sample blocks must all come out finite on both channels.
        vesk::test::runSignal (p, 4096, 512, l, r);

        for (size_t j = 0; j < l.size(); ++j)
            ASSERT_TRUE (std::isfinite (l[j]) && std::isfinite (r[j])) << rate;
    }
}

TEST (ProcessorLifecycle, ThePresetPackIsInstalledOnAThreadOfItsOwnRightAfterConstruction)
{
    vesk::test::ScopedTempHome home;
    const auto pack = home.appDataFolder().getChildFile ("Presets").getChildFile ("VESK SPEED");
    // Messages are dispatched until the system queue reports that none are pending.
    const auto dispatchMessages = []
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    };

    {
        auto p = std::make_unique<TavrinAudioProcessor>();
        EXPECT_FALSE (pack.exists()) << "the constructor writes no file";
        // An empty "packs" setting shows that the pack has not been installed yet.
        EXPECT_EQ (vesk::readUiSetting ("packs"), "");

        // The message loop comes round and starts it; nothing of the library is asked for.
        dispatchMessages();
        // The install runs on its own thread, so the test polls every 5 ms for up to 30 s for
        // "packs" to reach "5".
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (vesk::readUiSetting ("packs") != "5" && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        EXPECT_EQ (vesk::readUiSetting ("packs"), "5");
        // An installed pack is 13 preset files, and "packs" then reads "5".
        EXPECT_EQ (pack.getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 13);
    }

    // A processor destroyed before the loop came round installs it as it goes.
    ASSERT_TRUE (pack.deleteRecursively());
    vesk::writeUiSetting ("packs", "4");

    {
        // This processor is destroyed without the message loop running, and the pack is still in
        // place afterwards.
        auto p = std::make_unique<TavrinAudioProcessor>();
        EXPECT_FALSE (pack.exists());
    }

    EXPECT_EQ (vesk::readUiSetting ("packs"), "5");
    EXPECT_EQ (pack.getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 13);

    // Whatever reads the library first finds the pack in place: before the thread started (it is
    // installed there and then) and while it runs (it is waited for).
    for (const bool loopCameRound : { false, true })
    {
        SCOPED_TRACE (loopCameRound);
        ASSERT_TRUE (pack.deleteRecursively());
        vesk::writeUiSetting ("packs", "4");
        auto p = std::make_unique<TavrinAudioProcessor>();
        EXPECT_FALSE (pack.exists());

        if (loopCameRound)
            dispatchMessages();

        // Scanning the library is the first read of it. With no dispatch it finds the pack
        // installed on the spot, and after dispatch it waits for the running thread, so both paths
        // see 13 presets.
        const auto presets = p->library().userFiles().scanPresets();
        EXPECT_EQ (presets.size(), 13);
        EXPECT_TRUE (presets.contains ("VESK SPEED/Tape Halt"));
        EXPECT_EQ (vesk::readUiSetting ("packs"), "5");
        EXPECT_TRUE (p->library().loadUserPreset ("VESK SPEED/Tape Wow"));
    }
}
