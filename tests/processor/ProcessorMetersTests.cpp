/*
 * Checks that the output meters and the scope are fed only while an editor is open. A limiter-mode
 * processor gets forty blocks of a hot sine, and the editor opens before block 20. Until then
 * every meter must read zero; afterwards they show the input peak, a limited output peak and the
 * gain reduction.
 */
#include "support/ProcessorAccess.h"

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vesk::test::ProcessorAccess;

TEST (ProcessorMeters, RunOnlyWhileAnEditorIsOpen)
{
    using vesk::test::setPlain;
    auto p = vesk::test::makePrepared (44100.0, 512);
    vesk::test::setNeutral (*p);

    // Limiter mode with a hot input: nothing above the ceiling leaves the processor.
    setPlain (*p, "clipmode", 1.0f);
    setPlain (*p, "limit", 1.0f);
    ProcessorAccess::applyReconfigurationNow (*p);
    ASSERT_TRUE (ProcessorAccess::outputStage (*p).isLimiterMode());

    std::vector<float> outL, outR;
    // Each channel is a sine of amplitude 2.5, far above the 0.98 the output is checked against; c
    // shifts the phase of the second channel.
    auto hot = [] (int t, int c)
    { return 2.5f * std::sin (0.03f * (float) t + (float) c); };
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float highest = 0.0f;

    for (int b = 0; b < 40; ++b)
    {
        if (b == 20)
            p->audioControls().editorOpened();

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 512; ++j)
                buffer.setSample (c, j, hot (b * 512 + j, c));

        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            highest = juce::jmax (highest, buffer.getMagnitude (c, 0, 512));

        // Block 19 is the last one before the editor opens, so nothing may have been metered yet.
        if (b == 19)
        {
            EXPECT_EQ (p->displayFeed().getOutputMeters().inputPeak.load(), 0.0f);
            EXPECT_EQ (p->displayFeed().getOutputMeters().outputPeak.load(), 0.0f);
            EXPECT_EQ (p->displayFeed().getOutputMeters().scopeWriteIndex.load(), 0);
        }
    }

    p->audioControls().editorClosed();

    EXPECT_LE (highest, 0.98f);
    EXPECT_NEAR (p->displayFeed().getOutputMeters().inputPeak.load(), 2.5f, 0.01f);
    EXPECT_GT (p->displayFeed().getOutputMeters().outputPeak.load(), 0.5f);
    EXPECT_LE (p->displayFeed().getOutputMeters().outputPeak.load(), 0.98f);
    // Bringing 2.5 down to at most 0.98 needs a gain near 0.98 / 2.5 ≈ 0.39, so the meter sits
    // under 0.5.
    EXPECT_LT (p->displayFeed().getOutputMeters().limiterGain.load(), 0.5f);
    // Twenty metered blocks of 512 write 10240 samples, and 10240 % 2048 is 0.
    EXPECT_EQ (p->displayFeed().getOutputMeters().scopeWriteIndex.load(), 20 * 512 % 2048);
}
