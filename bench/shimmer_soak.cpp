// Shimmer loop soak: the loop that gains energy with every pass (shimmer 100 %, +24 semitones,
// feedback 0.95, no drive, no diffusion, cuts open) through the whole processor, at every FFT size
// (2048, 1024, 512, Multi-Res), with the freeze off and on. Noise bursts play during the first half
// of each run; in the freeze case the freeze is on from 2 s to 60 % of the run (a frozen loop that
// gains on its own fades while frozen). It checks:
//   - no output sample and no value of an engine's state (histories, rings, spectra, followers) is ever non-finite;
//   - after the input has stopped and the freeze is released, the tail decays: the last two seconds
//     are quieter than the two seconds after the release by at least 0.25 dB per second in between
//     (at most 40 dB are asked for), or below -120 dBFS, and a run of ten minutes ends below -60 dBFS.
// Usage: shimmer_soak [seconds of audio per case, default 600] [sample rate, default 48000]. Prints
// one line per case; exits 1 on a violation. CTest runs a bounded version (soak.ShimmerLoop).
//
// shimmer_soak --swell [seconds of audio per case, default 60]: the same loop on the start program
// with the output stage off, one second of noise and then silence, at every FFT size and at 22.05 to
// 384 kHz, with the Freeze off and on from the start. After the burst no quarter second of output may
// be more than 6 dB louder than the burst, and from 30 s of audio on the last five seconds must lie
// below -60 dBFS. With VESK_LONG_SOAKS on, CTest registers it under the label "soak" (not in the
// default run).

#include "BenchParameters.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"
#include "support/ShimmerSwell.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

using vesk::bench::setPlain;
using vesk::test::EngineAccess;

double toDb (double meanSquare) { return 10.0 * std::log10 (meanSquare + 1.0e-30); }

/** One case; returns true when every check holds. */
bool runCase (int fftSize, bool freeze, double seconds, double sampleRate)
{
    auto owner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *owner;
    setPlain (p, "shimmer", 1.0f);
    setPlain (p, "shimSemis", 24.0f);
    setPlain (p, "shimFine", 0.0f);
    setPlain (p, "feedback", 0.95f);
    setPlain (p, "drive", 0.0f);
    setPlain (p, "diffuse", 0.0f);
    setPlain (p, "locut", 20.0f);
    setPlain (p, "hicut", 20000.0f);
    setPlain (p, "fftSize", (float) fftSize);
    p.prepareToPlay (sampleRate, blockSize);
    p.timerCallback();

    const auto total = (long) (seconds * sampleRate);
    const auto window = (long) (2.0 * sampleRate);
    const double inputEnd = seconds * 0.5;
    const double freezeStart = 2.0, freezeEnd = seconds * 0.6;
    const double release = freeze ? std::max (freezeEnd, inputEnd) : inputEnd;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    uint32_t seed = 20261213u;
    bool finite = true;
    double sum = 0.0, peak = 0.0, loudest = -400.0;
    long inWindow = 0;
    double afterRelease = 1.0e9, last = 0.0;
    long long limitedHops = 0;

    for (long t = 0; t < total; t += blockSize)
    {
        const double now = (double) t / sampleRate;

        // The timer's work, about every 16 ms of audio.
        if ((t / blockSize) % 2 == 0)
            p.timerCallback();

        const bool frozen = freeze && now >= freezeStart && now < freezeEnd;
        setPlain (p, "freeze", frozen ? 1.0f : 0.0f);

        // One second of noise every ten seconds during the first half.
        const bool inputOn = now < inputEnd && std::fmod (now, 10.0) < 1.0;

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < blockSize; ++j)
            {
                seed = seed * 1664525u + 1013904223u;
                buffer.setSample (c, j, inputOn ? 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f) : 0.0f);
            }

        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < blockSize; ++j)
            {
                const double y = buffer.getSample (c, j);
                finite = finite && std::isfinite (y);
                peak = std::max (peak, std::abs (y));
                sum += y * y;
            }

        inWindow += blockSize;

        if (inWindow >= window)
        {
            const double level = toDb (sum / (2.0 * (double) inWindow));
            loudest = std::max (loudest, level);

            if (now >= release + 1.0 && afterRelease > 1.0e8)
                afterRelease = level;

            last = level;
            sum = 0.0;
            inWindow = 0;

            vesk::test::ProcessorAccess::arrangement (p).engines.forEach ([&finite] (auto& e)
                                                              { finite = finite && e.nonFiniteStatePart() == nullptr; });
        }
    }

    vesk::test::ProcessorAccess::arrangement (p).engines.forEach ([&limitedHops] (auto& e)
                                                      { limitedHops += EngineAccess::loopBound (e).limitedHops; });

    const double sinceRelease = seconds - release - 3.0;
    const double wantedDecay = std::min (40.0, 0.25 * std::max (0.0, sinceRelease));
    const bool silent = last < -120.0;
    const bool decayed = silent || (last <= afterRelease - wantedDecay && (seconds < 600.0 || last < -60.0));
    const bool ok = finite && decayed;

    std::printf ("%-9s freeze %-3s: %s, peak %.3f, loudest 2 s %6.1f dB, after release %6.1f dB, last 2 s %7.1f dB "
                 "(wanted %4.1f dB of decay), loop bound acted in %lld hops%s\n",
                 fftSize == 3 ? "Multi-Res" : fftSize == 0 ? "2048"
                                          : fftSize == 1   ? "1024"
                                                           : "512",
                 freeze ? "on" : "off",
                 finite ? "finite" : "NON-FINITE",
                 peak,
                 loudest,
                 afterRelease,
                 last,
                 wantedDecay,
                 limitedHops,
                 ok ? "" : "  FAILED");
    return ok;
}
/** The swell check (support/ShimmerSwell.h): on the start program, output stage off, one second of
    noise and then silence. Returns true when no quarter second after the burst is more than 6 dB
    louder than the burst and, in a run of 30 s or more, the last five seconds lie below -60 dBFS. */
bool runSwellCase (int fftSize, double sampleRate, double seconds, bool freeze)
{
    const auto swell = vesk::test::measureShimmerSwell ([] (auto& p, const char* id, float plain)
                                                        { setPlain (p, id, plain); },
                                                        fftSize,
                                                        sampleRate,
                                                        seconds,
                                                        freeze);
    const bool finite = swell.finite;
    const double loudestAt = swell.loudestAt;
    const double overBurst = swell.overBurstDb();
    const double last = swell.lastDb();
    const bool ok = finite && overBurst <= 6.0 && (seconds < 30.0 || last < -60.0);
    std::printf ("%6.2f kHz %-9s freeze %-3s: %s, loudest quarter second after the burst %+6.1f dB over the burst (at %6.2f s), "
                 "last 5 s %7.1f dBFS%s\n",
                 sampleRate / 1000.0,
                 fftSize == 3 ? "Multi-Res" : fftSize == 0 ? "2048"
                                          : fftSize == 1   ? "1024"
                                                           : "512",
                 freeze ? "on" : "off",
                 finite ? "finite" : "NON-FINITE",
                 overBurst,
                 loudestAt,
                 last,
                 ok ? "" : "  FAILED");
    std::fflush (stdout);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    const bool swell = argc > 1 && std::string (argv[1]) == "--swell";
    const int first = swell ? 2 : 1;
    const double seconds = argc > first ? std::max (swell ? 5.0 : 20.0, std::atof (argv[first])) : (swell ? 60.0 : 600.0);
    const double rate = ! swell && argc > 2 ? std::atof (argv[2]) : 48000.0;

    if (! (rate >= 8000.0 && rate <= 768000.0))
    {
        std::printf ("sample rate %s is outside 8000 .. 768000\n", argv[2]);
        return 2;
    }

    // The processor installs the factory pack into the user's folder: give it a HOME of its own.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-shimmer-soak-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    bool ok = true;

    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        juce::ScopedNoDenormals noDenormals;

        if (swell)
        {
            std::printf ("start program, shimmer 100 %%, +24 semitones, feedback 0.95, output stage off: 1 s of noise, %.0f s in all per case\n", seconds);

            for (double r : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 264600.0, 352800.0, 384000.0 })
                for (int fftSize = 0; fftSize <= 3; ++fftSize)
                    for (bool freeze : { false, true })
                        ok = runSwellCase (fftSize, r, seconds, freeze) && ok;
        }
        else
        {
            std::printf ("shimmer 100 %%, +24 semitones, feedback 0.95, %.0f s of audio per case at %.0f Hz\n", seconds, rate);

            for (int fftSize = 0; fftSize <= 3; ++fftSize)
                for (bool freeze : { false, true })
                    ok = runCase (fftSize, freeze, seconds, rate) && ok;
        }
    }

    home.deleteRecursively();
    return ok ? 0 : 1;
}
