#include "StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/resource.h>
#include <time.h>
#endif

namespace vesk::platform
{

bool isStartupTraced() noexcept
{
    static const bool traced = []
    {
        const auto* value = std::getenv ("VESK_STARTUP_TRACE");
        return value != nullptr && *value != 0 && std::strcmp (value, "0") != 0;
    }();

    return traced;
}

void traceStartup (const char* what) noexcept
{
    if (! isStartupTraced() || what == nullptr)
        return;

    // steady_clock is CLOCK_MONOTONIC with the GNU and LLVM libraries on Linux.
    const auto now = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();

#if defined(__linux__)
    timespec cpu {};
    rusage usage {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
    getrusage (RUSAGE_THREAD, &usage);
    std::fprintf (stderr, "vesk-startup %s %.6f %.6f %ld\n", what, now, (double) cpu.tv_sec + 1.0e-9 * (double) cpu.tv_nsec, usage.ru_minflt);
#else
    std::fprintf (stderr, "vesk-startup %s %.6f\n", what, now);
#endif
    std::fflush (stderr);
}

namespace
{
#if defined(__GNUC__)
/** The first mark, before the program's other static set-up: what lies before it is the system's
    loading of the program and its libraries. */
__attribute__ ((constructor (101))) void traceLoaded()
{
    traceStartup ("loaded");
}
#endif
} // namespace

} // namespace vesk::platform
