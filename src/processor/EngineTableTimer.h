#pragma once

#include "model/ParameterIds.h"
#include "processor/EngineSet.h"
#include "processor/MidiKeyInput.h"
#include "processor/ProcessorParameters.h"
#include "processor/StereoActivity.h"

namespace vesk
{

/** What the engine-table timer last wrote into the engines, so that a tick writes only the tables
    whose inputs changed. Sentinels until the first tick (and after a reset) make every table be
    written then. */
struct TableTimerState
{
    int lastKeyRoot = -999;
    int lastScaleIndex = -999;
    float lastKeyReach = -999.0f;
    int lastMonoMakerIndex = -999;
    int lastShufflerIndex = -999;
    int lastStereoMode = -999;
    float lastRevSplitHz = -999.0f;
    int lastRevSide = -999;
    int lastEqType[3] { -1, -1, -1 };
    float lastEqFreq[3] { -1.0f, -1.0f, -1.0f };
    float lastEqGain[3] { -999.0f, -999.0f, -999.0f };
    float lastEqSlope[3] { -1.0f, -1.0f, -1.0f };
    float lastEqDyn[3] { -999.0f, -999.0f, -999.0f };
    int lastEqLinear = -1;
    bool dynEqPublished = false;
    int lastHeldClassMask = -1;
};

/** The parameter-driven tables of every engine (scale and note maps, output and dynamic EQ, stereo
    band, reverse split, stereo mode), rewritten by the timer when their inputs changed. Message thread
    (or the offline audio callback), under the engine-settings lock. */
class EngineTableTimer
{
public:
    /** Writes the tables whose inputs changed since the last update into every engine; the stereo
        band's use goes to stereoActivity. */
    void update (const RawParameters& raw, const MidiKeyInput& midiKey, EngineSet& engines, StereoActivity& stereoActivity);

    /** Every table is written again at the next update. */
    void reset() noexcept { state = TableTimerState(); }

    TableTimerState state;

private:
    static void publishNoteMap (EngineSet& engines, int mask) noexcept;
    static void publishDynamicEqTables (EngineSet& engines, const int types[3], const float freqs[3], const float slopes[3], const float dyns[3]) noexcept;
    static void publishStereoModeTables (EngineSet& engines, int mode) noexcept;
};

} // namespace vesk
