// Loading the built Vesk.vst3 as a host loads a project: each run is a fresh process that makes an
// instance from the scanned description (the module is loaded by it) and prepares it, then makes and
// prepares a second instance as the next track of the project would. Printed per sample rate and HOME
// (an existing one, where the factory pack is installed, and a fresh one for each run), median of 5:
//   instance        createInstanceFromDescription: module load, the wrapper, the processor
//   first prepare   the host's prepareToPlay, which activates the processing
//   together        the two, against the target (<= 50 ms at 48 kHz, <= 80 ms at 192 kHz)
//   second          a second instance and its prepare in the same process
// Every figure is the CPU time of the calling thread (the host's message thread), with its minor
// page faults. What the instance leaves to other threads is printed apart: the message thread's
// CPU while it delivers what the instance posted (the factory pack's install), and the CPU time of
// every other thread of the process (the plug-in's worker threads) until the instance has settled.
// "vst3_load_bench [rate ...]" runs the given rates (default 48000 and 192000). For a profiler:
// "vst3_load_bench scan FILE" writes the scanned description, "vst3_load_bench child FILE RATE" loads
// once from it (what each measured process does).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "Vst3BenchSupport.h"
#include "support/ThreadFaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
using namespace vesk::bench;
using vesk::test::threadMinorFaults;

constexpr int runs = 5;
constexpr int blockSize = 512;

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double processSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** In a process of its own: the figures of one load, as numbers on one line (seconds and faults). */
int child (const juce::File& descriptionFile, double rate)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::PluginDescription description;

    if (! loadDescription (descriptionFile, description))
        return 1;

    juce::VST3PluginFormat format;
    juce::String error;

    const double otherStart = processSeconds() - threadSeconds();
    const long f0 = threadMinorFaults();
    const double c0 = threadSeconds();
    auto plugin = format.createInstanceFromDescription (description, rate, blockSize, error);
    const double c1 = threadSeconds();
    const long f1 = threadMinorFaults();

    if (plugin == nullptr)
        return 1;

    plugin->prepareToPlay (rate, blockSize);
    const double c2 = threadSeconds();
    const long f2 = threadMinorFaults();

    // What the instance posted to the message thread, and what its other threads do meanwhile.
    const double m0 = threadSeconds();
    const auto until = juce::Time::getMillisecondCounter() + 400;

    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    const double messages = threadSeconds() - m0;
    const double others = processSeconds() - threadSeconds() - otherStart;

    // The next track of the project.
    const double s0 = threadSeconds();
    auto second = format.createInstanceFromDescription (description, rate, blockSize, error);

    if (second != nullptr)
        second->prepareToPlay (rate, blockSize);

    const double s1 = threadSeconds();

    second = nullptr;
    plugin = nullptr;
    std::printf ("%.6f %.6f %ld %ld %.6f %.6f %.6f\n", c1 - c0, c2 - c1, f1 - f0, f2 - f1, messages, others, s1 - s0);
    return 0;
}

struct Figures
{
    std::vector<double> instance, prepare, together, instanceFaults, prepareFaults, messages, others, second;
};

bool runChild (const juce::File& descriptionFile, double rate, const juce::String& home, Figures& figures)
{
    ::setenv ("HOME", home.toRawUTF8(), 1);
    juce::ChildProcess process;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! process.start (juce::StringArray { exe, "child", descriptionFile.getFullPathName(), juce::String (rate) }, juce::ChildProcess::wantStdOut))
        return false;

    const auto text = process.readAllProcessOutput().trim();
    const auto out = juce::StringArray::fromTokens (text, " \n", "");
    process.waitForProcessToFinish (60000);

    if (out.size() != 7)
    {
        std::printf ("  (a run failed, exit code %u: %s)\n", (unsigned) process.getExitCode(), text.substring (0, 200).toRawUTF8());
        return false;
    }

    figures.instance.push_back (out[0].getDoubleValue());
    figures.prepare.push_back (out[1].getDoubleValue());
    figures.together.push_back (out[0].getDoubleValue() + out[1].getDoubleValue());
    figures.instanceFaults.push_back (out[2].getDoubleValue());
    figures.prepareFaults.push_back (out[3].getDoubleValue());
    figures.messages.push_back (out[4].getDoubleValue());
    figures.others.push_back (out[5].getDoubleValue());
    figures.second.push_back (out[6].getDoubleValue());
    return true;
}

void print (const char* what, double rate, double target, const Figures& f)
{
    const double together = 1.0e3 * median (f.together);
    std::printf ("  %6.0f Hz %-9s instance %6.1f ms (%5.0f faults), first prepare %6.1f ms (%5.0f faults), together %6.1f ms "
                 "(target <= %.0f ms: %s)\n",
                 rate,
                 what,
                 1.0e3 * median (f.instance),
                 median (f.instanceFaults),
                 1.0e3 * median (f.prepare),
                 median (f.prepareFaults),
                 together,
                 target,
                 together <= target ? "met" : "NOT met");
    std::printf ("  %6.0f Hz %-9s apart: message thread after the instance %5.1f ms, other threads %5.1f ms; "
                 "a second instance with its prepare %6.1f ms\n",
                 rate,
                 what,
                 1.0e3 * median (f.messages),
                 1.0e3 * median (f.others),
                 1.0e3 * median (f.second));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "child")
        return child (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), juce::String (argv[3]).getDoubleValue());

    std::vector<double> rates;

    for (int i = 1; i < argc; ++i)
        rates.push_back (juce::String (argv[i]).getDoubleValue());

    if (rates.empty())
        rates = { 48000.0, 192000.0 };

    if (argc == 3 && juce::String (argv[1]) == "scan")
        return scan (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;

    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-vst3-load-", {}, false);
    work.createDirectory();
    const auto existingHome = work.getChildFile ("home");
    existingHome.createDirectory();
    const auto descriptionFile = work.getChildFile ("description.xml");

    // The scan, as a host does it once and keeps (it makes an instance of its own).
    ::setenv ("HOME", existingHome.getFullPathName().toRawUTF8(), 1);

    if (! scan (descriptionFile))
    {
        std::printf ("could not scan %s\n", modulePath().getFullPathName().toRawUTF8());
        work.deleteRecursively();
        return 1;
    }

    std::printf ("Vesk.vst3 as a host loads it: a new instance and its first prepare, %d samples, each a fresh process, "
                 "CPU time of the calling thread, median of %d (load average %.2f)\n",
                 blockSize,
                 runs,
                 loadAverage());

    for (double rate : rates)
    {
        const double target = rate > 96000.0 ? 80.0 : 50.0;
        Figures existing, fresh, ignored;

        // The first run installs the factory pack into the existing HOME.
        runChild (descriptionFile, rate, existingHome.getFullPathName(), ignored);

        for (int r = 0; r < runs; ++r)
            runChild (descriptionFile, rate, existingHome.getFullPathName(), existing);

        for (int r = 0; r < runs; ++r)
        {
            const auto home = work.getNonexistentChildFile ("fresh-", {}, false);
            home.createDirectory();

            runChild (descriptionFile, rate, home.getFullPathName(), fresh);

            home.deleteRecursively();
        }

        print ("existing:", rate, target, existing);
        print ("fresh:", rate, target, fresh);
    }

    std::printf ("  (load average %.2f)\n", loadAverage());
    work.deleteRecursively();
    return 0;
}
