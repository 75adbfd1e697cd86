#pragma once

#include "processor/EngineSet.h"
#include "processor/EngineStorageBuilder.h"

#include <memory>

namespace vesk
{

/** The engines' storage for a change of FFT size: every reset region (histories, diffusion lines) of
    every engine that runs in the new arrangement, zeroed, engine after engine in the order of
    EngineSet::forEach, built off the message thread by a storage builder (made when first needed)
    and swapped in; what the engines give up is freed off the message thread too. Message thread. */
class EngineStorageExchange
{
public:
    using Storage = EngineStorageBuilder::Storage;
    static constexpr int regionsPerEngine = EngineSet::Engine2048::numResetRegions;

    explicit EngineStorageExchange (EngineSet& enginesToServe) noexcept : engines (enginesToServe) {}

    /** The region sizes of the engines that run in the arrangement (0 for the others). */
    EngineStorageBuilder::Sizes sizesFor (bool multiResOn, int order);

    /** The storage for an arrangement: built at once while the host renders offline, else taken from
        the builder once it is done (false until then: it is ordered). */
    bool obtain (bool multiResOn, int order, Storage& storage, bool offline);

    /** Outside the callback lock: the engines that start to run (the audio thread does not touch them)
        take their storage and reset. Under it: the engines that run on take theirs and reset, those that
        stop hand their histories to the storage. Swaps only; what the engines held goes to storage. */
    void install (bool multiResOn, int order, Storage& storage, bool underCallbackLock) noexcept;

    /** Frees storage the engines gave up, off the message thread (here while offline). */
    void release (Storage& storage, bool offline);

    /** Orders the pages of the running engines' histories that preparing left unbacked from the storage
        builder's thread. */
    void populateHistoriesLater();

    /** Drops storage being built for a size no longer wanted. */
    void cancelBuild()
    {
        if (storageBuilder != nullptr)
            storageBuilder->cancel();
    }

    /** Leaves the pages still to back (every engine takes new storage, or is prepared again). */
    void cancelPopulate()
    {
        if (storageBuilder != nullptr)
            storageBuilder->cancelPopulate();
    }

    /** Whether storage is being built, storage the engines gave up is still being freed, or history
        pages are still being backed. */
    bool isBusy() const { return storageBuilder != nullptr && storageBuilder->isBusy(); }

private:
    EngineSet& engines;
    std::unique_ptr<EngineStorageBuilder> storageBuilder; // made with the first order

    JUCE_DECLARE_NON_COPYABLE (EngineStorageExchange)
};

} // namespace vesk
