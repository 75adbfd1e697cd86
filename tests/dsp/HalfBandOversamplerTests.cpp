#include "dsp/HalfBandOversampler.h"
#include "dsp/OutputStage.h"

#include "NoiseSignal.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>

using vesk::test::noiseAt;

// The block oversampler must give the framework oversampler's output bit for bit: same filters, same
// roundings, same latency compensation; blocks of every length, one and two channels, the up-sampled
// block changed in place between up and down (as the Limiter and the Clip do), and a reset midway.
TEST (HalfBandOversampler, EqualsTheFrameworkOversamplerBitForBit)
{
    using OS = juce::dsp::Oversampling<float>;
    using Kind = vesk::HalfBandOversampler::Kind;
    const int maxBlock = 300;
    const int blockLengths[] = { 1, 7, 64, 300, 17, 128, 2, 255, 300, 33 };

    for (auto kind : { Kind::iir2x, Kind::fir4x })
    {
        for (int channels : { 1, 2 })
        {
            OS reference ((size_t) channels, kind == Kind::fir4x ? 2 : 1, kind == Kind::fir4x ? OS::filterHalfBandFIREquiripple : OS::filterHalfBandPolyphaseIIR, true, true);
            reference.initProcessing ((size_t) maxBlock);
            reference.reset();

            vesk::HalfBandOversampler blockwise;
            blockwise.prepare (kind, channels, maxBlock);
            EXPECT_EQ (blockwise.getLatencyInSamples(), reference.getLatencyInSamples());

            juce::AudioBuffer<float> a (channels, maxBlock), b (channels, maxBlock);
            int t = 0, mismatches = 0;

            for (int round = 0; round < 6; ++round)
            {
                if (round == 3)
                {
                    reference.reset();
                    blockwise.reset();
                }

                for (int n : blockLengths)
                {
                    for (int c = 0; c < channels; ++c)
                        for (int j = 0; j < n; ++j)
                        {
                            // Noise, with quiet stretches so the filter states snap to zero.
                            const float v = (t + j) % 700 < 350 ? noiseAt (t + j, c) : 1.0e-9f * noiseAt (t + j, c);
                            a.setSample (c, j, v);
                            b.setSample (c, j, v);
                        }

                    t += n;

                    juce::dsp::AudioBlock<float> block (a.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                    auto up = reference.processSamplesUp (block);
                    auto* const* fast = blockwise.processUp (b.getArrayOfReadPointers(), channels, n);
                    ASSERT_EQ ((int) up.getNumSamples(), n * blockwise.getFactor());

                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n * blockwise.getFactor(); ++i)
                        {
                            mismatches += up.getSample (c, i) != fast[c][i] ? 1 : 0;
                            const float changed = vesk::softClipSample (1.5f * up.getSample (c, i));
                            up.setSample (c, i, changed);
                            fast[c][i] = changed;
                        }

                    reference.processSamplesDown (block);
                    blockwise.processDown (b.getArrayOfWritePointers(), channels, n);

                    for (int c = 0; c < channels; ++c)
                        for (int j = 0; j < n; ++j)
                            mismatches += a.getSample (c, j) != b.getSample (c, j) ? 1 : 0;
                }
            }

            EXPECT_EQ (mismatches, 0) << (kind == Kind::fir4x ? "4x FIR" : "2x IIR") << ", " << channels << " channel(s)";
        }
    }
}

// The one-pass form must give what up-sampling, the Clip's knee and down-sampling give in two steps,
// bit for bit: where it applies (2x, two channels, every up-sampled sample within the knee or the Clip
// off) and where it declines (a sample beyond the knee, 4x, one channel), which must leave every state
// as it was. Loud stretches push some blocks beyond the knee; a reset comes midway.
TEST (HalfBandOversampler, OnePassEqualsUpThenDownBitForBit)
{
    using Kind = vesk::HalfBandOversampler::Kind;
    constexpr float knee = 0.8f;
    const int maxBlock = 300;
    const int blockLengths[] = { 64, 1, 7, 300, 0, 17, 128, 2, 255, 6, 8, 33 };

    for (auto kind : { Kind::iir2x, Kind::fir4x })
    {
        for (int channels : { 1, 2 })
        {
            vesk::HalfBandOversampler twoSteps, onePass;
            twoSteps.prepare (kind, channels, maxBlock);
            onePass.prepare (kind, channels, maxBlock);

            juce::AudioBuffer<float> a (channels, maxBlock), b (channels, maxBlock);
            int t = 0, block = 0, mismatches = 0, taken = 0, declined = 0;

            const auto upClipDown = [&] (vesk::HalfBandOversampler& os, juce::AudioBuffer<float>& io, int used, int n, bool clip)
            {
                auto* const* up = os.processUp (io.getArrayOfReadPointers(), used, n);

                for (int c = 0; c < used && clip; ++c)
                    for (int i = 0; i < n * os.getFactor(); ++i)
                        up[c][i] = vesk::softClipSample (up[c][i]);

                os.processDown (io.getArrayOfWritePointers(), used, n);
            };

            for (int round = 0; round < 6; ++round)
            {
                if (round == 3)
                {
                    twoSteps.reset();
                    onePass.reset();
                }

                for (int n : blockLengths)
                {
                    const bool clip = block % 3 != 2;
                    // Now and then a block of the first channel alone: the channels' delay lines then
                    // stand at different places.
                    const int used = channels == 2 && block % 11 == 4 ? 1 : channels;
                    ++block;

                    for (int c = 0; c < channels; ++c)
                        for (int j = 0; j < n; ++j)
                        {
                            // Quiet noise with loud stretches, and silence where the states snap to zero.
                            const int p = (t + j) % 900;
                            const float scale = p < 150 ? 1.2f : p < 700 ? 0.6f
                                                                         : 1.0e-9f;
                            const float v = scale * noiseAt (t + j, c);
                            a.setSample (c, j, v);
                            b.setSample (c, j, v);
                        }

                    t += n;
                    upClipDown (twoSteps, a, used, n, clip);

                    if (onePass.processUpDown (b.getArrayOfWritePointers(), used, n, clip ? knee : std::numeric_limits<float>::infinity()))
                    {
                        ++taken;
                    }
                    else
                    {
                        ++declined;
                        upClipDown (onePass, b, used, n, clip);
                    }

                    for (int c = 0; c < used; ++c)
                        for (int j = 0; j < n; ++j)
                            mismatches += a.getSample (c, j) != b.getSample (c, j) ? 1 : 0;
                }
            }

            const auto name = juce::String (kind == Kind::fir4x ? "4x FIR, " : "2x IIR, ") + juce::String (channels) + " channel(s)";
            EXPECT_EQ (mismatches, 0) << name;

            if (kind == Kind::iir2x && channels == 2)
            {
                EXPECT_GT (taken, 20) << name;
                EXPECT_GT (declined, 5) << name;
            }
            else
            {
                EXPECT_EQ (taken, 0) << name;
            }
        }
    }
}

// Both ways through the 2x IIR (the one pass with both channels' paths in one vector, and up then
// down) against the framework's oversampler, which runs each channel on its own, bit for bit, on
// signals that reach the corners of the arithmetic: silence, an impulse, full scale at DC and at the
// Nyquist frequency, a sine, levels at which the states snap to zero, subnormal levels and loud noise.
// Blocks shorter than the pipeline are among the lengths.
TEST (HalfBandOversampler, TwoChannelIirEqualsTheFrameworkOnASignalTable)
{
    using OS = juce::dsp::Oversampling<float>;
    using Kind = vesk::HalfBandOversampler::Kind;

    struct Signal
    {
        const char* name;
        float (*sample) (int t, int channel);
    };

    const Signal signals[] = {
        { "silence", [] (int, int) { return 0.0f; } },
        { "impulse", [] (int t, int c) { return t == 3 + c ? 1.0f : 0.0f; } },
        { "full scale DC", [] (int, int c) { return c == 0 ? 1.0f : -1.0f; } },
        { "Nyquist", [] (int t, int c) { return (t + c) % 2 == 0 ? 0.99f : -0.99f; } },
        { "sine", [] (int t, int c) { return 0.7f * std::sin (0.05f * (float) t + 1.3f * (float) c); } },
        { "near the snap level", [] (int t, int c) { return 2.0e-8f * noiseAt (t, c); } },
        { "subnormal", [] (int t, int c) { return 1.0e-39f * noiseAt (t, c); } },
        { "loud noise", [] (int t, int c) { return 4.0f * noiseAt (t, c); } },
        { "decaying", [] (int t, int c) { return std::exp (-0.01f * (float) t) * noiseAt (t, c); } },
    };

    const int maxBlock = 256;
    const int blockLengths[] = { 64, 3, 256, 1, 6, 7, 8, 100, 64 };

    for (const auto& signal : signals)
    {
        OS reference (2, 1, OS::filterHalfBandPolyphaseIIR, true, true);
        reference.initProcessing ((size_t) maxBlock);
        reference.reset();

        vesk::HalfBandOversampler onePass, twoSteps;
        onePass.prepare (Kind::iir2x, 2, maxBlock);
        twoSteps.prepare (Kind::iir2x, 2, maxBlock);

        juce::AudioBuffer<float> expected (2, maxBlock), one (2, maxBlock), two (2, maxBlock);
        int t = 0, mismatches = 0, declined = 0;

        for (int round = 0; round < 4; ++round)
        {
            for (int n : blockLengths)
            {
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < n; ++j)
                    {
                        const float v = signal.sample (t + j, c);
                        expected.setSample (c, j, v);
                        one.setSample (c, j, v);
                        two.setSample (c, j, v);
                    }

                t += n;

                juce::dsp::AudioBlock<float> block (expected.getArrayOfWritePointers(), 2, (size_t) n);
                reference.processSamplesUp (block);
                reference.processSamplesDown (block);

                if (! onePass.processUpDown (one.getArrayOfWritePointers(), 2, n, std::numeric_limits<float>::infinity()))
                    ++declined;

                twoSteps.processUp (two.getArrayOfReadPointers(), 2, n);
                twoSteps.processDown (two.getArrayOfWritePointers(), 2, n);

                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < n; ++j)
                    {
                        const auto bits = [] (float x)
                        {
                            uint32_t b;
                            std::memcpy (&b, &x, sizeof (b));
                            return b;
                        };

                        const auto want = bits (expected.getSample (c, j));
                        mismatches += (bits (one.getSample (c, j)) != want ? 1 : 0) + (bits (two.getSample (c, j)) != want ? 1 : 0);
                    }
            }
        }

        EXPECT_EQ (declined, 0) << signal.name;
        EXPECT_EQ (mismatches, 0) << signal.name;
    }
}
