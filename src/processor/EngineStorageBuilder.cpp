#include "EngineStorageBuilder.h"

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

EngineStorageBuilder::Storage EngineStorageBuilder::build (const Sizes& sizes)
{
    Storage storage (sizes.size());

    for (size_t i = 0; i < sizes.size(); ++i)
        storage[i].resize (sizes[i]); // value-initialised: zeros, every page written

    return storage;
}

void EngineStorageBuilder::order (const Sizes& sizes)
{
    {
        const std::lock_guard<std::mutex> l (lock);

        if ((hasResult && finished == sizes) || (building && inProgress == sizes) || (hasOrder && ordered == sizes))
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
    return hasOrder || building || freeing || ! garbage.empty();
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
                   { return stopping.load() || hasOrder || ! garbage.empty(); });

        if (stopping.load())
            return;

        if (! garbage.empty())
        {
            // The list swaps with an empty spare of the same room, which takes the next handovers.
            garbage.swap (spareGarbage);
            freeing = true;
            l.unlock();
            spareGarbage.clear(); // frees the storage here, not on the thread that handed it over
            l.lock();
            freeing = false;
            continue;
        }

        inProgress = ordered;
        hasOrder = false;
        building = true;
        const Sizes sizes = inProgress;
        l.unlock();

        Storage built (sizes.size());

        for (size_t i = 0; i < sizes.size() && ! stopping.load(); ++i)
            built[i].resize (sizes[i]);

        l.lock();
        building = false;

        if (stopping.load())
            return;

        // A finished order nobody took is replaced; it is freed below, outside the lock.
        Storage replaced;
        replaced.swap (result);
        result.swap (built);
        finished = sizes;
        hasResult = true;

        if (! replaced.empty())
        {
            freeing = true;
            l.unlock();
            replaced.clear();
            l.lock();
            freeing = false;
        }
    }
}

} // namespace vesk
