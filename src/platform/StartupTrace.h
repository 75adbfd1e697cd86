#pragma once

namespace vesk::platform
{

/** For measuring start-up from outside: when the environment variable VESK_STARTUP_TRACE is set
    (to anything but "0"), writes the line "vesk-startup <what> <seconds>" to standard error, the
    time read from the monotonic clock (CLOCK_MONOTONIC on Linux), so a script can compare it with
    its own clock at launch; on Linux the line goes on with the calling thread's CPU seconds and its
    minor page faults so far. The first line, "loaded", is written before the program's other
    static set-up. Does nothing when the variable is not set. Any thread. */
void traceStartup (const char* what) noexcept;

/** True when VESK_STARTUP_TRACE is set (read once). */
bool isStartupTraced() noexcept;

} // namespace vesk::platform
