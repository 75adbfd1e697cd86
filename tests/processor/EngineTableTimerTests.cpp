#include "processor/EngineTableTimer.h"
#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

namespace vesk::test
{

namespace
{
/** The tables the timer writes, one ring each in every engine. */
enum Table
{
    scaleMap,
    noteMap,
    eqResponse,
    dynamicEq,
    stereoBand,
    reverseSplit,
    stereoMode,
    numTables
};

constexpr const char* tableNames[numTables] = { "scale map", "note map", "EQ response", "dynamic EQ", "stereo band", "reverse split", "stereo mode" };

/** What a hop of each of the six engines would latch from each table's ring now (nullptr: withdrawn). */
using Latched = std::array<std::array<const void*, 6>, numTables>;

/** Every engine pair, made and prepared without histories; raw parameters at their defaults, each
    pointed at a value of the fixture's own; the key input the timer reads the key and held notes from. */
struct TimerFixture
{
    TimerFixture()
    {
        engines.makePairsFor (true, 11, [] (auto*) {});
        engines.makePairsFor (false, 10, [] (auto*) {});
        engines.forEach ([] (auto& e)
                         { e.prepare (44100.0, 4.0, false); });

        for (int i = 0; i < numParameterIds; ++i)
        {
            values[(size_t) i].store (defaultPlainValue ((ParamId) i));
            raw.pointer ((ParamId) i) = &values[(size_t) i];
        }
    }

    void set (ParamId id, float value) { values[(size_t) hostIndex (id)].store (value); }

    /** Holds a MIDI note as a block of the audio thread would see it. */
    void hold (int note, bool on)
    {
        const auto message = on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
        midiKey.handleMessage (message.getRawData(), message.getRawDataSize());
        midiKey.updateHeldClassMask (1);
    }

    /** Every table published, so that a republish shows as a new slot and a withdrawal as none. */
    void publishEveryTable()
    {
        set (ParamId::eq2Gain, 4.0f);
        set (ParamId::eq1Dyn, -3.0f);
        set (ParamId::monofreq, 2.0f);
        set (ParamId::revside, 1.0f);
        set (ParamId::stereomode, 2.0f);
        hold (69, true);
    }

    void update() { timer.update (raw, midiKey, engines, stereoActivity); }

    Latched latch()
    {
        Latched out {};
        engines.forEachWithIndex ([&out] (auto& e, int index)
                                  {
                                      const auto i = (size_t) index;
                                      out[scaleMap][i] = EngineAccess::scaleMapRing (e).latch();
                                      out[noteMap][i] = EngineAccess::noteMapRing (e).latch();
                                      out[eqResponse][i] = EngineAccess::eqResponseRing (e).latch();
                                      out[dynamicEq][i] = EngineAccess::dynEqRing (e).latch();
                                      out[stereoBand][i] = EngineAccess::stereoBandRing (e).latch();
                                      out[reverseSplit][i] = EngineAccess::reverseSplitRing (e).latch();
                                      out[stereoMode][i] = EngineAccess::stereoModeRing (e).latch(); });
        return out;
    }

    EngineSet engines;
    std::array<std::atomic<float>, (size_t) numParameterIds> values;
    RawParameters raw;
    MidiKeyInput midiKey;
    StereoActivity stereoActivity;
    EngineTableTimer timer;
};

/** Whether every engine latches a table of its own (a new slot) for the table, rather than what it latched before. */
bool movedInEveryEngine (const Latched& before, const Latched& after, Table t)
{
    for (size_t i = 0; i < 6; ++i)
        if (after[t][i] == nullptr || after[t][i] == before[t][i])
            return false;

    return true;
}

bool withdrawnInEveryEngine (const Latched& l, Table t)
{
    for (auto* p : l[t])
        if (p != nullptr)
            return false;

    return true;
}

/** Whether every engine's EQ response is 1 + 0j in every bin. */
bool everyEqResponseIsUnity (EngineSet& engines)
{
    bool unity = true;
    engines.forEach ([&unity] (auto& e)
                     {
                         const auto* table = EngineAccess::eqResponseRing (e).latch();

                         if (table == nullptr)
                         {
                             unity = false;
                             return;
                         }

                         for (const auto v : *table)
                             unity = unity && v == std::complex<float> (1.0f, 0.0f); });
    return unity;
}
} // namespace

TEST (EngineTableTimer, ATickWithUnchangedInputsPublishesNothing)
{
    TimerFixture f;
    f.publishEveryTable();
    f.update();
    const auto first = f.latch();

    for (int t = 0; t < numTables; ++t)
        ASSERT_FALSE (withdrawnInEveryEngine (first, (Table) t)) << tableNames[t];

    for (int tick = 0; tick < 3; ++tick)
        f.update();

    EXPECT_EQ (f.latch(), first);

    // A value that is no number (a host's NaN) changes once, then stays as unchanged as any other;
    // a number after it is a change again.
    f.set (ParamId::keyreach, std::numeric_limits<float>::quiet_NaN());
    f.set (ParamId::eq3Freq, std::numeric_limits<float>::quiet_NaN());
    f.set (ParamId::eq2Dyn, std::numeric_limits<float>::quiet_NaN());
    f.set (ParamId::revsplit, std::numeric_limits<float>::quiet_NaN());
    f.set (ParamId::revside, 2.0f);
    f.update();
    const auto withNaN = f.latch();
    EXPECT_TRUE (movedInEveryEngine (first, withNaN, scaleMap));
    EXPECT_TRUE (movedInEveryEngine (first, withNaN, eqResponse));
    EXPECT_TRUE (movedInEveryEngine (first, withNaN, reverseSplit));

    f.update();
    const auto settled = f.latch();
    EXPECT_EQ (settled, withNaN);

    f.set (ParamId::keyreach, 1.0f);
    f.set (ParamId::eq3Freq, 5000.0f);
    f.set (ParamId::revsplit, 1000.0f);
    f.update();
    const auto numbersAgain = f.latch();

    for (const auto t : { scaleMap, eqResponse, reverseSplit })
        EXPECT_TRUE (movedInEveryEngine (settled, numbersAgain, t)) << tableNames[t];
}

TEST (EngineTableTimer, EachKindOfInputChangeRepublishesOnlyItsTables)
{
    struct Case
    {
        const char* name;
        std::function<void (TimerFixture&)> change;
        std::initializer_list<Table> republished;
        std::function<void (TimerFixture&)> before = nullptr; // before the first update
    };

    const Case cases[] = {
        { "key root", [] (TimerFixture& f)
          { f.midiKey.effectiveKeyRoot.store (7); },
          { scaleMap } },
        { "scale", [] (TimerFixture& f)
          { f.midiKey.effectiveScaleIndex.store (1); },
          { scaleMap } },
        { "key reach", [] (TimerFixture& f)
          { f.set (ParamId::keyreach, 1.5f); },
          { scaleMap } },
        { "held notes", [] (TimerFixture& f)
          { f.hold (64, true); },
          { noteMap } },
        { "EQ dynamic gain", [] (TimerFixture& f)
          { f.set (ParamId::eq1Dyn, 6.0f); },
          { dynamicEq } },
        // While a dynamic band is on, every change of the output EQ rewrites both tables.
        { "EQ gain", [] (TimerFixture& f)
          { f.set (ParamId::eq3Gain, -6.0f); },
          { eqResponse, dynamicEq } },
        { "EQ phase", [] (TimerFixture& f)
          { f.set (ParamId::eqPhase, 1.0f); },
          { eqResponse, dynamicEq } },
        { "EQ gain without a dynamic band", [] (TimerFixture& f)
          { f.set (ParamId::eq3Gain, -6.0f); },
          { eqResponse },
          [] (TimerFixture& f)
          { f.set (ParamId::eq1Dyn, 0.0f); } },
        { "EQ frequency", [] (TimerFixture& f)
          { f.set (ParamId::eq1Freq, 300.0f); },
          { eqResponse, dynamicEq } },
        { "EQ type", [] (TimerFixture& f)
          { f.set (ParamId::eq1Type, 1.0f); },
          { eqResponse, dynamicEq } },
        { "EQ slope", [] (TimerFixture& f)
          { f.set (ParamId::eq1Slope, 0.9f); },
          { eqResponse, dynamicEq } },
        { "mono maker", [] (TimerFixture& f)
          { f.set (ParamId::monofreq, 5.0f); },
          { stereoBand } },
        { "shuffler", [] (TimerFixture& f)
          { f.set (ParamId::shuffler, 3.0f); },
          { stereoBand } },
        { "reverse split frequency", [] (TimerFixture& f)
          { f.set (ParamId::revsplit, 2000.0f); },
          { reverseSplit } },
        { "reverse split side", [] (TimerFixture& f)
          { f.set (ParamId::revside, 2.0f); },
          { reverseSplit } },
        { "stereo mode", [] (TimerFixture& f)
          { f.set (ParamId::stereomode, 3.0f); },
          { stereoMode } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimerFixture f;
        f.publishEveryTable();

        if (c.before != nullptr)
            c.before (f);

        f.update();
        const auto before = f.latch();

        c.change (f);
        f.update();
        const auto after = f.latch();

        for (int t = 0; t < numTables; ++t)
        {
            const bool expected = std::find (c.republished.begin(), c.republished.end(), (Table) t) != c.republished.end();

            if (expected)
                EXPECT_TRUE (movedInEveryEngine (before, after, (Table) t)) << tableNames[t] << " is not republished";
            else
                EXPECT_EQ (after[(size_t) t], before[(size_t) t]) << tableNames[t] << " is republished";
        }
    }
}

TEST (EngineTableTimer, ResetMakesTheNextUpdateWriteEveryTable)
{
    TimerFixture f;
    f.publishEveryTable();
    f.update();
    const auto before = f.latch();

    f.timer.reset();
    f.update();
    const auto after = f.latch();

    for (int t = 0; t < numTables; ++t)
        EXPECT_TRUE (movedInEveryEngine (before, after, (Table) t)) << tableNames[t];

    // A table withdrawn at the last update and published since (engines that held one before they
    // were handed over) is withdrawn again only after a reset.
    f.set (ParamId::stereomode, 0.0f);
    f.update();
    f.engines.forEach ([] (auto& e)
                       { e.writeStereoModeTable (1); });
    f.update();
    EXPECT_FALSE (withdrawnInEveryEngine (f.latch(), stereoMode));

    f.timer.reset();
    f.update();
    EXPECT_TRUE (withdrawnInEveryEngine (f.latch(), stereoMode));
}

TEST (EngineTableTimer, TheNoteMapFollowsTheHeldClassMask)
{
    TimerFixture f;

    /** The pitch classes the note maps send bins to (bit c for class c), and whether every engine sends some bin somewhere. */
    auto targets = [&f] (bool& everyEngineMaps)
    {
        int classes = 0;
        everyEngineMaps = true;
        f.engines.forEach ([&] (auto& e)
                           {
                               const auto* table = EngineAccess::noteMapRing (e).latch();
                               bool maps = false;

                               if (table != nullptr)
                                   for (const auto entry : *table)
                                       if (entry >= 0)
                                       {
                                           classes |= 1 << (entry >> 16);
                                           maps = true;
                                       }

                               everyEngineMaps = everyEngineMaps && maps; });
        return classes;
    };

    bool maps = false;
    f.update();
    EXPECT_EQ (targets (maps), 0) << "no note held: no bin is sent anywhere";

    f.hold (60, true); // C
    f.hold (64, true); // E
    ASSERT_EQ (f.midiKey.getHeldClassMask(), (1 << 0) | (1 << 4));
    f.update();
    EXPECT_EQ (targets (maps), (1 << 0) | (1 << 4));
    EXPECT_TRUE (maps);

    // A released note hangs on for a second, then leaves the map.
    f.hold (64, false);
    f.midiKey.updateHeldClassMask (1000);
    f.update();
    EXPECT_EQ (targets (maps), (1 << 0) | (1 << 4));

    f.midiKey.updateHeldClassMask (100000);
    f.update();
    EXPECT_EQ (targets (maps), 1 << 0);
    EXPECT_TRUE (maps);

    f.hold (60, false);
    f.midiKey.updateHeldClassMask (100000);
    ASSERT_EQ (f.midiKey.getHeldClassMask(), 0);
    f.update();
    EXPECT_EQ (targets (maps), 0);
}

TEST (EngineTableTimer, AFlatEqWritesNoShapedTable)
{
    TimerFixture f;
    f.update();
    EXPECT_TRUE (everyEqResponseIsUnity (f.engines));
    EXPECT_TRUE (withdrawnInEveryEngine (f.latch(), dynamicEq));

    f.set (ParamId::eq2Gain, 6.0f);
    f.update();
    EXPECT_FALSE (everyEqResponseIsUnity (f.engines));

    // Back to flat, in either phase mode; gains below a hundredth of a decibel are flat too.
    f.set (ParamId::eq2Gain, 0.005f);
    f.update();
    EXPECT_TRUE (everyEqResponseIsUnity (f.engines));

    f.set (ParamId::eqPhase, 1.0f);
    f.update();
    EXPECT_TRUE (everyEqResponseIsUnity (f.engines));

    // A cut shapes at any gain.
    f.set (ParamId::eq1Type, 3.0f);
    f.update();
    EXPECT_FALSE (everyEqResponseIsUnity (f.engines));

    // A dynamic band on a flat band is published, and withdrawn once its gain is back at 0.
    f.set (ParamId::eq1Type, 0.0f);
    f.set (ParamId::eq3Dyn, 3.0f);
    f.update();
    EXPECT_TRUE (everyEqResponseIsUnity (f.engines));
    EXPECT_FALSE (withdrawnInEveryEngine (f.latch(), dynamicEq));

    f.set (ParamId::eq3Dyn, 0.0f);
    f.update();
    EXPECT_TRUE (withdrawnInEveryEngine (f.latch(), dynamicEq));
}

} // namespace vesk::test
