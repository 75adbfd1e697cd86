#include "processor/StereoActivity.h"

#include <gtest/gtest.h>

namespace vesk::test
{

namespace
{
/** Raw parameters at their defaults, with the two motion-matrix amounts a test sets pointed at its own values. */
struct ActivityFixture
{
    ActivityFixture()
    {
        raw.pointer (ParamId::modLfo2Pan) = &lfo2Pan;
        raw.pointer (ParamId::modEnvWid) = &envWidth;
    }

    /** One 10 ms block at 44.1 kHz; the change count moves on only when told. */
    void block (bool parametersChanged = true)
    {
        changes += parametersChanged ? 1u : 0u;
        activity.update (raw, 441, changes, 44100.0);
    }

    RawParameters raw;
    std::atomic<float> lfo2Pan { 0.0f }, envWidth { 0.0f };
    uint32_t changes = 0;
    StereoActivity activity;
};
} // namespace

TEST (StereoActivity, ModulationStaysActiveForAboutSevenTenthsOfASecond)
{
    ActivityFixture f;
    f.block();
    EXPECT_FALSE (f.activity.isPanModulationActive());
    EXPECT_FALSE (f.activity.wantsStereoPath());

    f.lfo2Pan = 0.5f;
    f.envWidth = -0.25f;
    f.block();
    EXPECT_TRUE (f.activity.isPanModulationActive());
    EXPECT_TRUE (f.activity.isWidthModulationActive());
    EXPECT_TRUE (f.activity.wantsStereoPath());

    // Long enough for the followers to settle near 1, then the amounts return to 0.
    for (int i = 0; i < 100; ++i)
        f.block (false);

    f.lfo2Pan = 0.0f;
    f.envWidth = 0.0f;
    int blocksActive = 0;

    for (int i = 0; i < 200 && f.activity.isPanModulationActive(); ++i)
    {
        f.block();
        blocksActive += f.activity.isPanModulationActive() ? 1 : 0;
    }

    // ln (1000) x 0.1 s = 0.69 s of 10 ms blocks.
    EXPECT_GE (blocksActive, 67);
    EXPECT_LE (blocksActive, 71);
    EXPECT_FALSE (f.activity.isWidthModulationActive());
    EXPECT_FALSE (f.activity.wantsStereoPath());
}

TEST (StereoActivity, AmountsAreReadAgainOnlyAfterAParameterChangedOrWhenForgotten)
{
    ActivityFixture f;
    f.block();

    f.lfo2Pan = 0.5f;
    f.block (false);
    EXPECT_FALSE (f.activity.isPanModulationActive()) << "an unchanged count keeps what was read";

    f.activity.forgetModulationAmounts();
    f.block (false);
    EXPECT_TRUE (f.activity.isPanModulationActive());

    f.activity.reset();
    EXPECT_FALSE (f.activity.isPanModulationActive());
    f.lfo2Pan = 0.0f;
    f.block (false);
    EXPECT_FALSE (f.activity.isPanModulationActive()) << "a reset reads the amounts again and starts the followers at rest";
}

TEST (StereoActivity, AStereoBandAloneWantsTheStereoPath)
{
    StereoActivity activity;
    EXPECT_FALSE (activity.wantsStereoPath());
    activity.setStereoBandActive (true);
    EXPECT_TRUE (activity.isStereoBandActive());
    EXPECT_TRUE (activity.wantsStereoPath());
    activity.reset();
    EXPECT_TRUE (activity.wantsStereoPath()) << "a preparation leaves what the timer published";
    activity.setStereoBandActive (false);
    EXPECT_FALSE (activity.wantsStereoPath());
}

} // namespace vesk::test
