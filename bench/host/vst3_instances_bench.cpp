// N instances of the built Vesk.vst3 in one host thread, as a project with N tracks: each count runs in a
// fresh process that loads the module, makes N instances with their default programs (48 kHz, 512-sample
// blocks), prepares them and plays 10 s of noise through each in turn, block after block. Printed per
// count (1, 4 and 16 by default, or those given):
//   resident        the process's resident memory above the empty host (before the module is loaded): with
//                   the instances made, after their preparation (their history pages backed), after the
//                   audio; per instance and in all
//   CPU             the host thread's CPU time per instance, as a share of the audio's duration (no pass
//                   mark: it depends on the machine's caches)
//   history         the bytes of spectral history each instance writes and reads per second of audio: the
//                   rows its running engines write and the tail rows their delayed reads take, from the
//                   arrangement the default program runs (one 2048-point pair, no speed or reverse heads)
// "vst3_instances_bench split [rate]" prints the start-up instruction split under callgrind (valgrind must
// be installed): the calling thread's instructions for a new instance (of it the processor's constructor
// and the wrapper's parameter listing), its first prepare (of it the processor's prepareToPlay) and a
// second instance with its prepare; the other threads apart.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "Vst3BenchSupport.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_ZERO_STATS
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include <unistd.h>

namespace
{
using namespace vesk::bench;

constexpr int blockSize = 512;
constexpr double rate = 48000.0;
constexpr double audioSeconds = 10.0;

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double residentMiB()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void dispatchFor (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** In a process of its own: N instances, their figures on one line. */
int child (const juce::File& descriptionFile, int count)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::PluginDescription description;

    if (! loadDescription (descriptionFile, description))
        return 1;

    juce::VST3PluginFormat format;
    juce::String error;
    const double host = residentMiB();
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

    for (int i = 0; i < count; ++i)
    {
        plugins.push_back (format.createInstanceFromDescription (description, rate, blockSize, error));

        if (plugins.back() == nullptr)
            return 1;
    }

    const double made = residentMiB() - host;

    for (auto& p : plugins)
        p->prepareToPlay (rate, blockSize);

    // The storage builder backs the histories' pages on its own thread meanwhile.
    dispatchFor (1000);
    const double prepared = residentMiB() - host;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const int blocks = (int) (audioSeconds * rate / blockSize);
    double cpu = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (auto& p : plugins)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (c, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

            const double t0 = threadSeconds();
            p->processBlock (buffer, midi);
            cpu += threadSeconds() - t0;
        }

        // The timers (table updates) run between blocks as they would on a message thread.
        if (b % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    const double played = residentMiB() - host;
    plugins.clear();
    std::printf ("%.3f %.3f %.3f %.6f\n", made, prepared, played, cpu);
    return 0;
}

/** Bytes of history one instance of the default program writes and reads per second of audio: a
    2048-point pair, each engine writing an input row and a tail row per hop (1025 bins of two floats)
    and reading the two tail rows around every bin's delay. */
void historyTraffic (double& written, double& read)
{
    constexpr double bins = 1025.0, rowBytes = bins * 2.0 * sizeof (float), hopsPerSecond = rate / 512.0;
    written = 2.0 * hopsPerSecond * 2.0 * rowBytes;
    read = 2.0 * hopsPerSecond * 2.0 * rowBytes;
}

//==============================================================================
// The start-up split under callgrind.

/** In a process of its own under callgrind: each part dumped with its name. */
int splitChild (const juce::File& descriptionFile, double splitRate)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::PluginDescription description;

    if (! loadDescription (descriptionFile, description))
        return 1;

    juce::VST3PluginFormat format;
    juce::String error;

    CALLGRIND_ZERO_STATS;
    auto plugin = format.createInstanceFromDescription (description, splitRate, blockSize, error);
    CALLGRIND_DUMP_STATS_AT ("instance");

    if (plugin == nullptr)
        return 1;

    plugin->prepareToPlay (splitRate, blockSize);
    CALLGRIND_DUMP_STATS_AT ("first-prepare");

    dispatchFor (400);
    CALLGRIND_ZERO_STATS;
    auto second = format.createInstanceFromDescription (description, splitRate, blockSize, error);

    if (second != nullptr)
        second->prepareToPlay (splitRate, blockSize);

    CALLGRIND_DUMP_STATS_AT ("second");
    second = nullptr;
    plugin = nullptr;
    return 0;
}

struct Dump
{
    juce::String part;
    int thread = 0;
    double total = 0.0;
    juce::File file;
};

std::vector<Dump> readDumps (const juce::File& folder)
{
    std::vector<Dump> dumps;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "callgrind.out*"))
    {
        Dump d;
        d.file = f;
        juce::StringArray lines;
        f.readLines (lines);

        for (const auto& line : lines)
        {
            if (line.startsWith ("desc: Trigger: Client Request: "))
                d.part = line.fromFirstOccurrenceOf ("Client Request: ", false, false).trim();
            else if (line.startsWith ("thread: "))
                d.thread = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            else if (line.startsWith ("summary: ") || line.startsWith ("totals: "))
                d.total = juce::jmax (d.total, line.fromFirstOccurrenceOf (" ", false, false).trim().getDoubleValue());
        }

        if (d.part.isNotEmpty())
            dumps.push_back (d);
    }

    return dumps;
}

/** Inclusive instructions of the first function whose name contains every one of the words. */
double inclusiveCost (const juce::File& dump, const juce::StringArray& words)
{
    juce::ChildProcess annotate;

    if (! annotate.start (juce::StringArray { "callgrind_annotate", "--inclusive=yes", "--threshold=100", dump.getFullPathName() }))
        return 0.0;

    const auto lines = juce::StringArray::fromLines (annotate.readAllProcessOutput());
    annotate.waitForProcessToFinish (60000);

    for (const auto& line : lines)
    {
        bool all = true;

        for (const auto& w : words)
            all = all && line.contains (w);

        if (all)
            return line.trim().upToFirstOccurrenceOf (" ", false, false).removeCharacters (",").getDoubleValue();
    }

    return 0.0;
}

int split (const juce::File& descriptionFile, const juce::File& work, double splitRate)
{
    const auto folder = work.getChildFile ("callgrind");
    folder.createDirectory();
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess valgrind;

    if (! valgrind.start (juce::StringArray { "valgrind",
                                              "--tool=callgrind",
                                              "--separate-threads=yes",
                                              "--callgrind-out-file=" + folder.getChildFile ("callgrind.out").getFullPathName(),
                                              exe,
                                              "split-child",
                                              descriptionFile.getFullPathName(),
                                              juce::String (splitRate) },
                          juce::ChildProcess::wantStdErr))
    {
        std::printf ("could not start valgrind\n");
        return 1;
    }

    valgrind.readAllProcessOutput();
    valgrind.waitForProcessToFinish (600000);

    const auto dumps = readDumps (folder);
    const auto mi = [] (double n)
    { return n / 1.0e6; };

    std::map<juce::String, double> calling, others;
    std::map<juce::String, juce::File> callingFile;

    for (const auto& d : dumps)
    {
        if (d.thread == 1)
        {
            calling[d.part] += d.total;
            callingFile[d.part] = d.file;
        }
        else
        {
            others[d.part] += d.total;
        }
    }

    if (calling.count ("instance") == 0 || calling.count ("first-prepare") == 0)
    {
        std::printf ("  %6.0f Hz: the callgrind run gave no dumps\n", splitRate);
        return 1;
    }

    const double constructor = inclusiveCost (callingFile["instance"], { "TavrinAudioProcessor::TavrinAudioProcessor()" });
    const double setup = inclusiveCost (callingFile["instance"], { "JuceAudioProcessor::setupParameters" });
    const double install = inclusiveCost (callingFile["instance"], { "installAudioProcessor" });
    const double prepare = inclusiveCost (callingFile["first-prepare"], { "TavrinAudioProcessor::prepareToPlay" });
    const double secondConstructor = inclusiveCost (callingFile["second"], { "TavrinAudioProcessor::TavrinAudioProcessor()" });
    const double secondPrepare = inclusiveCost (callingFile["second"], { "TavrinAudioProcessor::prepareToPlay" });

    std::printf ("  %6.0f Hz  instance %6.1f M (processor's constructor %5.1f M; wrapper's parameter listing %5.1f M + %5.1f M), "
                 "first prepare %6.1f M (processor's prepareToPlay %5.1f M)\n",
                 splitRate,
                 mi (calling["instance"]),
                 mi (constructor),
                 mi (setup),
                 mi (install),
                 mi (calling["first-prepare"]),
                 mi (prepare));
    std::printf ("  %6.0f Hz  processor's constructor + first prepare %5.1f M (target <= 15 M); second instance with its "
                 "prepare %6.1f M, of it the processor's %5.1f M (target <= 8 M); other threads meanwhile %5.1f / %5.1f / %5.1f M\n",
                 splitRate,
                 mi (constructor + prepare),
                 mi (calling["second"]),
                 mi (secondConstructor + secondPrepare),
                 mi (others["instance"]),
                 mi (others["first-prepare"]),
                 mi (others["second"]));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "child")
        return child (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), juce::String (argv[3]).getIntValue());

    if (argc == 4 && juce::String (argv[1]) == "split-child")
        return splitChild (juce::File (argv[2]), juce::String (argv[3]).getDoubleValue());

    const bool splitMode = argc >= 2 && juce::String (argv[1]) == "split";
    std::vector<int> counts;
    std::vector<double> rates;

    for (int i = splitMode ? 2 : 1; i < argc; ++i)
    {
        if (splitMode)
            rates.push_back (juce::String (argv[i]).getDoubleValue());
        else
            counts.push_back (juce::String (argv[i]).getIntValue());
    }

    if (counts.empty())
        counts = { 1, 4, 16 };

    if (rates.empty())
        rates = { 48000.0, 192000.0 };

    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-vst3-instances-", {}, false);
    work.createDirectory();
    const auto home = work.getChildFile ("home");
    home.createDirectory();
    const auto descriptionFile = work.getChildFile ("description.xml");
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    if (! scan (descriptionFile))
    {
        std::printf ("could not scan %s\n", modulePath().getFullPathName().toRawUTF8());
        work.deleteRecursively();
        return 1;
    }

    int result = 0;

    if (splitMode)
    {
        std::printf ("Vesk.vst3 start-up, instructions (callgrind) of the host's calling thread, %d-sample blocks (load average %.2f)\n",
                     blockSize,
                     loadAverage());

        for (double r : rates)
            result |= split (descriptionFile, work, r);

        work.deleteRecursively();
        return result;
    }

    double written = 0.0, read = 0.0;
    historyTraffic (written, read);
    std::printf ("Vesk.vst3, N instances in one host thread, default programs, %.0f Hz, %d-sample blocks, %.0f s of noise "
                 "(load average %.2f)\n",
                 rate,
                 blockSize,
                 audioSeconds,
                 loadAverage());

    for (int count : counts)
    {
        juce::ChildProcess process;
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        if (! process.start (juce::StringArray { exe, "child", descriptionFile.getFullPathName(), juce::String (count) }, juce::ChildProcess::wantStdOut))
        {
            result = 1;
            continue;
        }

        const auto out = juce::StringArray::fromTokens (process.readAllProcessOutput().trim(), " \n", "");
        process.waitForProcessToFinish (600000);

        if (out.size() != 4)
        {
            std::printf ("  %2d instances: the run failed\n", count);
            result = 1;
            continue;
        }

        const double made = out[0].getDoubleValue(), prepared = out[1].getDoubleValue(), played = out[2].getDoubleValue();
        const double cpu = out[3].getDoubleValue();
        std::printf ("  %2d instances: resident above the host: made %6.1f MiB (%5.2f each), prepared %6.1f MiB (%5.2f each), "
                     "after the audio %6.1f MiB (%5.2f each)%s; CPU %.2f %% of a core per instance; history per instance "
                     "%.2f MB/s written, %.2f MB/s read\n",
                     count,
                     made,
                     made / count,
                     prepared,
                     prepared / count,
                     played,
                     played / count,
                     count == 16 ? (played <= 256.0 ? " (target <= 256 MiB: met)" : " (target <= 256 MiB: NOT met)") : "",
                     100.0 * cpu / audioSeconds / count,
                     written / 1.0e6,
                     read / 1.0e6);
    }

    std::printf ("  (load average %.2f)\n", loadAverage());
    work.deleteRecursively();
    return result;
}
