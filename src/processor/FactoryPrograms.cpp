/*
 * Holds the built-in programs as a constant table built with the Program builder, and offers
 * lookup by index, name and category. It also fills 128-point lane ramps and writes a program's
 * values into the parameter state. Each Program setter returns a changed copy, so a chain of calls
 * from a name and category yields a FactoryProgram at compile time. applyFactoryProgramParameters
 * writes the program's parameters in a fixed order and sets to default every parameter a program
 * does not carry. The lane curves are filled separately, with the ramp functions here.
 */
#include "FactoryPrograms.h"

#include "model/ParameterIds.h"
#include "model/ParameterWrites.h"

#include "ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{

/** Builds a program from named settings, so that a value can only land in the member it names;
    whatever a program does not set keeps FactoryProgram's default. */
class Program
{
    // Defined before the setters that use them: clang 14 cannot evaluate a member template in a
    // constant expression when its definition follows the use.
    template <typename T>
    constexpr Program with (T FactoryProgram::*member, T value) const noexcept
    {
        // The copy is changed and *this is left as it was. A chain therefore has no side effects
        // and can run in a constant expression.
        Program copy = *this;
        // T is deduced from both the member pointer and the value, so passing a value of another
        // type fails to compile instead of converting. For example, with
        // (&FactoryProgram::shimmerInterval, 1.0f) does not compile.
        copy.p.*member = value;
        return copy;
    }

    // This is for the three-band members. low, mid and high go to elements 0, 1 and 2, which
    // applyFactoryProgramParameters reads as bands 0, 1 and 2 of eqBandIds.
    template <typename T>
    constexpr Program withBands (T (FactoryProgram::*member)[3], T low, T mid, T high) const noexcept
    {
        Program copy = *this;
        (copy.p.*member)[0] = low;
        (copy.p.*member)[1] = mid;
        (copy.p.*member)[2] = high;
        return copy;
    }

public:
    // Only the pointers are stored. In the table they point at string literals, which live as long
    // as the program.
    constexpr Program (const char* name, const char* category) noexcept
    {
        p.name = name;
        p.category = category;
    }

    // The implicit conversion lets each chain initialise an element of factoryPrograms directly.
    constexpr operator FactoryProgram() const noexcept { return p; }

    // The value goes unchanged to the mix parameter, unless the caller locks mix when applying.
    constexpr Program mix (float v) const noexcept { return with (&FactoryProgram::mix, v); }
    // The value is in milliseconds and written as the time parameter's plain value.
    constexpr Program time (float ms) const noexcept { return with (&FactoryProgram::time, ms); }
    constexpr Program delayTilt (float v) const noexcept { return with (&FactoryProgram::delayTilt, v); }
    constexpr Program delayCurve (float v) const noexcept { return with (&FactoryProgram::delayCurve, v); }
    constexpr Program feedback (float v) const noexcept { return with (&FactoryProgram::feedback, v); }
    constexpr Program shimmer (float v) const noexcept { return with (&FactoryProgram::shimmer, v); }
    // This is an index, not semitones. factoryShimmerSemitones maps it through shimmerIntervals,
    // so 0 gives -12 and 1 gives 7.
    constexpr Program shimmerInterval (int index) const noexcept { return with (&FactoryProgram::shimmerInterval, index); }
    constexpr Program freeze (bool on) const noexcept { return with (&FactoryProgram::freeze, on); }
    // The value is on a 0..1 scale, which applyFactoryProgramParameters maps to the width
    // parameter's 1..4 range.
    constexpr Program width (float v) const noexcept { return with (&FactoryProgram::width, v); }
    constexpr Program duck (float v) const noexcept { return with (&FactoryProgram::duck, v); }
    constexpr Program motion (float v) const noexcept { return with (&FactoryProgram::motion, v); }
    constexpr Program keylock (float v) const noexcept { return with (&FactoryProgram::keylock, v); }
    constexpr Program sync (bool on) const noexcept { return with (&FactoryProgram::sync, on); }
    // This is a choice index, written through setChoice against the division parameter's own
    // number of choices.
    constexpr Program division (int index) const noexcept { return with (&FactoryProgram::division, index); }
    constexpr Program spread (float v) const noexcept { return with (&FactoryProgram::spread, v); }
    constexpr Program drive (float v) const noexcept { return with (&FactoryProgram::drive, v); }
    constexpr Program diffuse (float v) const noexcept { return with (&FactoryProgram::diffuse, v); }
    constexpr Program morph (float v) const noexcept { return with (&FactoryProgram::morph, v); }
    // The value ends up in the modLfo1Dly parameter, the one modulation route a program sets after
    // every route is reset to its default.
    constexpr Program lfo1ToDelay (float v) const noexcept { return with (&FactoryProgram::lfo1ToDelay, v); }
    // The rate is in Hz and written as the lfoRate parameter's plain value.
    constexpr Program lfoRate (float hz) const noexcept { return with (&FactoryProgram::lfoRate, hz); }
    constexpr Program lfoShape (int index) const noexcept { return with (&FactoryProgram::lfoShape, index); }
    constexpr Program lfoSync (bool on) const noexcept { return with (&FactoryProgram::lfoSync, on); }
    constexpr Program lfoDivision (int index) const noexcept { return with (&FactoryProgram::lfoDivision, index); }

    // The values are in Hz, written per band to that band's freq parameter.
    constexpr Program eqFrequencies (float low, float mid, float high) const noexcept { return withBands (&FactoryProgram::eqFrequency, low, mid, high); }
    // These are written per band to the gain parameter.
    constexpr Program eqGains (float low, float mid, float high) const noexcept { return withBands (&FactoryProgram::eqGain, low, mid, high); }
    // These are choice indexes for each band's type parameter. EngineTableTimer rounds each band's
    // type and rewrites the output EQ when one changes.
    constexpr Program eqTypes (int low, int mid, int high) const noexcept { return withBands (&FactoryProgram::eqType, low, mid, high); }
    constexpr Program eqSlopes (float low, float mid, float high) const noexcept { return withBands (&FactoryProgram::eqSlope, low, mid, high); }
    // These go to each band's dyn parameter. EngineTableTimer publishes a dynamic EQ table once
    // any band's value lies beyond ±0.001.
    constexpr Program eqDynamics (float low, float mid, float high) const noexcept { return withBands (&FactoryProgram::eqDynamic, low, mid, high); }
    // These become the locut and hicut parameters.
    constexpr Program lowCut (float hz) const noexcept { return with (&FactoryProgram::lowCut, hz); }
    constexpr Program highCut (float hz) const noexcept { return with (&FactoryProgram::highCut, hz); }
    // The value is written to the output parameter.
    constexpr Program output (float db) const noexcept { return with (&FactoryProgram::output, db); }
    constexpr Program limit (bool on) const noexcept { return with (&FactoryProgram::limit, on); }
    // The value is in dB and written to the wetGain parameter.
    constexpr Program wetGain (float db) const noexcept { return with (&FactoryProgram::wetGain, db); }

    // A braced list cannot be deduced, so T comes from the member pointer alone and { tilt, depth
    // } initialises a FactoryLaneRamp. fillFactoryTiltRamp draws the lane from these two values.
    constexpr Program feedbackLane (float tilt, float depth) const noexcept { return with (&FactoryProgram::feedbackLane, { tilt, depth }); }
    constexpr Program levelLane (float tilt, float depth) const noexcept { return with (&FactoryProgram::levelLane, { tilt, depth }); }
    constexpr Program shimmerLane (float tilt, float depth) const noexcept { return with (&FactoryProgram::shimmerLane, { tilt, depth }); }
    constexpr Program modLane (float tilt, float depth) const noexcept { return with (&FactoryProgram::modLane, { tilt, depth }); }
    // For the pan and L/R lanes the first value is a direction, used by fillFactoryCentredRamp to
    // send the ramp up (positive) or down (negative) from 0.5.
    constexpr Program panLane (float direction, float depth) const noexcept { return with (&FactoryProgram::panLane, { direction, depth }); }
    constexpr Program lrLane (float direction, float depth) const noexcept { return with (&FactoryProgram::lrLane, { direction, depth }); }
    // This is the amount parameter lrAmt, separate from the shape of the L/R lane.
    constexpr Program lrDepth (float v) const noexcept { return with (&FactoryProgram::lrDepth, v); }

    // Sets the shape and its amount through two chained copies. A shape of 0 or below falls back
    // to the default tilt-and-curve Delay.
    constexpr Program delayShape (int shape, float amount) const noexcept { return with (&FactoryProgram::delayShape, shape).with (&FactoryProgram::delayShapeAmount, amount); }
    // Sets the morph target's shape and amount. A negative target shape means no morph target.
    constexpr Program delayTarget (int shape, float amount) const noexcept { return with (&FactoryProgram::delayTargetShape, shape).with (&FactoryProgram::delayTargetAmount, amount); }
    constexpr Program keyGlide (float v) const noexcept { return with (&FactoryProgram::keyGlide, v); }
    // The value ends up in the diffMotion parameter.
    constexpr Program diffuseSwirl (float v) const noexcept { return with (&FactoryProgram::diffuseSwirl, v); }
    // This is a choice index for stereomode. EngineTableTimer withdraws the stereo mode table for
    // 0 and publishes one for any higher mode.
    constexpr Program stereoMode (int index) const noexcept { return with (&FactoryProgram::stereoMode, index); }
    constexpr Program stereoMorph (int index) const noexcept { return with (&FactoryProgram::stereoMorph, index); }
    // This is a choice index for shuffler. The table timer reads it through shufflerAmounts, so 2
    // gives an amount of 0.7.
    constexpr Program shuffler (int index) const noexcept { return with (&FactoryProgram::shuffler, index); }
    constexpr Program monoGuard (int index) const noexcept { return with (&FactoryProgram::monoGuard, index); }
    constexpr Program transientWidth (int index) const noexcept { return with (&FactoryProgram::transientWidth, index); }

private:
    // FactoryProgram is value-initialised, so any member a chain does not set keeps the struct's
    // default.
    FactoryProgram p {};
};

// clang-format off
constexpr FactoryProgram factoryPrograms[numFactoryPrograms] = {
    // 0
    Program ("Synced Throw", "Start Here")
        .mix (0.35f).time (500.0f).delayTilt (-0.22f).delayCurve (1.15f).feedback (0.3f).width (0.3f).duck (0.45f)
        .sync (true).division (3).spread (0.2f)
        .lowCut (170.0f).highCut (11000.0f).output (0.4f).wetGain (7.99f)
        .transientWidth (1),
    // 1
    Program ("Sub Glue", "Start Here")
        .mix (0.25f).time (90.0f).delayTilt (-0.8f).delayCurve (0.7f).feedback (0.25f).width (0.1f)
        .spread (0.05f).diffuse (0.3f)
        .lowCut (30.0f).highCut (6000.0f).output (0.8f).wetGain (3.2f)
        .feedbackLane (-0.5f, 0.6f)
        .monoGuard (2),
    // 2
    Program ("Slap Double", "Start Here")
        .mix (0.3f).time (110.0f).delayTilt (0.1f).delayCurve (0.6f).feedback (0.08f).width (0.45f)
        .spread (0.35f)
        .lowCut (150.0f).highCut (9000.0f).output (0.7f).wetGain (5.5f)
        .lrLane (1.0f, 0.4f)
        .transientWidth (1),
    // 3
    Program ("Wide Wash", "Start Here")
        .mix (0.4f).time (900.0f).delayTilt (-0.2f).feedback (0.72f).width (0.7f).duck (0.2f)
        .spread (0.5f).diffuse (0.6f).lfo1ToDelay (0.15f).lfoRate (0.2f)
        .lowCut (200.0f).highCut (8000.0f).output (1.4f).wetGain (0.9f)
        .stereoMode (1).stereoMorph (2),
    // 4
    Program ("Frozen Hold", "Start Here")
        .time (600.0f).delayTilt (-0.2f).feedback (0.6f).freeze (true).width (0.5f)
        .spread (0.2f).diffuse (0.4f)
        .lowCut (120.0f).highCut (12000.0f).output (1.1f).wetGain (-1.5f)
        .stereoMode (2),
    // 5
    Program ("Per-Band Delay", "Start Here")
        .mix (0.35f).time (1000.0f).feedback (0.45f).width (0.35f)
        .sync (true).division (6).spread (0.3f)
        .lowCut (120.0f).highCut (12000.0f).output (1.0f).wetGain (2.8f)
        .delayShape (2, 1.0f),
    // 6
    Program ("Spectral Comb", "Start Here")
        .mix (0.4f).time (40.0f).feedback (0.75f).width (0.3f)
        .spread (0.2f)
        .lowCut (120.0f).highCut (14000.0f).output (1.6f).wetGain (0.2f)
        .feedbackLane (0.3f, 0.5f)
        .delayShape (3, 0.9f),
    // 7
    Program ("In-Key Bloom", "Start Here")
        .mix (0.4f).time (1000.0f).delayTilt (-0.2f).feedback (0.7f).shimmer (0.3f).width (0.5f).keylock (0.8f)
        .sync (true).division (6).spread (0.2f).diffuse (0.4f)
        .lowCut (120.0f).highCut (12000.0f).output (1.3f).wetGain (1.2f)
        .shimmerLane (0.6f, 0.7f)
        .keyGlide (0.3f),
    // 8
    Program ("Dotted Throw", "Vocal")
        .mix (0.3f).time (750.0f).delayTilt (-0.3f).delayCurve (1.1f).feedback (0.42f).width (0.35f).duck (0.6f)
        .sync (true).division (5).spread (0.2f)
        .lowCut (250.0f).highCut (8500.0f).output (0.6f).wetGain (6.2f),
    // 9
    Program ("Quarter Throw", "Vocal")
        .mix (0.3f).time (500.0f).delayTilt (-0.2f).feedback (0.38f).width (0.3f).duck (0.55f)
        .sync (true).spread (0.25f)
        .lowCut (220.0f).highCut (9000.0f).output (0.6f).wetGain (6.0f),
    // 10
    Program ("Triplet Throw", "Vocal")
        .mix (0.3f).time (166.7f).delayTilt (-0.2f).feedback (0.45f).width (0.4f).duck (0.5f)
        .sync (true).division (1).spread (0.4f)
        .lowCut (200.0f).highCut (10000.0f).output (0.7f).wetGain (5.8f)
        .lrLane (-1.0f, 0.5f),
    // 11
    Program ("Tight Double", "Vocal")
        .mix (0.3f).time (28.0f).width (0.55f)
        .spread (0.6f).lfo1ToDelay (0.08f).lfoRate (0.9f)
        .lowCut (140.0f).highCut (12000.0f).output (0.5f).wetGain (7.2f)
        .lrLane (1.0f, 0.7f)
        .stereoMode (2).monoGuard (1).transientWidth (2),
    // 12
    Program ("Wide Double", "Vocal")
        .mix (0.3f).time (45.0f).feedback (0.05f).width (0.8f)
        .spread (0.8f).lfo1ToDelay (0.12f).lfoRate (0.6f)
        .lowCut (140.0f).highCut (12000.0f).output (0.5f).wetGain (6.6f)
        .lrLane (1.0f, 0.9f)
        .stereoMode (1).stereoMorph (1).monoGuard (2),
    // 13
    Program ("Phrase Tail", "Vocal")
        .mix (0.35f).time (1000.0f).delayTilt (-0.2f).feedback (0.62f).width (0.45f).duck (0.7f)
        .sync (true).division (6).spread (0.2f).diffuse (0.35f)
        .lowCut (280.0f).highCut (7500.0f).output (0.9f).wetGain (3.4f)
        .feedbackLane (-0.4f, 0.5f),
    // 14
    Program ("Dark Dub Throw", "Vocal")
        .mix (0.32f).time (375.0f).delayTilt (-0.2f).feedback (0.68f).width (0.3f).duck (0.5f)
        .sync (true).division (3).spread (0.2f).drive (0.25f).lfo1ToDelay (0.1f).lfoRate (0.25f)
        .eqFrequencies (120.0f, 800.0f, 3200.0f).eqGains (0.0f, 2.0f, -4.0f).eqTypes (0, 0, 2).lowCut (180.0f)
        .highCut (4500.0f).output (1.2f).wetGain (3.9f)
        .feedbackLane (-0.8f, 0.8f),
    // 15
    Program ("Octave Ghost", "Vocal")
        .mix (0.3f).time (1000.0f).delayTilt (-0.2f).feedback (0.5f).shimmer (0.25f).width (0.45f).duck (0.4f)
        .sync (true).division (6).spread (0.2f).diffuse (0.3f)
        .lowCut (200.0f).highCut (10000.0f).output (1.0f).wetGain (2.4f)
        .shimmerLane (0.5f, 0.6f),
    // 16
    Program ("Sub Octave Throw", "Vocal")
        .mix (0.3f).time (500.0f).delayTilt (-0.2f).feedback (0.45f).shimmer (0.35f).shimmerInterval (0).width (0.25f)
        .duck (0.5f)
        .sync (true).spread (0.2f)
        .lowCut (90.0f).highCut (6000.0f).output (1.1f).wetGain (3.6f),
    // 17
    Program ("Vowel Smear", "Vocal")
        .mix (0.35f).time (350.0f).feedback (0.5f).width (0.4f).motion (0.35f)
        .spread (0.2f).diffuse (0.55f).lfo1ToDelay (0.2f).lfoRate (0.35f).lfoShape (1)
        .lowCut (180.0f).highCut (10000.0f).output (1.3f).wetGain (2.2f)
        .modLane (0.3f, 0.4f)
        .delayShape (4, 0.8f),
    // 18
    Program ("Snare Throw", "Drums")
        .mix (0.3f).time (500.0f).delayTilt (-0.2f).feedback (0.5f).width (0.5f).duck (0.35f)
        .sync (true).spread (0.2f).diffuse (0.25f)
        .lowCut (350.0f).highCut (9500.0f).output (0.7f).wetGain (5.2f)
        .transientWidth (2),
    // 19
    Program ("Tight 8th Slap", "Drums")
        .mix (0.25f).time (250.0f).feedback (0.2f).width (0.25f)
        .sync (true).division (2).spread (0.2f)
        .lowCut (200.0f).highCut (11000.0f).output (0.6f).wetGain (6.8f)
        .transientWidth (1),
    // 20
    Program ("Hat Ping", "Drums")
        .mix (0.25f).time (125.0f).delayTilt (0.7f).feedback (0.4f).width (0.6f)
        .sync (true).division (0).spread (0.6f)
        .lowCut (2000.0f).highCut (18000.0f).output (0.5f).wetGain (10.49f)
        .panLane (-1.0f, 0.6f),
    // 21
    Program ("Room Double", "Drums")
        .mix (0.25f).time (18.0f).delayCurve (0.8f).feedback (0.3f).width (0.6f)
        .spread (0.2f).diffuse (0.7f)
        .lowCut (150.0f).highCut (8000.0f).output (0.6f).wetGain (4.5f)
        .diffuseSwirl (0.5f).stereoMode (1),
    // 22
    Program ("Dub Drum", "Drums")
        .mix (0.35f).time (375.0f).delayTilt (-0.2f).feedback (0.72f).width (0.4f)
        .sync (true).division (3).spread (0.3f).drive (0.35f).lfo1ToDelay (0.08f).lfoRate (0.3f)
        .lowCut (250.0f).highCut (3800.0f).output (1.0f).wetGain (3.0f)
        .feedbackLane (-0.6f, 0.7f),
    // 23
    Program ("Reverse Hit", "Drums")
        .mix (0.4f).time (500.0f).feedback (0.35f).width (0.45f).duck (0.8f).motion (0.3f)
        .sync (true).spread (0.2f).diffuse (0.6f)
        .lowCut (160.0f).highCut (13000.0f).output (1.0f).wetGain (4.0f)
        .delayShape (5, 1.0f),
    // 24
    Program ("Break Stutter", "Drums")
        .mix (0.4f).time (125.0f).feedback (0.65f).width (0.3f)
        .sync (true).division (0).spread (0.2f).lfo1ToDelay (0.3f).lfoShape (3).lfoSync (true)
        .lowCut (120.0f).highCut (12000.0f).output (0.9f).wetGain (2.6f),
    // 25
    Program ("Perc Scatter", "Drums")
        .mix (0.3f).time (300.0f).feedback (0.4f).width (0.6f)
        .spread (0.2f).lfo1ToDelay (0.4f).lfoRate (2.5f).lfoShape (2)
        .lowCut (200.0f).highCut (14000.0f).output (0.8f).wetGain (4.2f)
        .panLane (1.0f, 1.0f)
        .delayShape (3, 1.0f).shuffler (2),
    // 26
    Program ("Sub Thicken", "Bass")
        .mix (0.25f).time (14.0f).delayTilt (-1.0f).delayCurve (0.5f).feedback (0.1f)
        .lowCut (25.0f).highCut (2500.0f).output (0.7f).wetGain (4.8f)
        .monoGuard (3),
    // 27
    Program ("808 Tail", "Bass")
        .mix (0.3f).time (500.0f).delayTilt (-0.7f).delayCurve (1.3f).feedback (0.55f).width (0.05f)
        .sync (true).drive (0.2f)
        .lowCut (30.0f).highCut (1600.0f).output (1.4f).wetGain (2.0f)
        .feedbackLane (-0.9f, 0.9f)
        .monoGuard (3),
    // 28
    Program ("Reese Space", "Bass")
        .mix (0.3f).time (220.0f).delayTilt (-0.2f).feedback (0.35f).width (0.55f)
        .spread (0.5f).lfo1ToDelay (0.25f).lfoRate (0.15f)
        .lowCut (180.0f).highCut (7000.0f).output (1.2f).wetGain (1.6f)
        .stereoMode (3).shuffler (1).monoGuard (2),
    // 29
    Program ("Dub Bass", "Bass")
        .mix (0.3f).time (375.0f).delayTilt (-0.6f).feedback (0.58f).width (0.1f)
        .sync (true).division (3).spread (0.05f).drive (0.3f)
        .lowCut (60.0f).highCut (2200.0f).output (1.3f).wetGain (2.9f)
        .feedbackLane (-0.7f, 0.6f)
        .monoGuard (3),
    // 30
    Program ("Harmonic Late", "Bass")
        .mix (0.3f).time (500.0f).feedback (0.3f).width (0.35f)
        .spread (0.2f).drive (0.15f)
        .lowCut (400.0f).highCut (10000.0f).output (0.9f).wetGain (5.0f)
        .delayShape (5, 0.9f),
    // 31
    Program ("Octave Shadow", "Bass")
        .mix (0.3f).time (500.0f).delayTilt (-0.2f).feedback (0.3f).shimmer (0.3f).shimmerInterval (0).width (0.15f)
        .sync (true).spread (0.2f)
        .lowCut (60.0f).highCut (5000.0f).output (1.0f).wetGain (3.1f)
        .shimmerLane (-0.6f, 0.6f)
        .monoGuard (2),
    // 32
    Program ("Bass Width Lite", "Bass")
        .mix (0.3f).time (35.0f).delayTilt (0.3f).feedback (0.1f).width (0.45f)
        .spread (0.45f)
        .lowCut (250.0f).highCut (12000.0f).output (0.6f).wetGain (5.6f)
        .stereoMode (2).monoGuard (3).transientWidth (1),
    // 33
    Program ("Clean Slap 60s", "Guitar")
        .mix (0.3f).time (120.0f).delayTilt (-0.1f).feedback (0.18f).width (0.15f)
        .spread (0.2f).drive (0.1f).lfo1ToDelay (0.05f).lfoRate (0.8f)
        .lowCut (150.0f).highCut (5500.0f).output (0.6f).wetGain (6.4f),
    // 34
    Program ("Surf Spring", "Guitar")
        .mix (0.35f).time (32.0f).feedback (0.62f).width (0.35f)
        .spread (0.2f).drive (0.15f).diffuse (0.65f)
        .lowCut (300.0f).highCut (5000.0f).output (1.5f).wetGain (1.8f)
        .delayShape (3, 0.5f).diffuseSwirl (0.6f),
    // 35
    Program ("Dotted Lead", "Guitar")
        .mix (0.3f).time (375.0f).delayTilt (-0.2f).feedback (0.48f).width (0.5f).duck (0.35f)
        .sync (true).division (3).spread (0.45f)
        .lowCut (200.0f).highCut (9000.0f).output (0.7f).wetGain (4.6f)
        .stereoMorph (1),
    // 36
    Program ("Tape Lead", "Guitar")
        .mix (0.3f).time (500.0f).delayTilt (-0.2f).feedback (0.52f).width (0.3f)
        .sync (true).spread (0.2f).drive (0.35f).lfo1ToDelay (0.12f).lfoRate (0.7f)
        .lowCut (150.0f).highCut (6000.0f).output (1.0f).wetGain (3.8f)
        .feedbackLane (-0.5f, 0.5f),
    // 37
    Program ("Shoegaze Wall", "Guitar")
        .mix (0.55f).time (650.0f).delayTilt (-0.2f).feedback (0.85f).shimmer (0.2f).width (0.9f)
        .spread (0.7f).drive (0.25f).diffuse (0.75f).lfo1ToDelay (0.2f).lfoRate (0.3f)
        .lowCut (150.0f).highCut (10000.0f).output (0.28f).wetGain (-2.6f)
        .stereoMode (1).stereoMorph (3),
    // 38
    Program ("Ambient Swell", "Guitar")
        .time (1200.0f).delayTilt (-0.2f).feedback (0.75f).width (0.7f).duck (0.85f)
        .spread (0.4f).diffuse (0.6f)
        .lowCut (200.0f).highCut (9000.0f).output (1.7f).wetGain (0.4f),
    // 39
    Program ("String Bloom", "Guitar")
        .mix (0.4f).time (900.0f).delayTilt (-0.2f).feedback (0.68f).shimmer (0.2f).width (0.6f).keylock (0.3f)
        .spread (0.2f).diffuse (0.5f)
        .lowCut (180.0f).highCut (11000.0f).output (1.5f).wetGain (1.0f)
        .shimmerLane (0.7f, 0.8f),
    // 40
    Program ("Funk Gate", "Guitar")
        .mix (0.3f).time (125.0f).feedback (0.25f).width (0.35f).duck (0.9f)
        .sync (true).division (0).spread (0.2f)
        .lowCut (400.0f).highCut (8000.0f).output (0.5f).wetGain (7.0f)
        .transientWidth (2),
    // 41
    Program ("Keys Quarter", "Keys & Synth")
        .mix (0.3f).time (500.0f).delayTilt (-0.2f).feedback (0.4f).width (0.4f)
        .sync (true).spread (0.35f)
        .lowCut (200.0f).highCut (10000.0f).output (0.7f).wetGain (4.3f),
    // 42
    Program ("Pluck Cascade", "Keys & Synth")
        .mix (0.35f).time (250.0f).feedback (0.55f).width (0.5f)
        .sync (true).division (2).spread (0.2f)
        .lowCut (180.0f).highCut (13000.0f).output (0.9f).wetGain (3.3f)
        .panLane (1.0f, 0.5f)
        .delayShape (5, 0.9f),
    // 43
    Program ("Arp Glass", "Keys & Synth")
        .mix (0.35f).time (166.7f).delayTilt (-0.2f).feedback (0.5f).shimmer (0.15f).width (0.6f)
        .sync (true).division (1).spread (0.5f)
        .lowCut (500.0f).highCut (16000.0f).output (1.0f).wetGain (3.7f)
        .shimmerLane (0.8f, 0.9f)
        .stereoMode (3),
    // 44
    Program ("Pad Bloom", "Keys & Synth")
        .time (1500.0f).delayTilt (-0.2f).feedback (0.78f).width (0.75f).duck (0.3f)
        .spread (0.5f).diffuse (0.65f)
        .lowCut (150.0f).highCut (10000.0f).output (1.8f).wetGain (0.1f)
        .stereoMorph (2),
    // 45
    Program ("Bell Tail", "Keys & Synth")
        .mix (0.35f).time (450.0f).feedback (0.7f).shimmer (0.1f).width (0.5f).keylock (0.4f)
        .spread (0.2f)
        .lowCut (300.0f).highCut (15000.0f).output (1.2f).wetGain (2.1f)
        .delayShape (4, 1.0f),
    // 46
    Program ("Stab Echo", "Keys & Synth")
        .mix (0.3f).time (250.0f).delayTilt (-0.2f).feedback (0.35f).width (0.45f).duck (0.45f)
        .sync (true).division (2).spread (0.2f)
        .lowCut (300.0f).highCut (9000.0f).output (0.6f).wetGain (5.4f)
        .transientWidth (2),
    // 47
    Program ("Lead Throw", "Keys & Synth")
        .mix (0.3f).time (750.0f).delayTilt (-0.2f).feedback (0.5f).width (0.45f).duck (0.65f)
        .sync (true).division (5).spread (0.2f).lfo1ToDelay (0.06f).lfoRate (0.4f)
        .lowCut (250.0f).highCut (10000.0f).output (0.7f).wetGain (5.0f),
    // 48
    Program ("EP Space", "Keys & Synth")
        .mix (0.35f).time (380.0f).delayTilt (-0.2f).feedback (0.45f).width (0.5f)
        .spread (0.2f).diffuse (0.3f).lfo1ToDelay (0.18f).lfoRate (0.45f).lfoShape (1)
        .lowCut (140.0f).highCut (7000.0f).output (1.0f).wetGain (3.5f)
        .stereoMode (2),
    // 49
    Program ("Fifth Halo", "Keys & Synth")
        .mix (0.4f).time (800.0f).delayTilt (-0.2f).feedback (0.7f).shimmer (0.4f).shimmerInterval (1).width (0.6f)
        .keylock (0.5f)
        .spread (0.2f).diffuse (0.45f)
        .lowCut (200.0f).highCut (13000.0f).output (1.6f).wetGain (0.8f)
        .shimmerLane (0.5f, 0.6f),
    // 50
    Program ("Dotted Pulse", "Rhythmic")
        .mix (0.35f).time (375.0f).delayTilt (-0.2f).feedback (0.6f).width (0.4f)
        .sync (true).division (3).spread (0.2f).drive (0.1f)
        .lowCut (200.0f).highCut (11000.0f).output (0.9f).wetGain (3.2f)
        .lrLane (1.0f, 0.3f),
    // 51
    Program ("Triplet Roll", "Rhythmic")
        .mix (0.35f).time (166.7f).delayTilt (-0.2f).feedback (0.7f).width (0.5f)
        .sync (true).division (1).spread (0.4f)
        .lowCut (150.0f).highCut (12000.0f).output (1.1f).wetGain (2.5f)
        .feedbackLane (0.4f, 0.5f),
    // 52
    Program ("16th Stutter", "Rhythmic")
        .mix (0.45f).time (125.0f).feedback (0.8f).width (0.3f)
        .sync (true).division (0).spread (0.2f).lfo1ToDelay (0.25f).lfoShape (3).lfoSync (true).lfoDivision (2)
        .lowCut (150.0f).highCut (9000.0f).output (1.3f).wetGain (1.2f),
    // 53
    Program ("Gallop", "Rhythmic")
        .mix (0.35f).time (375.0f).feedback (0.5f).width (0.4f)
        .sync (true).division (3).spread (0.2f)
        .lowCut (150.0f).highCut (12000.0f).output (0.9f).wetGain (3.6f)
        .panLane (-1.0f, 0.5f)
        .delayShape (2, 0.7f),
    // 54
    Program ("Half-Time Wash", "Rhythmic")
        .mix (0.45f).time (1000.0f).delayTilt (-0.2f).feedback (0.75f).width (0.65f).duck (0.35f)
        .sync (true).division (6).spread (0.2f).diffuse (0.55f)
        .lowCut (180.0f).highCut (8000.0f).output (1.5f).wetGain (0.7f),
    // 55
    Program ("Band Sequencer", "Rhythmic")
        .mix (0.4f).time (500.0f).feedback (0.55f).width (0.5f)
        .sync (true).spread (0.2f).morph (0.4f).lfo1ToDelay (0.3f).lfoShape (1).lfoSync (true).lfoDivision (8)
        .lowCut (120.0f).highCut (12000.0f).output (1.0f).wetGain (2.7f)
        .delayShape (2, 1.0f).delayTarget (5, 1.0f),
    // 56
    Program ("Sync Riser", "Rhythmic")
        .mix (0.45f).time (125.0f).feedback (0.88f).shimmer (0.2f).width (0.6f).motion (0.5f)
        .sync (true).division (0).spread (0.2f).lfo1ToDelay (0.35f).lfoShape (1).lfoSync (true).lfoDivision (8)
        .lowCut (200.0f).highCut (12000.0f).output (1.9f).wetGain (-0.5f)
        .shimmerLane (0.6f, 0.7f)
        .delayShape (5, 1.0f),
    // 57
    Program ("Poly Drift", "Rhythmic")
        .mix (0.35f).time (750.0f).delayTilt (-0.2f).feedback (0.55f).width (0.6f)
        .sync (true).division (5).spread (0.6f).lfo1ToDelay (0.3f).lfoRate (0.35f).lfoShape (2)
        .lowCut (120.0f).highCut (12000.0f).output (1.0f).wetGain (2.6f)
        .modLane (-0.5f, 0.6f)
        .shuffler (1),
    // 58
    Program ("Highs Late", "Spectral")
        .mix (0.4f).time (900.0f).delayTilt (1.0f).delayCurve (1.5f).feedback (0.4f).width (0.4f)
        .spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (1.1f).wetGain (3.0f),
    // 59
    Program ("Lows Late", "Spectral")
        .mix (0.4f).time (900.0f).delayTilt (-1.0f).delayCurve (1.5f).feedback (0.4f).width (0.3f)
        .spread (0.2f)
        .lowCut (120.0f).highCut (10000.0f).output (1.1f).wetGain (2.8f),
    // 60
    Program ("Mid Valley", "Spectral")
        .mix (0.4f).time (800.0f).feedback (0.45f).width (0.45f)
        .spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (1.1f).wetGain (2.9f)
        .delayShape (1, 1.0f),
    // 61
    Program ("One Band Late", "Spectral")
        .mix (0.45f).time (1000.0f).feedback (0.55f).width (0.35f)
        .spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (1.2f).wetGain (3.4f)
        .delayShape (4, 1.0f),
    // 62
    Program ("Four Band Steps", "Spectral")
        .mix (0.4f).time (1200.0f).feedback (0.45f).width (0.45f)
        .spread (0.35f)
        .lowCut (120.0f).highCut (12000.0f).output (1.1f).wetGain (3.1f)
        .delayShape (2, 1.0f),
    // 63
    Program ("Comb Ripple", "Spectral")
        .mix (0.4f).time (25.0f).feedback (0.82f).width (0.3f)
        .spread (0.2f).lfo1ToDelay (0.1f).lfoRate (0.12f)
        .lowCut (120.0f).highCut (15000.0f).output (2.2f).wetGain (-1.2f)
        .delayShape (3, 1.0f),
    // 64
    Program ("Spectral Arp", "Spectral")
        .mix (0.4f).time (500.0f).feedback (0.5f).width (0.3f).keylock (0.5f)
        .sync (true).spread (0.2f).morph (0.5f).lfo1ToDelay (0.5f).lfoShape (3).lfoSync (true).lfoDivision (2)
        .lowCut (120.0f).highCut (12000.0f).output (1.2f).wetGain (2.3f)
        .delayShape (2, 1.0f).delayTarget (5, 1.0f),
    // 65
    Program ("Curve Sweep", "Spectral")
        .mix (0.55f).time (1100.0f).feedback (0.64f).width (0.28f)
        .spread (0.35f).diffuse (0.45f).morph (0.25f).lfo1ToDelay (0.35f).lfoRate (0.11f)
        .lowCut (140.0f).highCut (12000.0f).output (2.48f).wetGain (2.63f)
        .delayShape (1, 0.8f).delayTarget (4, 0.85f).stereoMode (2).stereoMorph (1),
    // 66
    Program ("Tuned Resonator", "Spectral")
        .mix (0.35f).time (12.0f).feedback (0.9f).width (0.3f).keylock (1.0f)
        .spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (2.9f).wetGain (-3.8f)
        .keyGlide (0.1f),
    // 67
    Program ("Spectral Freeze", "Spectral")
        .mix (0.55f).time (500.0f).delayTilt (-0.2f).feedback (0.5f).freeze (true).width (0.65f).motion (0.3f)
        .spread (0.2f).diffuse (0.5f)
        .lowCut (120.0f).highCut (12000.0f).output (1.9f).wetGain (-2.0f)
        .stereoMode (1),
    // 68
    Program ("Reverse Spectrum", "Spectral")
        .mix (0.45f).time (1400.0f).feedback (0.5f).width (0.45f).motion (0.4f)
        .spread (0.2f).morph (0.35f)
        .lowCut (120.0f).highCut (12000.0f).output (1.2f).wetGain (2.5f)
        .delayShape (5, 1.0f).delayTarget (6, 1.0f),
    // 69
    Program ("Band Scatter", "Spectral")
        .mix (0.4f).time (700.0f).feedback (0.5f).width (0.7f)
        .spread (0.2f).morph (0.5f).lfo1ToDelay (0.45f).lfoRate (1.2f).lfoShape (2)
        .lowCut (120.0f).highCut (12000.0f).output (1.2f).wetGain (2.2f)
        .panLane (1.0f, 0.9f)
        .delayShape (3, 0.8f).delayTarget (1, 0.9f).shuffler (3),
    // 70
    Program ("Endless Wash", "Ambient")
        .mix (0.55f).time (1800.0f).delayTilt (-0.2f).feedback (0.93f).width (0.85f)
        .spread (0.5f).diffuse (0.8f)
        .lowCut (200.0f).highCut (9000.0f).output (2.4f).wetGain (-4.2f)
        .diffuseSwirl (0.6f).stereoMorph (3),
    // 71
    Program ("Cathedral Bloom", "Ambient")
        .time (2200.0f).delayTilt (-0.2f).feedback (0.88f).shimmer (0.25f).width (0.8f)
        .spread (0.5f).diffuse (0.85f)
        .lowCut (160.0f).highCut (11000.0f).output (2.2f).wetGain (-3.0f)
        .shimmerLane (0.7f, 0.8f)
        .stereoMode (1),
    // 72
    Program ("Glacial Drift", "Ambient")
        .time (2600.0f).delayTilt (-0.2f).feedback (0.86f).width (0.7f).motion (0.25f)
        .spread (0.2f).diffuse (0.7f).lfo1ToDelay (0.25f).lfoRate (0.05f).lfoShape (1)
        .lowCut (120.0f).highCut (8500.0f).output (2.0f).wetGain (-2.4f)
        .modLane (0.4f, 0.5f),
    // 73
    Program ("Underwater", "Ambient")
        .mix (0.45f).time (550.0f).delayTilt (-0.2f).feedback (0.7f).width (0.5f)
        .spread (0.2f).diffuse (0.5f).lfo1ToDelay (0.3f).lfoRate (0.4f)
        .eqFrequencies (200.0f, 650.0f, 2400.0f).eqGains (2.0f, 0.0f, -8.0f).eqTypes (1, 0, 4).lowCut (60.0f)
        .highCut (2800.0f).output (3.1f).wetGain (1.5f),
    // 74
    Program ("Dust Chamber", "Ambient")
        .mix (0.4f).time (320.0f).delayTilt (-0.2f).feedback (0.72f).width (0.6f)
        .spread (0.2f).drive (0.2f).diffuse (0.9f)
        .lowCut (300.0f).highCut (7000.0f).output (1.8f).wetGain (-0.8f)
        .diffuseSwirl (0.8f),
    // 75
    Program ("Slow Tide", "Ambient")
        .time (1600.0f).delayTilt (-0.2f).feedback (0.8f).width (0.7f).motion (0.4f)
        .spread (0.2f).diffuse (0.5f).lfo1ToDelay (0.4f).lfoRate (0.03f)
        .lowCut (120.0f).highCut (10000.0f).output (1.9f).wetGain (-1.8f)
        .lrLane (1.0f, 0.6f),
    // 76
    Program ("Stardust", "Ambient")
        .mix (0.45f).time (1300.0f).delayTilt (-0.2f).feedback (0.82f).shimmer (0.45f).width (0.9f)
        .spread (0.6f).diffuse (0.6f)
        .lowCut (600.0f).highCut (18000.0f).output (2.6f).wetGain (-1.0f)
        .shimmerLane (0.9f, 1.0f)
        .stereoMode (3),
    // 77
    Program ("Drone Veil", "Ambient")
        .mix (0.6f).time (3000.0f).delayTilt (-0.2f).feedback (0.92f).width (0.75f).motion (0.2f).keylock (0.6f)
        .spread (0.2f).diffuse (0.75f)
        .lowCut (100.0f).highCut (7000.0f).output (3.3f).wetGain (-5.8f)
        .keyGlide (0.5f),
    // 78
    Program ("Long Horizon", "Ambient")
        .mix (0.45f).time (3800.0f).delayTilt (-0.4f).delayCurve (0.8f).feedback (0.8f).width (0.7f)
        .spread (0.6f).diffuse (0.4f)
        .lowCut (180.0f).highCut (9000.0f).output (1.8f).wetGain (-0.2f),
    // 79
    Program ("Single Reflection", "Ambient")
        .mix (0.3f).time (260.0f).width (0.3f)
        .spread (0.2f).diffuse (0.15f)
        .lowCut (150.0f).highCut (8000.0f).output (0.5f).wetGain (8.9f),
    // 80
    Program ("Eternal Pad", "Freeze")
        .mix (0.6f).time (800.0f).delayTilt (-0.2f).feedback (0.6f).freeze (true).width (0.8f).motion (0.15f)
        .spread (0.2f).diffuse (0.7f)
        .lowCut (120.0f).highCut (12000.0f).output (2.5f).wetGain (-4.6f)
        .stereoMorph (3),
    // 81
    Program ("Frozen Air", "Freeze")
        .time (500.0f).delayTilt (-0.2f).feedback (0.35f).freeze (true).width (0.9f)
        .spread (0.7f).diffuse (0.6f)
        .lowCut (1500.0f).highCut (18000.0f).output (3.8f).wetGain (0.6f),
    // 82
    Program ("Frozen Sub", "Freeze")
        .mix (0.45f).time (500.0f).delayTilt (-0.8f).feedback (0.35f).freeze (true)
        .diffuse (0.3f)
        .lowCut (25.0f).highCut (1200.0f).output (2.1f).wetGain (-0.3f)
        .monoGuard (3),
    // 83
    Program ("Glass Drone", "Freeze")
        .mix (0.55f).time (500.0f).delayTilt (-0.2f).feedback (0.35f).shimmer (0.35f).freeze (true).width (0.7f)
        .keylock (0.7f)
        .spread (0.2f)
        .lowCut (400.0f).highCut (16000.0f).output (2.8f).wetGain (-3.4f)
        .shimmerLane (1.0f, 1.0f),
    // 84
    Program ("Frozen Chord", "Freeze")
        .time (500.0f).delayTilt (-0.2f).feedback (0.35f).freeze (true).width (0.6f).keylock (1.0f)
        .spread (0.2f).diffuse (0.4f)
        .lowCut (120.0f).highCut (12000.0f).output (2.3f).wetGain (-2.2f)
        .keyGlide (0.2f),
    // 85
    Program ("Freeze Bloom", "Freeze")
        .time (500.0f).delayTilt (-0.2f).feedback (0.35f).shimmer (0.15f).freeze (true).width (0.7f).duck (0.6f)
        .motion (0.2f)
        .spread (0.2f).diffuse (0.55f)
        .lowCut (120.0f).highCut (12000.0f).output (2.0f).wetGain (-1.4f),
    // 86
    Program ("In-Key Wash", "Key-Lock")
        .time (1400.0f).delayTilt (-0.2f).feedback (0.8f).width (0.7f).keylock (0.85f)
        .spread (0.2f).diffuse (0.6f)
        .lowCut (120.0f).highCut (10000.0f).output (1.9f).wetGain (-1.6f),
    // 87
    Program ("Hard Lock", "Key-Lock")
        .mix (0.4f).time (500.0f).delayTilt (-0.2f).feedback (0.6f).width (0.4f).keylock (1.0f)
        .sync (true).spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (1.3f).wetGain (2.0f),
    // 88
    Program ("Soft Gravity", "Key-Lock")
        .mix (0.4f).time (900.0f).delayTilt (-0.2f).feedback (0.65f).width (0.5f).keylock (0.45f)
        .spread (0.2f).diffuse (0.35f)
        .lowCut (120.0f).highCut (12000.0f).output (1.4f).wetGain (1.4f)
        .keyGlide (0.7f),
    // 89
    Program ("Slow Crystal", "Key-Lock")
        .mix (0.45f).time (1700.0f).delayTilt (-0.2f).feedback (0.78f).shimmer (0.2f).width (0.7f).keylock (0.9f)
        .spread (0.2f).diffuse (0.5f)
        .lowCut (120.0f).highCut (12000.0f).output (2.0f).wetGain (-0.9f)
        .shimmerLane (0.8f, 0.7f)
        .keyGlide (0.9f),
    // 90
    Program ("Minor Crystals", "Key-Lock")
        .mix (0.4f).time (750.0f).delayTilt (-0.2f).feedback (0.7f).shimmer (0.25f).width (0.6f).keylock (1.0f)
        .sync (true).division (5).spread (0.2f)
        .lowCut (500.0f).highCut (16000.0f).output (1.7f).wetGain (0.3f),
    // 91
    Program ("Octave Lock", "Key-Lock")
        .mix (0.4f).time (1000.0f).delayTilt (-0.2f).feedback (0.6f).shimmer (0.3f).width (0.5f).keylock (1.0f)
        .sync (true).division (6).spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (1.5f).wetGain (0.9f),
    // 92
    Program ("Lock Bloom", "Key-Lock")
        .mix (0.45f).time (1100.0f).delayTilt (-0.2f).feedback (0.75f).width (0.7f).duck (0.6f).keylock (0.7f)
        .spread (0.2f).diffuse (0.55f)
        .lowCut (120.0f).highCut (12000.0f).output (1.8f).wetGain (-0.6f),
    // 93
    Program ("Auto Lock Soft", "Key-Lock")
        .mix (0.35f).time (500.0f).delayTilt (-0.2f).feedback (0.5f).width (0.45f).keylock (0.35f)
        .sync (true).spread (0.2f).diffuse (0.25f)
        .lowCut (120.0f).highCut (12000.0f).output (1.2f).wetGain (2.4f)
        .keyGlide (0.6f),
    // 94
    Program ("Wide Bloom", "Stereo")
        .mix (0.4f).time (850.0f).delayTilt (-0.2f).feedback (0.65f).width (1.0f)
        .spread (0.8f).diffuse (0.5f)
        .lowCut (120.0f).highCut (12000.0f).output (1.4f).wetGain (1.1f)
        .stereoMode (1).stereoMorph (3).monoGuard (1),
    // 95
    Program ("Ping-Pong Quarter", "Stereo")
        .mix (0.35f).time (500.0f).delayTilt (-0.2f).feedback (0.6f).width (0.6f)
        .sync (true).spread (1.0f)
        .lowCut (120.0f).highCut (12000.0f).output (0.9f).wetGain (3.9f)
        .lrLane (1.0f, 1.0f)
        .transientWidth (1),
    // 96
    Program ("Band Panorama", "Stereo")
        .mix (0.35f).time (700.0f).delayTilt (-0.55f).delayCurve (1.8f).feedback (0.48f).width (0.28f)
        .spread (0.3f)
        .lowCut (160.0f).highCut (11000.0f).output (0.93f).wetGain (0.56f)
        .panLane (1.0f, 0.8f)
        .stereoMode (3).monoGuard (1),
    // 97
    Program ("Dissolve Sides", "Stereo")
        .mix (0.4f).time (700.0f).delayTilt (-0.2f).feedback (0.55f).width (0.9f)
        .spread (0.7f).diffuse (0.6f)
        .lowCut (120.0f).highCut (12000.0f).output (1.3f).wetGain (1.7f)
        .panLane (-1.0f, 0.7f)
        .stereoMode (2).stereoMorph (2).shuffler (3).monoGuard (1),
    // 98
    Program ("Haas Double", "Stereo")
        .mix (0.35f).time (22.0f).width (0.6f)
        .spread (1.0f)
        .lowCut (150.0f).highCut (12000.0f).output (0.5f).wetGain (6.9f)
        .lrLane (-1.0f, 1.0f)
        .monoGuard (2),
    // 99
    Program ("Tape Echo", "Lo-Fi")
        .mix (0.35f).time (375.0f).delayTilt (-0.2f).feedback (0.55f).width (0.25f)
        .sync (true).division (3).spread (0.2f).drive (0.4f).lfo1ToDelay (0.1f).lfoRate (0.6f)
        .lowCut (200.0f).highCut (4800.0f).output (1.2f).wetGain (3.7f)
        .feedbackLane (-0.6f, 0.6f),
    // 100
    Program ("Cassette Wobble", "Lo-Fi")
        .mix (0.35f).time (350.0f).delayTilt (-0.2f).feedback (0.45f).width (0.3f)
        .spread (0.2f).drive (0.25f).lfo1ToDelay (0.35f).lfoRate (1.1f).lfoShape (2)
        .lowCut (120.0f).highCut (6000.0f).output (1.3f).wetGain (3.4f),
    // 101
    Program ("Vinyl Drift", "Lo-Fi")
        .mix (0.35f).time (480.0f).delayTilt (-0.2f).feedback (0.4f).width (0.2f)
        .spread (0.2f).drive (0.15f).diffuse (0.2f).lfo1ToDelay (0.2f).lfoRate (0.33f)
        .lowCut (250.0f).highCut (7000.0f).output (1.1f).wetGain (3.8f),
    // 102
    Program ("Crushed Tape", "Lo-Fi")
        .mix (0.35f).time (250.0f).delayTilt (-0.2f).feedback (0.6f).width (0.2f)
        .sync (true).division (2).spread (0.2f).drive (0.85f).lfo1ToDelay (0.15f).lfoRate (4.0f).lfoShape (3)
        .lowCut (300.0f).highCut (3500.0f).output (1.6f).wetGain (1.9f)
        .feedbackLane (0.5f, 0.5f),
    // 103
    Program ("Dusty Slap", "Lo-Fi")
        .mix (0.3f).time (95.0f).feedback (0.15f).width (0.2f)
        .spread (0.2f).drive (0.3f).diffuse (0.3f)
        .lowCut (250.0f).highCut (5000.0f).output (0.7f).wetGain (6.1f),
    // 104
    Program ("Radio Throw", "Lo-Fi")
        .mix (0.35f).time (500.0f).delayTilt (-0.2f).feedback (0.45f).width (0.1f).duck (0.5f)
        .sync (true).spread (0.2f).drive (0.35f)
        .eqFrequencies (300.0f, 1800.0f, 3500.0f).eqGains (-6.0f, 5.0f, -6.0f).eqTypes (3, 0, 4).lowCut (400.0f)
        .highCut (3600.0f).output (5.23f).wetGain (4.1f),
    // 105
    Program ("Warped Bloom", "Lo-Fi")
        .mix (0.45f).time (900.0f).delayTilt (-0.2f).feedback (0.7f).width (0.6f).motion (0.3f)
        .spread (0.2f).drive (0.2f).diffuse (0.5f).lfo1ToDelay (0.5f).lfoRate (0.2f).lfoShape (1)
        .lowCut (120.0f).highCut (8000.0f).output (1.9f).wetGain (-0.7f),
    // 106
    Program ("One Bar Riser", "FX")
        .time (2000.0f).feedback (0.9f).shimmer (0.35f).width (0.7f).motion (0.6f)
        .sync (true).division (8).spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (2.4f).wetGain (-2.8f)
        .shimmerLane (0.5f, 0.8f)
        .delayShape (5, 1.0f),
    // 107
    Program ("Octave Riser", "FX")
        .time (500.0f).feedback (0.88f).shimmer (0.6f).width (0.6f)
        .sync (true).spread (0.2f)
        .lowCut (120.0f).highCut (12000.0f).output (2.5f).wetGain (-3.2f)
        .shimmerLane (0.7f, 0.8f)
        .delayShape (5, 0.8f),
    // 108
    Program ("Downlifter", "FX")
        .time (1000.0f).feedback (0.85f).width (0.6f).motion (0.5f)
        .sync (true).division (6).spread (0.2f).drive (0.15f).lfo1ToDelay (-0.3f).lfoShape (1).lfoSync (true)
        .lfoDivision (8)
        .lowCut (120.0f).highCut (9000.0f).output (2.1f).wetGain (-1.9f)
        .delayShape (6, 1.0f),
    // 109
    Program ("Vortex", "FX")
        .time (500.0f).delayTilt (-0.2f).feedback (0.8f).width (0.85f).motion (0.7f)
        .spread (0.2f).diffuse (0.6f).lfo1ToDelay (0.7f).lfoRate (2.2f)
        .lowCut (120.0f).highCut (12000.0f).output (2.3f).wetGain (-2.5f)
        .panLane (1.0f, 1.0f)
        .diffuseSwirl (1.0f).stereoMorph (3),
    // 110
    Program ("Spectral Shatter", "FX")
        .mix (0.45f).time (250.0f).feedback (0.6f).width (0.7f)
        .spread (0.2f).drive (0.3f).morph (0.5f).lfo1ToDelay (0.6f).lfoRate (6.0f).lfoShape (3)
        .lowCut (120.0f).highCut (12000.0f).output (1.7f).wetGain (0.2f)
        .delayShape (3, 1.0f).delayTarget (2, 1.0f).shuffler (3),
    // 111
    Program ("Gravity Well", "FX")
        .time (1500.0f).feedback (0.85f).width (0.5f).motion (0.45f).keylock (0.3f)
        .spread (0.2f).drive (0.1f).diffuse (0.5f).lfo1ToDelay (-0.25f).lfoRate (0.08f)
        .lowCut (120.0f).highCut (12000.0f).output (2.7f).wetGain (-3.6f)
        .delayShape (1, 1.0f),
    // 112
    Program ("Sub Abyss", "FX")
        .time (1200.0f).delayTilt (-0.7f).feedback (0.85f).shimmer (0.5f).shimmerInterval (0).width (0.4f)
        .spread (0.2f).diffuse (0.55f)
        .lowCut (25.0f).highCut (3000.0f).output (2.9f).wetGain (-4.0f)
        .monoGuard (3),
    // 113
    Program ("Reverse Cathedral", "Signature")
        .time (2000.0f).feedback (0.85f).shimmer (0.15f).width (0.85f).duck (0.8f)
        .spread (0.5f).diffuse (0.85f)
        .lowCut (120.0f).highCut (11000.0f).output (2.6f).wetGain (-3.3f)
        .delayShape (5, 1.0f),
    // 114
    Program ("Octave Freeze Cascade", "Signature")
        .mix (0.55f).time (900.0f).feedback (0.7f).shimmer (0.55f).freeze (true).width (0.8f)
        .spread (0.2f).diffuse (0.5f)
        .lowCut (120.0f).highCut (12000.0f).output (3.0f).wetGain (-4.4f)
        .shimmerLane (0.8f, 0.9f)
        .delayShape (2, 0.9f),
    // 115
    Program ("Detuned Phantom", "Signature")
        .mix (0.55f).time (1000.0f).delayTilt (1.0f).delayCurve (2.0f).feedback (0.72f).width (0.32f)
        .spread (0.4f).diffuse (0.7f).lfo1ToDelay (0.45f).lfoRate (0.16f).lfoShape (1)
        .lowCut (150.0f).highCut (11000.0f).output (2.8f).wetGain (1.91f)
        .modLane (0.5f, 0.45f)
        .stereoMode (3),
    // 116
    Program ("Granular Hail", "Signature")
        .mix (0.4f).time (180.0f).feedback (0.55f).width (0.7f)
        .spread (0.2f).diffuse (0.2f).lfo1ToDelay (0.8f).lfoRate (9.0f).lfoShape (3)
        .lowCut (300.0f).highCut (16000.0f).output (1.5f).wetGain (1.3f)
        .panLane (-1.0f, 1.0f)
        .delayShape (3, 1.0f).shuffler (2).transientWidth (3),
    // 117
    Program ("Tape Warp Void", "Signature")
        .mix (0.55f).time (2400.0f).delayTilt (-0.2f).feedback (0.9f).width (0.7f).motion (0.35f)
        .spread (0.2f).drive (0.5f).diffuse (0.7f).lfo1ToDelay (0.55f).lfoRate (0.12f).lfoShape (1)
        .lowCut (120.0f).highCut (5500.0f).output (3.4f).wetGain (-5.0f)
        .feedbackLane (-0.7f, 0.7f),
    // 118
    Program ("Inside Out", "Signature")
        .mix (0.45f).time (900.0f).feedback (0.6f).width (0.75f)
        .spread (0.2f).morph (0.5f)
        .lowCut (120.0f).highCut (12000.0f).output (1.4f).wetGain (1.6f)
        .panLane (1.0f, 0.8f).lrLane (-1.0f, 0.6f)
        .delayShape (1, 1.0f).delayTarget (4, 1.0f).stereoMode (3),
    // 119
    Program ("Glass Shards", "Signature")
        .mix (0.4f).feedback (0.6f).shimmer (0.4f).width (0.8f)
        .spread (0.2f).lfo1ToDelay (0.5f).lfoRate (5.0f).lfoShape (3)
        .lowCut (1200.0f).output (2.8f).wetGain (2.0f)
        .shimmerLane (1.0f, 1.0f)
        .delayShape (3, 0.9f).transientWidth (3),
    // 120
    Program ("Spectral Pan Drift", "Signature")
        .mix (0.45f).time (1100.0f).delayTilt (-0.2f).feedback (0.7f).width (0.7f).motion (0.35f)
        .spread (0.2f).diffuse (0.4f).lfo1ToDelay (0.3f).lfoRate (0.07f)
        .lowCut (120.0f).highCut (12000.0f).output (1.6f).wetGain (0.9f)
        .modLane (0.6f, 0.6f).panLane (1.0f, 1.0f)
        .stereoMorph (2),
};
// clang-format on

constexpr int shimmerIntervals[4] = { -12, 7, 12, 12 };

/** Sets a parameter to its default with host notification and no gesture. */
void setToDefault (juce::AudioProcessorValueTreeState& state, ParamId id)
{
    // The value is written as a plain value through the same path as every other write, so the
    // host hears of it.
    setParameterPlainValue (state, id, defaultPlainValue (id));
}

/** Sets a choice parameter to an index, out of its own number of choices. */
void setChoice (juce::AudioProcessorValueTreeState& state, ParamId id, int index)
{
    // choiceCount supplies the range that setParameterChoiceIndex maps the index into.
    setParameterChoiceIndex (state, id, index, choiceCount (id));
}

} // namespace

//==============================================================================
int getNumFactoryPrograms() noexcept
{
    return numFactoryPrograms;
}

const FactoryProgram* getFactoryProgram (int index) noexcept
{
    // An index outside 0..numFactoryPrograms - 1 gives nullptr. The lookups below turn that into
    // an empty string, and applying turns it into false.
    if (index < 0 || index >= numFactoryPrograms)
        return nullptr;

    return &factoryPrograms[index];
}

juce::String getFactoryProgramName (int index)
{
    // Names are stored as char pointers and read as UTF-8.
    if (auto* p = getFactoryProgram (index))
        return juce::String::fromUTF8 (p->name);

    return {};
}

juce::String getFactoryProgramCategory (int index)
{
    if (auto* p = getFactoryProgram (index))
        return juce::String::fromUTF8 (p->category);

    return {};
}

juce::Array<int> getFactoryProgramsInCategory (const juce::String& category)
{
    // Indexes are added in table order. A category no program has gives an empty array.
    juce::Array<int> group;

    for (int i = 0; i < numFactoryPrograms; ++i)
        if (getFactoryProgramCategory (i) == category)
            group.add (i);

    return group;
}

int findFactoryProgram (const juce::String& name) noexcept
{
    // Names are compared case-sensitively and the first exact match wins; no match gives -1.
    for (int i = 0; i < numFactoryPrograms; ++i)
        if (name == juce::String::fromUTF8 (factoryPrograms[i].name))
            return i;

    return -1;
}

int getStartFactoryProgram() noexcept
{
    // If the name is not found, -1 becomes 0 and the first program is used.
    return std::max (0, findFactoryProgram ("Synced Throw"));
}

int factoryShimmerSemitones (int intervalIndex) noexcept
{
    // The index is clamped to 0..3. An index of -1 gives -12 semitones, and 5 reads entry 3, which
    // is 12.
    return shimmerIntervals[juce::jlimit (0, 3, intervalIndex)];
}

bool isFactoryLaneShaped (const FactoryLaneRamp& ramp) noexcept
{
    // The test is strictly greater, so a depth of exactly 0.0001 leaves the lane unshaped.
    return ramp.depth > 0.0001f;
}

void fillFactoryTiltRamp (float* table128, float tilt, float depth) noexcept
{
    // A null table writes nothing.
    if (table128 == nullptr)
        return;

    const auto t = juce::jlimit (-1.0f, 1.0f, tilt);
    const auto d = juce::jlimit (0.0f, 1.0f, depth);

    for (int i = 0; i < 128; ++i)
    {
        const auto x = static_cast<float> (i) / 127.0f;
        // x runs from 0 at point 0 to 1 at point 127. A positive tilt puts the weight on the start
        // of the table and a negative tilt on its end.
        const auto w = t >= 0.0f ? 1.0f - x : x;
        // The point is 1 minus weight times |tilt| times depth. For feedbackLane (-0.5, 0.6),
        // point 0 is 1.0 and point 127 is 1 - 0.3 = 0.7. For (0.3, 0.5), point 0 is 0.85 and point
        // 127 is 1.0. Both inputs are already clamped, so the outer clamp only guards rounding.
        table128[i] = juce::jlimit (0.0f, 1.0f, 1.0f - w * std::abs (t) * d);
    }
}

void fillFactoryCentredRamp (float* table128, float direction, float depth) noexcept
{
    if (table128 == nullptr)
        return;

    const auto r = juce::jlimit (-1.0f, 1.0f, direction);
    const auto d = juce::jlimit (0.0f, 1.0f, depth);

    for (int i = 0; i < 128; ++i)
    {
        const auto x = static_cast<float> (i) / 127.0f;
        // The ramp starts at 0.5 and moves linearly to 0.5 + 0.5 × depth × direction at point 127.
        // lrLane (1.0, 0.4) ends at 0.7, and panLane (-1.0, 0.5) ends at 0.25.
        table128[i] = juce::jlimit (0.0f, 1.0f, 0.5f + x * 0.5f * d * r);
    }
}

// An invalid index writes nothing and returns false. Otherwise every parameter below is written in
// this order and the result is true. A locked mix or locked glide keeps its current value.
bool applyFactoryProgramParameters (juce::AudioProcessorValueTreeState& state, int index, bool mixLock, bool motionLock)
{
    const auto* program = getFactoryProgram (index);

    if (program == nullptr)
        return false;

    const auto& p = *program;
    auto& s = state;

    if (! mixLock)
        setParameterPlainValue (s, ParamId::mix, p.mix);

    setParameterPlainValue (s, ParamId::time, p.time);
    setParameterPlainValue (s, ParamId::spread, p.spread);
    // The program's lrDepth goes to lrAmt, which the reset of lane amounts just below does not
    // include.
    setParameterPlainValue (s, ParamId::lrAmt, p.lrDepth);

    // Neutral lane amounts and pitch offsets.
    for (auto id : { ParamId::dlyShift, ParamId::panDepth, ParamId::lvlAmt, ParamId::fbAmt, ParamId::shimAmt, ParamId::modAmt, ParamId::speedAmt, ParamId::shimFine, ParamId::formant })
        setToDefault (s, id);

    // A motion lock leaves glide as the user set it. Without the lock, glide returns to its
    // default.
    if (! motionLock)
        setToDefault (s, ParamId::glide);

    setParameterPlainValue (s, ParamId::wetGain, p.wetGain);

    // Every lane's morph amount returns to its default, so no lane starts mid-morph.
    for (auto id : { ParamId::morphFb, ParamId::morphPan, ParamId::morphLvl, ParamId::morphShim, ParamId::morphMod, ParamId::morphLr, ParamId::morphSpeed, ParamId::morphWidth })
        setToDefault (s, id);

    setParameterPlainValue (s, ParamId::feedback, p.feedback);
    setParameterPlainValue (s, ParamId::shimmer, p.shimmer);
    // The index becomes semitones: interval 0 writes -12 and interval 1 writes 7.
    setParameterPlainValue (s, ParamId::shimSemis, static_cast<float> (factoryShimmerSemitones (p.shimmerInterval)));
    // 0..1 maps onto 1..4 as 1 + 3w, so 0.3 gives 1.9 and 1.0 gives 4. The clamp keeps any other
    // value within 1..4.
    setParameterPlainValue (s, ParamId::width, juce::jlimit (1.0f, 4.0f, 1.0f + 3.0f * p.width));
    setParameterPlainValue (s, ParamId::duck, p.duck);
    setParameterPlainValue (s, ParamId::motion, p.motion);
    setParameterPlainValue (s, ParamId::drive, p.drive);
    setParameterPlainValue (s, ParamId::diffuse, p.diffuse);
    setParameterPlainValue (s, ParamId::diffMotion, p.diffuseSwirl);
    setParameterPlainValue (s, ParamId::morph, p.morph);
    setParameterPlainValue (s, ParamId::lfoRate, p.lfoRate);

    // Shape and division are indexes, while sync is a plain on or off switch.
    setChoice (s, ParamId::lfoShape, p.lfoShape);
    setParameterBool (s, ParamId::lfoSync, p.lfoSync);
    setChoice (s, ParamId::lfoDiv, p.lfoDivision);

    // Every modulation route is reset first. modLfo1Dly is written after the loop, so that reset
    // cannot overwrite the program's value.
    for (auto id : modParameterIds)
        setToDefault (s, id);
    setParameterPlainValue (s, ParamId::modLfo1Dly, p.lfo1ToDelay);

    // The second LFO and both slews return to their defaults, since a program carries none of
    // them.
    for (auto id : { ParamId::lfo2Rate, ParamId::lfo2Shape, ParamId::lfo2Sync, ParamId::lfo2Div, ParamId::lfo1Slew, ParamId::lfo2Slew })
        setToDefault (s, id);

    setParameterPlainValue (s, ParamId::keylock, p.keylock);
    // Key reach always returns to its default. EngineTableTimer rewrites the scale map when reach
    // moves more than 0.02 from what it last wrote.
    setToDefault (s, ParamId::keyreach);
    setParameterPlainValue (s, ParamId::keyglide, p.keyGlide);

    setParameterBool (s, ParamId::freeze, p.freeze);
    setParameterBool (s, ParamId::sync, p.sync);
    // The division choice is written whether or not sync is on.
    setChoice (s, ParamId::division, p.division);

    // These stereo choices are read back by EngineTableTimer: stereomode and shuffler decide
    // whether their tables are written or withdrawn.
    setChoice (s, ParamId::stereomode, p.stereoMode);
    setChoice (s, ParamId::stereomorph, p.stereoMorph);
    setChoice (s, ParamId::shuffler, p.shuffler);
    setChoice (s, ParamId::monoguard, p.monoGuard);
    setChoice (s, ParamId::transwidth, p.transientWidth);

    // The cuts are in Hz and the output is written as a plain value.
    setParameterPlainValue (s, ParamId::locut, p.lowCut);
    setParameterPlainValue (s, ParamId::hicut, p.highCut);
    setParameterPlainValue (s, ParamId::output, p.output);
    setParameterBool (s, ParamId::limit, p.limit);

    for (int band = 0; band < 3; ++band)
    {
        // eqBandIds gives each band's parameter ids, so band b of each program array goes to band
        // b's parameters.
        const auto& ids = eqBandIds[(size_t) band];
        setParameterPlainValue (s, ids.freq, p.eqFrequency[band]);
        setParameterPlainValue (s, ids.gain, p.eqGain[band]);
        setChoice (s, ids.type, p.eqType[band]);
        setParameterPlainValue (s, ids.slope, p.eqSlope[band]);
        setParameterPlainValue (s, ids.dyn, p.eqDynamic[band]);
    }

    // The program's Delay shape lives in the lane table, so the lane modifiers start neutral.
    setToDefault (s, ParamId::tilt);
    // With tilt and curve at their defaults, the Delay curve filled from the program is not bent
    // further by them.
    setToDefault (s, ParamId::curve);

    return true;
}

} // namespace vesk
