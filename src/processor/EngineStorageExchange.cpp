#include "EngineStorageExchange.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace vesk
{

EngineStorageBuilder::Sizes EngineStorageExchange::sizesFor (bool multiResOn, int order)
{
    EngineStorageBuilder::Sizes sizes ((size_t) (EngineSet::numEngines * regionsPerEngine), 0);

    engines.forEachWithIndex ([&] (auto& e, int index)
                              {
                                if (EngineSet::runsIn (index, multiResOn, order))
                                    for (int r = 0; r < regionsPerEngine; ++r)
                                        sizes[(size_t) (index * regionsPerEngine + r)] = e.runningRegionSize (r); });

    return sizes;
}

bool EngineStorageExchange::obtain (bool multiResOn, int order, Storage& storage, bool offline)
{
    const auto sizes = sizesFor (multiResOn, order);

    // Offline the change is applied by the next block, which waits for it.
    if (offline)
    {
        if (storageBuilder != nullptr)
            storageBuilder->cancel();

        storage = EngineStorageBuilder::build (sizes);
        return true;
    }

    if (storageBuilder == nullptr)
        storageBuilder = std::make_unique<EngineStorageBuilder>();

    // Once the storage is taken, storage ordered for any other size is no longer wanted.
    if (storageBuilder->take (sizes, storage))
    {
        storageBuilder->cancel();
        return true;
    }

    storageBuilder->order (sizes);
    return false;
}

void EngineStorageExchange::install (bool multiResOn, int order, Storage& storage, bool underCallbackLock) noexcept
{
    const bool runningMultiRes = engines.isMultiResRunning();
    const int runningOrder = engines.getActiveOrder();

    engines.forEachWithIndex ([&] (auto& e, int index)
                              {
                                const bool runsNow = EngineSet::runsIn (index, runningMultiRes, runningOrder);
                                const bool runsAfter = EngineSet::runsIn (index, multiResOn, order);
                                auto* regions = storage.data() + index * regionsPerEngine;

                                if (runsAfter && runsNow != underCallbackLock)
                                    return;

                                if (runsAfter)
                                {
                                    // Zeroed histories and lines in, the old ones out: the reset writes no megabytes.
                                    for (int r = 0; r < regionsPerEngine; ++r)
                                        e.swapRegion (r, regions[r]);

                                    e.resetOnZeroedRegions();
                                }
                                else if (runsNow && underCallbackLock)
                                {
                                    // An engine that stops keeps no history and no diffusion line; a reset in
                                    // pieces it was in ends here.
                                    for (int r = 0; r < regionsPerEngine; ++r)
                                        e.swapRegion (r, regions[r]);

                                    e.cancelReset();
                                } });
}

void EngineStorageExchange::release (Storage& storage, bool offline)
{
    if (storage.empty())
        return;

    if (storageBuilder != nullptr && ! offline)
        storageBuilder->dispose (storage);
    else
        Storage().swap (storage);
}

void EngineStorageExchange::populateHistoriesLater()
{
    // Preparing backed only the history rows of the first quarter second; the storage builder's thread
    // backs the rest long before the hops reach them, so no page is first touched by the audio thread.
    // Where the system cannot back pages without writing them, preparing has zeroed every row itself,
    // before the engines run, and there is nothing left to back.
    if (! canPopulatePages())
    {
        static std::atomic<bool> said { false };

        if (! said.exchange (true))
            juce::Logger::writeToLog ("Engine histories: this system cannot back memory pages without writing them (Linux before 5.14), "
                                      "so every history page is zeroed before the engines run, which makes preparing slower");
    }

    std::vector<PagePopulation> populations;

    engines.forEach ([&populations] (auto& e)
                     {
                         const auto population = e.historyPopulation();

                         if (population.from < population.to)
                             populations.push_back (population); });

    if (populations.empty())
        return;

    if (storageBuilder == nullptr)
        storageBuilder = std::make_unique<EngineStorageBuilder>();

    storageBuilder->populate (std::move (populations));
}

} // namespace vesk
