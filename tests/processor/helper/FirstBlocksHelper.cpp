// A process of its own for the test of the first blocks' page faults: nothing ran in it before, so the
// blocks touch the engines' data for the first time. Prints the minor page faults the processor's blocks
// took: the first 20 blocks of Multi-Res after preparing, then the first 20 at 1024 points after a change
// of size. HOME comes from the test.

#include "processor/TavrinAudioProcessor.h"
#include "support/ParameterAccess.h"
#include "support/ThreadFaults.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <link.h>
#include <unistd.h>

namespace
{
using vesk::test::threadMinorFaults;
using vesk::test::trySetPlain;

/** Touches the next 512 KB of the stack, so that the blocks find theirs backed. */
[[gnu::noinline]] void touchStack()
{
    volatile char pad[512 * 1024];

    for (size_t i = 0; i < sizeof (pad); i += 4096)
        pad[i] = 0;
}

/** Reads a byte of every page of the program's own code. Where the linker puts the engines' functions
    is its own choice, so a block may be the first to run one on a page that nothing before ran near,
    and fault on it: the faults counted are those on every other page (data, histories, the stack,
    the libraries). */
void mapOwnCode()
{
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*)
                     {
                         const auto page = (ElfW (Addr)) sysconf (_SC_PAGESIZE);

                         for (int i = 0; i < info->dlpi_phnum; ++i)
                         {
                             const auto& segment = info->dlpi_phdr[i];

                             if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                                 continue;

                             const auto begin = info->dlpi_addr + segment.p_vaddr;

                             for (auto address = begin & ~(page - 1); address < begin + segment.p_memsz; address += page)
                                 (void) *reinterpret_cast<const volatile unsigned char*> (address);
                         }

                         return 1; // the first object is the program itself
                     },
                     nullptr);
}

long faultsOfBlocks (TavrinAudioProcessor& p, juce::AudioBuffer<float>& buffer, int64_t& position, int blocks)
{
    juce::MidiBuffer midi;
    long faults = 0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int j = 0; j < buffer.getNumSamples(); ++j)
                buffer.setSample (c, j, 0.25f * std::sin (0.01f * (float) (position + j) + (float) c));

        const long before = threadMinorFaults();
        p.processBlock (buffer, midi);
        faults += threadMinorFaults() - before;
        position += buffer.getNumSamples();
    }

    return faults;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int block = 512;
    touchStack();
    mapOwnCode();
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    int64_t position = 0;

    auto p = std::make_unique<TavrinAudioProcessor>();
    trySetPlain (*p, "fftSize", 3.0f); // Multi-Res: the 2048- and the 512-point engines
    p->prepareToPlay (48000.0, block);
    p->timerCallback();
    const long multiRes = faultsOfBlocks (*p, buffer, position, 20);

    trySetPlain (*p, "fftSize", 1.0f);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (p->displayFeed().getActiveOrder() != 10 && std::chrono::steady_clock::now() < giveUp)
    {
        p->timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (p->displayFeed().getActiveOrder() != 10)
        return 1;

    const long size1024 = faultsOfBlocks (*p, buffer, position, 20);
    std::printf ("%ld %ld\n", multiRes, size1024);
    return 0;
}
