#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk
{

/** Parameters changed while a host's program selection is held, each with its newest normalised
    value, beside two values kept per parameter: its reference (the value it held when the selection
    was made, or the value the host was last told) and the value the program gave it when it landed;
    and the parameters a landing changed that the host has not heard of yet. A change back to the
    reference is no mark (a host re-sending the copy it restored is no change). One slot per
    parameter, sized once before use; note, mark and take need no lock and allocate nothing, so any
    thread may note a change, the audio thread included. */
class ParameterMarks
{
public:
    void resize (int size)
    {
        count = size > 0 ? size : 0;
        slots.reset (new Slot[(size_t) (count > 0 ? count : 1)]);
    }

    int size() const noexcept { return count; }

    void mark (int index, float value) noexcept
    {
        if (index < 0 || index >= count)
            return;

        slots[(size_t) index].value.store (value, std::memory_order_relaxed);
        slots[(size_t) index].marked.store (1, std::memory_order_release);
    }

    /** Marks a change, or removes the mark when the value is the parameter's reference. */
    void note (int index, float value) noexcept
    {
        if (index < 0 || index >= count)
            return;

        if (value == slots[(size_t) index].reference.load (std::memory_order_relaxed))
            slots[(size_t) index].marked.store (0, std::memory_order_release);
        else
            mark (index, value);
    }

    /** Marks a change unless the value is the parameter's reference (a host echoing its copy back),
        which leaves the mark as it was. */
    void noteUnlessReference (int index, float value) noexcept
    {
        if (index >= 0 && index < count && value != slots[(size_t) index].reference.load (std::memory_order_relaxed))
            mark (index, value);
    }

    void setReference (int index, float value) noexcept
    {
        if (index >= 0 && index < count)
            slots[(size_t) index].reference.store (value, std::memory_order_relaxed);
    }

    void setLanded (int index, float value) noexcept
    {
        if (index >= 0 && index < count)
            slots[(size_t) index].landed.store (value, std::memory_order_relaxed);
    }

    float landed (int index) const noexcept
    {
        return index >= 0 && index < count ? slots[(size_t) index].landed.load (std::memory_order_relaxed) : 0.0f;
    }

    bool isMarked (int index) const noexcept
    {
        return index >= 0 && index < count && slots[(size_t) index].marked.load (std::memory_order_acquire) != 0;
    }

    void clear() noexcept
    {
        for (int i = 0; i < count; ++i)
            slots[(size_t) i].marked.store (0, std::memory_order_relaxed);
    }

    /** A landing changed the parameter where the host cannot hear of it yet. */
    void setUnreported (int index) noexcept
    {
        if (index >= 0 && index < count)
            slots[(size_t) index].unreported.store (1, std::memory_order_release);
    }

    /** Removes the parameter's unreported flag; true when it had one. */
    bool takeUnreported (int index) noexcept
    {
        return index >= 0 && index < count && slots[(size_t) index].unreported.exchange (0, std::memory_order_acquire) != 0;
    }

    void clearUnreported() noexcept
    {
        for (int i = 0; i < count; ++i)
            slots[(size_t) i].unreported.store (0, std::memory_order_relaxed);
    }

    /** Removes the mark of one parameter; true, with its value, when it had one. */
    bool take (int index, float& value) noexcept
    {
        if (index < 0 || index >= count || slots[(size_t) index].marked.exchange (0, std::memory_order_acquire) == 0)
            return false;

        value = slots[(size_t) index].value.load (std::memory_order_relaxed);
        return true;
    }

    /** Removes every mark and calls fn (index, value) for each, in index order. A mark made by
        another thread meanwhile is either taken with its newest value or stays for the next call. */
    template <typename Fn>
    void take (Fn&& fn)
    {
        for (int i = 0; i < count; ++i)
        {
            auto& slot = slots[(size_t) i];

            if (slot.marked.exchange (0, std::memory_order_acquire) != 0)
                fn (i, slot.value.load (std::memory_order_relaxed));
        }
    }

private:
    struct Slot
    {
        std::atomic<float> value { 0.0f }, reference { 0.0f }, landed { 0.0f };
        std::atomic<uint8_t> marked { 0 }, unreported { 0 };
    };

    std::unique_ptr<Slot[]> slots;
    int count = 0;
};

} // namespace vesk
