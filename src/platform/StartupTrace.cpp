#include "StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    std::fprintf (stderr, "vesk-startup %s %.6f\n", what, now);
    std::fflush (stderr);
}

} // namespace vesk::platform
