// Engine soak: one engine of 2048 and one of 512 points at 48 kHz, feedback 0.95 with the shimmer
// (an octave up), drive and diffusion full: a two-second noise burst, then silence. Every output
// sample must be finite and below +24 dBFS, and the last ten seconds' RMS below 4: the tail rings
// but never runs away. The suite plays fifteen seconds of it (EffectsEngine tests).
// Usage: engine_soak [seconds of audio per size, default 60]. Prints one line per size; exits 1 on a
// violation. With VESK_LONG_SOAKS on, CTest registers it under the label "soak".

#include "engine/EngineSoak.h"

#include <cstdio>
#include <cstdlib>

namespace
{
template <int Order>
bool runSize (double seconds)
{
    const auto r = vesk::test::soakEngine<Order> (seconds);
    const bool ok = r.finite && r.peak < vesk::test::engineSoakPeakBound && r.lastRms < vesk::test::engineSoakTailRmsBound;
    std::printf ("%4d points, %.0f s: %s, peak %.3f, RMS of the last 10 s %.4f: %s\n",
                 1 << Order,
                 seconds,
                 r.finite ? "finite" : "NOT FINITE",
                 (double) r.peak,
                 r.lastRms,
                 ok ? "ok" : "FAILED");
    std::fflush (stdout);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 60.0;

    if (! (seconds >= 10.0))
    {
        std::fprintf (stderr, "usage: engine_soak [seconds of audio per size, at least 10]\n");
        return 2;
    }

    const bool ok2048 = runSize<11> (seconds);
    const bool ok512 = runSize<9> (seconds);
    return ok2048 && ok512 ? 0 : 1;
}
