#pragma once

#include <cstddef>

namespace vesk::test
{

/** True when this test program counts the C allocator's memory (glibc without a sanitizer,
    whose own allocator the counting would bypass for some calls but not for others). */
bool heapMeterAvailable() noexcept;

/** Measures, from its construction on, the most heap memory (requested through malloc and its
    siblings, by any thread, as the allocator rounds it) that was in use at once beyond what was
    in use at the start: what a piece of work costs at its peak. One at a time. */
class HeapMeter
{
public:
    HeapMeter() noexcept;
    ~HeapMeter();

    /** The peak so far, in bytes above the start. */
    size_t peakBytes() const noexcept;

    HeapMeter (const HeapMeter&) = delete;
    HeapMeter& operator= (const HeapMeter&) = delete;
};

} // namespace vesk::test
