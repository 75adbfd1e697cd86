/*
 * Checks, one table of cases at a time, the pure rules the editor content calls on every tick and
 * on user input, without building an editor. Each rule is called directly with its inputs, so an
 * expectation here pins the rule itself. The rules cover typed-value parsing against the shown
 * read-out, parameter mapping, key read-outs, label dimming, meter decay, the tick clock and
 * phase, the scope window and the knob table. The number fixtures feed each rule their edge cases:
 * NaN, infinity, wrap-around, clamping and empty text.
 */
#include "editor/ContentKnobTable.h"
#include "editor/ContentRules.h"

#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

TEST (ContentRules, ParseValueTextTable)
{
    // One parse case: the text typed, the read-out currently shown (whose unit decides how the
    // number is scaled), whether parsing must succeed, and the value expected afterwards.
    struct Row
    {
        const char* typed;
        const char* shown;
        bool ok;
        double value;
    };
    // Worked cases: "2.5k" on a hertz read-out is scaled by 1000 to 2500. "1.2 s" on a millisecond
    // read-out becomes 1200, but "0.5 sec" stays 0.5 because only a bare "s" counts as seconds.
    // "50" on a percent read-out becomes 0.5. "2,5 kHz" shows a comma taken as the decimal point.
    const Row rows[] = {
        // hertz read-outs: a "k" anywhere in the unit means kilo
        { "2.5k", "150 Hz", true, 2500.0 },
        { "2,5 kHz", "6.0 kHz", true, 2500.0 },
        { " 440 ", "150 Hz", true, 440.0 },
        { "440hz", "150 Hz", true, 440.0 },
        { "0.5", "0.50 Hz", true, 0.5 },
        // millisecond read-outs: only exactly "s" means seconds
        { "1.2 s", "400 ms", true, 1200.0 },
        { "1200 ms", "400 ms", true, 1200.0 },
        { "1200", "400 ms", true, 1200.0 },
        { "0.5 sec", "400 ms", true, 0.5 },
        // percent read-outs: the number is always percent
        { "50", "25 %", true, 0.5 },
        { "50 %", "25 %", true, 0.5 },
        { "-20%", "+35%", true, -0.2 },
        // semitone and choice read-outs take the number as it is
        { "+7", "0 st", true, 7.0 },
        { "-12 st", "+5 st", true, -12.0 },
        { "3", "1/8", true, 3.0 },
        { "1e3", "1.00", true, 1000.0 },
        // without a digit nothing is read
        { "abc", "150 Hz", false, -1.0 },
        { "", "400 ms", false, -1.0 },
        { "  ", "25 %", false, -1.0 },
        { "k", "150 Hz", false, -1.0 },
        { "Full", "Full", false, -1.0 },
    };

    for (const auto& row : rows)
    {
        // Seeded with -1, which every failing row expects, so those rows also check that a failed
        // parse leaves the output untouched.
        double v = -1.0;
        const auto ok = parseValueText (row.typed, row.shown, v);
        EXPECT_EQ (ok, row.ok) << row.typed << " on " << row.shown;
        EXPECT_NEAR (v, row.value, 1.0e-9) << row.typed << " on " << row.shown;
    }
}

TEST (ContentRules, LaneAndEnvironmentParameterIds)
{
    // Expected parameter for each lane, listed by lane index; each lane in allLanes must map to
    // the entry at its toIndex.
    const ParamId lanes[] = { ParamId::morph, ParamId::morphFb, ParamId::morphPan, ParamId::morphLvl, ParamId::morphShim, ParamId::morphMod, ParamId::morphLr, ParamId::morphWidth, ParamId::morphSpeed };
    for (auto lane : allLanes)
        EXPECT_EQ (laneParameterId (lane), lanes[toIndex (lane)]);

    // Raw target values round to the nearest index and clamp to 0..3: 0.49 gives 0, 0.5 gives 1,
    // 3.4 gives 3, 7 clamps to 3 and -2 to 0. NaN and infinity both give 0, not the upper bound.
    const std::pair<float, int> env[] = { { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 }, { 2.0f, 2 }, { 3.4f, 3 }, { 7.0f, 3 }, { -2.0f, 0 }, { NAN, 0 }, { INFINITY, 0 } };
    for (auto [raw, index] : env)
        EXPECT_EQ (envTargetIndexFromRaw (raw), index) << raw;
    // Each of the four target indices selects its own depth parameter.
    EXPECT_EQ (envDepthParameterId (0), ParamId::modEnvDly);
    EXPECT_EQ (envDepthParameterId (1), ParamId::modEnvFb);
    EXPECT_EQ (envDepthParameterId (2), ParamId::modEnvShim);
    EXPECT_EQ (envDepthParameterId (3), ParamId::modEnvLvl);
}

TEST (ContentRules, KeySourceCyclesManualAutoMidi)
{
    // MANUAL -> AUTO -> MIDI -> MANUAL; a state with both set counts as MIDI.
    auto w = nextKeySource (false, false);
    EXPECT_TRUE (w.keyAuto);
    EXPECT_FALSE (w.keyMidi);
    w = nextKeySource (true, false);
    EXPECT_FALSE (w.keyAuto);
    EXPECT_TRUE (w.keyMidi);
    w = nextKeySource (false, true);
    EXPECT_FALSE (w.keyAuto);
    EXPECT_FALSE (w.keyMidi);
    w = nextKeySource (true, true);
    EXPECT_FALSE (w.keyAuto);
    EXPECT_FALSE (w.keyMidi);
}

TEST (ContentRules, KeyReadoutTexts)
{
    // Separator placed between the key name and the confidence word in the automatic read-out.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    struct Row
    {
        bool midi, autoKey;
        int key, scale;
        float confidence;
        juce::String text;
    };
    // MIDI read-outs take the note from key modulo 12 (13 is C#) and spell the scale in full;
    // scale 99 reads Chromatic and -5 reads Minor like 0. Automatic read-outs ignore the scale in
    // these rows and take the mode from the key's range: 4 and 9 read min, 12 and 21 read maj.
    // Confidence 0.66 is High, 0.65 down to 0.33 is Med, and 0.32 is Low. A negative key, or
    // neither source, gives empty text.
    const Row rows[] = {
        { true, false, 0, 0, 0.0f, "MIDI C Minor" },
        { true, true, 13, 1, 0.9f, "MIDI C# Major" },
        { true, false, 11, 99, 0.0f, "MIDI B Chromatic" },
        { true, false, 2, -5, 0.0f, "MIDI D Minor" },
        { false, true, 9, 0, 0.66f, "A min" + dot + "High" },
        { false, true, 21, 0, 0.65f, "A maj" + dot + "Med" },
        { false, true, 12, 0, 0.33f, "C maj" + dot + "Med" },
        { false, true, 4, 0, 0.32f, "E min" + dot + "Low" },
        { false, true, -1, 0, 1.0f, "" },
        { true, true, -1, 0, 1.0f, "" },
        { false, false, 5, 0, 1.0f, "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (keyReadoutText (r.midi, r.autoKey, r.key, r.scale, r.confidence), r.text) << r.text;
}

TEST (ContentRules, CompareCopyText)
{
    // The copy-direction text for slots 0 and 1: the same two digits around the same separator, in
    // swapped order.
    EXPECT_EQ (compareCopyText (0), juce::String (juce::CharPointer_UTF8 ("1\xe2\x86\x92"
                                                                          "2")));
    EXPECT_EQ (compareCopyText (1), juce::String (juce::CharPointer_UTF8 ("2\xe2\x86\x92"
                                                                          "1")));
}

TEST (ContentRules, ValueLabelAlphaIsOneValuePerState)
{
    // Every row but the last yields one of the fixed levels 0.65, 0.45 or 1.0, whatever the final
    // argument is. Only the last row passes its final argument, 0.7, straight through.
    EXPECT_FLOAT_EQ (knobValueLabelAlpha (false, false, true, true, 1.0f), 0.65f);
    EXPECT_FLOAT_EQ (knobValueLabelAlpha (false, true, true, false, 1.0f), 0.65f);
    EXPECT_FLOAT_EQ (knobValueLabelAlpha (true, true, true, true, 0.45f), 1.0f);
    EXPECT_FLOAT_EQ (knobValueLabelAlpha (true, false, true, true, 1.0f), 0.45f);
    EXPECT_FLOAT_EQ (knobValueLabelAlpha (true, false, true, false, 0.45f), 1.0f);
    EXPECT_FLOAT_EQ (knobValueLabelAlpha (true, false, false, true, 0.7f), 0.7f);
}

TEST (ContentRules, GainReductionFallsAndHolds)
{
    GainReductionDisplay gr;
    // A limiter gain of 0.5 is 20·log10(1/0.5) ≈ 6.02 dB of reduction; a rise sets display and
    // hold to it at once.
    gr = stepGainReduction (gr, true, 0.5f);
    EXPECT_NEAR (gr.displayDb, 6.0206f, 1.0e-3f);
    EXPECT_NEAR (gr.holdDb, 6.0206f, 1.0e-3f);

    // With gain back at 1 (no reduction), the display falls 0.9 dB per step and the hold 0.12 dB,
    // so the hold lingers above the display.
    gr = stepGainReduction (gr, true, 1.0f);
    EXPECT_NEAR (gr.displayDb, 6.0206f - 0.9f, 1.0e-3f);
    EXPECT_NEAR (gr.holdDb, 6.0206f - 0.12f, 1.0e-3f);

    // 100 steps take both levels past zero, and they are clamped at 0 rather than going negative.
    for (int i = 0; i < 100; ++i)
        gr = stepGainReduction (gr, true, 1.0f);
    EXPECT_FLOAT_EQ (gr.displayDb, 0.0f);
    EXPECT_FLOAT_EQ (gr.holdDb, 0.0f);

    // Gain 0 would be infinite reduction and is capped at 60 dB; a NaN gain yields 0.
    EXPECT_NEAR (stepGainReduction ({}, true, 0.0f).displayDb, 60.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (stepGainReduction ({}, true, NAN).displayDb, 0.0f);

    // With the second argument false, both levels drop to 0 in one step, even from nonzero values.
    const auto clip = stepGainReduction ({ 20.0f, 25.0f }, false, 0.1f);
    EXPECT_FLOAT_EQ (clip.displayDb, 0.0f);
    EXPECT_FLOAT_EQ (clip.holdDb, 0.0f);
}

TEST (ContentRules, TickClockAndPhase)
{
    // tickSeconds(now, last) in milliseconds: last 0 gives the nominal 1/30 s. 33 ms elapsed gives
    // 0.033 s, 4000 ms is capped at 0.1 s, and a clock that went backwards gives 0.
    EXPECT_NEAR (tickSeconds (1000.0, 0.0), 1.0 / 30.0, 1.0e-12);
    EXPECT_NEAR (tickSeconds (1033.0, 1000.0), 0.033, 1.0e-12);
    EXPECT_DOUBLE_EQ (tickSeconds (5000.0, 1000.0), 0.1);
    EXPECT_DOUBLE_EQ (tickSeconds (900.0, 1000.0), 0.0);

    const auto twoPi = juce::MathConstants<float>::twoPi;
    // Phase advances by 2π·rate·seconds and wraps into [0, 2π): 6 + 2π·0.1 ≈ 6.63 wraps through
    // fmod.
    EXPECT_NEAR (advanceAnimationPhase (0.0f, 1.0f, 0.25), twoPi * 0.25f, 1.0e-5f);
    EXPECT_NEAR (advanceAnimationPhase (6.0f, 1.0f, 0.1), std::fmod (6.0f + twoPi * 0.1f, twoPi), 1.0e-5f);

    // A huge rate stays bounded; a rate that is not a number changes nothing.
    const auto big = advanceAnimationPhase (1.0f, 1.0e30f, 0.1);
    EXPECT_TRUE (std::isfinite (big));
    EXPECT_LT (big, twoPi);
    EXPECT_FLOAT_EQ (advanceAnimationPhase (1.0f, INFINITY, 0.1), 1.0f);
    EXPECT_FLOAT_EQ (advanceAnimationPhase (1.0f, NAN, 0.1), 1.0f);
}

TEST (ContentRules, ScopeWindowIsTheNewest512OldestFirst)
{
    // static keeps the two 2048-element atomic arrays off the stack. Left holds its own index and
    // right holds -index/2, so every copied sample names the position it came from.
    static std::array<std::atomic<float>, 2048> left, right;
    for (size_t i = 0; i < 2048; ++i)
    {
        left[i] = static_cast<float> (i);
        right[i] = -static_cast<float> (i) * 0.5f;
    }

    std::array<float, 512> l {}, r {};
    // Returns the peak of the copied window along with filling l and r oldest first.
    auto peak = copyScopeWindow (left, right, 100, l.data(), r.data());
    // Write index 100: the newest sample is at 99, so the window is 1636 .. 2047, 0 .. 99.
    EXPECT_FLOAT_EQ (l[0], 1636.0f);
    EXPECT_FLOAT_EQ (l[411], 2047.0f);
    EXPECT_FLOAT_EQ (l[412], 0.0f);
    EXPECT_FLOAT_EQ (l[511], 99.0f);
    EXPECT_FLOAT_EQ (r[511], -49.5f);
    EXPECT_FLOAT_EQ (peak, 2047.0f);

    for (auto& s : left)
        s = 0.0f;
    for (auto& s : right)
        s = 0.0f;
    peak = copyScopeWindow (left, right, 0, l.data(), r.data());
    // An all-zero window still reports a floor of 0.0001 instead of 0.
    EXPECT_FLOAT_EQ (peak, 0.0001f);

    // Level smoothing is asymmetric. From 0 toward 1 it moves halfway (0.5), but from 1 toward 0
    // only 5% (0.95).
    EXPECT_FLOAT_EQ (smoothScopeLevel (0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ (smoothScopeLevel (1.0f, 0.0f), 0.95f);
    // Correlation moves a quarter of the way (1 toward 0 gives 0.75), and a NaN reading keeps the
    // old value.
    EXPECT_FLOAT_EQ (smoothScopeCorrelation (1.0f, 0.0f), 0.75f);
    EXPECT_FLOAT_EQ (smoothScopeCorrelation (0.5f, NAN), 0.5f);
}

TEST (ContentRules, KnobTableOrderAndHint)
{
    const auto& specs = knobSpecsInSetUpOrder();
    // Captions in the order the table must list them; the sizes must match before the loop indexes
    // both.
    const char* order[] = { "MIX", "FEEDBACK", "TIME", "TILT", "CURVE", "SPREAD", "WIDTH", "DUCK", "SWEEP", "KEY LOCK", "AMOUNT", "DRIVE", "DIFFUSE", "MORPH", "L/R DEPTH", "LOW CUT", "HIGH CUT", "TRIM", "OFFSET", "PAN DEPTH", "LVL DEPTH", "LFO DEPTH", "RATE", "REACH", "ENV DEPTH", "FB DEPTH", "SHIM DEPTH", "MOD DEPTH" };
    ASSERT_EQ (specs.size(), std::size (order));
    for (size_t i = 0; i < specs.size(); ++i)
    {
        EXPECT_STREQ (specs[i].caption, order[i]);
        EXPECT_EQ (knobIndex (specs[i].id), i); // a knob's spec is its KnobId's row
        // knobSpec returns a reference into the same table, so the addresses, not just the
        // contents, must match.
        EXPECT_EQ (&knobSpec (specs[i].id), &specs[i]);
    }
    EXPECT_STREQ (knobTooltipHint, "drag = adjust  -  double-click = default  -  click the read-out = type exact");

    // The typing hint only where a read-out is shown: the simple view keeps MIX's and FEEDBACK's.
    const struct
    {
        KnobId id;
        bool simple, shown;
    } readOuts[] = { { KnobId::mix, true, true }, { KnobId::feedback, true, true }, { KnobId::time, true, false }, { KnobId::sweep, true, false }, { KnobId::time, false, true }, { KnobId::trim, false, true }, { KnobId::offset, false, false }, { KnobId::morph, false, false } };

    for (const auto& r : readOuts)
        EXPECT_EQ (knobReadOutShown (r.id, r.simple), r.shown) << (int) r.id << " " << r.simple;

    // With a read-out shown the hint includes the click-to-type part; without one it stops after
    // double-click.
    EXPECT_STREQ (knobTooltipHintFor (true), knobTooltipHint);
    EXPECT_STREQ (knobTooltipHintFor (false), "drag = adjust  -  double-click = default");

    // The simple view renames HIGH CUT and AMOUNT only; TIME and RATE follow their mode.
    for (const auto& spec : specs)
    {
        SCOPED_TRACE (spec.caption);
        EXPECT_STREQ (knobCaption (spec.id, false), spec.caption);
        EXPECT_STREQ (knobCaption (spec.id, true), spec.id == KnobId::highCut ? "TONE" : spec.id == KnobId::shimmer ? "SHIMMER"
                                                                                                                    : spec.caption);
        EXPECT_EQ (knobFollowsMode (spec.id), spec.id == KnobId::time || spec.id == KnobId::rate);
    }
}
