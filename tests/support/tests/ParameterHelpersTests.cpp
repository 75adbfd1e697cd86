/*
 * Tests the parameter helpers on a two-parameter processor. setPlain writes a plain value that
 * plainValue, the tree and the raw atomic all read back, and a ParameterRecorder attached to the
 * processor counts the resulting host notifications. A misspelt ID either fails the running test
 * non-fatally with the quoted ID, or, in the try variants, is reported through the return value.
 * The bench variant instead ends the process with exit code 2.
 */
#include "bench/BenchParameters.h"
#include "support/ParameterRecorder.h"
#include "support/Parameters.h"
#include "support/TreeHostProcessor.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
class TinyProcessor : public vesk::test::TreeHostProcessor
{
public:
    TinyProcessor()
        : vesk::test::TreeHostProcessor (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // The step of 1 snaps plain values to whole numbers, so 123.4 reads back as 123; the
        // default of 400 is what the missing-ID test expects to stay unchanged.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "time", 1 }, "Time", juce::NormalisableRange<float> (10.0f, 2000.0f, 1.0f, 0.5f), 400.0f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "division", 1 }, "Division", juce::StringArray { "a", "b", "c" }, 0));
        return l;
    }
};

/** Runs a piece of work with its test failures kept from the running test, and expects exactly
    one, non-fatal, whose message holds the quoted ID. */
template <typename Work>
void expectOneNonFatalFailureNaming (const char* quotedId, Work&& work)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The fake reporter catches failures only while it is in scope, so the work runs inside
        // the block and the results are checked after it is gone, where failures reach the real
        // test again.
        work();
    }

    // ASSERT rather than EXPECT, since reading result 0 of an empty array would be out of range.
    ASSERT_EQ (results.size(), 1);
    EXPECT_TRUE (results.GetTestPartResult (0).nonfatally_failed());
    EXPECT_NE (std::string (results.GetTestPartResult (0).message()).find (quotedId), std::string::npos)
        << results.GetTestPartResult (0).message();
}
} // namespace

TEST (ParameterHelpers, SetPlainNotifiesTheHostAndPlainValueReadsWhatTheAudioSideReads)
{
    TinyProcessor p;
    vesk::test::ParameterRecorder recorder (p);

    vesk::test::setPlain (p, "time", 123.4f); // snapped to the range's step
    EXPECT_EQ (vesk::test::plainValue (p, "time"), 123.0f);
    EXPECT_EQ (vesk::test::plainValue (p.tree, "time"), 123.0f);
    EXPECT_EQ (p.tree.getRawParameterValue ("time")->load(), 123.0f);

    vesk::test::setPlain (p.tree, "division", 2.0f);
    EXPECT_EQ (vesk::test::plainValue (p, "division"), 2.0f);

    // Each setPlain call shows up as exactly one value event and neither opens a gesture.
    EXPECT_EQ (recorder.count ('v'), 2);
    EXPECT_EQ (recorder.count ('b'), 0);
    EXPECT_EQ (vesk::test::parameter (p, "division"), p.tree.getParameter ("division"));
}

TEST (ParameterHelpers, AMissingIdFailsTheTestWithItsNameAndChangesNothing)
{
    TinyProcessor p;
    vesk::test::ParameterRecorder recorder (p);

    // The quoted form is searched, so the failure message must name the ID in quotes, not merely
    // contain the letters.
    expectOneNonFatalFailureNaming ("\"tmie\"", [&]
                                    { vesk::test::setPlain (p, "tmie", 500.0f); });
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (vesk::test::plainValue (p, "time"), 400.0f);

    float value = 0.0f;
    expectOneNonFatalFailureNaming ("\"tmie\"", [&]
                                    { value = vesk::test::plainValue (p, "tmie"); });
    // A missing ID reads as NaN rather than as a plausible number.
    EXPECT_TRUE (std::isnan (value));

    juce::RangedAudioParameter* found = p.tree.getParameter ("time");
    // IDs are matched exactly, so the display name "Time" is not found even though the ID "time"
    // exists.
    expectOneNonFatalFailureNaming ("\"Time\"", [&]
                                    { found = vesk::test::parameter (p, "Time"); });
    EXPECT_EQ (found, nullptr);

    // Without the test framework: the answer says so.
    EXPECT_FALSE (vesk::test::trySetPlain (p, "tmie", 1.0f));
    EXPECT_FALSE (vesk::test::tryPlainValue (p, "tmie").has_value());
    EXPECT_EQ (vesk::test::findParameter (p, "tmie"), nullptr);
}

TEST (ParameterHelpersDeathTest, ABenchmarkEndsWithTheMissingIdsName)
{
    // The threadsafe style re-executes the test binary in the child instead of only forking, which
    // gtest advises when other threads may be running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    TinyProcessor p;

    vesk::bench::setPlain (p, "time", 800.0f);
    EXPECT_EQ (vesk::test::plainValue (p, "time"), 800.0f);
    // Exit code 2 and the quoted ID in the output are what mark the missing parameter.
    EXPECT_EXIT (vesk::bench::setPlain (p, "tmie", 1.0f), ::testing::ExitedWithCode (2), "no parameter \"tmie\"");
}
