#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk
{

namespace detail
{
/** Engine side of an announced pointer: announces the published pointer in inUse, then confirms it
    is still the published one. A writer that looks for a slot after the announcement skips it; if the
    writer moved on meanwhile, the newer pointer is taken. A writer that keeps publishing faster than
    this can confirm leaves nullptr (the neutral value) rather than a table that may be rewritten. */
template <typename T>
const T* latchAnnounced (const std::atomic<const T*>& published, std::atomic<const T*>& inUse) noexcept
{
    const T* p = published.load (std::memory_order_acquire);

    for (int attempt = 0; attempt < 64; ++attempt)
    {
        // Release: every read of the table held before happens before a writer that sees the
        // new announcement hands that table out again.
        inUse.store (p, std::memory_order_release);
        std::atomic_thread_fence (std::memory_order_seq_cst);
        const T* again = published.load (std::memory_order_acquire);

        if (again == p)
            return p;

        p = again;
    }

    inUse.store (nullptr, std::memory_order_release);
    return nullptr;
}
} // namespace detail

/** A three-slot ring through which a table prepared on another thread reaches an engine.

    The writer (one thread at a time) fills nextSlot() completely and then calls publish(); the engine
    calls latch() once at the start of each hop and reads only latched() until the next hop. A null
    pointer means "no table": the reader uses its neutral value.

    The published pointer is stored with release and loaded with acquire, so a latched slot is always
    seen fully written. The engine also announces the slot it holds, and the writer never hands out
    that slot (nor the published one) for writing, so a writer that publishes several times while a
    hop is running never overwrites the table the hop is reading. */
template <typename Table>
class TableRing
{
public:
    /** The ring's three slots, kept by its owner where it likes (an engine keeps those of all its rings
        together, after its other state). Not cleared: a slot is read only once it was filled and
        published, so the pages of slots never written stay untouched (a ring a program does not use
        costs no resident memory). */
    using Slots = std::array<Table, 3>;

    /** A ring over slots its owner keeps (they must outlive the ring). */
    explicit TableRing (Slots& storage) noexcept
        : slots (storage.data()) {}

    /** A ring that keeps its slots itself. */
    TableRing()
        : owned (new Slots), slots (owned->data()) {}

    TableRing (const TableRing&) = delete;
    TableRing& operator= (const TableRing&) = delete;

    /** Writer: the slot to fill before the next publish(). */
    Table& nextSlot() noexcept
    {
        writeIndex = pickWriteIndex();
        return slots[writeIndex];
    }

    /** Writer: publishes the slot last returned by nextSlot(). */
    void publish() noexcept
    {
        published.store (&slots[writeIndex], std::memory_order_release);
    }

    /** Writer: withdraws the table; the engine uses its neutral value from its next hop on. */
    void publishNull() noexcept { published.store (nullptr, std::memory_order_release); }

    /** Engine, once per hop: takes the published table and returns it. */
    const Table* latch() noexcept
    {
        current = detail::latchAnnounced (published, inUse);
        return current;
    }

    /** Engine: the table latched at the start of this hop (nullptr when none). */
    const Table* latched() const noexcept { return current; }

    /** Any thread: whether a table is published. */
    bool hasPublished() const noexcept { return published.load (std::memory_order_acquire) != nullptr; }

private:
    /** The first slot that is neither held nor published: a ring whose reader keeps up alternates
        between two slots, and the third is touched only while the reader holds one of them, so a ring
        written often costs two slots of resident memory, not three. */
    int pickWriteIndex() const noexcept
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);
        const Table* held = inUse.load (std::memory_order_acquire);
        const Table* shown = published.load (std::memory_order_relaxed);

        for (int i = 0; i < 3; ++i)
            if (&slots[i] != held && &slots[i] != shown)
                return i;

        return writeIndex;
    }

    std::unique_ptr<Slots> owned;
    Table* const slots;
    std::atomic<const Table*> published { nullptr };
    std::atomic<const Table*> inUse { nullptr };
    int writeIndex = 0;
    const Table* current = nullptr;
};

/** A single pointer published by another thread (the storyboard tables): the engine latches it once per
    hop, copies what it needs from the table and then calls finishReading().

    From the latch until finishReading() the engine announces the table it reads (its hazard slot): the
    writer, which owns the tables, never rewrites one that an engine announces, nor the published one. */
template <typename T>
class PublishedPointer
{
public:
    void publish (const T* p) noexcept { published.store (p, std::memory_order_release); }

    /** Engine, once per hop: takes the published table and announces it. */
    const T* latch() noexcept
    {
        current = detail::latchAnnounced (published, inUse);
        return current;
    }

    /** Engine: the latched table's contents are no longer read (release: every read before happens
        before a writer that sees the cleared announcement rewrites the table). */
    void finishReading() noexcept { inUse.store (nullptr, std::memory_order_release); }

    /** Engine: the pointer latched at the start of this hop (nullptr when none). */
    const T* latched() const noexcept { return current; }

    /** Writer, after a sequentially consistent fence: the table this engine may be reading. */
    const T* announced() const noexcept { return inUse.load (std::memory_order_acquire); }

private:
    std::atomic<const T*> published { nullptr };
    std::atomic<const T*> inUse { nullptr };
    const T* current = nullptr;
};

} // namespace vesk
