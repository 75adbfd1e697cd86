#pragma once

#include "EngineSet.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <memory>
#include <thread>

namespace vesk
{

/** Makes the engine pairs a change of FFT size runs for the first time on a thread of its own (allocated,
    cleared and prepared at the running rate, without histories), so that neither the message thread nor
    the audio thread waits for them. One job at a time; its pairs wait until they are adopted. Used from
    one thread (the message thread). */
class EnginePairMaker
{
public:
    EnginePairMaker() = default;
    ~EnginePairMaker() { wait(); }

    EnginePairMaker (const EnginePairMaker&) = delete;
    EnginePairMaker& operator= (const EnginePairMaker&) = delete;

    /** Starts making the pairs an arrangement runs that engines does not hold yet, unless a job runs or
        its pairs wait to be adopted. */
    void start (const EngineSet& engines, bool multiResOn, int order, double sampleRate)
    {
        if (job.joinable() || holdsPairs())
            return;

        const bool want2048 = EngineSet::pairRunsIn (11, multiResOn, order) && ! engines.pair2048.exists();
        const bool want1024 = EngineSet::pairRunsIn (10, multiResOn, order) && ! engines.pair1024.exists();
        const bool want512 = EngineSet::pairRunsIn (9, multiResOn, order) && ! engines.pair512.exists();
        done.store (false);
        madeRate = sampleRate;

        job = platform::startThreadOrRunHere ([this, want2048, want1024, want512, sampleRate]
                                              {
                                                  if (want2048)
                                                      made2048 = makePair<EngineSet::Engine2048> (sampleRate);

                                                  if (want1024)
                                                      made1024 = makePair<EngineSet::Engine1024> (sampleRate);

                                                  if (want512)
                                                      made512 = makePair<EngineSet::Engine512> (sampleRate);

                                                  done.store (true, std::memory_order_release); });
    }

    /** Whether a job has finished (its pairs may be adopted without waiting). */
    bool isDone() const noexcept { return ! job.joinable() || done.load (std::memory_order_acquire); }

    /** Once the job has finished: hands every pair it made to the empty slots of engines, each prepared
        again when the rate changed since (fn is called with each engine adopted and its place in the
        pair, 0 left, 1 right). */
    template <typename Fn>
    void adoptInto (EngineSet& engines, double sampleRate, Fn&& fn)
    {
        wait();
        adoptPair (engines.pair2048, made2048, sampleRate, fn);
        adoptPair (engines.pair1024, made1024, sampleRate, fn);
        adoptPair (engines.pair512, made512, sampleRate, fn);
        made2048.reset();
        made1024.reset();
        made512.reset();
    }

    /** Waits for a job that runs. */
    void wait()
    {
        if (job.joinable())
            job.join();
    }

    /** Whether a finished job's pairs wait to be adopted. */
    bool holdsPairs() const noexcept { return made2048 != nullptr || made1024 != nullptr || made512 != nullptr; }

private:
    template <typename Engine>
    static std::unique_ptr<Engine[]> makePair (double sampleRate)
    {
        auto pair = Engine::makeStereoPair();

        for (size_t i = 0; i < 2; ++i)
        {
            pair[i].setBackHistoriesLater (true);
            pair[i].setShimmerStateOnDemand (true);
            pair[i].prepare (sampleRate, 4.0, false);
        }

        return pair;
    }

    template <typename Engine, typename Fn>
    void adoptPair (EnginePairSlot<Engine>& slot, std::unique_ptr<Engine[]>& pair, double sampleRate, Fn& fn)
    {
        if (pair == nullptr || slot.exists())
            return;

        if (! (sampleRate == madeRate))
            for (size_t i = 0; i < 2; ++i)
                pair[i].prepare (sampleRate, 4.0, false);

        for (size_t i = 0; i < 2; ++i)
            fn (pair[i], (int) i);

        slot.adopt (pair);
    }

    std::thread job;
    std::atomic<bool> done { false };
    double madeRate = 0.0;
    std::unique_ptr<EngineSet::Engine2048[]> made2048;
    std::unique_ptr<EngineSet::Engine1024[]> made1024;
    std::unique_ptr<EngineSet::Engine512[]> made512;
};

} // namespace vesk
