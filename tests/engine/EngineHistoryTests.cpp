// The histories need no zeros: a hop reads only the rows written since the last reset, and silence
// (the silent row) where a delay reaches further back.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::test
{
namespace
{

constexpr int order = 9;
constexpr double rate = 48000.0;

struct HistoryReadCase
{
    const char* name;
    std::function<void (EngineParams&)> setUp;
    float speed; // the Speed lane's value in every bin; 0 for no Speed table
};

/** Hands both histories storage with old values in every row (not the silent row), as storage that
    was never cleared holds them. */
void fillRowsWithOldValues (Engine<order>& e)
{
    const auto rows = (size_t) historyRows (e) * Engine<order>::numBins * 2;

    for (int region : { 0, 1 })
    {
        PageVector old (e.runningRegionSize (region), 0.0f);

        for (size_t i = 0; i < rows; ++i)
            old[i] = (i % 2 == 0 ? 0.75f : -0.5f) * (float) (1 + i % 7);

        e.swapRegion (region, old);
    }
}

TEST (EngineHistory, RowsNotWrittenSinceTheResetReadAsSilenceOnEveryReadPath)
{
    // Delays up to 3 s against 2 s of input: the longer delays reach rows not written yet, the
    // shorter ones rows that were. Every read path: the delayed read, the Speed lane's loop, free and
    // backwards heads, the reverse heads over the tail and the input history.
    const HistoryReadCase cases[] = {
        { "delay and feedback", [] (EngineParams&) {}, 0.0f },
        { "speed loop", [] (EngineParams& p)
          { p.speedMode = 0; },
          0.5f },
        { "speed loop backwards", [] (EngineParams& p)
          { p.speedMode = 0; },
          -1.0f },
        { "speed free", [] (EngineParams& p)
          { p.speedMode = 1; },
          1.5f },
        { "reverse total, tail", [] (EngineParams& p)
          {
              p.revMix = 1.0f;
              p.revAnchor = 1;
              p.revSource = 1;
              p.revLengthBeats = 1.0f;
          },
          0.0f },
        { "reverse curve, input", [] (EngineParams& p)
          {
              p.revMix = 1.0f;
              p.revAnchor = 0;
              p.revSource = 0;
              p.revLengthBeats = 1.0f;
          },
          0.0f },
    };

    const auto in = noise ((size_t) (2.0 * rate));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = defaultEngineParams();
        p.mix = 1.0f;
        p.feedback = 0.7f;
        p.delayMs = 3000.0f;
        c.setUp (p);

        auto clean = makePreparedEngine<order> (rate);
        auto stale = makePreparedEngine<order> (rate);

        for (auto* e : { clean.get(), stale.get() })
        {
            if (c.speed != 0.0f)
                publishConstant (e->binTableRing (BinTableRing::speed), c.speed);

            startWith (*e, p);
        }

        fillRowsWithOldValues (*stale);

        const auto a = runMono (*clean, in, p);
        const auto b = runMono (*stale, in, p);
        EXPECT_GT (rms (a, a.size() / 2, a.size() / 2), 1.0e-4) << "the wet path plays";
        EXPECT_TRUE (a == b) << "old rows reached the output";

        // After a reset the rows hold what was played before; the engine plays as a new one.
        stale->reset();
        fillRowsWithOldValues (*stale);
        const auto again = runMono (*stale, in, p);
        EXPECT_TRUE (a == again) << "rows from before the reset reached the output";
    }
}

TEST (EngineHistory, PreparingBacksEveryPageUnlessTheOwnerBacksThemLater)
{
    // Alone, an engine has every history page backed once prepared; an owner that backs them on a
    // thread of its own gets the silent row and the first quarter second's rows, and the rest from
    // historyPopulation, whose counter then follows.
    auto alone = makePreparedEngine<order> (rate);
    EXPECT_EQ (alone->historyPopulation().from, alone->historyFloats());
    EXPECT_EQ (alone->historyPopulation().from, alone->historyPopulation().to);

    auto owned = std::make_unique<Engine<order>>();
    owned->setBackHistoriesLater (true);
    owned->prepare (rate, 4.0);
    const auto rowFloats = (size_t) Engine<order>::numBins * 2;
    const auto population = owned->historyPopulation();
    EXPECT_GE (population.from, (size_t) (0.25 * rate / Engine<order>::hopSize) * rowFloats);
    EXPECT_LT (population.from, owned->historyFloats() / 2);
    EXPECT_EQ (population.to, owned->historyFloats());

    const auto silentRow = owned->historyFloats() - rowFloats;

    for (size_t i = silentRow; i < owned->historyFloats(); ++i)
    {
        ASSERT_EQ (population.first[i], 0.0f) << i;
        ASSERT_EQ (population.second[i], 0.0f) << i;
    }

    // A preparation at the same rate keeps the storage and what is backed of it.
    // (What the owner's thread does: back the pages and say so through the population's counter.)
    population.populated->store (owned->historyFloats());
    EXPECT_EQ (owned->historyPopulation().from, owned->historyFloats());
    owned->prepare (rate, 4.0);
    EXPECT_EQ (owned->historyPopulation().first, population.first);
    EXPECT_EQ (owned->historyPopulation().second, population.second);
    EXPECT_EQ (owned->historyPopulation().from, owned->historyFloats());

    // A new rate brings new storage with only the head start backed.
    owned->prepare (2.0 * rate, 4.0);
    EXPECT_LT (owned->historyPopulation().from, owned->historyFloats() / 2);
}

} // namespace
} // namespace vesk::test
