// The audio thread touches no page for the first time: whatever a block writes or reads was backed
// before (by preparing, or by the storage builder's thread well before the hops reach it).

#include "ProcessorTestHelpers.h"
#include "support/AllocationCounter.h"
#include "support/EngineAccess.h"
#include "support/ProcessorAccess.h"
#include "support/ThreadFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vesk::test
{
namespace
{

void playSignal (TavrinAudioProcessor& p, juce::AudioBuffer<float>& buffer, int64_t& position, double rate)
{
    juce::MidiBuffer midi;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            buffer.setSample (c, j, testSignal ((int) ((position + j) % (1 << 30)), c, rate));

    const juce::ScopedLock block (p.getCallbackLock());
    p.processBlock (buffer, midi);
    position += buffer.getNumSamples();
}

/** Everything that reads or writes the histories: feedback, the reverse heads and the Speed lane's
    values (its default lane) over the start program. */
void setHistoryReaders (TavrinAudioProcessor& p, float fftSize)
{
    setPlain (p, "fftSize", fftSize);
    setPlain (p, "feedback", 0.8f);
    setPlain (p, "revmix", 0.5f);
    setPlain (p, "time", 3500.0f);
}

struct FaultCase
{
    double rate;
    float fftSize, changeTo; // the FFT size played, and the one the message thread changes to half-way
    double seconds; // of audio after preparing
};

TEST (AudioThreadPages, NoPageIsFirstTouchedByTheAudioThreadAfterPreparing)
{
#if VESK_ALLOCATOR_SANITIZED
    // The sanitizers' shadow memory is mapped on first use, by whichever thread checks an address.
    GTEST_SKIP() << "a sanitizer's shadow memory faults on every thread";
#endif

    constexpr int block = 512;
    const FaultCase cases[] = {
        { 48000.0, 0.0f, 3.0f, 60.0 },
        { 192000.0, 3.0f, 2.0f, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, FFT size " << c.fftSize << " then " << c.changeTo);

        // The code of every arrangement and the process's FFT plans are mapped first, by a processor that
        // plays each arrangement once: only the measured processor's own pages count.
        {
            auto warm = std::make_unique<TavrinAudioProcessor>();
            juce::AudioBuffer<float> buffer (2, block);
            int64_t position = 0;

            for (float size : { 0.0f, 1.0f, 2.0f, 3.0f })
            {
                setHistoryReaders (*warm, size);
                warm->prepareToPlay (c.rate, block);
                warm->timerCallback();

                for (int b = 0; b < 32; ++b)
                    playSignal (*warm, buffer, position, c.rate);
            }
        }

        // A processor played through a change of size on an audio thread of its own; the minor faults
        // that thread took after its first block.
        const auto playMeasured = [&c] (std::unique_ptr<TavrinAudioProcessor>& p)
        {
            p = std::make_unique<TavrinAudioProcessor>();
            setHistoryReaders (*p, c.fftSize);
            p->prepareToPlay (c.rate, block);
            p->timerCallback();

            std::atomic<bool> halfway { false }, done { false }, historiesBacked { false };
            long faults = -1;

            // The audio thread: in real time, as a host plays it, for the first second and until the storage
            // builder has backed the histories; then as fast as it renders. The builder keeps ahead of a
            // host's pace, not of a thread rendering many times faster: on a loaded machine backing the
            // 192 kHz histories takes seconds, and such a thread overtook it.
            std::thread audio ([&]
                               {
                                   juce::ScopedNoDenormals noDenormals;
                                   juce::AudioBuffer<float> buffer (2, block);
                                   int64_t position = 0;
                                   const auto blockTime = std::chrono::duration<double> (block / c.rate);
                                   const auto total = (int64_t) (c.seconds * c.rate);

                                   // Its own stack and buffer first.
                                   playSignal (*p, buffer, position, c.rate);
                                   const long before = threadMinorFaults();

                                   while (position < total)
                                   {
                                       const bool realTime = position < (int64_t) c.rate || ! historiesBacked.load();
                                       const auto start = std::chrono::steady_clock::now();
                                       playSignal (*p, buffer, position, c.rate);

                                       if (position >= total / 2)
                                           halfway.store (true);

                                       if (realTime)
                                           std::this_thread::sleep_until (start + blockTime);
                                   }

                                   faults = threadMinorFaults() - before;
                                   done.store (true); });

            // The message thread: the processor's timer, and the change of FFT size half-way.
            bool changed = false;

            while (! done.load())
            {
                if (! historiesBacked.load() && ! ProcessorAccess::isEngineStorageBusy (*p))
                    historiesBacked.store (true);

                if (halfway.load() && ! changed)
                {
                    setPlain (*p, "fftSize", c.changeTo);
                    changed = true;
                }

                p->timerCallback();
                std::this_thread::sleep_for (std::chrono::milliseconds (16));
            }

            audio.join();
            tickUntilReconfigured (*p);
            return faults;
        };

        // A page the audio thread touches first faults in every run; the kernel's own work on a busy
        // machine (reclaiming a mapped code page meanwhile) seldom twice. So one more run decides.
        std::unique_ptr<TavrinAudioProcessor> p;
        long faults = playMeasured (p);

        if (faults != 0)
            faults = playMeasured (p);

        EXPECT_EQ (faults, 0) << "pages first touched on the audio thread";

        ProcessorAccess::arrangement (*p).engines.forEachRunning ([] (auto& e)
                                                      { EXPECT_EQ (EngineAccess::unbackedRowWrites (e), 0); });
    }
}

// The test above plays every arrangement once before it measures. Here nothing ran before, in a process
// of its own (the helper): the first blocks after preparing Multi-Res, and after a change to 1024 points,
// touch the engines' data for the first time in the process, and it was backed before. The helper maps
// its own code first: a code page the linker put away from all that preparing ran may still fault.
TEST (AudioThreadPages, TheFirstBlocksAfterPreparingAndAfterAChangeOfSizeTakeNoFault)
{
#if VESK_ALLOCATOR_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory faults on every thread";
#endif

    // The kernel maps the pages around a fault only where it gets them at once, so what preparing ran
    // near a page does not always map it; preparing maps what the first blocks read page by page. A
    // second process decides, for a page of a library none of that covers on a busy machine.
    juce::String faults;

    for (int run = 0; run < 2; ++run)
    {
        juce::ChildProcess helper;
        ASSERT_TRUE (helper.start (VESK_FIRST_BLOCKS_HELPER));
        faults = helper.readAllProcessOutput().trim();
        ASSERT_TRUE (helper.waitForProcessToFinish (60000));
        ASSERT_EQ (helper.getExitCode(), 0u) << "the change of FFT size never landed";

        if (faults == "0 0")
            break;
    }

    EXPECT_EQ (faults, "0 0") << "faults of the first blocks of Multi-Res after preparing, of 1024 points after the change";
}

} // namespace
} // namespace vesk::test
