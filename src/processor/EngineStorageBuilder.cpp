#include "EngineStorageBuilder.h"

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

    // Where the system cannot back them, the counter stays below these rows (the audio thread backs them
    // as it writes, and counts it): the population ends here.
    if (! backed)
    {
        populations.pop_back();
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
    return hasOrder || building || populating || releasing || ! populations.empty() || ! garbage.empty();
}

bool EngineStorageBuilder::findNextRelease()
{
    while (releaseStorage < spareGarbage.size())
    {
        const auto& vectors = spareGarbage[releaseStorage];

        if (releaseVector >= vectors.size())
        {
            ++releaseStorage;
            releaseVector = 0;
        }
        else if (releaseOffset >= vectors[releaseVector].size())
        {
            ++releaseVector;
            releaseOffset = 0;
        }
        else
        {
            return true;
        }
    }

    return false;
}

void EngineStorageBuilder::releaseStep (std::unique_lock<std::mutex>& l)
{
    // The caller holds the lock. Storage handed back goes back to the system a slice at a time, from a
    // while after the handover on. Tens of megabytes given back at once, just after a change of FFT
    // size, held up the audio thread's first hops over its new storage (blocks of up to two periods at
    // 192 kHz, measured on a virtual machine); given back later and in small slices, they cost those
    // blocks next to nothing. A slice is 32 pages: the system invalidates up to 33 pages one by one,
    // more by flushing every mapping of the process on every core it runs on. The memory stays a
    // fraction of a second longer.
    using Clock = std::chrono::steady_clock;
    constexpr auto firstSliceDelay = std::chrono::milliseconds (100);
    constexpr auto slicePause = std::chrono::microseconds (250);
    constexpr size_t sliceFloats = ((size_t) 128 << 10) / sizeof (float);

    if (! releasing)
    {
        if (garbage.empty())
            return;

        // The list swaps with an empty spare of the same room, which takes the next handovers.
        garbage.swap (spareGarbage);
        releasing = true;
        releaseStorage = releaseVector = releaseOffset = 0;
        nextRelease = Clock::now() + firstSliceDelay;
    }

    if (Clock::now() < nextRelease)
    {
        // An order, a population or the end goes first.
        wake.wait_until (l, nextRelease, [this]
                         { return stopping.load() || hasOrder || ! populations.empty(); });
        return;
    }

    // spareGarbage and the cursor are this thread's alone: the handovers go into garbage.
    if (! findNextRelease())
    {
        // What is left are mappings without pages: freed at once, here.
        l.unlock();
        spareGarbage.clear();
        l.lock();
        releasing = false;
        return;
    }

    auto& storage = spareGarbage[releaseStorage][releaseVector];
    const size_t count = std::min (sliceFloats, storage.size() - releaseOffset);
    float* const slice = storage.data() + releaseOffset;
    l.unlock();

    // Where the system cannot, the pages go with their mapping at the end.
    releasePages (slice, count);

    l.lock();
    releaseOffset += count;
    nextRelease = Clock::now() + slicePause;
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
                   { return stopping.load() || hasOrder || ! garbage.empty() || ! populations.empty() || releasing; });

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
            releaseStep (l);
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
