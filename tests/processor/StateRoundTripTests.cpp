// A saved state carries the sound: an instance loaded with another instance's state renders what
// that instance renders, bit for bit, and an A/B switch brings back exactly what the slot held.

#include "processor/FactoryPrograms.h"
#include "processor/ProcessorTestHelpers.h"
#include "support/ProcessorAccess.h"
#include "support/StateDocuments.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace
{
using namespace vesk::test;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Render
{
    std::vector<float> left, right;
};

/** Prepared as a host prepares for an export (offline: the engine tables are rebuilt inside the
    audio callback, so the result does not depend on the timer), then the test signal from silence. */
Render renderFresh (TavrinAudioProcessor& p, double seconds)
{
    p.setNonRealtime (true);
    p.prepareToPlay (rate, blockSize);
    Render r;
    runSignal (p, (int) (seconds * rate), blockSize, r.left, r.right, rate);
    return r;
}

/** An instance as a host makes it when a project is opened again: new, then the saved state. */
std::unique_ptr<TavrinAudioProcessor> loadedFrom (const juce::MemoryBlock& state)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->setStateInformation (state.getData(), (int) state.getSize());
    return p;
}

/** Empty when the renders are the same bit for bit; else where they first differ and by how much
    (in dB of the peak). */
std::string differenceOf (const Render& a, const Render& b)
{
    if (a.left.size() != b.left.size())
        return "renders of different lengths";

    double peak = 0.0, worst = 0.0;
    long first = -1;

    for (size_t i = 0; i < a.left.size(); ++i)
    {
        peak = std::max ({ peak, (double) std::abs (a.left[i]), (double) std::abs (a.right[i]) });
        const auto d = std::max (std::abs ((double) a.left[i] - b.left[i]), std::abs ((double) a.right[i] - b.right[i]));
        const auto sameBits = std::memcmp (&a.left[i], &b.left[i], sizeof (float)) == 0
                              && std::memcmp (&a.right[i], &b.right[i], sizeof (float)) == 0;

        if (! sameBits && first < 0)
            first = (long) i;

        worst = std::max (worst, d);
    }

    if (first < 0)
        return {};

    std::ostringstream text;
    text << "first differs at sample " << first << ", largest difference "
         << 20.0 * std::log10 (std::max (worst, 1.0e-30) / std::max (peak, 1.0e-30)) << " dB of the peak";
    return text.str();
}

bool isSilent (const Render& r)
{
    for (size_t i = 0; i < r.left.size(); ++i)
        if (r.left[i] != 0.0f || r.right[i] != 0.0f)
            return false;

    return true;
}

/** The lane drawn as a wave: values of every float, not only of short decimals. */
void brushWave (vesk::LaneModel& lanes, vesk::Lane lane, float centre, float depth, float phase)
{
    for (int i = 0; i < vesk::laneTableSize; ++i)
        lanes.brushLane (lane, i, centre + depth * std::sin (0.173f * (float) i + phase), 1.0f);

    lanes.flushDirtyLanes();
}

/** Drawn lanes with morph targets, generators (one with a random seed) and node curves with
    manual slopes, morph amounts and parameters between the steps of their ranges. The same every
    time it is called. */
void drawLanes (TavrinAudioProcessor& p)
{
    using namespace vesk;
    auto& lanes = p.laneDocument().getLaneModel();
    setPlain (p, "mix", 0.8123457f);
    setPlain (p, "feedback", 0.7f);
    setPlain (p, "glide", 0.3337f);
    setPlain (p, "morph", 0.3712345f);
    setPlain (p, "morphFb", 0.6123457f);
    setPlain (p, "morphLvl", 0.4471f);

    brushWave (lanes, Lane::delay, 0.5f, 0.3f, 0.1f);
    lanes.captureMorphTarget (Lane::delay);
    brushWave (lanes, Lane::delay, 0.4f, 0.21f, 1.3f);

    brushWave (lanes, Lane::feedback, 0.6f, 0.3f, 0.7f);
    lanes.captureMorphTarget (Lane::feedback);
    brushWave (lanes, Lane::feedback, 0.5f, 0.33f, 2.1f);

    lanes.setLaneGeneratorPreset (Lane::level, 3);
    lanes.setLaneGenerator (Lane::level, 3, 0.71234567f);
    lanes.captureMorphTarget (Lane::level);

    lanes.setLaneGeneratorPreset (Lane::mod, 6); // smooth random, seeded from the clock
    {
        const SpinLock::ScopedLock lock (ProcessorAccess::laneLock (p));
        lanes.getState().generator (Lane::mod).seed = 2654435769u;
    }
    lanes.setLaneGenerator (Lane::mod, 5, 0.6180339f);

    brushWave (lanes, Lane::pan, 0.5f, 0.4f, 0.3f);
    lanes.setNodesMode (Lane::pan, true);
    lanes.setNodeTangents (Lane::pan, 1, 1.2345678f, -0.8765432f);
    lanes.setSegmentCurvature (Lane::pan, 0, 0.3333333f);

    brushWave (lanes, Lane::shimmer, 0.3f, 0.25f, 0.9f);
    brushWave (lanes, Lane::speed, 0.7f, 0.2f, 0.4f);
    lanes.flushDirtyLanes();
}

/** Story steps captured from the Delay lane drawn differently each time, then playing. */
void playStory (TavrinAudioProcessor& p, int steps)
{
    for (int s = 0; s < steps; ++s)
    {
        brushWave (p.laneDocument().getLaneModel(), vesk::Lane::delay, 0.3f + 0.15f * (float) s, 0.2f, 2.0f * (float) s);
        p.getStoryboard().addStep();
    }

    p.getStoryboard().setStoryPlaying (true);
    ASSERT_TRUE (p.getStoryboard().isPlaying());
}

struct Document
{
    const char* name;
    std::function<void (TavrinAudioProcessor&)> build;
};

const std::vector<Document>& documents()
{
    static const std::vector<Document> all {
        { "drawn lanes, morph targets, generators and node curves", [] (TavrinAudioProcessor& p)
          { drawLanes (p); } },
        { "a playing story of three steps", [] (TavrinAudioProcessor& p)
          {
              drawLanes (p);
              playStory (p, 3);
          } },
        { "a playing story of one step", [] (TavrinAudioProcessor& p)
          {
              drawLanes (p);
              playStory (p, 1);
          } },
        { "a split Delay lane, the right side in nodes mode", [] (TavrinAudioProcessor& p)
          {
              drawLanes (p);
              auto& lanes = p.laneDocument().getLaneModel();
              lanes.setDelaySplit (true);
              lanes.setDelayEditSide (1);
              brushWave (lanes, vesk::Lane::delay, 0.2f, 0.15f, 0.2f);
              lanes.setNodesMode (vesk::Lane::delay, true);
              lanes.flushDirtyLanes();
          } },
    };

    return all;
}

//==============================================================================
// A session in a DAW, replayed in the order of calls Ardour 7.3 makes (logged from a session run
// headless): two preparations when the plug-in is inserted, stopped blocks between the steps, and after
// every export a preparation for offline work, a few blocks in real time and the offline pre-roll; each
// play starts with a 1020-sample block and a 4-sample block before its 1024-sample ones.
constexpr int hostBlock = 1024;

/** The recorded take the exports play: a sweep that rises over the take, a little different per channel. */
float takeSample (int t, int channel)
{
    const double x = (double) t / rate;
    const double phase = 2.0 * juce::MathConstants<double>::pi * (80.0 * x + 300.0 * x * x);
    return (float) (0.3 * std::sin (phase + (channel == 0 ? 0.0 : 0.9)) * std::exp (-0.1 * x));
}

struct Bounce
{
    std::vector<float> samples; // both channels, interleaved

    /** First interleaved index at which a and b differ, or -1. */
    long firstDifference (const Bounce& other) const
    {
        const auto n = std::min (samples.size(), other.samples.size());

        for (size_t i = 0; i < n; ++i)
            if (samples[i] != other.samples[i])
                return (long) i;

        return samples.size() == other.samples.size() ? -1 : (long) n;
    }

    float peak() const
    {
        float p = 0.0f;

        for (float s : samples)
            p = std::max (p, std::abs (s));

        return p;
    }
};

/** One plug-in instance in a session, driven as the host drives it. */
class SessionInstance
{
public:
    SessionInstance()
        : processor (std::make_unique<TavrinAudioProcessor>())
    {
        processor->setPlayHead (&head);
    }

    ~SessionInstance() { processor->setPlayHead (nullptr); }

    TavrinAudioProcessor& operator*() { return *processor; }

    void prepare (bool offline)
    {
        processor->setNonRealtime (offline);
        processor->prepareToPlay (rate, hostBlock);
    }

    /** Stopped blocks of silence; in real time the message thread's timer ticks between them. */
    void idle (int blocks, bool offline)
    {
        processor->setNonRealtime (offline);
        head.playing = false;
        head.ppq = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            run (hostBlock, nullptr, 0);

            if (! offline)
                processor->timerCallback();
        }
    }

    /** Plays from the session's start with the take coming in live (monitored while recording), then
        the transport stops. */
    void record (int blocks)
    {
        head.playing = true;
        head.ppq = -0.128;
        Bounce ignored;
        play (blocks, &ignored, true);
        head.playing = false;
    }

    /** An export: the offline pre-roll, the take played from the session's start, then the host
        prepares again for offline work and runs a few stopped blocks in real time. */
    Bounce exportSession (int preRollBlocks = 94)
    {
        idle (preRollBlocks, true);
        head.playing = true;
        head.ppq = -0.128;
        Bounce out;
        play (183, &out, false);
        head.playing = false;

        prepare (true);
        idle (4, false);
        return out;
    }

private:
    void play (int blocks, Bounce* out, bool realtime)
    {
        int t = 0;

        for (int b = -2; b < blocks; ++b)
        {
            const int n = b == -2 ? 1020 : (b == -1 ? 4 : hostBlock);
            run (n, out, t);
            t += n;
            head.ppq += n / rate * 2.0;

            if (realtime)
                processor->timerCallback();
        }
    }

    void run (int n, Bounce* out, int t0)
    {
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                buffer.setSample (c, j, out != nullptr ? takeSample (t0 + j, c) : 0.0f);

        processor->processBlock (buffer, midi);

        if (out != nullptr)
            for (int j = 0; j < n; ++j)
                for (int c = 0; c < 2; ++c)
                    out->samples.push_back (buffer.getSample (c, j));
    }

    std::unique_ptr<TavrinAudioProcessor> processor;
    FakePlayHead head;
    juce::AudioBuffer<float> buffer { 2, hostBlock };
    juce::MidiBuffer midi;
};

} // namespace

TEST (StateRoundTrip, EveryFactoryProgramRendersTheSameAfterLoadingItsState)
{
    for (int program = 0; program < 121; ++program)
    {
        auto source = std::make_unique<TavrinAudioProcessor>();
        source->setCurrentProgram (program);
        const auto state = stateOf (*source);
        const auto expected = renderFresh (*source, 1.0);

        auto loaded = loadedFrom (state);
        const auto got = renderFresh (*loaded, 1.0);

        ASSERT_FALSE (isSilent (expected)) << "program " << program;
        EXPECT_EQ (differenceOf (expected, got), "") << "program " << program;
    }
}

TEST (StateRoundTrip, DrawnLanesAndStoriesRenderTheSameAfterLoadingTheirState)
{
    for (const auto& document : documents())
    {
        SCOPED_TRACE (document.name);

        // Saved before preparing, and saved while running: a host does either.
        for (const bool savedWhileRunning : { false, true })
        {
            auto source = std::make_unique<TavrinAudioProcessor>();
            document.build (*source);
            const auto state = stateOf (*source);
            const auto expected = renderFresh (*source, 1.5);
            const auto stateAfterRunning = stateOf (*source);

            auto loaded = loadedFrom (savedWhileRunning ? stateAfterRunning : state);
            EXPECT_EQ (loaded->getStoryboard().isPlaying(), source->getStoryboard().isPlaying());
            EXPECT_EQ (differenceOf (expected, renderFresh (*loaded, 1.5)), "") << (savedWhileRunning ? "saved while running" : "saved before");
        }
    }
}

TEST (StateRoundTrip, ParametersHoldExactlyTheValuesTheStateStores)
{
    // Values as a host's automation or a knob sets them: any normalised value. The Reverse Split
    // frequency's logarithmic range does not give every value back from its normalisation.
    juce::Random random (42);

    for (int round = 0; round < 40; ++round)
    {
        auto source = std::make_unique<TavrinAudioProcessor>();

        for (auto* p : source->getParameters())
            p->setValueNotifyingHost (random.nextFloat());

        if (round == 0)
            parameter (*source, "revsplit")->setValueNotifyingHost (0.211855054f);

        auto loaded = loadedFrom (stateOf (*source));
        auto& tree = source->getParameterTree();

        for (auto* p : source->getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
            EXPECT_EQ (tree.getRawParameterValue (id)->load(), loaded->getParameterTree().getRawParameterValue (id)->load())
                << id << " in round " << round;
        }
    }
}

TEST (StateRoundTrip, AnAbSwitchBringsBackExactlyWhatTheSlotHeld)
{
    const auto& withStory = documents()[1];
    const auto editToB = [] (TavrinAudioProcessor& p)
    {
        setPlain (p, "revsplit", 2345.678f);
        setPlain (p, "mix", 0.55555f);
        auto& lanes = p.laneDocument().getLaneModel();
        lanes.setLaneGenerator (vesk::Lane::mod, 3, 0.2718282f);
        brushWave (lanes, vesk::Lane::shimmer, 0.61f, 0.17f, 1.1f);
        p.getStoryboard().addStep();
    };

    // Each slot against an instance that was built that way and never switched. (Each switched
    // instance renders once: preparing again does not make a used instance new.)
    for (const int slot : { 0, 1 })
    {
        auto reference = std::make_unique<TavrinAudioProcessor>();
        withStory.build (*reference);

        if (slot == 1)
            editToB (*reference);

        auto switched = std::make_unique<TavrinAudioProcessor>();
        withStory.build (*switched);
        switched->library().selectAbSlot (1); // both slots hold the story; B is current
        editToB (*switched);
        switched->library().selectAbSlot (0);

        if (slot == 1)
            switched->library().selectAbSlot (1);

        EXPECT_EQ (switched->library().getAbCurrentSlot(), slot);
        EXPECT_EQ (differenceOf (renderFresh (*reference, 1.5), renderFresh (*switched, 1.5)), "") << "slot " << slot;
    }
}

// A session made with a tweaked factory program or a drawn document, recorded, exported twice, saved,
// reopened and exported twice again, and reopened and exported without a pre-roll: the five exports are
// the same to the bit (the first export after the load started the engines from a preparation instead
// of a stop, which differed from the 513th sample on; the diffusion swirl went on from where the last
// play left it; and a play right after a preparation glided from the parameters the engines held then).
TEST (StateRoundTrip, SessionExportsNullBeforeAndAfterTheSessionIsReopened)
{
    struct Case
    {
        juce::String name;
        std::function<void (TavrinAudioProcessor&)> build;
    };

    std::vector<Case> cases;

    for (const auto* name : { "Wide Wash" })
        for (int i = 0; i < vesk::numFactoryPrograms; ++i)
            if (vesk::getFactoryProgramName (i) == name)
                cases.push_back ({ name, [i] (TavrinAudioProcessor& p)
                                   {
                                       p.setCurrentProgram (i);
                                       setPlain (p, "mix", 0.7f);
                                       setPlain (p, "feedback", 0.6f);
                                   } });

    for (const auto& document : documents())
        cases.push_back ({ document.name, document.build });

    cases.push_back ({ "Multi-Res with the automatic key and a free LFO", [] (TavrinAudioProcessor& p)
                       {
                           drawLanes (p);
                           setPlain (p, "fftSize", 3.0f);
                           setPlain (p, "keyAuto", 1.0f);
                           setPlain (p, "mod_lfo1_dly", 0.4f);
                           setPlain (p, "lfoRate", 3.0f);
                           tickUntilReconfigured (p);
                           EXPECT_TRUE (ProcessorAccess::arrangement (p).isMultiResRunning());
                       } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock saved;
        std::vector<Bounce> bounces;

        {
            SessionInstance made;
            made.prepare (false);
            (*made).releaseResources();
            made.prepare (false);
            made.idle (84, false);
            c.build (*made);
            made.idle (1, false);
            made.record (185);
            made.idle (149, false);
            bounces.push_back (made.exportSession());
            bounces.push_back (made.exportSession());
            (*made).getStateInformation (saved);
        }

        {
            SessionInstance reopened;
            reopened.prepare (false);
            (*reopened).setStateInformation (saved.getData(), (int) saved.getSize());
            (*reopened).releaseResources();
            reopened.prepare (false);
            reopened.idle (142, false);
            bounces.push_back (reopened.exportSession());
            bounces.push_back (reopened.exportSession());
        }

        {
            // Reopened and played at once: the first block after the preparation carries the take.
            SessionInstance reopened;
            reopened.prepare (false);
            (*reopened).setStateInformation (saved.getData(), (int) saved.getSize());
            (*reopened).releaseResources();
            reopened.prepare (true);
            bounces.push_back (reopened.exportSession (0));
        }

        ASSERT_GT (bounces[0].peak(), 0.05f);

        for (size_t i = 1; i < bounces.size(); ++i)
            EXPECT_EQ (bounces[0].firstDifference (bounces[i]), -1) << "export " << i;
    }
}
