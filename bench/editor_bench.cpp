// The editor's cost on the message thread: one 33 ms display tick of the real editor on the real
// processor (with audio running through it on a thread of its own) plus a full repaint into an image,
// at scale 1 (1080 x 700) and scale 2 (2160 x 1400). Prints the thread CPU time per tick (mean and
// worst) in ms and as a share of the 33 ms period; asserts nothing.
// Then the same editor on screen with its own timer and the message loop running for a few seconds,
// repainting only what the editor marks dirty: the message thread's CPU time over that span is what a
// musician's machine pays.
// "editor_bench N" measures N ticks per scale (default 150); "editor_bench live S W" only runs the
// editor on screen for S seconds at width W (for a profiler). Runs with a HOME of its own.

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

namespace
{

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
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

void measure (TavrinAudioProcessorEditor& editor, int width, int ticks)
{
    editor.setSize (width, width * 700 / 1080);
    auto& content = editor.getContent();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    double total = 0.0, worst = 0.0;

    for (int i = -10; i < ticks; ++i) // ten ticks to warm up
    {
        const auto start = threadCpuMs();
        content.timerCallback();
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        const auto spent = threadCpuMs() - start;

        if (i >= 0)
        {
            total += spent;
            worst = std::max (worst, spent);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (33));
    }

    const double mean = total / ticks;
    std::printf ("scale %.0f (%d x %d): tick + repaint  mean %.3f ms (%.1f %% of 33 ms)  worst %.3f ms (%.1f %%)\n",
                 (double) width / 1080.0, editor.getWidth(), editor.getHeight(), mean, 100.0 * mean / 33.0, worst,
                 100.0 * worst / 33.0);
}

} // namespace

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

void measureLive (TavrinAudioProcessorEditor& editor, int width, double seconds)
{
    editor.setSize (width, width * 700 / 1080);
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.getContent().startTimer (33);

    const auto runFor = [] (double s)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + s * 1000.0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    runFor (1.0); // settle: first paints, caches
    const auto startCpu = threadCpuMs();
    const auto startWall = juce::Time::getMillisecondCounterHiRes();
    runFor (seconds);
    const auto cpu = threadCpuMs() - startCpu;
    const auto wall = juce::Time::getMillisecondCounterHiRes() - startWall;

    editor.getContent().stopTimer();
    editor.removeFromDesktop();

    std::printf ("scale %.0f (%d x %d) on screen, own timer, %.1f s: message thread %.1f %% of one core\n",
                 (double) width / 1080.0, editor.getWidth(), editor.getHeight(), wall / 1000.0, 100.0 * cpu / wall);
}

} // namespace

int main (int argc, char** argv)
{
    const bool liveOnly = argc > 1 && juce::String (argv[1]) == "live";
    const double liveSeconds = liveOnly && argc > 2 ? juce::jlimit (1.0, 600.0, std::atof (argv[2])) : 5.0;
    const int liveWidth = liveOnly && argc > 3 ? juce::jlimit (540, 4320, std::atoi (argv[3])) : 1080;
    const int ticks = argc > 1 && ! liveOnly ? std::max (1, std::atoi (argv[1])) : 150;

    auto home = juce::File::createTempFile ("vesk-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    {
        juce::ScopedJuceInitialiser_GUI gui;
        TavrinAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        {
            auto editor = std::make_unique<TavrinAudioProcessorEditor> (processor);
            editor->getContent().stopTimer();
            AudioThread audio (processor, 48000.0, 512);

            if (liveOnly)
            {
                measureLive (*editor, liveWidth, liveSeconds);
            }
            else
            {
                std::printf ("editor_bench: %d ticks per scale, audio 48 kHz / 512 running, software renderer\n", ticks);
                measure (*editor, 1080, ticks);
                measure (*editor, 2160, ticks);
                measureLive (*editor, 1080, liveSeconds);
                measureLive (*editor, 2160, liveSeconds);
            }
        }

        processor.releaseResources();
        juce::DeletedAtShutdown::deleteAll();
    }

    home.deleteRecursively();
    return 0;
}
