// The editor's cost on the message thread and in memory, with the real editor on the real processor
// in a window of its own (under a virtual display the window is real too). Prints, and asserts
// nothing:
// - memory: the process's resident set after opening the editor at scale 1 and 60 ticks, minus the
//   resident set before (then the same after the window grew to scale 2);
// - idle: no audio, no input; the message thread's share of one core with the editor's own timer
//   and the message loop running, per view and scale;
// - playing: a stereo test signal through the processor in real time on a thread of its own;
//   one display tick plus the repaint it asks for, painted off screen as the window would paint it
//   (thread CPU time, mean and worst, as a share of the 33 ms period), then the share of a core with
//   the editor in its window and its own timer, per view and scale.
// "editor_bench --help" lists the forms. "editor_bench N" takes N ticks per tick measurement
// (default 150); "editor_bench memory" only measures the memory;
// "editor_bench live S W [simple|advanced] [idle]" only runs the editor on screen for S seconds at
// width W, and "editor_bench ticks N W [simple|advanced] [idle|signal]" only the N ticks at width W
// (for a profiler: "signal" renders the test signal on the message thread between the ticks instead
// of on an audio thread, so that the figures do not depend on the profiler's speed; under callgrind,
// --toggle-collect='*runTick*' counts the measured ticks and their repaints alone). Runs with a HOME
// of its own.

#include "editor/TavrinAudioProcessorEditor.h"
#include "processor/TavrinAudioProcessor.h"
#include "../tests/support/WindowManagerAtoms.h" // creates the window-manager atoms on a bare display

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <unistd.h>

using vesk::VeskContent;

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

double residentMb()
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

/** Plays a stereo test signal through the processor in real time until stopped. */
class AudioThread
{
public:
    AudioThread (TavrinAudioProcessor& p, double rate, int block)
        : processor (p), sampleRate (rate), blockSize (block), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        long long t = 0;

        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double x = (double) (t + i) / sampleRate;
                    buffer.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * x)
                                                     + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * x)));
                }

            processor.processBlock (buffer, midi);
            t += blockSize;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    TavrinAudioProcessor& processor;
    double sampleRate;
    int blockSize;
    std::atomic<bool> running { true };
    std::thread thread;
};

void pumpFor (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Runs the message loop for about ms as the application's loop does, sleeping until the next
    message (the editor's timer sends one every 33 ms), so that the thread's time is what the editor
    costs and not the cost of polling. */
void runLoopFor (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

const char* viewName (bool simple) { return simple ? "simple" : "advanced"; }

/** The editor in a window of its own at the given width, in the given view, its own timer stopped. */
void place (TavrinAudioProcessorEditor& editor, int width, bool simple)
{
    auto& content = editor.getContent();
    content.stopTimer();

    if (! editor.isOnDesktop())
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    // No input: the pointer rests outside the window.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 5.0f, 5.0f });
    editor.setSize (width, width * 700 / 1080);

    if (content.simpleView != simple)
    {
        content.simpleView = simple;
        content.applyView();
    }

    pumpFor (300.0); // the window appears, the first paints fill the caches
}

/** Renders the same stereo test signal through the processor on the calling thread, blocks of 512
    (for runs under a profiler: the figures do not depend on how fast an audio thread gets on). */
class SignalOnThisThread
{
public:
    explicit SignalOnThisThread (TavrinAudioProcessor& p)
        : processor (p), buffer (2, 512) {}

    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const double x = (double) (t + i) / 48000.0;
                    buffer.setSample (c, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * x) + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * x)));
                }

            processor.processBlock (buffer, midi);
            t += 512;
        }
    }

private:
    TavrinAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long t = 0;
};

/** The editor's window, kept off screen: collects what the editor asks to repaint (nothing reaches a
    real window) and paints it into a picture of the window, clearing each area first, as the
    window's repaint code does. The same painting as on screen, without the display server. */
class OffscreenWindow
{
public:
    explicit OffscreenWindow (TavrinAudioProcessorEditor& e)
        : editor (e)
    {
        if (editor.isOnDesktop())
            editor.removeFromDesktop();

        editor.getContent().setCachedComponentImage (collector = new Collector (editor.getContent()));
    }

    ~OffscreenWindow() { editor.getContent().setCachedComponentImage (nullptr); }

    void place (int width, bool simple)
    {
        auto& content = editor.getContent();
        content.stopTimer();
        editor.setSize (width, width * 700 / 1080);

        if (content.simpleView != simple)
        {
            content.simpleView = simple;
            content.applyView();
        }

        picture = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        collector->dirty = editor.getLocalBounds();
    }

    /** Paints what was asked for since the last call. */
    void paintDirty()
    {
        auto& dirty = collector->dirty;

        if (dirty.isEmpty())
            return;

        const auto scale = (float) editor.getWidth() / 1080.0f;
        juce::RectangleList<int> area;

        for (const auto& r : dirty)
            area.add ((r.toFloat() * scale).getSmallestIntegerContainer().getIntersection (editor.getLocalBounds()));

        dirty.clear();

        for (const auto& r : area)
            picture.clear (r);

        juce::Graphics g (picture);

        if (g.reduceClipRegion (area))
            editor.paintEntireComponent (g, true);
    }

private:
    struct Collector : juce::CachedComponentImage
    {
        explicit Collector (juce::Component& c)
            : content (c) {}
        void paint (juce::Graphics& g) override { content.paintEntireComponent (g, false); }
        bool invalidateAll() override { return invalidate (content.getLocalBounds()); }

        bool invalidate (const juce::Rectangle<int>& r) override
        {
            dirty.add (r.getIntersection (content.getLocalBounds()));
            return false; // kept here: nothing reaches a window
        }

        void releaseResources() override {}

        juce::Component& content;
        juce::RectangleList<int> dirty;
    };

    TavrinAudioProcessorEditor& editor;
    Collector* collector = nullptr;
    juce::Image picture;
};

/** One display tick called directly, then the repaint it asked for. */
__attribute__ ((noinline)) double runTick (VeskContent& content, OffscreenWindow& window)
{
    const auto start = threadCpuMs();
    content.timerCallback();
    window.paintDirty();
    return threadCpuMs() - start;
}

/** The same, for warming up (a profiler counts runTick alone). */
__attribute__ ((noinline)) void warmUpTick (VeskContent& content, OffscreenWindow& window)
{
    content.timerCallback();
    window.paintDirty();
}

/** Display ticks 33 ms apart, each followed by the repaint it asked for (the signal, when one is
    given, rendered for 33 ms between them); prints the mean and the worst thread CPU time of a tick
    with its repaint. */
void measureTicks (TavrinAudioProcessorEditor& editor, int width, bool simple, int ticks, SignalOnThisThread* signal = nullptr)
{
    OffscreenWindow window (editor);
    window.place (width, simple);
    auto& content = editor.getContent();

    const auto between = [signal]
    {
        pumpFor (33.0);

        if (signal != nullptr)
            signal->render (3);
    };

    for (int i = 0; i < 20; ++i)
    {
        warmUpTick (content, window);
        between();
    }

    double total = 0.0, worst = 0.0;

    for (int i = 0; i < ticks; ++i)
    {
        const auto spent = runTick (content, window);
        total += spent;
        worst = std::max (worst, spent);
        between();
    }

    const double mean = total / ticks;
    std::printf ("  scale %.0f, %-8s: tick + repaint  mean %6.3f ms (%5.1f %% of 33 ms)  worst %6.3f ms (%5.1f %%)\n",
                 (double) width / 1080.0,
                 viewName (simple),
                 mean,
                 100.0 * mean / 33.0,
                 worst,
                 100.0 * worst / 33.0);
}

/** The share of a core the message thread takes with the editor on screen and its own timer. */
double measureLive (TavrinAudioProcessorEditor& editor, int width, bool simple, double seconds)
{
    place (editor, width, simple);
    editor.getContent().startTimer (33);

    pumpFor (1000.0); // settle
    const auto startCpu = threadCpuMs();
    const auto startWall = juce::Time::getMillisecondCounterHiRes();
    runLoopFor (seconds * 1000.0);
    const auto cpu = threadCpuMs() - startCpu;
    const auto wall = juce::Time::getMillisecondCounterHiRes() - startWall;

    editor.getContent().stopTimer();
    return 100.0 * cpu / wall;
}

/** What opening the editor adds to the process's resident memory: built, then in its window at
    scale 1 after 60 ticks, then grown to scale 2 after 60 more. */
void measureMemory (TavrinAudioProcessor& processor)
{
    pumpFor (200.0);
    const auto before = residentMb();
    auto editor = std::make_unique<TavrinAudioProcessorEditor> (processor.editorServices());
    const auto built = residentMb();
    place (*editor, 1080, editor->getContent().simpleView);

    for (int i = 0; i < 60; ++i)
    {
        editor->getContent().timerCallback();
        pumpFor (33.0);
    }

    const auto atScale1 = residentMb();
    place (*editor, 2160, editor->getContent().simpleView);

    for (int i = 0; i < 60; ++i)
    {
        editor->getContent().timerCallback();
        pumpFor (33.0);
    }

    const auto atScale2 = residentMb();
    std::printf ("memory: opening the editor + 60 ticks adds %.1f MB at scale 1 (resident %.1f -> %.1f MB; %.1f MB of it once built); "
                 "%.1f MB once grown to scale 2\n",
                 atScale1 - before,
                 before,
                 atScale1,
                 built - before,
                 atScale2 - before);
    editor->removeFromDesktop();
}

void printLoad()
{
    double load[3] {};

    if (getloadavg (load, 3) == 3)
        std::printf ("  (load average %.2f %.2f %.2f on %d cores)\n", load[0], load[1], load[2], (int) std::thread::hardware_concurrency());
}

} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? juce::String (argv[1]) : juce::String();

    if (mode.isNotEmpty() && ! mode.containsOnly ("0123456789") && mode != "memory" && mode != "live" && mode != "ticks")
    {
        const bool asked = mode == "--help" || mode == "-h";
        std::fputs ("usage: editor_bench [N]        everything, N ticks per tick measurement (150)\n"
                    "       editor_bench memory     the memory the open editor adds\n"
                    "       editor_bench live S W [simple|advanced] [idle]\n"
                    "                               S seconds on screen at width W\n"
                    "       editor_bench ticks N W [simple|advanced] [idle|signal]\n"
                    "                               N ticks at width W (for a profiler)\n",
                    asked ? stdout : stderr);
        return asked ? 0 : 2;
    }

    const bool memoryOnly = mode == "memory";
    const bool liveOnly = mode == "live";
    const bool ticksOnly = mode == "ticks";
    const bool oneRun = liveOnly || ticksOnly;
    const double liveSeconds = liveOnly && argc > 2 ? juce::jlimit (1.0, 600.0, std::atof (argv[2])) : 5.0;
    const int oneWidth = oneRun && argc > 3 ? juce::jlimit (918, 2160, std::atoi (argv[3])) : 1080;
    const bool oneSimple = ! (oneRun && argc > 4 && juce::String (argv[4]) == "advanced");
    const bool oneIdle = oneRun && argc > 5 && juce::String (argv[5]) == "idle";
    const bool oneSignal = ticksOnly && argc > 5 && juce::String (argv[5]) == "signal";
    const int ticks = ticksOnly ? (argc > 2 ? std::max (1, std::atoi (argv[2])) : 150)
                                : (argc > 1 && ! liveOnly && ! memoryOnly ? std::max (1, std::atoi (argv[1])) : 150);

    auto home = juce::File::createTempFile ("vesk-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto processorOwner = std::make_unique<TavrinAudioProcessor>();
        auto& processor = *processorOwner;
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        if (memoryOnly)
        {
            measureMemory (processor);
        }
        else if (oneRun)
        {
            auto editor = std::make_unique<TavrinAudioProcessorEditor> (processor.editorServices());
            std::unique_ptr<AudioThread> audio;

            std::unique_ptr<SignalOnThisThread> signal;

            if (oneSignal)
                signal = std::make_unique<SignalOnThisThread> (processor);
            else if (! oneIdle)
                audio = std::make_unique<AudioThread> (processor, 48000.0, 512);

            if (ticksOnly)
            {
                std::printf ("%s:\n", oneIdle ? "idle" : oneSignal ? "playing (signal between the ticks)"
                                                                   : "playing");
                measureTicks (*editor, oneWidth, oneSimple, ticks, signal.get());
            }
            else
            {
                const auto share = measureLive (*editor, oneWidth, oneSimple, liveSeconds);
                std::printf ("%s, width %d, %s: message thread %.1f %% of one core\n", oneIdle ? "idle" : "playing", oneWidth, viewName (oneSimple), share);
            }
        }
        else
        {
            std::printf ("editor_bench: software renderer, a window of its own; thread CPU time of the message thread\n");

            measureMemory (processor);

            auto editor = std::make_unique<TavrinAudioProcessorEditor> (processor.editorServices());

            std::printf ("idle (no audio, no input), own timer, 5 s each:\n");
            printLoad();

            for (const bool simple : { true, false })
                for (const int width : { 1080, 2160 })
                    std::printf ("  idle, scale %.0f, %-8s: message thread %5.1f %% of one core\n", (double) width / 1080.0, viewName (simple), measureLive (*editor, width, simple, 5.0));

            {
                AudioThread audio (processor, 48000.0, 512);
                pumpFor (500.0);

                std::printf ("playing (audio 48 kHz / 512 on a thread of its own), %d ticks each:\n", ticks);
                printLoad();

                for (const bool simple : { true, false })
                    for (const int width : { 1080, 2160 })
                        measureTicks (*editor, width, simple, ticks);

                std::printf ("playing, own timer, 5 s each:\n");

                for (const bool simple : { true, false })
                    for (const int width : { 1080, 2160 })
                        std::printf ("  playing, scale %.0f, %-8s: message thread %5.1f %% of one core\n", (double) width / 1080.0, viewName (simple), measureLive (*editor, width, simple, 5.0));

                printLoad();
            }

            editor->removeFromDesktop();
        }

        processor.releaseResources();
        juce::DeletedAtShutdown::deleteAll();
    }

    home.deleteRecursively();
    return 0;
}
