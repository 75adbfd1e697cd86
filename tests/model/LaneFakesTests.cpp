// The lane fake fails a test that reads or sets a parameter it does not serve, naming it, instead of
// answering with a made-up value.

#include "support/LaneFakes.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using vesk::test::LaneFixture;

TEST (LaneFakes, AParameterTheFakeLacksFailsTheTestByName)
{
    LaneFixture f;
    f.target.removeParameter (ParamId::morphShim);

    float read = 0.0f;
    EXPECT_NONFATAL_FAILURE (read = f.target.parameter (ParamId::morphShim), "no parameter \"morphShim\"");
    EXPECT_TRUE (std::isnan (read));
    EXPECT_NONFATAL_FAILURE (f.target.setParameter (ParamId::glide, 0.5f), "no parameter \"glide\"");

    // What it serves reads back; the model's own writes to a parameter it lacks change nothing.
    f.target.setParameter (ParamId::tilt, 0.25f);
    EXPECT_EQ (f.target.parameter (ParamId::tilt), 0.25f);
    f.target.setParameterPlainValue (ParamId::glide, 0.5f);
    EXPECT_EQ (f.target.getLaneParameterPointer (ParamId::glide), nullptr);
}
