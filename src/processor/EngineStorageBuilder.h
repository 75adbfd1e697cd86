#pragma once

#include "engine/PageVector.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk
{

/** Builds zeroed float storage (engine histories and diffusion lines) on a thread of its own, so that the
    message thread never waits while megabytes are allocated and cleared, and frees storage handed back to
    it on that thread too. It also backs the pages of storage in use that were left unbacked (the
    histories a preparation sized), before the audio thread writes them.

    One order at a time: a new order replaces one that has not started; the storage of the last finished
    order waits until it is taken, or is freed when another order or cancel() comes first. The thread
    starts with the first order or disposal and ends with the builder. Called from one thread (the message
    thread, or the audio thread while the host renders offline), never from a real-time audio block. */
class EngineStorageBuilder
{
public:
    using Sizes = std::vector<size_t>;
    using Storage = std::vector<PageVector>;

    EngineStorageBuilder();
    /** Stops the thread; an order in progress is abandoned after the vector it is clearing. */
    ~EngineStorageBuilder();

    EngineStorageBuilder (const EngineStorageBuilder&) = delete;
    EngineStorageBuilder& operator= (const EngineStorageBuilder&) = delete;

    /** Orders one zeroed vector of each size, unless that order is already waiting, in progress or done;
        in the last two cases an order waiting for other sizes is dropped, and one in progress for other
        sizes is freed when it finishes. */
    void order (const Sizes& sizes);

    /** Moves the storage of a finished order for exactly these sizes into storage; false (storage left
        alone) when there is none yet. */
    bool take (const Sizes& sizes, Storage& storage);

    /** Forgets the orders: one waiting is dropped, finished storage is freed on the builder's thread (one in
        progress is freed when it finishes, unless it is ordered again first). */
    void cancel();

    /** Frees storage on the builder's thread, after the orders and the populations; storage is left
        empty. */
    void dispose (Storage& storage);

    /** Whether an order waits or is in progress, storage waits to be freed or is being freed, or pages
        wait to be backed. */
    bool isBusy();

    /** Backs and touches the pages of each population (touchPages), raising each one's counter as it
        goes; replaces populations not yet done. An order waiting goes first, then the populations finish
        before the next order. */
    void populate (std::vector<PagePopulation> populations);

    /** Forgets the populations: once it returns, no counter is raised and no page of theirs is touched
        any more (call it before the storage they cover changes; it waits for a slice in progress). */
    void cancelPopulate();

    /** Every vector of the sizes, zeroed and backed, built on the calling thread. */
    static Storage build (const Sizes& sizes);

private:
    void run();
    void populateStep (std::unique_lock<std::mutex>& l);
    void freeGarbage (std::unique_lock<std::mutex>& l);
    static void allocateZeroed (PageVector& storage, size_t size);
    void startThread();

    std::mutex lock;
    std::condition_variable wake, sliceDone;
    std::thread thread;
    std::atomic<bool> stopping { false };

    bool hasOrder = false, building = false, hasResult = false, populating = false, freeing = false;
    bool inProgressWanted = false; // cleared when the order in progress is cancelled or overtaken
    std::vector<PagePopulation> populations;
    bool populationsFirst = false; // an order was built while populations waited: they go next
    uint32_t populationGeneration = 0;
    Sizes ordered, inProgress, finished;
    Storage result;
    static constexpr size_t garbageRoom = 8;
    std::vector<Storage> garbage, spareGarbage; // handed over / being freed
};

} // namespace vesk
