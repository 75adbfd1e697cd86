#pragma once

#include <sys/resource.h>

namespace vesk::test
{

/** Minor page faults of the calling thread so far (Linux counts them per thread). */
inline long threadMinorFaults() noexcept
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace vesk::test
