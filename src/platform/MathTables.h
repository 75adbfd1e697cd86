#pragma once

namespace vesk::platform
{

/** Maps every page of the C math library's read-only data (the tables behind log10f, powf, expf,
    sinf and the rest) into the process, once per process; later calls do nothing. The audio thread
    reads those tables from its first hop on, and a page the kernel has not mapped yet costs that
    thread a page fault: mapping pages around a fault is skipped where another thread holds the file's
    pages at the time, so which table pages an earlier fault brought in varies from run to run. For the
    message thread, before audio runs (a few dozen pages, read once). Elsewhere than Linux it does
    nothing. */
void mapMathLibraryTables() noexcept;

} // namespace vesk::platform
