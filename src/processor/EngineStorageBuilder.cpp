#include "EngineStorageBuilder.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vesk
{

EngineStorageBuilder::EngineStorageBuilder()
{
    // Handing storage over moves it into this list; with room kept, cancel() and dispose() allocate
    // nothing (an offline block may cancel).
    garbage.reserve (garbageRoom);
    spareGarbage.reserve (garbageRoom);
}

EngineStorageBuilder::~EngineStorageBuilder()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        stopping.store (true);
    }

    wake.notify_all();

    if (thread.joinable())
        thread.join();
}

void EngineStorageBuilder::allocateZeroed (PageVector& storage, size_t size)
{
    storage.resize (size); // fresh pages: zeros, none backed yet

    if (populatePages (storage.data(), size))
        touchPages (storage.data(), size);
    else
        std::fill (storage.begin(), storage.end(), 0.0f);
}

EngineStorageBuilder::Storage EngineStorageBuilder::build (const Sizes& sizes)
{
    Storage storage (sizes.size());

    for (size_t i = 0; i < sizes.size(); ++i)
        allocateZeroed (storage[i], sizes[i]);

    return storage;
}

void EngineStorageBuilder::populate (std::vector<PagePopulation> toPopulate)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        populations = std::move (toPopulate);
        ++populationGeneration;
        startThread();
    }

    wake.notify_one();
}

void EngineStorageBuilder::cancelPopulate()
{
    // A slice in progress reads the storage it touches: it ends before the storage may go.
    std::unique_lock<std::mutex> l (lock);
    populations.clear();
    ++populationGeneration;
    sliceDone.wait (l, [this]
                    { return ! populating; });
}

void EngineStorageBuilder::populateStep (std::unique_lock<std::mutex>& l)
{
    // The caller holds the lock. One slice at a time, so a cancel never waits long; the pages are backed
    // and touched outside the lock (harmless even on storage that was freed meanwhile: a cancel waits
    // for the slice), the counter raised under it only while the population is still wanted. The
    // slices are small, so that the engines, taking turns, each stay well ahead of their first hops.
    constexpr size_t sliceFloats = (size_t) 1 << 15;
    auto& p = populations.back();
    const uint32_t generation = populationGeneration;

    if (p.touched < p.from)
    {
        // The rows preparing backed: touched first, as the first hops write them.
        const PagePopulation slice { p.first, p.second, p.touched, std::min (p.from, p.touched + sliceFloats) };
        populating = true;
        l.unlock();

        touchPagePair (slice.first, slice.second, slice.from, slice.to);

        l.lock();
        populating = false;
        sliceDone.notify_all();

        if (generation == populationGeneration && ! populations.empty())
        {
            populations.back().touched = slice.to;
            std::rotate (populations.begin(), populations.end() - 1, populations.end());
        }

        return;
    }

    const PagePopulation slice { p.first, p.second, p.from, std::min (p.to, p.from + sliceFloats), p.populated };
    populating = true;
    l.unlock();

    const bool backed = populatePagePair (slice.first, slice.second, slice.from, slice.to);

    if (backed)
        touchPagePair (slice.first, slice.second, slice.from, slice.to);

    l.lock();
    populating = false;
    sliceDone.notify_all();

    if (generation != populationGeneration || populations.empty())
        return;

    // Where the system cannot back them, the counter stays below these rows and the population ends
    // here: the engine may be writing them, so they are not zeroed here either, and the audio thread
    // backs them as it writes (and counts it).
    if (! backed)
    {
        populations.pop_back();
        static std::atomic<bool> said { false };

        if (! said.exchange (true))
        {
            l.unlock();
            juce::Logger::writeToLog ("Engine histories: the system could not back some history pages ahead of the audio thread, "
                                      "which backs them itself as it writes them");
            l.lock();
        }

        return;
    }

    slice.populated->store (slice.to, std::memory_order_release);
    populations.back().from = slice.to;
    populations.back().touched = slice.to;

    // The populations take turns slice by slice, so each engine's rows are touched and backed from its
    // first on.
    if (slice.to >= populations.back().to)
        populations.pop_back();
    else
        std::rotate (populations.begin(), populations.end() - 1, populations.end());
}

void EngineStorageBuilder::order (const Sizes& sizes)
{
    {
        const std::lock_guard<std::mutex> l (lock);

        const bool done = hasResult && finished == sizes;
        const bool underway = building && inProgress == sizes;

        // Storage of these sizes is done or under way: an order for others is no longer wanted.
        if (done || underway)
        {
            hasOrder = false;
            inProgressWanted = underway;
            return;
        }

        if (hasOrder && ordered == sizes)
            return;

        ordered = sizes;
        hasOrder = true;

        if (hasResult)
        {
            garbage.push_back (std::move (result));
            result.clear();
            hasResult = false;
        }

        startThread();
    }

    wake.notify_one();
}

bool EngineStorageBuilder::take (const Sizes& sizes, Storage& storage)
{
    const std::lock_guard<std::mutex> l (lock);

    if (! hasResult || finished != sizes)
        return false;

    storage.swap (result);
    result.clear();
    hasResult = false;
    return true;
}

void EngineStorageBuilder::cancel()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        hasOrder = false;
        inProgressWanted = false;

        if (! hasResult)
            return;

        garbage.push_back (std::move (result));
        result.clear();
        hasResult = false;
        startThread();
    }

    wake.notify_one();
}

void EngineStorageBuilder::dispose (Storage& storage)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        garbage.push_back (std::move (storage));
        storage.clear();
        startThread();
    }

    wake.notify_one();
}

bool EngineStorageBuilder::isBusy()
{
    const std::lock_guard<std::mutex> l (lock);
    return hasOrder || building || populating || freeing || ! populations.empty() || ! garbage.empty();
}

void EngineStorageBuilder::freeGarbage (std::unique_lock<std::mutex>& l)
{
    // The caller holds the lock. The list swaps with an empty spare of the same room, which takes the
    // handovers meanwhile; spareGarbage is this thread's alone until it is empty again.
    garbage.swap (spareGarbage);
    freeing = true;
    l.unlock();

    spareGarbage.clear();

    l.lock();
    freeing = false;
}

void EngineStorageBuilder::startThread()
{
    // The caller holds the lock.
    if (! thread.joinable())
        thread = std::thread ([this]
                              { run(); });
}

void EngineStorageBuilder::run()
{
    std::unique_lock<std::mutex> l (lock);

    for (;;)
    {
        wake.wait (l, [this]
                   { return stopping.load() || hasOrder || ! garbage.empty() || ! populations.empty(); });

        if (stopping.load())
            return;

        // An order goes before the populations (a change of FFT size is not held up), but after an order
        // the populations waiting finish before the next one, so neither waits for more than one of the
        // other.
        if (! populations.empty() && (populationsFirst || ! hasOrder))
        {
            populateStep (l);
            populationsFirst = ! populations.empty() && populationsFirst;
            continue;
        }

        populationsFirst = ! populations.empty();

        // Storage handed back is freed here, not on the thread that handed it over, after the orders.
        if (! hasOrder)
        {
            freeGarbage (l);
            continue;
        }

        inProgress = ordered;
        hasOrder = false;
        building = true;
        inProgressWanted = true;
        const Sizes sizes = inProgress;
        l.unlock();

        Storage built (sizes.size());

        for (size_t i = 0; i < sizes.size() && ! stopping.load(); ++i)
            allocateZeroed (built[i], sizes[i]);

        l.lock();
        building = false;

        if (stopping.load())
            return;

        // A finished order nobody took is replaced; a build cancelled while it ran is not kept. Either
        // is freed as storage handed back is.
        Storage replaced;

        if (inProgressWanted)
        {
            replaced.swap (result);
            result.swap (built);
            finished = sizes;
            hasResult = true;
        }
        else
        {
            replaced.swap (built);
        }

        if (! replaced.empty())
            garbage.push_back (std::move (replaced));
    }
}

} // namespace vesk
