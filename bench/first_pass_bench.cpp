// The first seconds after a prepareToPlay or a change of FFT size against the seconds after them: the
// first pass of the hops over the histories writes rows that nothing has written yet.
//
// "first_pass_bench [seconds S] [rounds R] [rates 48000,192000] [programs default,multires]
//  [triggers prepare,change]": the audio thread's CPU time of every 64-sample block from the first block
// on, blocks released at the pace of real time by a thread of their own (the host's lock held around
// each, as a host holds it), the processor's 16 ms timer on the message thread meanwhile. For each case
// (rate, the start program at 2048 points or under Multi-Res, after a prepare or after a change of FFT
// size from 1024 points or from 2048 points) it prints the CPU share, the 99.9th percentile and the
// longest block (as fractions of the block period) in seconds 0-4 and 5-14, each the median of R runs
// (5) taken in interleaved rounds, with the ratio of the first window to the second (target <= 1.25)
// and the audio thread's minor page faults. The load average is printed with the figures. As a
// control, the runs go on to 19 s and the same figures of seconds 15-19 are given against 5-14:
// how far the machine alone moves a 4-second window ("seconds 14" leaves the control out).
//
// "first_pass_bench cachegrind [rates ...] [programs ...] [triggers ...]" runs each case once under
// valgrind's cache simulator with a last level of 32 MiB (--LL=33554432,16,64) and prints the
// audio thread's last-level misses (data, reads and writes) per second of audio in second 0-1, seconds
// 0-4 and 5-14 (and those of every thread), and the audio thread's instructions a second in both windows:
// the work of the first pass against that of later passes, whatever the load. It runs the simulator through callgrind (--cache-sim=yes:
// cachegrind's simulator with the same options), since the cachegrind of valgrind 3.19 can neither
// mark the windows inside one run nor count one thread: the run dumps its counts, thread by thread,
// at the trigger and at 1, 4, 5 and 14 s. Independent of the load; a case takes about a minute.
//
// "first_pass_bench play RATE PROGRAM TRIGGER SECONDS [marks]" is one case for S seconds (what the cache
// figures run, with marks for the simulator).
// "first_pass_bench detail RATE PROGRAM TRIGGER" is one case second by second: the CPU share and the
// 99.9th percentile of each second, the longest blocks with their times, the blocks above the steady
// window's 99.9th percentile in each stretch of the first seconds (against the steady window's one in a
// thousand), and the faults.
// Runs with a HOME of its own, so the preset pack the processor installs lands in a temporary folder.

#include "BenchParameters.h"
#include "BenchSupport.h"

#include "processor/TavrinAudioProcessor.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"
#include "support/ThreadFaults.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VESK_CACHE_MARKS 1
#else
#define VESK_CACHE_MARKS 0
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using vesk::test::EngineAccess;
using vesk::test::ProcessorAccess;
using vesk::test::threadMinorFaults;

namespace
{
constexpr int blockSize = 64;
constexpr double firstSecondEnd = 1.0, firstWindowEnd = 4.0, steadyWindowStart = 5.0, steadyWindowEnd = 14.0;
// A later window as long as the first: its figures against the steady window's show how far the
// machine alone moves them.
constexpr double controlWindowStart = 15.0, controlWindowEnd = 19.0;

struct Case
{
    double rate = 48000.0;
    bool multiRes = false;
    bool afterChange = false; // after a change of FFT size, else after a prepare

    /** The FFT size setting measured, and the one a change comes from. */
    float fftSize() const noexcept { return multiRes ? 3.0f : 0.0f; }
    float changedFrom() const noexcept { return multiRes ? 0.0f : 1.0f; }

    std::string name() const
    {
        char text[96];
        std::snprintf (text,
                       sizeof (text),
                       "%6.0f Hz %-9s after a %s",
                       rate,
                       multiRes ? "Multi-Res" : "2048",
                       afterChange ? (multiRes ? "change from 2048" : "change from 1024") : "prepare");
        return text;
    }
};

bool arrangementIs (const TavrinAudioProcessor& p, float size)
{
    const bool multiResOn = size == 3.0f;
    return ProcessorAccess::arrangement (p).isMultiResRunning() == multiResOn && p.displayFeed().getActiveOrder() == (multiResOn ? 11 : 11 - (int) size);
}

int unbackedRowWrites (TavrinAudioProcessor& p)
{
    int count = 0;
    ProcessorAccess::arrangement (p).engines.forEach ([&count] (auto& e)
                                          { count += EngineAccess::unbackedRowWrites (e); });
    return count;
}

/** Under callgrind: dumps the counts so far (every thread's) and starts them again. */
void mark (bool wanted, const char* name)
{
#if VESK_CACHE_MARKS
    if (wanted)
        CALLGRIND_DUMP_STATS_AT (name);
#else
    (void) wanted;
    (void) name;
#endif
}

/** Writes the stack a hop may reach, as a host's audio thread that has run before has. */
__attribute__ ((noinline)) void touchStack()
{
    volatile char stack[256 * 1024];

    for (size_t i = 0; i < sizeof (stack); i += 64)
        stack[i] = 0;
}

/** What the audio thread measured in one run: every block's CPU time from the trigger on, and its
    minor page faults in each window. */
struct Run
{
    std::vector<double> blockSeconds;
    long faultsFirst = 0, faultsSteady = 0;
    int unbacked = 0;
};

/** Plays one case: seconds of audio after the trigger, blocks paced at real time (unpaced when paced
    is false) on a thread of their own while this thread runs the timer every 16 ms. */
Run play (const Case& c, double seconds, bool paced, bool cacheMarks = false)
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    vesk::bench::setPlain (*p, "fftSize", c.afterChange ? c.changedFrom() : c.fftSize());
    p->prepareToPlay (c.rate, blockSize);
    p->timerCallback();

    const double period = blockSize / c.rate;
    const int before = c.afterChange ? (int) std::ceil (2.0 / period) : 0; // blocks at the old size
    const int measured = (int) std::ceil (seconds / period);
    const int firstSecond = (int) std::lround (firstSecondEnd / period);
    const int firstEnd = (int) std::lround (firstWindowEnd / period);
    const int steadyStart = (int) std::lround (steadyWindowStart / period);

    Run run;
    // Written ahead, so that the figures' own bookkeeping misses no cache in the windows.
    run.blockSeconds.assign ((size_t) measured + 1, 0.0);
    size_t measuredBlocks = 0;
    std::atomic<bool> changeWanted { false }, done { false };

    std::thread audio ([&]
                       {
                           juce::ScopedNoDenormals noDenormals;
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           uint32_t seed = 12345u;
                           timespec next {};
                           clock_gettime (CLOCK_MONOTONIC, &next);
                           const long periodNs = (long) std::lround (period * 1.0e9);
                           int count = -before;
                           bool started = ! c.afterChange;
                           vesk::bench::threadSeconds();
                           touchStack();
                           long faults0 = threadMinorFaults(), faults4 = faults0, faults5 = faults0;

                           // The thread's own start (its stack, its heap arena) lies before the windows.
                           if (! c.afterChange)
                               mark (cacheMarks, "trigger");

                           while (count < measured)
                           {
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int j = 0; j < blockSize; ++j)
                                   {
                                       seed = seed * 1664525u + 1013904223u;
                                       buffer.setSample (ch, j, ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f);
                                   }

                               if (paced)
                               {
                                   next.tv_nsec += periodNs;

                                   while (next.tv_nsec >= 1000000000L)
                                   {
                                       next.tv_nsec -= 1000000000L;
                                       ++next.tv_sec;
                                   }

                                   clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                               }

                               const double t0 = vesk::bench::threadSeconds();
                               {
                                   const juce::ScopedLock l (p->getCallbackLock());
                                   p->processBlock (buffer, midi);
                               }
                               const double t = vesk::bench::threadSeconds() - t0;

                               if (! started)
                               {
                                   // The blocks at the old size, then the change; the measurement starts with
                                   // the first block of the new size.
                                   if (++count >= 0)
                                       changeWanted.store (true);

                                   if (changeWanted.load() && arrangementIs (*p, c.fftSize()))
                                   {
                                       mark (cacheMarks, "trigger");
                                       started = true;
                                       run.blockSeconds[measuredBlocks++] = t;
                                       faults0 = faults4 = faults5 = threadMinorFaults();
                                       count = 1;
                                   }

                                   continue;
                               }

                               run.blockSeconds[measuredBlocks++] = t;
                               ++count;

                               if (count == firstSecond)
                                   mark (cacheMarks, "second");

                               if (count == firstEnd)
                               {
                                   faults4 = threadMinorFaults();
                                   mark (cacheMarks, "first");
                               }

                               if (count == steadyStart)
                               {
                                   faults5 = threadMinorFaults();
                                   mark (cacheMarks, "between");
                               }
                           }

                           mark (cacheMarks, "steady");

                           const long faultsEnd = threadMinorFaults();
                           run.faultsFirst = faults4 - faults0;
                           run.faultsSteady = faultsEnd - faults5;
                           done.store (true); });

    bool changed = false;

    while (! done.load())
    {
        if (changeWanted.load() && ! changed)
        {
            vesk::bench::setPlain (*p, "fftSize", c.fftSize());
            changed = true;
        }

        p->timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }

    audio.join();
    run.blockSeconds.resize (measuredBlocks);
    run.unbacked = unbackedRowWrites (*p);
    p->releaseResources();
    return run;
}

/** CPU share, 99.9th percentile and longest block (fractions of the period) of blocks [from, to). */
struct Window
{
    double share = 0.0, p999 = 0.0, worst = 0.0;
};

Window windowOf (const std::vector<double>& blocks, double period, double fromSeconds, double toSeconds)
{
    const auto from = std::min (blocks.size(), (size_t) std::lround (fromSeconds / period));
    const auto to = std::min (blocks.size(), (size_t) std::lround (toSeconds / period));
    std::vector<double> part (blocks.begin() + (std::ptrdiff_t) from, blocks.begin() + (std::ptrdiff_t) to);
    Window w;

    if (part.empty())
        return w;

    double sum = 0.0;

    for (double b : part)
        sum += b;

    w.share = sum / ((double) part.size() * period);
    w.p999 = vesk::bench::percentile999 (part) / period;
    w.worst = *std::max_element (part.begin(), part.end()) / period;
    return w;
}

std::vector<double> parseList (const char* text)
{
    std::vector<double> values;

    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (token.getDoubleValue());

    return values;
}

struct Options
{
    std::vector<double> rates { 48000.0, 192000.0 };
    std::vector<bool> programs { false, true }; // Multi-Res
    std::vector<bool> triggers { false, true }; // after a change
    int rounds = 5;
    double seconds = controlWindowEnd;
};

Options parseOptions (int argc, char** argv, int first)
{
    Options o;

    for (int i = first; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        const juce::StringArray values = juce::StringArray::fromTokens (argv[i + 1], ",", "");

        if (key == "rates")
            o.rates = parseList (argv[i + 1]);
        else if (key == "rounds")
            o.rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (key == "seconds")
            o.seconds = std::atof (argv[i + 1]);
        else if (key == "programs")
        {
            o.programs.clear();

            for (const auto& v : values)
                o.programs.push_back (v == "multires");
        }
        else if (key == "triggers")
        {
            o.triggers.clear();

            for (const auto& v : values)
                o.triggers.push_back (v == "change");
        }
    }

    return o;
}

std::vector<Case> casesOf (const Options& o)
{
    std::vector<Case> cases;

    for (double rate : o.rates)
        for (bool multiRes : o.programs)
            for (bool change : o.triggers)
                cases.push_back ({ rate, multiRes, change });

    return cases;
}

std::string loadAverage()
{
    double load[3] {};
    char text[64] = "unknown";

    if (getloadavg (load, 3) == 3)
        std::snprintf (text, sizeof (text), "%.2f %.2f %.2f", load[0], load[1], load[2]);

    return text;
}

void timed (const Options& o)
{
    const auto cases = casesOf (o);
    std::vector<std::vector<Run>> runs (cases.size());
    std::printf ("first pass against steady state: audio thread CPU per 64-sample block, paced at real time, median of %d "
                 "interleaved rounds (load at start %s)\n",
                 o.rounds,
                 loadAverage().c_str());
    std::fflush (stdout);

    for (int r = 0; r < o.rounds; ++r)
        for (size_t k = 0; k < cases.size(); ++k)
            runs[k].push_back (play (cases[k], o.seconds, true));

    const bool withControl = o.seconds >= controlWindowEnd;
    std::printf ("  %-42s %-22s %-22s %-22s %-22s %s\n", "case", "CPU share 0-4 / 5-14", "p99.9 0-4 / 5-14", "worst 0-4 / 5-14", "faults, unbacked rows", withControl ? "control 15-19 / 5-14" : "");
    bool met = true;
    int controlAbove = 0, controlFigures = 0;

    for (size_t k = 0; k < cases.size(); ++k)
    {
        const double period = blockSize / cases[k].rate;
        // Per window (0-4 s, 5-14 s, the control) and figure (share, p99.9, worst): one value a run.
        constexpr double windowSpans[3][2] = { { 0.0, firstWindowEnd }, { steadyWindowStart, steadyWindowEnd }, { controlWindowStart, controlWindowEnd } };
        constexpr double Window::*figureOf[3] = { &Window::share, &Window::p999, &Window::worst };
        std::vector<double> values[3][3];
        long faults = 0;
        int unbacked = 0;

        for (const auto& run : runs[k])
        {
            for (int w = 0; w < 3; ++w)
            {
                const auto window = windowOf (run.blockSeconds, period, windowSpans[w][0], windowSpans[w][1]);

                for (int f = 0; f < 3; ++f)
                    values[f][w].push_back (window.*figureOf[f]);
            }

            faults += run.faultsFirst + run.faultsSteady;
            unbacked += run.unbacked;
        }

        double figures[3][3];

        for (int f = 0; f < 3; ++f)
            for (int w = 0; w < 3; ++w)
                figures[f][w] = vesk::bench::median (values[f][w]);

        char columns[3][40];
        std::string controlColumn;

        for (int f = 0; f < 3; ++f)
        {
            const double steady = std::max (figures[f][1], 1.0e-12);
            const double ratio = figures[f][0] / steady;
            met = met && ratio <= 1.25;
            std::snprintf (columns[f], sizeof (columns[f]), "%.4f/%.4f %.2fx", figures[f][0], figures[f][1], ratio);

            if (withControl)
            {
                const double controlRatio = figures[f][2] / steady;
                char text[16];
                std::snprintf (text, sizeof (text), "%s%.2fx", f > 0 ? " / " : "", controlRatio);
                controlColumn += text;
                ++controlFigures;
                controlAbove += controlRatio > 1.25 ? 1 : 0;
            }
        }

        std::printf ("  %-42s %-22s %-22s %-22s %-22s %s\n", cases[k].name().c_str(), columns[0], columns[1], columns[2], (std::to_string (faults) + ", " + std::to_string (unbacked)).c_str(), controlColumn.c_str());
    }

    std::printf ("  target: every figure of seconds 0-4 within 1.25x of seconds 5-14 on a quiet machine: %s (load now %s)\n",
                 met ? "met" : "NOT met",
                 loadAverage().c_str());

    if (withControl)
        std::printf ("  control: the same figures of seconds 15-19 against 5-14 (the machine's own spread): %d of %d above 1.25x\n", controlAbove, controlFigures);
}

/** Runs this program under callgrind's cache simulator for one case and returns the last-level data
    misses (reads and writes) of the two windows, or -1 where valgrind could not run it. */
struct Misses
{
    long long audioFirst = -1, audioSteady = -1, allFirst = 0, allSteady = 0;
    long long audioFirstSecond = -1; // of the audio thread in the first second (part of audioFirst)
    long long instructionsFirst = -1, instructionsSteady = -1; // the audio thread's
};

Misses simulatedMisses (const std::string& self, const Case& c)
{
    // Named after this process: runs side by side must not read each other's dumps.
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-cachesim-" + juce::String (getpid()) + "-", "", false);
    char rate[32];
    std::snprintf (rate, sizeof (rate), "%.0f", c.rate);
    const std::string command = "valgrind --tool=callgrind --cache-sim=yes --LL=33554432,16,64 --separate-threads=yes --compress-strings=no "
                                "--callgrind-out-file=" + out.getFullPathName().toStdString()
                                + " --log-file=/dev/null " + self + " play " + rate + " " + (c.multiRes ? "multires" : "default") + " "
                                + (c.afterChange ? "change" : "prepare") + " " + std::to_string (steadyWindowEnd) + " marks > /dev/null";
    // Library functions are bound at load (LD_BIND_NOW): the lazy binding of a function's first call is
    // done once per process, not after every prepare.
    ::setenv ("LD_BIND_NOW", "1", 1);
    Misses misses;

    if (std::system (command.c_str()) == 0)
    {
        // One file per dump and thread ("<out>.<n>-<thread>"), each with the reason of its dump and the
        // totals of the events it names; the audio thread's are those that run processBlock.
        for (const auto& file : out.getParentDirectory().findChildFiles (juce::File::findFiles, false, out.getFileName() + ".*"))
        {
            const auto text = file.loadFileAsString();
            juce::StringArray events;
            juce::String reason;
            long long count = 0, instructions = 0;

            for (const auto& line : juce::StringArray::fromLines (text))
            {
                if (line.startsWith ("events:"))
                    events = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (":", false, false), " ", "");
                else if (line.startsWith ("desc: Trigger:"))
                    reason = line.fromFirstOccurrenceOf ("Client Request:", false, false).trim();
                else if (line.startsWith ("summary:") || line.startsWith ("totals:"))
                {
                    const auto values = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (":", false, false), " ", "");
                    const int read = events.indexOf ("DLmr"), write = events.indexOf ("DLmw");

                    if (read >= 0 && write >= 0 && write < values.size())
                        count = values[read].getLargeIntValue() + values[write].getLargeIntValue();

                    if (const int ir = events.indexOf ("Ir"); ir >= 0 && ir < values.size())
                        instructions = values[ir].getLargeIntValue();
                }
            }

            const bool audio = text.contains ("TavrinAudioProcessor::processBlock");

            // The first window is dumped in two parts, at 1 and at 4 s.
            if (reason == "second" || reason == "first")
            {
                misses.allFirst += count;

                if (audio)
                {
                    misses.audioFirst = std::max (misses.audioFirst, 0LL) + count;
                    misses.instructionsFirst = std::max (misses.instructionsFirst, 0LL) + instructions;

                    if (reason == "second")
                        misses.audioFirstSecond = count;
                }
            }
            else if (reason == "steady")
            {
                misses.allSteady += count;
                misses.audioSteady = audio ? count : misses.audioSteady;
                misses.instructionsSteady = audio ? instructions : misses.instructionsSteady;
            }

            file.deleteFile();
        }
    }

    out.deleteFile();
    return misses;
}

void cachegrind (const std::string& self, const Options& o)
{
    constexpr double coldAllowance = 100.0;
#if VESK_CACHE_MARKS
    std::printf ("first pass against steady state: last-level data misses (reads and writes) per second of audio, valgrind's cache "
                 "simulator (callgrind --cache-sim=yes) with --LL=33554432,16,64 (32 MiB, 16 ways, 64-byte lines)\n");
    std::printf ("  %-42s %12s %8s %12s %12s %8s   %-28s %s\n", "case", "audio 0-1 s", "ratio", "audio 0-4 s", "5-14 s", "ratio", "all threads 0-4 s / 5-14 s",
                 "audio thread's instructions a second, 0-4 s / 5-14 s");
    std::fflush (stdout);
    bool met = true;
    const double steadySeconds = steadyWindowEnd - steadyWindowStart;

    for (const auto& c : casesOf (o))
    {
        const auto m = simulatedMisses (self, c);

        if (m.audioFirst < 0 || m.audioSteady < 0 || m.audioFirstSecond < 0)
        {
            std::printf ("  %-42s valgrind failed\n", c.name().c_str());
            met = false;
            continue;
        }

        const double first = (double) m.audioFirst / firstWindowEnd;
        const double steady = (double) m.audioSteady / steadySeconds;
        const double ratio = first / std::max (steady, 1.0);
        const double firstSecond = (double) m.audioFirstSecond / firstSecondEnd;
        const double secondRatio = firstSecond / std::max (steady, 1.0);
        met = met && (ratio <= 1.25 || first - steady <= coldAllowance);
        met = met && (secondRatio <= 1.25 || firstSecond - steady <= coldAllowance);
        const double instructionsFirst = (double) m.instructionsFirst / firstWindowEnd;
        const double instructionsSteady = (double) m.instructionsSteady / steadySeconds;
        char all[64];
        std::snprintf (all, sizeof (all), "%.0f / %.0f", (double) m.allFirst / firstWindowEnd, (double) m.allSteady / steadySeconds);
        std::printf ("  %-42s %12.0f %7.2fx %12.0f %12.0f %7.2fx   %-28s %.1f M / %.1f M %.3fx\n",
                     c.name().c_str(),
                     firstSecond,
                     secondRatio,
                     first,
                     steady,
                     ratio,
                     all,
                     instructionsFirst * 1.0e-6,
                     instructionsSteady * 1.0e-6,
                     instructionsFirst / std::max (instructionsSteady, 1.0));
        std::fflush (stdout);
    }

    std::printf ("  target: misses per second in second 0-1 and in seconds 0-4 within 1.25x of seconds 5-14, or at most %.0f a second above them where\n"
                 "  the steady state misses next to nothing (the first block's cold lines): %s\n",
                 coldAllowance,
                 met ? "met" : "NOT met");
#else
    (void) self;
    (void) o;
    std::printf ("built without valgrind's header: no cache figures\n");
#endif
}
} // namespace

int main (int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "timed";
    auto home = vesk::bench::useTemporaryHome();

    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (which == "play" && argc > 5)
        {
            const Case c { std::atof (argv[2]), std::strcmp (argv[3], "multires") == 0, std::strcmp (argv[4], "change") == 0 };
            const auto run = play (c, std::atof (argv[5]), true, argc > 6 && std::strcmp (argv[6], "marks") == 0);
            std::printf ("%zu blocks, %d unbacked row writes\n", run.blockSeconds.size(), run.unbacked);
        }
        else if (which == "detail" && argc > 4)
        {
            // One case, second by second: the CPU share of each second and the longest blocks.
            const Case c { std::atof (argv[2]), std::strcmp (argv[3], "multires") == 0, std::strcmp (argv[4], "change") == 0 };
            const auto run = play (c, steadyWindowEnd, true);
            const double period = blockSize / c.rate;
            std::printf ("%s (load %s): CPU share per second:", c.name().c_str(), loadAverage().c_str());

            std::vector<Window> seconds;

            for (int second = 0; second < (int) steadyWindowEnd; ++second)
                seconds.push_back (windowOf (run.blockSeconds, period, second, second + 1));

            for (const auto& w : seconds)
                std::printf (" %.4f", w.share);

            std::printf ("\n  99.9th percentile per second (periods):");

            for (const auto& w : seconds)
                std::printf (" %.3f", w.p999);

            std::vector<size_t> order (run.blockSeconds.size());

            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;

            std::sort (order.begin(), order.end(), [&run] (size_t a, size_t b)
                       { return run.blockSeconds[a] > run.blockSeconds[b]; });
            std::printf ("\n  longest blocks (at second: periods):");

            for (size_t i = 0; i < std::min<size_t> (12, order.size()); ++i)
                std::printf (" %.3f: %.2f", (double) order[i] * period, run.blockSeconds[order[i]] / period);

            // The new engines' first hops come in the first milliseconds, as the old storage goes back to
            // the system. A steady second has one block in a thousand above the steady 99.9th
            // percentile: each stretch's rate of them shows what the change adds, and where.
            const double steadyP999 = windowOf (run.blockSeconds, period, steadyWindowStart, steadyWindowEnd).p999;
            const auto blockAt = [&] (double at)
            { return std::min (run.blockSeconds.size(), (size_t) std::lround (at / period)); };
            const auto countAbove = [&] (double from, double to)
            {
                return (int) std::count_if (run.blockSeconds.begin() + (std::ptrdiff_t) blockAt (from), run.blockSeconds.begin() + (std::ptrdiff_t) blockAt (to), [=] (double b)
                                            { return b / period > steadyP999; });
            };

            std::printf ("\n  the first 20 ms: %d of %zu blocks above the 99.9th percentile of seconds 5-14 (%.3f), the longest %.3f periods",
                         countAbove (0.0, 0.02),
                         blockAt (0.02),
                         steadyP999,
                         windowOf (run.blockSeconds, period, 0.0, 0.02).worst);
            std::printf ("\n  blocks above it (count, per second):");

            constexpr double stretches[][2] = { { 0.0, 0.02 }, { 0.02, 0.1 }, { 0.1, 0.35 }, { 0.35, 1.0 }, { 1.0, 2.0 }, { 2.0, 3.0 }, { 3.0, firstWindowEnd }, { steadyWindowStart, steadyWindowEnd } };

            for (const auto& s : stretches)
            {
                const int count = countAbove (s[0], s[1]);
                std::printf (" %g-%g s %d, %.1f;", s[0], s[1], count, count / (s[1] - s[0]));
            }

            std::printf ("\n  audio thread minor faults: %ld in seconds 0-4, %ld in seconds 5-14\n", run.faultsFirst, run.faultsSteady);
        }
        else if (which == "cachegrind")
        {
            cachegrind (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(), parseOptions (argc, argv, 2));
        }
        else if (which == "timed")
        {
            timed (parseOptions (argc, argv, 2));
        }
        else
        {
            timed (parseOptions (argc, argv, 1));
        }
    }

    home.deleteRecursively();
    return 0;
}
