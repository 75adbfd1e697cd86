// What the strictest plug-in validators check, through the VST3 module as a host loads it.

#include "HostFixture.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <link.h>
#include <new>
#include <random>

using namespace vesk::host;

//==============================================================================
// Counting allocator: counts the allocations made from inside the plug-in module (or from
// libstdc++ on its behalf) on the thread that armed it. The host glue of JUCE 7 allocates on
// its own side of every call; that is not the plug-in's doing and is not counted. JUCE 7.0.5's
// VST3 client wrapper inside the module makes two small allocations per process call (its
// remapped channel buffer) before it calls the processor; everything beyond those two would be
// the processor's. The processor's own processBlock is checked for zero allocations directly
// in the processor tests.
namespace
{
// Half-open span [begin, end) of addresses. A begin of 0 means the module has not been found yet.
struct AddressRange
{
    uintptr_t begin = 0, end = 0;
    bool contains (uintptr_t a) const noexcept { return a >= begin && a < end; }
};

// These ranges are shared by every AllocationCounter and filled on the first construction. If a
// module was not loaded at that point, its range stays at 0..0 and contains nothing.
AddressRange pluginRange, stdlibRange;

// Called by dl_iterate_phdr once for each loaded object; returning 0 lets the iteration go on. An
// object whose name contains neither "Vesk.so" nor "libstdc++" is skipped. The plug-in name is
// tested first, so a name containing both counts as the plug-in.
int findRanges (dl_phdr_info* info, size_t, void*)
{
    const juce::String name (info->dlpi_name != nullptr ? info->dlpi_name : "");
    AddressRange* target = name.contains ("Vesk.so") ? &pluginRange : (name.contains ("libstdc++") ? &stdlibRange : nullptr);

    if (target == nullptr)
        return 0;

    // Every PT_LOAD segment widens the range to cover all of them, gaps included.
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& ph = info->dlpi_phdr[i];

        if (ph.p_type != PT_LOAD)
            continue;

        // The segment's runtime address is the load base plus its virtual address. For example,
        // base 0x7f0000000000 with segments at +0x0 (size 0x1000) and +0x3000 (size 0x500) gives
        // [0x7f0000000000, 0x7f0000003500).
        const auto b = (uintptr_t) (info->dlpi_addr + ph.p_vaddr);
        const auto e = b + (uintptr_t) ph.p_memsz;
        // The first segment sets begin, because begin == 0 marks the range as still unset. Later
        // segments only lower begin or raise end. Two objects that match the same name merge into
        // one range.
        target->begin = target->begin == 0 ? b : juce::jmin (target->begin, b);
        target->end = juce::jmax (target->end, e);
    }

    return 0;
}

// The allocation filter: an address inside either range is counted. Any other caller, such as the
// host glue, is not.
bool fromThePlugin (const void* caller)
{
    const auto address = (uintptr_t) caller;
    return pluginRange.contains (address) || stdlibRange.contains (address);
}

/** Counts, on this thread, the operator new calls made from the plug-in or from libstdc++. */
struct AllocationCounter
{
    // Scans the loaded objects only while the plug-in range is still empty, so later counters
    // reuse the ranges found by the first one.
    AllocationCounter()
    {
        if (pluginRange.begin == 0)
            dl_iterate_phdr (findRanges, nullptr);

        vesk::test::setAllocationCallerFilter (fromThePlugin);
    }

    // Removes the filter when the counter goes out of scope, so allocations after the counted call
    // are not filtered by these ranges.
    ~AllocationCounter() { vesk::test::setAllocationCallerFilter (nullptr); }
    // The operator new count recorded by the scope so far, narrowed to int.
    int count() const { return (int) scope.counts().news; }

    vesk::test::ScopedAllocationCount scope;
};
} // namespace

namespace
{

// Owns one loaded plug-in and the rate and maximum block it was last prepared with. processRun
// never hands the plug-in a buffer longer than block.
struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double rate = 44100.0;
    int block = 512;

    Instance (double sampleRate, int blockSize) { create (sampleRate, blockSize); }

    // If loading fails, the EXPECT records the error and plugin stays null. prepare then only
    // stores the rate and block, and each test stops at its own ASSERT_NE.
    void create (double sampleRate, int blockSize)
    {
        juce::String error;
        plugin = LoadedPlugin::create (sampleRate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        prepare (sampleRate, blockSize);
    }

    void prepare (double sampleRate, int blockSize)
    {
        rate = sampleRate;
        block = blockSize;

        if (plugin != nullptr)
        {
            // Stereo in and out is set before prepareToPlay, so the plug-in prepares for two
            // channels at this rate.
            plugin->setPlayConfigDetails (2, 2, rate, block);
            plugin->prepareToPlay (rate, block);
        }
    }
};

// Stops at the first NaN, infinity or subnormal in any channel. Exact zeros are FP_ZERO, so
// silence passes.
bool hasSubnormalOrNonFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (ch, i);

            if (! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL)
                return true;
        }

    return false;
}

/** Processes numSamples in blocks of the given sizes (cycling), with a signal function.
    Returns false at the first bad output sample (with the reason in why). */
template <typename SignalFn>
bool processRun (Instance& inst, int numSamples, const std::vector<int>& blockSizes, SignalFn&& signal, juce::String& why, float maxAbs = 64.0f, int* allocations = nullptr)
{
    // The buffer is allocated once at the largest block; each smaller block reuses its memory.
    juce::AudioBuffer<float> buffer (2, inst.block);
    juce::MidiBuffer midi;
    int64_t position = 0;
    size_t next = 0;
    int allocated = 0, calls = 0;

    while (position < numSamples)
    {
        // Block sizes repeat in a cycle and are capped at inst.block. For example, {256, 13, 200}
        // gives 256, 13, 200, 256, and so on. The last block is not trimmed to numSamples, so a
        // run can go slightly past it.
        const auto n = juce::jmin (blockSizes[next++ % blockSizes.size()], inst.block);
        // The fifth argument (avoidReallocating) keeps the test's own buffer from allocating when
        // it shrinks or grows within its capacity.
        buffer.setSize (2, n, false, false, true);
        signal (buffer, position);

        {
            // The counter only spans processBlock, so generating the signal and checking the
            // output are not counted.
            AllocationCounter counter;
            inst.plugin->processBlock (buffer, midi);
            allocated += counter.count();
            ++calls;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto v = buffer.getSample (ch, i);

                // Every output sample must be finite, not subnormal, and no louder than maxAbs. On
                // failure, why gets the absolute sample index, position + i. Text is appended to
                // why, never cleared.
                if (! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL || std::abs (v) > maxAbs)
                {
                    why << "sample " << (position + i) << " channel " << ch << " is " << v;
                    return false;
                }
            }

        position += n;
    }

    // Removes the two wrapper allocations per call. For example, 100 calls with 200 counted gives
    // 0. If the run fails early, *allocations is left untouched.
    if (allocations != nullptr)
        *allocations = allocated - 2 * calls;

    return true;
}

// Adapts fillTestSignal to the (buffer, position) form that processRun calls.
auto testSignal (double rate)
{
    return [rate] (juce::AudioBuffer<float>& b, int64_t pos)
    { fillTestSignal (b, pos, rate); };
}

} // namespace

//==============================================================================
TEST (Vst3Validation, BusLayoutsAcceptedAndRefused)
{
    Instance inst (44100.0, 512);
    ASSERT_NE (inst.plugin, nullptr);
    auto& p = *inst.plugin;

    using Set = juce::AudioChannelSet;

    // Builds one main input, one sidechain input and one output. A disabled sidechain is a bus
    // with no channels.
    auto layout = [] (Set in, Set side, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (side);
        l.outputBuses.add (out);
        return l;
    };

    // In the accepted cases the output matches the main input and the sidechain is absent, mono or
    // stereo. Mismatched main buses, 5.1, and a quad sidechain are refused.
    const struct
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        { "stereo", layout (Set::stereo(), Set::disabled(), Set::stereo()), true },
        { "stereo + stereo sidechain", layout (Set::stereo(), Set::stereo(), Set::stereo()), true },
        { "stereo + mono sidechain", layout (Set::stereo(), Set::mono(), Set::stereo()), true },
        { "mono", layout (Set::mono(), Set::disabled(), Set::mono()), true },
        { "mono + stereo sidechain", layout (Set::mono(), Set::stereo(), Set::mono()), true },
        { "mono in, stereo out", layout (Set::mono(), Set::disabled(), Set::stereo()), false },
        { "stereo in, mono out", layout (Set::stereo(), Set::disabled(), Set::mono()), false },
        { "5.1", layout (Set::create5point1(), Set::disabled(), Set::create5point1()), false },
        { "quad sidechain", layout (Set::stereo(), Set::quadraphonic(), Set::stereo()), false },
    };

    // Hosts ask while the plug-in is inactive.
    p.releaseResources();

    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;

    // An accepted layout can be set and processed; then back to stereo.
    ASSERT_TRUE (p.setBusesLayout (layout (Set::mono(), Set::disabled(), Set::mono())));
    // Prepared again after the layout change; the one-channel buffer matches the mono bus.
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> mono (1, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 50; ++b)
    {
        fillTestSignal (mono, b * 512, 44100.0);
        p.processBlock (mono, midi);
        ASSERT_FALSE (hasSubnormalOrNonFinite (mono));
    }

    // Released before the layout changes, and prepared again afterwards.
    p.releaseResources();
    ASSERT_TRUE (p.setBusesLayout (layout (Set::stereo(), Set::stereo(), Set::stereo())));
    p.prepareToPlay (44100.0, 512);
    // Four channels: the stereo main input followed by the stereo sidechain, which processBlock
    // receives in one buffer.
    juce::AudioBuffer<float> withSide (4, 512);

    for (int b = 0; b < 50; ++b)
    {
        fillTestSignal (withSide, b * 512, 44100.0);
        p.processBlock (withSide, midi);
        ASSERT_FALSE (hasSubnormalOrNonFinite (withSide));
    }
}

TEST (Vst3Validation, EveryRateAndBlockSizeGivesCleanOutputWithoutAllocating)
{
    // A fixed seed, so the random block sizes are the same on every run.
    std::mt19937 rng (7);

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int block : { 1, 7, 64, 512, 1024, -1 })
        {
            // A block of -1 selects random sizes, capped at 1024.
            const auto maxBlock = block > 0 ? block : 1024;
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            Instance inst (rate, maxBlock);
            ASSERT_NE (inst.plugin, nullptr);

            std::vector<int> sizes { maxBlock };

            if (block < 0)
            {
                // 64 sizes drawn from 1 to 1024; processRun cycles through them.
                sizes.clear();
                std::uniform_int_distribution<int> dist (1, 1024);
                for (int i = 0; i < 64; ++i)
                    sizes.push_back (dist (rng));
            }

            juce::String why;
            // Warm up (the host side allocates on its first blocks), then count.
            ASSERT_TRUE (processRun (inst, (int) (0.1 * rate), sizes, testSignal (rate), why)) << why.toStdString();

            int allocations = -1;
            // Counts over 0.4 s. At 48000 Hz with blocks of 7 that is 19200 samples, or 2743
            // calls.
            ASSERT_TRUE (processRun (inst, (int) (0.4 * rate), sizes, testSignal (rate), why, 64.0f, &allocations)) << why.toStdString();
            EXPECT_EQ (allocations, 0);
        }
    }
}

TEST (Vst3Validation, SilenceStaysBoundedAndNonFiniteInputGivesFiniteOutput)
{
    Instance inst (48000.0, 256);
    ASSERT_NE (inst.plugin, nullptr);
    juce::String why;

    // 48000 samples of silence must stay below 1e-3, so empty input must not build up noise or
    // oscillation.
    auto silence = [] (juce::AudioBuffer<float>& b, int64_t)
    { b.clear(); };
    ASSERT_TRUE (processRun (inst, 48000, { 256 }, silence, why, 1.0e-3f)) << why.toStdString();

    // Every 17th sample is replaced on channel i % 2 with specials[(pos + i) % 5]. At pos 0: i = 0
    // puts NaN on channel 0, i = 17 puts -infinity on channel 1, and i = 34 puts 1e30 on channel
    // 0.
    auto hostile = [] (juce::AudioBuffer<float>& b, int64_t pos)
    {
        fillTestSignal (b, pos, 48000.0);
        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e-40f, 1.0e30f };

        for (int i = 0; i < b.getNumSamples(); i += 17)
            b.setSample (i % 2, i, specials[(size_t) ((pos + i) % 5)]);
    };

    // Mixed block sizes move the specials relative to block edges. The 1e6 limit allows loud
    // output but not non-finite output.
    ASSERT_TRUE (processRun (inst, 96000, { 256, 13, 200 }, hostile, why, 1.0e6f)) << why.toStdString();

    // Afterwards a clean signal gives clean output again.
    ASSERT_TRUE (processRun (inst, 96000, { 256 }, testSignal (48000.0), why)) << why.toStdString();
}

TEST (Vst3Validation, AutomationOfEveryParameterWhileProcessing)
{
    Instance inst (48000.0, 512);
    ASSERT_NE (inst.plugin, nullptr);
    auto& params = inst.plugin->getParameters();
    const auto& ref = Reference::get();
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::String why;

    // Sweep each parameter through its range, a few blocks per step.
    for (const auto& p : ref.parameters)
    {
        // Bypass is skipped, so every other parameter is exercised with the processing running.
        if (p.id == "bypass")
            continue;

        // Looked up by the reference's index, so the reference must list parameters in the
        // plug-in's order.
        auto* param = params[p.index];

        // Five normalised steps, each held for two 512-sample blocks.
        for (const float v : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            param->setValueNotifyingHost (v);
            ASSERT_TRUE (processRun (inst, 1024, { 512 }, testSignal (48000.0), why)) << p.id << " = " << v << ": " << why.toStdString();
        }

        // Returned to its default, so each later sweep starts from defaults.
        param->setValueNotifyingHost (p.defaultValue);
    }

    // Random values for everything at once, block after block.
    for (int round = 0; round < 200; ++round)
    {
        // About one parameter in five gets a new random value each round. A chosen parameter draws
        // twice from rng, and seed 11 keeps the sequence fixed.
        for (const auto& p : ref.parameters)
            if (p.id != "bypass" && unit (rng) < 0.2f)
                params[p.index]->setValueNotifyingHost (unit (rng));

        ASSERT_TRUE (processRun (inst, 512, { 512 }, testSignal (48000.0), why, 256.0f)) << "round " << round << ": " << why.toStdString();

        // Messages are pumped in rounds 0, 20, …, 180, so updates posted to the message thread are
        // delivered.
        if (round % 20 == 0)
            pumpMessages (20);
    }
}

TEST (Vst3Validation, ProgramChangesWhileProcessing)
{
    Instance inst (44100.0, 512);
    ASSERT_NE (inst.plugin, nullptr);
    juce::String why;

    // Every seventh program (0, 7, 14, …) below getNumPrograms, with messages pumped after each
    // selection.
    for (int program = 0; program < inst.plugin->getNumPrograms(); program += 7)
    {
        inst.plugin->setCurrentProgram (program);
        pumpMessages (5);
        ASSERT_TRUE (processRun (inst, 2048, { 512 }, testSignal (44100.0), why, 256.0f)) << "program " << program << ": " << why.toStdString();
    }
}

TEST (Vst3Validation, StateRoundTripsAndReproducesTheSameAudio)
{
    Instance first (44100.0, 512);
    ASSERT_NE (first.plugin, nullptr);
    first.plugin->setCurrentProgram (12);
    juce::String why;
    // 4096 samples is eight 512-sample blocks on program 12 before the state is read.
    ASSERT_TRUE (processRun (first, 4096, { 512 }, testSignal (44100.0), why)) << why.toStdString();
    pumpMessages (50);

    juce::MemoryBlock saved;
    first.plugin->getStateInformation (saved);
    // Loading an instance's own state and reading it back must give identical bytes.
    first.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    first.plugin->getStateInformation (again);
    EXPECT_EQ (saved, again);

    // Two fresh instances restored from the same state render the same audio.
    auto render = [&] (juce::AudioPluginInstance& p)
    {
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        pumpMessages (50);
        p.prepareToPlay (44100.0, 512);
        pumpMessages (50);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < 64; ++b)
        {
            fillTestSignal (buffer, b * 512, 44100.0);
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 512);
        }

        return out;
    };

    // Two fresh instances, so neither carries processing history from first.
    Instance a (44100.0, 512), b (44100.0, 512);
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);
    const auto outA = render (*a.plugin);
    const auto outB = render (*b.plugin);
    ASSERT_EQ (outA.size(), outB.size());

    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < outA.size(); ++i)
    {
        diff += std::abs ((double) outA[i] - outB[i]);
        energy += std::abs ((double) outA[i]);
    }

    EXPECT_GT (energy, 1.0);
    // The relative bound: summed absolute difference below 1e-6 of the summed absolute output, for
    // example under 0.005 when the energy is 5000. The energy check keeps silent output from
    // passing.
    EXPECT_LT (diff, 1.0e-6 * energy);
}

TEST (Vst3Validation, GarbageStateLeavesTheInstanceWorking)
{
    Instance inst (44100.0, 512);
    ASSERT_NE (inst.plugin, nullptr);
    juce::String why;

    juce::MemoryBlock good;
    inst.plugin->getStateInformation (good);

    std::mt19937 rng (3);
    std::vector<juce::MemoryBlock> blobs;
    // An empty blob and a single byte.
    blobs.emplace_back();
    blobs.emplace_back ("x", 1);

    for (int i = 0; i < 8; ++i)
    {
        // Eight noise blobs of 1 to 4096 bytes; the + 1 keeps every blob non-empty.
        juce::MemoryBlock noise ((size_t) (rng() % 4096 + 1));
        for (size_t k = 0; k < noise.getSize(); ++k)
            noise[k] = (char) rng();
        blobs.push_back (noise);
    }

    // Prefixes of the good state, cut to at most its size.
    for (int cut : { 3, 9, 40, 200 })
        blobs.emplace_back (good.getData(), juce::jmin ((size_t) cut, good.getSize()));

    // Eight copies of the good state, each with 16 random positions overwritten; a position can be
    // hit twice.
    for (int flips = 0; flips < 8; ++flips)
    {
        auto damaged = good;
        for (int k = 0; k < 16; ++k)
            damaged[(size_t) (rng() % damaged.getSize())] = (char) rng();
        blobs.push_back (damaged);
    }

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        // After each blob the instance must still process within the 256 limit.
        inst.plugin->setStateInformation (blobs[i].getData(), (int) blobs[i].getSize());
        pumpMessages (5);
        ASSERT_TRUE (processRun (inst, 2048, { 512 }, testSignal (44100.0), why, 256.0f)) << "blob " << i << ": " << why.toStdString();
    }

    // A good state still loads afterwards.
    inst.plugin->setStateInformation (good.getData(), (int) good.getSize());
    juce::MemoryBlock after;
    inst.plugin->getStateInformation (after);
    // The good state loaded after all the garbage must give a state of more than 100 bytes again.
    EXPECT_GT (after.getSize(), 100u);
}

TEST (Vst3Validation, RatesBlockSizesBypassAndLatencyAcrossPreparations)
{
    Instance inst (44100.0, 512);
    ASSERT_NE (inst.plugin, nullptr);
    juce::String why;
    auto* bypass = inst.plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    const std::pair<double, int> setups[] = { { 48000.0, 128 }, { 96000.0, 1024 }, { 44100.0, 32 }, { 192000.0, 512 }, { 44100.0, 512 } };

    for (const auto& [rate, block] : setups)
    {
        SCOPED_TRACE (juce::String (rate) + " / " + juce::String (block));
        // Released before each new preparation, as a host does when the rate or block changes.
        inst.plugin->releaseResources();
        inst.prepare (rate, block);

        for (const float on : { 1.0f, 0.0f })
        {
            // Bypass is switched on and then off, with processing in each state.
            bypass->setValueNotifyingHost (on);
            ASSERT_TRUE (processRun (inst, (int) (0.1 * rate), { block }, testSignal (rate), why)) << why.toStdString();
        }

        // Pumped so that anything posted to the message thread during preparation has run before
        // the latency is read.
        pumpMessages (100);
        // The FFT latency does not depend on the rate; the output stage's look-ahead does not run by default.
        EXPECT_EQ (inst.plugin->getLatencySamples(), 2052);
    }
}

TEST (Vst3Validation, EditorOpensAndClosesWhileAudioRuns)
{
    Instance inst (44100.0, 512);
    ASSERT_NE (inst.plugin, nullptr);
    juce::String why;

    for (int i = 0; i < 5; ++i)
    {
        // Five open and close cycles, with audio processed while each editor is visible and after
        // it is gone.
        std::unique_ptr<juce::AudioProcessorEditor> editor (inst.plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        ASSERT_TRUE (processRun (inst, 4096, { 512 }, testSignal (44100.0), why)) << why.toStdString();
        pumpMessages (30);
        // The processor is told the editor is going away before the unique_ptr destroys it.
        inst.plugin->editorBeingDeleted (editor.get());
        editor.reset();
        ASSERT_TRUE (processRun (inst, 2048, { 512 }, testSignal (44100.0), why)) << why.toStdString();
    }
}
