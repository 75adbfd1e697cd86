/*
 * Rewrites the parameter-driven tables of every engine, but only those whose inputs changed since
 * the last write. The inputs are the raw parameters and the MIDI key state, and what was last
 * written is kept in state. update takes six groups in a fixed order: scale map, note map, output
 * and dynamic EQ, stereo band, reverse split and stereo mode. Each group reads its inputs and
 * compares them with the stored values, then writes or withdraws its table in each engine through
 * EngineSet::forEach, and only then stores the new inputs. Because state starts at sentinels, the
 * first update after construction or reset writes every group.
 */
#include "EngineTableTimer.h"

#include <cmath>

namespace vesk
{

namespace
{

/** A choice value as the timer reads it: rounded half away from zero, 0 when not finite. */
int tableChoice (float v) noexcept
{
    // std::lround rounds half away from zero, so 2.5 gives 3 and -0.5 gives -1. A NaN or infinite
    // value is mapped to choice 0 instead of being passed to lround, whose result would be
    // unspecified.
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

/** Whether a value differs from the one last written by more than tolerance. A value that is no number
    differs from every number, but not from another one, so it is written once, not at every tick. */
bool differs (float value, float last, float tolerance) noexcept
{
    // NaN == NaN is false, so two NaNs need their own test to count as unchanged.
    if (value == last || (std::isnan (value) && std::isnan (last)))
        return false;

    // The test is written as a negated <= so that a NaN against a number compares false and counts
    // as a change. With a tolerance of 0, any nonzero difference is a change.
    return ! (std::abs (value - last) <= tolerance);
}

// Indexed by the monofreq choice after clamping to 0..7. Entry 0 (0 Hz) means no mono maker.
constexpr float monoMakerHz[] = { 0.0f, 60.0f, 80.0f, 100.0f, 120.0f, 150.0f, 200.0f, 300.0f };
// Indexed by the shuffler choice after clamping to 0..3. Entry 0 means no shuffling.
constexpr float shufflerAmounts[] = { 0.0f, 0.35f, 0.7f, 1.0f };
} // namespace

// Last values are stored only after a group writes, so each comparison is against what the engines
// actually hold and not against the previous tick.
void EngineTableTimer::update (const RawParameters& raw, const MidiKeyInput& midiKey, EngineSet& engines, StereoActivity& stereoActivity)
{
    auto& s = state;

    // Scale map
    {
        // Relaxed loads put no order between root and scale. If the pair changes between the two
        // loads, the next tick still sees a difference from the stored pair and writes again.
        const int root = midiKey.effectiveKeyRoot.load (std::memory_order_relaxed);
        const int scale = midiKey.effectiveScaleIndex.load (std::memory_order_relaxed);
        const float reach = raw.read (ParamId::keyreach);

        // Reach only counts when it moves more than 0.02 from the last written value. With 0.50
        // written, 0.515 writes nothing and 0.53 rewrites the map, so slow drift adds up until it
        // crosses the tolerance.
        if (root != s.lastKeyRoot || scale != s.lastScaleIndex || differs (reach, s.lastKeyReach, 0.02f))
        {
            // The lambda captures root, scale and reach by value, and reach is widened to double
            // for writeScaleMap.
            engines.forEach ([=] (auto& e)
                             { e.writeScaleMap (root, scale, (double) reach); });
            s.lastKeyRoot = root;
            s.lastScaleIndex = scale;
            s.lastKeyReach = reach;
        }
    }

    // Note map
    {
        const int mask = midiKey.getHeldClassMask();

        // The mask is compared exactly, so any change in held pitch classes republishes the note
        // map.
        if (mask != s.lastHeldClassMask)
        {
            publishNoteMap (engines, mask);
            s.lastHeldClassMask = mask;
        }
    }

    // Output EQ and dynamic EQ
    {
        // All three bands are read before any decision, because writeEqTable and the dynamic EQ
        // table take the three bands together.
        int types[3];
        float freqs[3], gains[3], slopes[3], dyns[3];
        bool eqChanged = false, anyDyn = false, dynChanged = false;

        for (int b = 0; b < 3; ++b)
        {
            types[b] = tableChoice (raw.read (eqBandIds[(size_t) b].type));
            freqs[b] = raw.read (eqBandIds[(size_t) b].freq);
            gains[b] = raw.read (eqBandIds[(size_t) b].gain);
            slopes[b] = raw.read (eqBandIds[(size_t) b].slope);
            dyns[b] = raw.read (eqBandIds[(size_t) b].dyn);

            // The static EQ counts as changed on any change of type, frequency, gain or slope,
            // with no tolerance. Dynamic amounts do not feed eqChanged.
            eqChanged = eqChanged || types[b] != s.lastEqType[b] || differs (freqs[b], s.lastEqFreq[b], 0.0f)
                        || differs (gains[b], s.lastEqGain[b], 0.0f) || differs (slopes[b], s.lastEqSlope[b], 0.0f);
            // Any band with a dynamic amount beyond ±0.001 needs the dynamic table. For example,
            // dyns {0, 0.0005, -0.3} make anyDyn true through the third band alone.
            anyDyn = anyDyn || dyns[b] > 0.001f || dyns[b] < -0.001f;
            dynChanged = dynChanged || differs (dyns[b], s.lastEqDyn[b], 0.0f);
        }

        // The phase switch is reduced to 0 or 1 and compared with lastEqLinear, whose sentinel of
        // -1 forces the first write.
        const int linear = raw.on (ParamId::eqPhase) ? 1 : 0;

        if (linear != s.lastEqLinear)
            eqChanged = true;

        if (eqChanged)
        {
            engines.forEach ([&] (auto& e)
                             { e.writeEqTable (freqs, gains, types, slopes, linear != 0); });

            for (int b = 0; b < 3; ++b)
            {
                s.lastEqType[b] = types[b];
                s.lastEqFreq[b] = freqs[b];
                s.lastEqGain[b] = gains[b];
                s.lastEqSlope[b] = slopes[b];
            }

            s.lastEqLinear = linear;
        }

        // The dynamic tables also take the static types, frequencies and slopes, so a static EQ
        // change republishes them. The dynEqPublished test covers the tick on which dynamics first
        // become nonzero.
        if (anyDyn)
        {
            if (eqChanged || dynChanged || ! s.dynEqPublished)
            {
                publishDynamicEqTables (engines, types, freqs, slopes, dyns);
                s.dynEqPublished = true;
            }
        }
        else if (s.dynEqPublished)
        {
            // The table is withdrawn once, when every band falls back within ±0.001. Clearing
            // dynEqPublished stops the withdrawal from repeating on later ticks.
            engines.forEach ([] (auto& e)
                             { e.withdrawDynamicEqTable(); });
            s.dynEqPublished = false;
        }

        // Dynamic amounts are stored on every tick, written or not, so dynChanged compares with
        // the previous tick's values.
        for (int b = 0; b < 3; ++b)
            s.lastEqDyn[b] = dyns[b];
    }

    // Stereo band (mono maker and shuffler)
    {
        const int m = tableChoice (raw.read (ParamId::monofreq));
        const int sh = tableChoice (raw.read (ParamId::shuffler));

        // Indexes are compared and stored unclamped, and only the table lookup is clamped. A
        // monofreq choice of 9 reads 300 Hz (entry 7) and stores 9.
        if (m != s.lastMonoMakerIndex || sh != s.lastShufflerIndex)
        {
            const float hz = monoMakerHz[juce::jlimit (0, 7, m)];
            const float amount = shufflerAmounts[juce::jlimit (0, 3, sh)];

            // A nonzero mono maker frequency or shuffler amount writes both in one table. Only
            // when both are zero is the table withdrawn, and stereoActivity follows that choice.
            if (hz > 0.0f || amount > 0.0f)
            {
                engines.forEach ([=] (auto& e)
                                 { e.writeStereoBandTable (hz, amount); });
                stereoActivity.setStereoBandActive (true);
            }
            else
            {
                engines.forEach ([] (auto& e)
                                 { e.withdrawStereoBandTable(); });
                stereoActivity.setStereoBandActive (false);
            }

            s.lastMonoMakerIndex = m;
            s.lastShufflerIndex = sh;
        }
    }

    // Reverse split
    {
        const int side = tableChoice (raw.read (ParamId::revside));
        const float hz = raw.read (ParamId::revsplit);

        // The tolerance is 0.5% of the last written frequency. With 1000 Hz written, 1004 Hz
        // writes nothing and 1006 Hz rewrites; against the -999 sentinel the first real value
        // always differs.
        if (side != s.lastRevSide || differs (hz, s.lastRevSplitHz, 0.005f * std::abs (s.lastRevSplitHz)))
        {
            // A side below 1 withdraws the table. Side n passes n - 1 to the engines, so side 1
            // becomes 0.
            if (side < 1)
                engines.forEach ([] (auto& e)
                                 { e.withdrawReverseSplitTable(); });
            else
                engines.forEach ([=] (auto& e)
                                 { e.writeReverseSplitTable (hz, side - 1); });

            s.lastRevSide = side;
            s.lastRevSplitHz = hz;
        }
    }

    // Stereo mode
    {
        const int mode = tableChoice (raw.read (ParamId::stereomode));

        if (mode != s.lastStereoMode)
        {
            // A mode of 0 or below withdraws the stereo mode table. Any other mode is passed on
            // unchanged.
            if (mode < 1)
                engines.forEach ([] (auto& e)
                                 { e.withdrawStereoModeTable(); });
            else
                publishStereoModeTables (engines, mode);

            s.lastStereoMode = mode;
        }
    }
}

void EngineTableTimer::publishNoteMap (EngineSet& engines, int mask) noexcept
{
    engines.forEach ([mask] (auto& e)
                     { e.writeNoteMap (mask); });
}

// The arrays arrive as pointers and the lambda captures them by reference, so they must stay valid
// only while forEach runs.
void EngineTableTimer::publishDynamicEqTables (EngineSet& engines, const int types[3], const float freqs[3], const float slopes[3], const float dyns[3]) noexcept
{
    engines.forEach ([&] (auto& e)
                     { e.writeDynamicEqTable (types, freqs, slopes, dyns); });
}

void EngineTableTimer::publishStereoModeTables (EngineSet& engines, int mode) noexcept
{
    engines.forEach ([mode] (auto& e)
                     { e.writeStereoModeTable (mode); });
}

} // namespace vesk
