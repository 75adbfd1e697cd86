// N instances of the built Vesk.vst3 in one host thread, as a project with N tracks, in two hosts:
//   bare host   the SDK's interfaces directly (component, controller, processing; BareVst3Host.h): it
//               keeps no parameter objects, so what an instance costs there is what the plug-in holds
//   JUCE host   the framework's VST3 hosting (createInstanceFromDescription), which wraps every one of
//               the module's host parameters in an object of its own
// Each count runs in a fresh process that makes N instances with their default programs (48 kHz,
// 512-sample blocks), prepares them and plays 10 s of noise through each in turn, block after block.
// The empty host is the same process made the same way with no instance and no module (the same
// buffers, noise, waits and loops), so the pages a host touches anyway are not counted. The processes
// run without a display (no editor opens). Printed per
// host and count (1, 4 and 16 by default, or those given):
//   resident        the process's resident memory above the empty host's at the same point: with the
//                   instances made, after their preparation (their history pages backed), after the
//                   audio; per instance and in all; of the last, the module's own mapped pages (code and
//                   data, shared by all instances) and the host program's own code pages it touched
//   heap            the C heap in use above the empty host's after the audio (every thread)
//   CPU             the host thread's CPU time per instance, as a share of the audio's duration (no pass
//                   mark: it depends on the machine's caches)
//   history         the bytes of spectral history each instance writes and reads per second of audio: the
//                   rows its running engines write and the tail rows their delayed reads take, from the
//                   arrangement the default program runs (one 2048-point pair, no speed or reverse heads)
// and, for the JUCE host, what it holds per instance beyond the bare host (its parameter objects).
// "vst3_instances_bench [bare|juce] [count ...]" runs one host only.
// "vst3_instances_bench split [rate]" prints the start-up instruction split under callgrind (valgrind must
// be installed): the calling thread's instructions for a new instance (of it the processor's constructor
// and the wrapper's parameter listing), its first prepare (of it the processor's prepareToPlay) and a
// second instance with its prepare; the other threads apart.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "../MappedFilePages.h"
#include "BareVst3Host.h"
#include "Vst3BenchSupport.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_ZERO_STATS
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

//==============================================================================
// The C heap in use, counted over every thread: the allocator's entry points forward to glibc's own
// (the module's operator new comes here through the C allocator too).

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
namespace
{
std::atomic<long long> heapBytesInUse { 0 };

void heapAdded (void* p) noexcept
{
    if (p != nullptr)
        heapBytesInUse.fetch_add ((long long) malloc_usable_size (p), std::memory_order_relaxed);
}

void heapRemoved (void* p) noexcept
{
    if (p != nullptr)
        heapBytesInUse.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        auto* p = __libc_malloc (size);
        heapAdded (p);
        return p;
    }

    void* calloc (size_t count, size_t size)
    {
        auto* p = __libc_calloc (count, size);
        heapAdded (p);
        return p;
    }

    void* realloc (void* old, size_t size)
    {
        heapRemoved (old);
        auto* p = __libc_realloc (old, size);
        heapAdded (p != nullptr ? p : (size == 0 ? nullptr : old));
        return p;
    }

    void* memalign (size_t alignment, size_t size)
    {
        auto* p = __libc_memalign (alignment, size);
        heapAdded (p);
        return p;
    }

    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }

    void free (void* p)
    {
        heapRemoved (p);
        __libc_free (p);
    }
}
#define VESK_BENCH_COUNTS_HEAP 1
#else
namespace
{
std::atomic<long long> heapBytesInUse { 0 };
}
#define VESK_BENCH_COUNTS_HEAP 0
#endif

namespace
{
using namespace vesk::bench;

constexpr int blockSize = 512;
constexpr double rate = 48000.0;
constexpr double audioSeconds = 10.0;
constexpr double mib = 1024.0 * 1024.0;

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The process's memory at one point, in bytes. */
struct Snapshot
{
    double resident = 0.0; // every mapping
    double module = 0.0; // the module's own mappings (code, data)
    double hostCode = 0.0; // the host program's own file mappings
    double heap = 0.0; // the C heap in use
};

Snapshot snapshot()
{
    Snapshot s;
    char exe[4096] {};
    const auto exeLength = readlink ("/proc/self/exe", exe, sizeof (exe) - 1);

    if (exeLength > 0)
        exe[exeLength] = 0;

    if (auto* f = std::fopen ("/proc/self/smaps", "r"))
    {
        char line[4608];
        double* owner = nullptr;

        while (std::fgets (line, sizeof (line), f) != nullptr)
        {
            unsigned long from = 0, to = 0;
            int pathStart = 0;

            if (std::sscanf (line, "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &pathStart) >= 2 && pathStart > 0)
            {
                const char* path = line + pathStart;
                owner = nullptr;

                if (std::strstr (path, "/Vesk.so") != nullptr)
                    owner = &s.module;
                else if (exeLength > 0 && std::strncmp (path, exe, (size_t) exeLength) == 0 && path[exeLength] == '\n')
                    owner = &s.hostCode;
            }
            else if (std::strncmp (line, "Rss:", 4) == 0)
            {
                const double bytes = 1024.0 * std::strtod (line + 4, nullptr);
                s.resident += bytes;

                if (owner != nullptr)
                    *owner += bytes;
            }
        }

        std::fclose (f);
    }

    s.heap = (double) heapBytesInUse.load();
    return s;
}

void printSnapshot (const Snapshot& s)
{
    std::printf (" %.0f %.0f %.0f %.0f", s.resident, s.module, s.hostCode, s.heap);
}

void dispatchFor (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** What a host does with its instances, the same in both hosts and with none. */
struct Host
{
    virtual ~Host() = default;
    virtual int count() const = 0;
    virtual void prepare() = 0;
    virtual void waitForMessages (int ms) = 0;
    virtual void process (int index, juce::AudioBuffer<float>& buffer) = 0;
    virtual void pumpBetweenBlocks() {}
};

struct BareHost : Host
{
    std::unique_ptr<BareVst3Module> module;
    std::vector<std::unique_ptr<BareVst3Instance>> instances;

    int count() const override { return (int) instances.size(); }

    void prepare() override
    {
        for (auto& i : instances)
            i->activate();
    }

    // The plug-in's own message thread runs its timers.
    void waitForMessages (int ms) override { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }
    void process (int index, juce::AudioBuffer<float>& buffer) override { instances[(size_t) index]->process (buffer); }
};

struct JuceHost : Host
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    int count() const override { return (int) instances.size(); }

    void prepare() override
    {
        for (auto& p : instances)
            p->prepareToPlay (rate, blockSize);
    }

    void waitForMessages (int ms) override { dispatchFor (ms); }

    void process (int index, juce::AudioBuffer<float>& buffer) override
    {
        juce::MidiBuffer midi;
        instances[(size_t) index]->processBlock (buffer, midi);
    }

    // The timers (table updates) run between blocks as they would on a message thread.
    void pumpBetweenBlocks() override { juce::MessageManager::getInstance()->runDispatchLoopUntil (0); }
};

/** In a process of its own: N instances in one host (none, and no module, for the empty host), the
    snapshots made / prepared / after the audio, the host thread's CPU time and the parameters the host
    wraps, on one line. */
int child (const juce::String& hostName, const juce::File& descriptionFile, int count, bool loadModule)
{
    std::unique_ptr<Host> host;
    int wrappedParameters = 0;

    if (hostName == "bare")
    {
        auto bare = std::make_unique<BareHost>();

        if (loadModule)
        {
            bare->module = std::make_unique<BareVst3Module> (juce::File (VESK_VST3_BINARY_DIR).getChildFile ("Vesk.so"));

            if (! bare->module->isLoaded())
                return 1;
        }

        for (int i = 0; i < count; ++i)
        {
            bare->instances.push_back (BareVst3Instance::create (*bare->module, rate, blockSize));

            if (bare->instances.back() == nullptr)
                return 1;
        }

        host = std::move (bare);
    }
    else
    {
        auto juceHost = std::make_unique<JuceHost>();
        juce::PluginDescription description;

        if (! loadDescription (descriptionFile, description))
            return 1;

        juce::VST3PluginFormat format;
        juce::String error;

        for (int i = 0; i < count; ++i)
        {
            juceHost->instances.push_back (format.createInstanceFromDescription (description, rate, blockSize, error));

            if (juceHost->instances.back() == nullptr)
                return 1;
        }

        if (count > 0)
            wrappedParameters = juceHost->instances.front()->getParameters().size();

        host = std::move (juceHost);
    }

    const auto made = snapshot();
    host->prepare();

    // The storage builder backs the histories' pages on its own thread meanwhile.
    host->waitForMessages (1000);
    const auto prepared = snapshot();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    const int blocks = (int) (audioSeconds * rate / blockSize);
    const int n = juce::jmax (1, host->count());
    double cpu = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (c, s, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

            if (i < host->count())
            {
                const double t0 = threadSeconds();
                host->process (i, buffer);
                cpu += threadSeconds() - t0;
            }
        }

        if (b % 16 == 0)
            host->pumpBetweenBlocks();
    }

    const auto played = snapshot();
    printSnapshot (made);
    printSnapshot (prepared);
    printSnapshot (played);
    std::printf (" %.6f %d\n", cpu, wrappedParameters);

    // Then each mapped file's resident pages after the audio, a line each.
    for (const auto& [name, pages] : residentFilePages())
        std::printf ("%s %.0f %.0f %.0f %.0f %.0f %.0f %.0f\n", name.c_str(), pages.code, pages.readOnlyData, pages.unwind,
                     pages.relocated, pages.linking, pages.writable, pages.other);

    std::fflush (stdout);
    host = nullptr;
    return 0;
}

/** One child's figures, read back. */
struct Run
{
    bool ok = false;
    Snapshot made, prepared, played;
    double cpu = 0.0;
    int wrappedParameters = 0;
    std::map<std::string, MappedFilePages> playedFiles;
};

Run runChild (const juce::String& hostName, const juce::File& descriptionFile, int count, bool loadModule)
{
    Run run;
    juce::ChildProcess process;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! process.start (juce::StringArray { exe, "child", hostName, descriptionFile.getFullPathName(), juce::String (count), loadModule ? "1" : "0" },
                         juce::ChildProcess::wantStdOut))
        return run;

    const auto lines = juce::StringArray::fromLines (process.readAllProcessOutput().trim());
    process.waitForProcessToFinish (600000);
    const auto out = juce::StringArray::fromTokens (lines[0].trim(), " ", "");

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", "");

        if (fields.size() != 8)
            continue;

        auto& pages = run.playedFiles[fields[0].toStdString()];
        pages = { fields[1].getDoubleValue(), fields[2].getDoubleValue(), fields[3].getDoubleValue(), fields[4].getDoubleValue(),
                  fields[5].getDoubleValue(), fields[6].getDoubleValue(), fields[7].getDoubleValue() };
    }

    if (out.size() != 14)
        return run;

    const auto read = [&out] (int at)
    { return Snapshot { out[at].getDoubleValue(), out[at + 1].getDoubleValue(), out[at + 2].getDoubleValue(), out[at + 3].getDoubleValue() }; };

    run.made = read (0);
    run.prepared = read (4);
    run.played = read (8);
    run.cpu = out[12].getDoubleValue();
    run.wrappedParameters = out[13].getIntValue();
    run.ok = true;
    return run;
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

/** Every count in one host, above that host's empty run; the heap per instance after the audio of each
    count, for the split between the hosts. */
int runHost (const juce::String& hostName, const juce::File& descriptionFile, const std::vector<int>& counts, std::map<int, double>& heapPerInstance, std::map<int, double>& residentAtCount)
{
    const bool bare = hostName == "bare";
    std::printf ("%s\n",
                 bare ? "bare host (the SDK's interfaces: component, controller, processing; no parameter objects of its own):"
                      : "JUCE host (the framework's VST3 hosting, which wraps every host parameter of the module):");

    const auto empty = runChild (hostName, descriptionFile, 0, false);

    if (! empty.ok)
    {
        std::printf ("  the empty host failed\n");
        return 1;
    }

    std::printf ("  empty host: resident %.1f MiB after the audio\n", empty.played.resident / mib);
    int result = 0;

    if (bare)
    {
        const auto module = runChild (hostName, descriptionFile, 0, true);

        if (module.ok)
            std::printf ("  module loaded, no instance: resident %+.2f MiB above the empty host (of it the module's own pages %.2f), "
                         "heap %+.2f MiB\n",
                         (module.played.resident - empty.played.resident) / mib,
                         module.played.module / mib,
                         (module.played.heap - empty.played.heap) / mib);
    }

    for (int count : counts)
    {
        const auto run = runChild (hostName, descriptionFile, count, true);

        if (! run.ok)
        {
            std::printf ("  %2d instances: the run failed\n", count);
            result = 1;
            continue;
        }

        const double made = (run.made.resident - empty.made.resident) / mib;
        const double prepared = (run.prepared.resident - empty.prepared.resident) / mib;
        const double played = (run.played.resident - empty.played.resident) / mib;
        const double heap = (run.played.heap - empty.played.heap) / mib;
        const double hostCode = (run.played.hostCode - empty.played.hostCode) / mib;
        heapPerInstance[count] = heap / count;
        residentAtCount[count] = played;

        std::printf ("  %2d instances: resident above the empty host: made %6.1f MiB (%5.2f each), prepared %6.1f MiB (%5.2f each), "
                     "after the audio %6.1f MiB (%5.2f each)%s\n",
                     count,
                     made,
                     made / count,
                     prepared,
                     prepared / count,
                     played,
                     played / count,
                     count == 16 ? (played <= 256.0 ? " (target <= 256 MiB: met)" : " (target <= 256 MiB: NOT met)") : "");
        std::printf ("                of it the module's own pages %.2f MiB, the host program's own code pages %.2f MiB; heap %.1f MiB "
                     "(%.2f each)%s; CPU %.2f %% of a core per instance\n",
                     run.played.module / mib,
                     hostCode,
                     heap,
                     heap / count,
                     VESK_BENCH_COUNTS_HEAP ? "" : " (not counted in this build)",
                     100.0 * run.cpu / audioSeconds / count);

        std::printf ("                resident file pages after the audio, above the empty host, by file (the module's shared by its instances):\n");
        printResidentFileGrowth (empty.playedFiles, run.playedFiles, "                  ");

        if (! bare && run.wrappedParameters > 0)
            std::printf ("                the host wraps %d parameters per instance\n", run.wrappedParameters);
    }

    return result;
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
    if (argc == 6 && juce::String (argv[1]) == "child")
        return child (argv[2], juce::File (argv[3]), juce::String (argv[4]).getIntValue(), juce::String (argv[5]) == "1");

    if (argc == 4 && juce::String (argv[1]) == "split-child")
        return splitChild (juce::File (argv[2]), juce::String (argv[3]).getDoubleValue());

    const bool splitMode = argc >= 2 && juce::String (argv[1]) == "split";
    std::vector<int> counts;
    std::vector<double> rates;
    juce::StringArray hosts;

    for (int i = splitMode ? 2 : 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (splitMode)
            rates.push_back (argument.getDoubleValue());
        else if (argument == "bare" || argument == "juce")
            hosts.addIfNotAlreadyThere (argument);
        else if (argument.getIntValue() > 0)
            counts.push_back (argument.getIntValue());
    }

    if (hosts.isEmpty())
        hosts = { "bare", "juce" };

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
    // Headless, as no editor opens: the plug-in's message thread then keeps no display connection,
    // which the framework may find broken while a module unloads.
    ::unsetenv ("DISPLAY");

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
                 "(load average %.2f); history per instance %.2f MB/s written, %.2f MB/s read\n",
                 rate,
                 blockSize,
                 audioSeconds,
                 loadAverage(),
                 written / 1.0e6,
                 read / 1.0e6);

    std::map<juce::String, std::map<int, double>> heapPerInstance, residentAtCount;

    for (const auto& hostName : hosts)
        result |= runHost (hostName, descriptionFile, counts, heapPerInstance[hostName], residentAtCount[hostName]);

    if (hosts.contains ("bare") && hosts.contains ("juce"))
    {
        for (int count : counts)
        {
            if (heapPerInstance["bare"].count (count) == 0 || heapPerInstance["juce"].count (count) == 0)
                continue;

            std::printf ("  %2d instances: the JUCE host holds %.2f MiB of heap per instance beyond the bare host (its parameter "
                         "objects), resident %+.1f MiB in all\n",
                         count,
                         heapPerInstance["juce"][count] - heapPerInstance["bare"][count],
                         residentAtCount["juce"][count] - residentAtCount["bare"][count]);
        }
    }

    std::printf ("  (load average %.2f)\n", loadAverage());
    work.deleteRecursively();
    return result;
}
