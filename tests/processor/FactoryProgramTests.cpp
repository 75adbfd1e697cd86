/*
 * Checks the factory program table and applyFactoryProgramParameters. The table tests pin names
 * and categories in program order, the exact records of four programs, the ranges every record
 * keeps, and the shimmer interval and ramp helpers. The apply tests run against ProgramHost, which
 * hosts the full parameter layout and listens to itself, so they can count host notifications and
 * gestures. Most apply tests scramble every parameter first, so a value a program fails to set
 * stands out. neverSet then separates the parameters a program leaves alone from the 96 it must
 * write the same way from any start.
 */
#include "processor/FactoryPrograms.h"
#include "processor/ParameterLayout.h"

#include "support/Parameters.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{

/** The smallest processor that can host the parameter tree; it counts host notifications
    and gestures. */
class ProgramHost : public vesk::test::TreeHostProcessor,
                    private juce::AudioProcessorListener
{
public:
    // Builds on the full layout from createParameterLayout, so every id a program writes exists
    // here.
    ProgramHost()
        : vesk::test::TreeHostProcessor (vesk::createParameterLayout())
    {
        // Listens to itself; the destructor removes the listener again.
        addListener (this);
    }

    ~ProgramHost() override { removeListener (this); }

    // The 0 to 1 value of the parameter, not its plain value.
    float normalised (const juce::String& id) const { return state.getParameter (id)->getValue(); }

    // Normalised values in getParameters order, the same order in which idAt reads ids, so
    // snapshot entries and ids line up by index.
    std::vector<float> snapshot() const
    {
        std::vector<float> values;
        for (auto* p : getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** Moves every parameter to a value derived from seed, so leftovers of a previous state show. */
    void scramble (int seed)
    {
        // A seeded juce::Random repeats the same values for the same seed. setValueNotifyingHost
        // raises notifications, so tests reset the counter after scrambling.
        juce::Random random (seed);
        for (auto* p : getParameters())
            p->setValueNotifyingHost (random.nextFloat());
    }

    // Parameter-change callbacks received since the last reset.
    int notifications = 0;
    // Begin and end gesture callbacks, counted together.
    int gestures = 0;

    // The tree the program functions take, under the name the tests use.
    juce::AudioProcessorValueTreeState& state = tree;

private:
    // Counts every parameter change the host is told of, those from scramble included.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++notifications; }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

// One category name and its program names in program order.
struct Category
{
    const char* name;
    std::vector<const char*> programs;
};

// Categories and programs in the table's order, so a running index across them is the program
// index. Curve Sweep, the eighth Spectral program, is index 65 after the 58 programs before it,
// and the counts sum to 121.
const std::vector<Category> expectedCategories = {
    { "Start Here",
      { "Synced Throw", "Sub Glue", "Slap Double", "Wide Wash", "Frozen Hold", "Per-Band Delay", "Spectral Comb", "In-Key Bloom" } },
    { "Vocal",
      { "Dotted Throw", "Quarter Throw", "Triplet Throw", "Tight Double", "Wide Double", "Phrase Tail", "Dark Dub Throw", "Octave Ghost", "Sub Octave Throw", "Vowel Smear" } },
    { "Drums",
      { "Snare Throw", "Tight 8th Slap", "Hat Ping", "Room Double", "Dub Drum", "Reverse Hit", "Break Stutter", "Perc Scatter" } },
    { "Bass",
      { "Sub Thicken", "808 Tail", "Reese Space", "Dub Bass", "Harmonic Late", "Octave Shadow", "Bass Width Lite" } },
    { "Guitar",
      { "Clean Slap 60s", "Surf Spring", "Dotted Lead", "Tape Lead", "Shoegaze Wall", "Ambient Swell", "String Bloom", "Funk Gate" } },
    { "Keys & Synth",
      { "Keys Quarter", "Pluck Cascade", "Arp Glass", "Pad Bloom", "Bell Tail", "Stab Echo", "Lead Throw", "EP Space", "Fifth Halo" } },
    { "Rhythmic",
      { "Dotted Pulse", "Triplet Roll", "16th Stutter", "Gallop", "Half-Time Wash", "Band Sequencer", "Sync Riser", "Poly Drift" } },
    { "Spectral",
      { "Highs Late", "Lows Late", "Mid Valley", "One Band Late", "Four Band Steps", "Comb Ripple", "Spectral Arp", "Curve Sweep", "Tuned Resonator", "Spectral Freeze", "Reverse Spectrum", "Band Scatter" } },
    { "Ambient",
      { "Endless Wash", "Cathedral Bloom", "Glacial Drift", "Underwater", "Dust Chamber", "Slow Tide", "Stardust", "Drone Veil", "Long Horizon", "Single Reflection" } },
    { "Freeze", { "Eternal Pad", "Frozen Air", "Frozen Sub", "Glass Drone", "Frozen Chord", "Freeze Bloom" } },
    { "Key-Lock",
      { "In-Key Wash", "Hard Lock", "Soft Gravity", "Slow Crystal", "Minor Crystals", "Octave Lock", "Lock Bloom", "Auto Lock Soft" } },
    { "Stereo", { "Wide Bloom", "Ping-Pong Quarter", "Band Panorama", "Dissolve Sides", "Haas Double" } },
    { "Lo-Fi",
      { "Tape Echo", "Cassette Wobble", "Vinyl Drift", "Crushed Tape", "Dusty Slap", "Radio Throw", "Warped Bloom" } },
    { "FX",
      { "One Bar Riser", "Octave Riser", "Downlifter", "Vortex", "Spectral Shatter", "Gravity Well", "Sub Abyss" } },
    { "Signature",
      { "Reverse Cathedral", "Octave Freeze Cascade", "Detuned Phantom", "Granular Hail", "Tape Warp Void", "Inside Out", "Glass Shards", "Spectral Pan Drift" } },
};

// Parameters a program never sets (besides "mix" and "glide" under their locks).
const std::set<juce::String> neverSet = {
    "speedRange",
    "speedRangeSync",
    "speedRangeDiv",
    "speedMode",
    "speedGears",
    "speedPhysics",
    "envTarget",
    "throw",
    "drift",
    "lfo1Amt",
    "lfo2Amt",
    "envAmt",
    "scale",
    "keyRoot",
    "keyAuto",
    "keyMidi",
    "tailplay",
    "eqPhase",
    "clipmode",
    "osmode",
    "revmix",
    "revmode",
    "revsrc",
    "revlen",
    "revlaw",
    "revanchor",
    "revsplit",
    "revside",
    "monofreq",
    "bypass",
    "latmode",
    "resetOnStop",
    "fftSize",
    "xoverFreq",
};

juce::String idAt (const ProgramHost& host, int index)
{
    // Reads the id of the parameter at index in getParameters order, the order snapshot uses.
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (host.getParameters()[index])->getParameterID();
}

bool sameRamp (const vesk::FactoryLaneRamp& a, float tilt, float depth)
{
    // Exact float comparison of both fields.
    return a.tilt == tilt && a.depth == depth;
}

} // namespace

TEST (FactoryPrograms, NamesAndCategoriesInProgramOrder)
{
    ASSERT_EQ (vesk::getNumFactoryPrograms(), 121);
    int index = 0;
    std::set<juce::String> names;

    for (const auto& category : expectedCategories)
        for (auto* name : category.programs)
        {
            // Name, category and lookup must agree at each index, and findFactoryProgram must
            // return the index of its name.
            EXPECT_EQ (vesk::getFactoryProgramName (index), juce::String (name)) << index;
            EXPECT_EQ (vesk::getFactoryProgramCategory (index), juce::String (category.name)) << index;
            EXPECT_EQ (vesk::findFactoryProgram (name), index);
            names.insert (name);
            ++index;
        }

    EXPECT_EQ (index, 121);
    // Every name is distinct.
    EXPECT_EQ (names.size(), 121u);
    EXPECT_EQ (vesk::getStartFactoryProgram(), 0);
    // Lookup is by exact name: lower case misses, and the empty name finds nothing.
    EXPECT_EQ (vesk::findFactoryProgram ("synced throw"), -1);
    EXPECT_EQ (vesk::findFactoryProgram (""), -1);

    // One below the range, one past the last and far past must each give null and empty strings.
    for (int bad : { -1, 121, 1000 })
    {
        EXPECT_EQ (vesk::getFactoryProgram (bad), nullptr);
        EXPECT_TRUE (vesk::getFactoryProgramName (bad).isEmpty());
        EXPECT_TRUE (vesk::getFactoryProgramCategory (bad).isEmpty());
    }
}

TEST (FactoryPrograms, TheFourFullProgramsAreExact)
{
    struct Expected
    {
        int index;
        const char* category;
        float mix, time, delayTilt, delayCurve, feedback, width, duck;
        bool sync;
        int division;
        float spread, diffuse, morph, lfo1ToDelay, lfoRate, lowCut, highCut, output;
        int lfoShape;
        float modTilt, modDepth, panDirection, panDepth;
        int delayShape;
        float delayShapeAmount;
        int delayTargetShape;
        float delayTargetAmount, wetGain;
        int stereoMode, stereoMorph, monoGuard, transientWidth;
    };

    // Rows for programs 0, 65, 96 and 115 (Synced Throw, Curve Sweep, Band Panorama, Detuned
    // Phantom), in the field order of Expected.
    const Expected cases[] = {
        { 0, "Start Here", 0.35f, 500.0f, -0.22f, 1.15f, 0.3f, 0.3f, 0.45f, true, 3, 0.2f, 0.0f, 0.0f, 0.0f, 0.5f, 170.0f, 11000.0f, 0.4f, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, -1, 0.0f, 7.99f, 0, 0, 0, 1 },
        { 65, "Spectral", 0.55f, 1100.0f, 0.0f, 1.0f, 0.64f, 0.28f, 0.0f, false, 4, 0.35f, 0.45f, 0.25f, 0.35f, 0.11f, 140.0f, 12000.0f, 2.48f, 0, 0.0f, 0.0f, 0.0f, 0.0f, 1, 0.8f, 4, 0.85f, 2.63f, 2, 1, 0, 0 },
        { 96, "Stereo", 0.35f, 700.0f, -0.55f, 1.8f, 0.48f, 0.28f, 0.0f, false, 4, 0.3f, 0.0f, 0.0f, 0.0f, 0.5f, 160.0f, 11000.0f, 0.93f, 0, 0.0f, 0.0f, 1.0f, 0.8f, 0, 0.0f, -1, 0.0f, 0.56f, 3, 0, 1, 0 },
        { 115, "Signature", 0.55f, 1000.0f, 1.0f, 2.0f, 0.72f, 0.32f, 0.0f, false, 4, 0.4f, 0.7f, 0.0f, 0.45f, 0.16f, 150.0f, 11000.0f, 2.8f, 1, 0.5f, 0.45f, 0.0f, 0.0f, 0, 0.0f, -1, 0.0f, 1.91f, 3, 0, 0, 0 },
    };

    for (const auto& e : cases)
    {
        SCOPED_TRACE (e.index);
        const auto& p = *vesk::getFactoryProgram (e.index);
        EXPECT_STREQ (p.category, e.category);
        EXPECT_FLOAT_EQ (p.mix, e.mix);
        EXPECT_FLOAT_EQ (p.time, e.time);
        EXPECT_FLOAT_EQ (p.delayTilt, e.delayTilt);
        EXPECT_FLOAT_EQ (p.delayCurve, e.delayCurve);
        EXPECT_FLOAT_EQ (p.feedback, e.feedback);
        // Fields not in Expected must hold the same value in all four records.
        EXPECT_FLOAT_EQ (p.shimmer, 0.0f);
        EXPECT_EQ (p.shimmerInterval, 2);
        EXPECT_FALSE (p.freeze);
        EXPECT_FLOAT_EQ (p.width, e.width);
        EXPECT_FLOAT_EQ (p.duck, e.duck);
        EXPECT_FLOAT_EQ (p.motion, 0.0f);
        EXPECT_FLOAT_EQ (p.keylock, 0.0f);
        EXPECT_EQ (p.sync, e.sync);
        EXPECT_EQ (p.division, e.division);
        EXPECT_FLOAT_EQ (p.spread, e.spread);
        EXPECT_FLOAT_EQ (p.drive, 0.0f);
        EXPECT_FLOAT_EQ (p.diffuse, e.diffuse);
        EXPECT_FLOAT_EQ (p.morph, e.morph);
        EXPECT_FLOAT_EQ (p.lfo1ToDelay, e.lfo1ToDelay);
        EXPECT_FLOAT_EQ (p.lfoRate, e.lfoRate);
        EXPECT_FLOAT_EQ (p.lowCut, e.lowCut);
        EXPECT_FLOAT_EQ (p.highCut, e.highCut);
        EXPECT_FLOAT_EQ (p.output, e.output);
        EXPECT_TRUE (p.limit);
        // All four records keep the band frequencies 150, 1000 and 6000, flat gain and type 0.
        const float bandFrequencies[] = { 150.0f, 1000.0f, 6000.0f };
        for (int band = 0; band < 3; ++band)
        {
            EXPECT_FLOAT_EQ (p.eqFrequency[band], bandFrequencies[band]);
            EXPECT_FLOAT_EQ (p.eqGain[band], 0.0f);
            EXPECT_EQ (p.eqType[band], 0);
            EXPECT_FLOAT_EQ (p.eqSlope[band], 0.5f);
            EXPECT_FLOAT_EQ (p.eqDynamic[band], 0.0f);
        }
        EXPECT_TRUE (sameRamp (p.feedbackLane, 0.0f, 0.0f));
        EXPECT_TRUE (sameRamp (p.levelLane, 0.0f, 0.0f));
        EXPECT_EQ (p.lfoShape, e.lfoShape);
        EXPECT_FALSE (p.lfoSync);
        EXPECT_EQ (p.lfoDivision, 4);
        EXPECT_TRUE (sameRamp (p.shimmerLane, 0.0f, 0.0f));
        EXPECT_TRUE (sameRamp (p.modLane, e.modTilt, e.modDepth));
        EXPECT_TRUE (sameRamp (p.panLane, e.panDirection, e.panDepth));
        EXPECT_TRUE (sameRamp (p.lrLane, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ (p.lrDepth, 1.0f);
        EXPECT_EQ (p.delayShape, e.delayShape);
        EXPECT_FLOAT_EQ (p.delayShapeAmount, e.delayShapeAmount);
        EXPECT_EQ (p.delayTargetShape, e.delayTargetShape);
        EXPECT_FLOAT_EQ (p.delayTargetAmount, e.delayTargetAmount);
        EXPECT_FLOAT_EQ (p.keyGlide, 0.0f);
        EXPECT_FLOAT_EQ (p.diffuseSwirl, 0.35f);
        EXPECT_FLOAT_EQ (p.wetGain, e.wetGain);
        EXPECT_EQ (p.stereoMode, e.stereoMode);
        EXPECT_EQ (p.stereoMorph, e.stereoMorph);
        EXPECT_EQ (p.shuffler, 0);
        EXPECT_EQ (p.monoGuard, e.monoGuard);
        EXPECT_EQ (p.transientWidth, e.transientWidth);
    }
}

TEST (FactoryPrograms, EveryProgramKeepsTheTableWideRules)
{
    int otherEqFrequencies = 0, otherIntervals = 0;
    float minWet = 1.0e9f, maxWet = -1.0e9f, minOutput = 1.0e9f, maxOutput = -1.0e9f;

    // True only for a finite v in the closed range [lo, hi]; a NaN or an infinity fails.
    auto inside = [] (float v, float lo, float hi)
    { return std::isfinite (v) && v >= lo && v <= hi; };

    for (int i = 0; i < vesk::numFactoryPrograms; ++i)
    {
        const auto& p = *vesk::getFactoryProgram (i);
        SCOPED_TRACE (p.name);

        EXPECT_TRUE (inside (p.mix, 0, 1));
        EXPECT_TRUE (inside (p.time, 1, 4000));
        EXPECT_TRUE (inside (p.delayTilt, -1, 1));
        EXPECT_TRUE (inside (p.delayCurve, 0.2f, 5));
        EXPECT_TRUE (inside (p.feedback, 0, 0.95f));
        EXPECT_TRUE (inside (p.shimmer, 0, 1));
        EXPECT_TRUE (p.shimmerInterval >= 0 && p.shimmerInterval <= 3);
        // Each of these fields is a 0 to 1 amount.
        for (float v : { p.width, p.duck, p.motion, p.keylock, p.spread, p.drive, p.diffuse, p.morph, p.keyGlide, p.diffuseSwirl, p.delayShapeAmount, p.delayTargetAmount })
            EXPECT_TRUE (inside (v, 0, 1)) << v;
        EXPECT_TRUE (p.division >= 0 && p.division <= 8);
        EXPECT_TRUE (p.lfoDivision >= 0 && p.lfoDivision <= 8);
        EXPECT_TRUE (p.lfoShape >= 0 && p.lfoShape <= 3);
        EXPECT_TRUE (inside (p.lfo1ToDelay, -1, 1));
        EXPECT_TRUE (inside (p.lfoRate, 0.01f, 20));
        EXPECT_TRUE (inside (p.lowCut, 20, 2000));
        EXPECT_TRUE (inside (p.highCut, 1000, 20000));
        EXPECT_TRUE (inside (p.output, -24, 12));
        EXPECT_TRUE (inside (p.wetGain, -24, 24));
        for (int v : { p.stereoMode, p.stereoMorph, p.shuffler, p.monoGuard, p.transientWidth })
            EXPECT_TRUE (v >= 0 && v <= 3);

        // Each of the six ramps keeps tilt in [-1, 1] and depth in [0, 1].
        for (const auto* ramp : { &p.feedbackLane, &p.levelLane, &p.shimmerLane, &p.modLane, &p.panLane, &p.lrLane })
        {
            EXPECT_TRUE (inside (ramp->tilt, -1, 1));
            EXPECT_TRUE (inside (ramp->depth, 0, 1));
        }

        // Delay shapes: 1 .. 6, or 0 for a curve from tilt and curve; target -1 for none.
        if (p.delayShape > 0)
            EXPECT_LE (p.delayShape, 6);
        else
            EXPECT_EQ (p.delayShape, 0);
        // A target shape is either -1 or a shape from 1 to 6, never 0.
        EXPECT_TRUE (p.delayTargetShape == -1 || (p.delayTargetShape >= 1 && p.delayTargetShape <= 6));

        EXPECT_TRUE (p.limit);
        for (int band = 0; band < 3; ++band)
        {
            EXPECT_TRUE (inside (p.eqFrequency[band], 20, 20000));
            EXPECT_TRUE (inside (p.eqGain[band], -18, 18));
            EXPECT_TRUE (p.eqType[band] >= 0 && p.eqType[band] <= 5);
            EXPECT_FLOAT_EQ (p.eqSlope[band], 0.5f);
            EXPECT_FLOAT_EQ (p.eqDynamic[band], 0.0f);
        }
        // No program shapes the Level lane, and each holds lrDepth at 1.
        EXPECT_FLOAT_EQ (p.levelLane.depth, 0.0f);
        EXPECT_FLOAT_EQ (p.lrDepth, 1.0f);

        // Counts how many programs leave the default EQ frequencies and the default shimmer
        // interval.
        if (p.eqFrequency[0] != 150.0f || p.eqFrequency[1] != 1000.0f || p.eqFrequency[2] != 6000.0f)
            ++otherEqFrequencies;
        if (p.shimmerInterval != 2)
            ++otherIntervals;

        minWet = std::min (minWet, p.wetGain);
        maxWet = std::max (maxWet, p.wetGain);
        minOutput = std::min (minOutput, p.output);
        maxOutput = std::max (maxOutput, p.output);
    }

    // These counts and extremes pin the whole table, so a changed record shows up even while it
    // stays within its ranges.
    EXPECT_EQ (otherEqFrequencies, 3);
    EXPECT_EQ (otherIntervals, 4);
    EXPECT_FLOAT_EQ (minWet, -5.8f);
    EXPECT_FLOAT_EQ (maxWet, 10.49f);
    EXPECT_FLOAT_EQ (minOutput, 0.28f);
    EXPECT_FLOAT_EQ (maxOutput, 5.23f);
}

TEST (FactoryPrograms, ShimmerIntervalsAndLaneRamps)
{
    // Interval 0 gives -12 semitones, 1 gives 7, and 2 and 3 give 12. Values below 0 take 0's
    // answer and values above 3 take 12.
    EXPECT_EQ (vesk::factoryShimmerSemitones (0), -12);
    EXPECT_EQ (vesk::factoryShimmerSemitones (1), 7);
    EXPECT_EQ (vesk::factoryShimmerSemitones (2), 12);
    EXPECT_EQ (vesk::factoryShimmerSemitones (3), 12);
    EXPECT_EQ (vesk::factoryShimmerSemitones (-5), -12);
    EXPECT_EQ (vesk::factoryShimmerSemitones (9), 12);

    // The shape limit is strict: depth 0.0001 is flat and 0.0002 is shaped.
    EXPECT_FALSE (vesk::isFactoryLaneShaped ({ 1.0f, 0.0001f }));
    EXPECT_TRUE (vesk::isFactoryLaneShaped ({ 1.0f, 0.0002f }));

    float table[128];

    // Positive tilt lowers the low end, the top stays at 1.
    vesk::fillFactoryTiltRamp (table, 0.5f, 0.45f);
    // 1 − 0.5 × 0.45 = 0.775 at the bottom.
    EXPECT_FLOAT_EQ (table[0], 1.0f - 0.5f * 0.45f);
    EXPECT_FLOAT_EQ (table[127], 1.0f);
    EXPECT_LT (table[10], table[100]);

    // Negative tilt lowers the top; out-of-range inputs are clamped.
    vesk::fillFactoryTiltRamp (table, -3.0f, 2.0f);
    // Tilt -3 is held at -1 and depth 2 at 1, so the ramp falls from 1 at the bottom to 0 at the
    // top.
    EXPECT_FLOAT_EQ (table[0], 1.0f);
    EXPECT_FLOAT_EQ (table[127], 0.0f);

    // A centred ramp starts at 0.5. Direction 1 with depth 0.8 ends it at 0.9; direction -1 with
    // depth 1 ends it at 0.
    vesk::fillFactoryCentredRamp (table, 1.0f, 0.8f);
    EXPECT_FLOAT_EQ (table[0], 0.5f);
    EXPECT_FLOAT_EQ (table[127], 0.9f);
    vesk::fillFactoryCentredRamp (table, -1.0f, 1.0f);
    EXPECT_FLOAT_EQ (table[127], 0.0f);

    // A null table must be accepted with nothing written.
    vesk::fillFactoryTiltRamp (nullptr, 1.0f, 1.0f);
    vesk::fillFactoryCentredRamp (nullptr, 1.0f, 1.0f);
}

TEST (FactoryPrograms, IndexOutOfRangeChangesNothing)
{
    ProgramHost host;
    host.scramble (7);
    const auto before = host.snapshot();
    // Cleared so only notifications from the calls below are counted.
    host.notifications = 0;

    // The last two flags lock mix and glide, as MixAndMotionLocksKeepTheirParameters shows; both
    // are off here.
    for (int bad : { -1, 121, 5000 })
        EXPECT_FALSE (vesk::applyFactoryProgramParameters (host.state, bad, false, false));

    // A rejected index writes no parameter and tells the host nothing.
    EXPECT_EQ (host.snapshot(), before);
    EXPECT_EQ (host.notifications, 0);
}

TEST (FactoryPrograms, SyncedThrowSetsItsParameters)
{
    ProgramHost host;
    host.scramble (11);
    ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, 0, false, false));

    // Plain values. width 1.9 is 1 + 3 × 0.3 from the record's width, shimSemis 12 comes from
    // interval 2, and wetGain 8 is the record's 7.99 after snapping to the parameter's steps. tilt
    // and curve read 0 and 1, while the record's delayTilt and delayCurve shape the Delay lane
    // table.
    const std::map<const char*, float> expected = {
        { "mix", 0.35f },
        { "time", 500.0f },
        { "feedback", 0.3f },
        { "shimmer", 0.0f },
        { "shimSemis", 12.0f },
        { "width", 1.9f },
        { "duck", 0.45f },
        { "sync", 1.0f },
        { "division", 3.0f },
        { "spread", 0.2f },
        { "locut", 170.0f },
        { "hicut", 11000.0f },
        { "output", 0.4f },
        { "wetGain", 8.0f },
        { "transwidth", 1.0f },
        { "stereomode", 0.0f },
        { "tilt", 0.0f },
        { "curve", 1.0f },
        { "glide", 1.0f },
        { "keyreach", 2.0f },
        { "lfoRate", 0.5f },
        { "lfo2Rate", 0.5f },
        { "lfo2Div", 4.0f },
        { "lfo2Shape", 0.0f },
        { "lfoDiv", 4.0f },
        { "diffMotion", 0.35f },
        { "limit", 1.0f },
        { "freeze", 0.0f },
        { "lrAmt", 1.0f },
        { "dlyShift", 0.0f },
        { "panDepth", 1.0f },
        { "speedAmt", 1.0f },
        { "formant", 0.0f },
        { "shimFine", 0.0f },
        { "morphSpeed", 0.0f },
        { "eq1Freq", 150.0f },
        { "eq2Freq", 1000.0f },
        { "eq3Freq", 6000.0f },
        { "eq3Slope", 0.5f },
        { "eq1Dyn", 0.0f },
        { "mod_lfo1_dly", 0.0f },
        { "mod_env_mrph", 0.0f },
    };

    // 1e-4 allows for the float round trip through the normalised value.
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (vesk::test::plainValue (host, id), value, 1.0e-4f) << id;
}

TEST (FactoryPrograms, EveryProgramAppliesItsRecord)
{
    ProgramHost host;

    for (int i = 0; i < vesk::numFactoryPrograms; ++i)
    {
        const auto& p = *vesk::getFactoryProgram (i);
        SCOPED_TRACE (p.name);
        // A different seed per program, so a value left from the previous program or the scramble
        // stands out.
        host.scramble (i);
        ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, i, false, false));

        auto expectPlain = [&] (const juce::String& id, float value)
        {
            auto* param = host.state.getParameter (id);
            // Round-tripping through the 0 to 1 range gives the value the parameter can actually
            // hold, as for a stepped or integer parameter.
            const auto snapped = param->convertFrom0to1 (param->convertTo0to1 (value));
            // The tolerance grows with the value: 1e-4 for values up to 1, 0.05 for a time of 500.
            EXPECT_NEAR (vesk::test::plainValue (host, id.toRawUTF8()), snapped, 1.0e-4f * std::max (1.0f, std::abs (value))) << id;
            EXPECT_NEAR (snapped, value, 0.051f) << id; // the record needs no more than the step's rounding
        };

        expectPlain ("mix", p.mix);
        expectPlain ("time", p.time);
        expectPlain ("spread", p.spread);
        expectPlain ("lrAmt", p.lrDepth);
        expectPlain ("wetGain", p.wetGain);
        expectPlain ("feedback", p.feedback);
        expectPlain ("shimmer", p.shimmer);
        expectPlain ("shimSemis", static_cast<float> (vesk::factoryShimmerSemitones (p.shimmerInterval)));
        // The record keeps width as 0 to 1, while the parameter spans 1 to 4.
        expectPlain ("width", 1.0f + 3.0f * p.width);
        expectPlain ("duck", p.duck);
        expectPlain ("motion", p.motion);
        expectPlain ("drive", p.drive);
        expectPlain ("diffuse", p.diffuse);
        expectPlain ("diffMotion", p.diffuseSwirl);
        expectPlain ("morph", p.morph);
        expectPlain ("lfoRate", p.lfoRate);
        expectPlain ("lfoShape", static_cast<float> (p.lfoShape));
        expectPlain ("lfoSync", p.lfoSync ? 1.0f : 0.0f);
        expectPlain ("lfoDiv", static_cast<float> (p.lfoDivision));
        expectPlain ("mod_lfo1_dly", p.lfo1ToDelay);
        expectPlain ("keylock", p.keylock);
        expectPlain ("keyglide", p.keyGlide);
        expectPlain ("freeze", p.freeze ? 1.0f : 0.0f);
        expectPlain ("sync", p.sync ? 1.0f : 0.0f);
        expectPlain ("division", static_cast<float> (p.division));
        expectPlain ("stereomode", static_cast<float> (p.stereoMode));
        expectPlain ("stereomorph", static_cast<float> (p.stereoMorph));
        expectPlain ("shuffler", static_cast<float> (p.shuffler));
        expectPlain ("monoguard", static_cast<float> (p.monoGuard));
        expectPlain ("transwidth", static_cast<float> (p.transientWidth));
        expectPlain ("locut", p.lowCut);
        expectPlain ("hicut", p.highCut);
        expectPlain ("output", p.output);
        expectPlain ("limit", p.limit ? 1.0f : 0.0f);

        for (int band = 0; band < 3; ++band)
        {
            const auto prefix = "eq" + juce::String (band + 1);
            expectPlain (prefix + "Freq", p.eqFrequency[band]);
            expectPlain (prefix + "Gain", p.eqGain[band]);
            expectPlain (prefix + "Type", static_cast<float> (p.eqType[band]));
            expectPlain (prefix + "Slope", p.eqSlope[band]);
            expectPlain (prefix + "Dyn", p.eqDynamic[band]);
        }

        // Every modulation amount except source 0 to destination 0 must be zero after a program,
        // whatever the scramble left.
        for (int s = 0; s < vesk::numModSources; ++s)
            for (int d = 0; d < vesk::numModDestinations; ++d)
                if (s != 0 || d != 0)
                    expectPlain (vesk::idText (vesk::modParameterId (s, d).value()), 0.0f);
    }
}

TEST (FactoryPrograms, EveryProgramSoundsDifferent)
{
    // Two programs are the same sound when they set the same parameters and shape the same lanes.
    ProgramHost host;
    // A set of signatures, whose insert fails for a signature already seen.
    std::set<std::vector<float>> seen;

    for (int i = 0; i < vesk::numFactoryPrograms; ++i)
    {
        const auto& p = *vesk::getFactoryProgram (i);
        ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, i, false, false));
        // The host is never scrambled here, so each snapshot holds only defaults and what the
        // programs so far have written.
        auto signature = host.snapshot();

        for (const auto* ramp : { &p.feedbackLane, &p.levelLane, &p.shimmerLane, &p.modLane, &p.panLane, &p.lrLane })
            signature.insert (signature.end(), { ramp->tilt, ramp->depth });

        // The Delay lane fields join the signature, since two programs may set equal parameters
        // yet shape different curves.
        signature.insert (signature.end(), { p.delayTilt, p.delayCurve, static_cast<float> (p.delayShape), p.delayShapeAmount, static_cast<float> (p.delayTargetShape), p.delayTargetAmount });

        EXPECT_TRUE (seen.insert (signature).second) << p.name;
    }
}

TEST (FactoryPrograms, ApplyingTwiceGivesTheSameStateAndLeavesTheRestAlone)
{
    // The first and last programs, the four full records, and one Vocal program.
    for (int index : { 0, 17, 65, 96, 115, 120 })
    {
        SCOPED_TRACE (index);
        ProgramHost first, second;
        // Different seeds give the two hosts different starting states.
        first.scramble (1);
        second.scramble (2);
        const auto secondBefore = second.snapshot();

        ASSERT_TRUE (vesk::applyFactoryProgramParameters (first.state, index, false, false));
        ASSERT_TRUE (vesk::applyFactoryProgramParameters (second.state, index, false, false));
        // second is applied twice, so equality with first shows both that a repeat changes nothing
        // and that the starting state leaves no trace.
        ASSERT_TRUE (vesk::applyFactoryProgramParameters (second.state, index, false, false));

        const auto a = first.snapshot();
        const auto b = second.snapshot();
        int programSet = 0;

        for (int i = 0; i < vesk::numParameters; ++i)
        {
            const auto id = idAt (first, i);
            if (neverSet.count (id) != 0)
            {
                // A parameter a program never sets keeps its scrambled value.
                EXPECT_EQ (b[static_cast<size_t> (i)], secondBefore[static_cast<size_t> (i)]) << id;
            }
            else
            {
                EXPECT_EQ (a[static_cast<size_t> (i)], b[static_cast<size_t> (i)]) << id;
                ++programSet;
            }
        }

        // Locks are off, so mix and glide are among the 96 written.
        EXPECT_EQ (programSet, 96);
    }
}

TEST (FactoryPrograms, MixAndMotionLocksKeepTheirParameters)
{
    ProgramHost host;
    // Values unlike program 65's, so a lock that holds them leaves 0.9 and 0.2 in place.
    host.state.getParameter ("mix")->setValueNotifyingHost (0.9f);
    host.state.getParameter ("glide")->setValueNotifyingHost (0.2f);

    // The third argument locks mix and the fourth glide; with both on, both keep their values
    // while time still follows program 65's 1100.
    ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, 65, true, true));
    EXPECT_FLOAT_EQ (host.normalised ("mix"), 0.9f);
    EXPECT_FLOAT_EQ (host.normalised ("glide"), 0.2f);
    EXPECT_NEAR (vesk::test::plainValue (host, "time"), 1100.0f, 1.0e-3f);

    ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, 65, true, false));
    EXPECT_FLOAT_EQ (host.normalised ("mix"), 0.9f);
    // With the glide lock off, glide goes to program 65's value, normalised 1.
    EXPECT_FLOAT_EQ (host.normalised ("glide"), 1.0f);

    host.state.getParameter ("glide")->setValueNotifyingHost (0.2f);
    ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, 65, false, true));
    // With the mix lock off, mix takes program 65's 0.55.
    EXPECT_NEAR (vesk::test::plainValue (host, "mix"), 0.55f, 1.0e-4f);
    EXPECT_FLOAT_EQ (host.normalised ("glide"), 0.2f);
}

TEST (FactoryPrograms, WritesNotifyTheHostWithoutGestures)
{
    ProgramHost host;
    host.scramble (3);
    host.notifications = 0;
    host.gestures = 0;

    ASSERT_TRUE (vesk::applyFactoryProgramParameters (host.state, 115, false, false));
    // At least one notification per written parameter, and no gesture begin or end around the
    // writes.
    EXPECT_GE (host.notifications, 96);
    EXPECT_EQ (host.gestures, 0);
}

TEST (FactoryPrograms, ParametersMissingFromTheTreeAreSkipped)
{
    struct SmallHost : vesk::test::TreeHostProcessor
    {
        static juce::AudioProcessorValueTreeState::ParameterLayout smallLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            // A tree with mix alone, over 0 to 1, so its normalised value equals its plain value.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
            return layout;
        }

        SmallHost()
            : vesk::test::TreeHostProcessor (smallLayout()) {}

        juce::AudioProcessorValueTreeState& state = tree;
    };

    SmallHost host;
    // Ids missing from the tree are passed over, the call still succeeds, and mix gets program
    // 65's 0.55.
    EXPECT_TRUE (vesk::applyFactoryProgramParameters (host.state, 65, false, false));
    EXPECT_NEAR (host.state.getParameter ("mix")->getValue(), 0.55f, 1.0e-6f);
}
