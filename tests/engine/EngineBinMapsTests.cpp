#include "EngineHarness.h"

#include "engine/EngineBinMaps.h"
#include "engine/KeyMaps.h"
#include "support/EngineAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace vesk::test
{
namespace
{

// Engines of one order and rate read one copy of the maps; another rate or order has its own, and the
// last engine to let go frees them.
TEST (EngineBinMaps, OneCopyPerOrderAndRate)
{
    const int before11 = EngineBinMaps<11>::liveCount();
    const int before10 = EngineBinMaps<10>::liveCount();

    {
        auto a = makePreparedEngine<11> (48000.0, 0.5);
        auto b = makePreparedEngine<11> (48000.0, 0.5);
        auto c = makePreparedEngine<11> (96000.0, 0.5);
        auto d = makePreparedEngine<10> (48000.0, 0.5);

        EXPECT_EQ (EngineAccess::binMaps (*a), EngineAccess::binMaps (*b));
        EXPECT_NE (EngineAccess::binMaps (*a), EngineAccess::binMaps (*c));
        EXPECT_EQ (EngineAccess::binMaps (*c)->sampleRate, 96000.0);
        EXPECT_EQ (EngineBinMaps<11>::liveCount(), before11 + 2);
        EXPECT_EQ (EngineBinMaps<10>::liveCount(), before10 + 1);

        // Each holds its own rate's maps: bin 20 of 2048 points is 469 Hz at 48 kHz, 938 Hz at 96 kHz.
        for (int k : { 20, 33, 700 })
        {
            EXPECT_EQ (EngineAccess::binMaps (*a)->binPitchClass[(size_t) k], pitchClassOfBin (k, 2048, 48000.0));
            EXPECT_EQ (EngineAccess::binMaps (*c)->binPitchClass[(size_t) k], pitchClassOfBin (k, 2048, 96000.0));
        }

        EXPECT_NE (EngineAccess::binMaps (*a)->binLogPos[20], EngineAccess::binMaps (*c)->binLogPos[20]);

        // Prepared again at another rate, an engine takes that rate's maps and lets go of its old ones,
        // and its diffusion reads that rate's coefficients.
        b->prepare (96000.0, 0.5);
        EXPECT_EQ (EngineAccess::binMaps (*b), EngineAccess::binMaps (*c));
        EXPECT_EQ (&EngineAccess::diffusion (*b).getCoefficients(), &EngineAccess::binMaps (*b)->diffusion);
        a->prepare (96000.0, 0.5);
        EXPECT_EQ (EngineBinMaps<11>::liveCount(), before11 + 1);
    }

    EXPECT_EQ (EngineBinMaps<11>::liveCount(), before11);
    EXPECT_EQ (EngineBinMaps<10>::liveCount(), before10);
}

// An engine plays the same whether its maps were made for it or were already held by an engine of
// another instance, and one of another rate held meanwhile changes nothing (diffusion and drift included:
// their tables are shared too).
TEST (EngineBinMaps, SharedMapsPlayAsOwnMaps)
{
    auto p = defaultEngineParams();
    p.feedback = 0.6f;
    p.spread = 0.5f;
    p.width = 1.6f;
    p.diffuse = 0.7f;
    p.drift = 0.5f;
    const auto in = noise (48000, 77u, 0.3f);

    std::vector<float> alone;
    {
        auto e = makePreparedEngine<11> (44100.0, 1.0);
        alone = runMono (*e, in, p, 480);
    }

    auto holder = makePreparedEngine<11> (44100.0, 1.0);
    auto other = makePreparedEngine<11> (48000.0, 1.0);
    auto e = makePreparedEngine<11> (44100.0, 1.0);
    ASSERT_EQ (EngineAccess::binMaps (*e), EngineAccess::binMaps (*holder));
    const auto shared = runMono (*e, in, p, 480);

    ASSERT_EQ (alone.size(), shared.size());
    EXPECT_EQ (0, std::memcmp (alone.data(), shared.data(), alone.size() * sizeof (float)));
}

// Threads preparing engines at once (the processor's preparation and the pair maker may) get one copy
// for each rate.
TEST (EngineBinMaps, PreparedFromSeveralThreadsAtOnce)
{
    constexpr int threads = 6;
    std::vector<std::unique_ptr<Engine<9>>> engines;

    for (int t = 0; t < threads; ++t)
        engines.push_back (std::make_unique<Engine<9>>());

    std::atomic<int> ready { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
                              {
                                  ++ready;
                                  while (ready.load() < threads)
                                      std::this_thread::yield();

                                  engines[(size_t) t]->prepare (t % 2 == 0 ? 32000.0 : 22050.0, 0.25); });

    for (auto& w : workers)
        w.join();

    for (int t = 2; t < threads; ++t)
        EXPECT_EQ (EngineAccess::binMaps (*engines[(size_t) t]), EngineAccess::binMaps (*engines[(size_t) (t % 2)]));

    EXPECT_NE (EngineAccess::binMaps (*engines[0]), EngineAccess::binMaps (*engines[1]));
    EXPECT_EQ (EngineAccess::binMaps (*engines[0])->sampleRate, 32000.0);
    EXPECT_EQ (EngineAccess::binMaps (*engines[1])->sampleRate, 22050.0);
}

// Before its first prepare an engine reads maps of zeros, never freed.
TEST (EngineBinMaps, UnpreparedEngineReadsZeros)
{
    Engine<10> e;
    EXPECT_EQ (EngineAccess::binMaps (e), &EngineBinMaps<10>::unprepared());
    EXPECT_EQ (EngineAccess::binMaps (e)->sampleRate, 0.0);
    EXPECT_EQ (EngineAccess::binMaps (e)->analysisWindow[100], 0.0f);
}

} // namespace
} // namespace vesk::test
