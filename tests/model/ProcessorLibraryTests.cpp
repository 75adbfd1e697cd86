#include "model/PresetLibrary.h"
#include "model/StoryShapeFiles.h"
#include "processor/FactoryPrograms.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
float plain (TavrinAudioProcessor& p, const char* id)
{
    return getPlainValue (p.getParameterTree(), id, -1.0f);
}
} // namespace

TEST (ProcessorLibrary, ReleasingTheMixLockRestoresTheReferenceMix)
{
    test::ScopedTempHome home;
    TavrinAudioProcessor p;
    const auto startMix = plain (p, "mix");

    p.setMixLock (true);
    EXPECT_TRUE (p.isMixLocked());
    setPlainValueNotifying (p.getParameterTree(), "mix", 0.9f);
    p.setMixLock (true); // no change: nothing happens
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.9f);

    p.setMixLock (false);
    EXPECT_FALSE (p.isMixLocked());
    EXPECT_FLOAT_EQ (plain (p, "mix"), startMix);

    p.setMotionLock (true);
    EXPECT_TRUE (p.isMotionLocked());
    EXPECT_EQ ((int) p.getParameterTree().state["motionLock"], 1);
    p.setMotionLock (false);
    EXPECT_FALSE (p.isMotionLocked());
}

TEST (ProcessorLibrary, CurrentPresetNameAndCategory)
{
    test::ScopedTempHome home;
    TavrinAudioProcessor p;
    EXPECT_EQ (p.getCurrentPresetName(), "Synced Throw");
    EXPECT_NE (p.getCurrentPresetCategory(), "");
    EXPECT_NE (p.getCurrentPresetCategory(), "User Presets");

    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentPresetName(), getFactoryProgramName (3));
    EXPECT_EQ (p.getCurrentPresetCategory(), getFactoryProgramCategory (3));
}

TEST (ProcessorLibrary, FavouritesAndDeletingTheCurrentPreset)
{
    test::ScopedTempHome home;
    TavrinAudioProcessor p;
    const auto presets = home.appDataFolder().getChildFile ("Presets");
    ASSERT_TRUE (presets.getChildFile ("Warm.xml").replaceWithText ("<PARAMS/>"));

    EXPECT_FALSE (p.isFavourite (true, "Warm"));
    p.toggleFavourite (true, "Warm");
    p.toggleFavourite (false, "Synced Throw");
    EXPECT_TRUE (p.isFavourite (true, "Warm"));
    EXPECT_EQ (home.appDataFolder().getChildFile ("favourites.txt").loadFileAsString(), "U:Warm\r\nF:Synced Throw");

    EXPECT_TRUE (p.deleteUserPreset ("Warm"));
    EXPECT_FALSE (p.deleteUserPreset ("Warm"));
    EXPECT_FALSE (p.isFavourite (true, "Warm"));
    EXPECT_TRUE (p.isFavourite (false, "Synced Throw"));
    EXPECT_FALSE (p.scanPresets().contains ("Warm"));
    EXPECT_TRUE (p.scanPresets().contains ("VESK SPEED/Tape Halt"));

    p.presetBrowseList.add ("U:Warm");
    p.clearPresetBrowseList();
    EXPECT_TRUE (p.presetBrowseList.isEmpty());
}

TEST (ProcessorLibrary, StoriesSaveAndLoadThroughTheStoryboard)
{
    test::ScopedTempHome home;
    TavrinAudioProcessor p;
    const auto stories = home.appDataFolder().getChildFile ("Stories");

    p.saveStory ("Empty");
    EXPECT_FALSE (stories.getChildFile ("Empty.story").exists());

    for (int i = 0; i < 3; ++i)
        ASSERT_GE (p.addStep(), 0);

    p.setStoryBars (4);
    setPlainValueNotifying (p.getParameterTree(), "glide", 0.3f);
    const auto savedCurve = p.getStoryboard().steps.delayCurves[1];
    p.saveStory ("  Three/Steps ");
    ASSERT_TRUE (stories.getChildFile ("ThreeSteps.story").existsAsFile());

    p.clearStoryboard();
    setPlainValueNotifying (p.getParameterTree(), "glide", 1.0f);
    ASSERT_EQ (p.getStoryStepCount(), 0);

    EXPECT_FALSE (p.loadStory ("../ThreeSteps"));
    EXPECT_FALSE (p.loadStory ("Missing"));
    EXPECT_EQ (p.getStoryStepCount(), 0);

    ASSERT_TRUE (p.loadStory ("ThreeSteps"));
    EXPECT_EQ (p.getStoryStepCount(), 3);
    EXPECT_EQ (p.getStoryBars(), 4);
    EXPECT_TRUE (p.isStoryPlaying());
    EXPECT_NEAR (plain (p, "glide"), 0.3f, 1e-6);
    EXPECT_EQ (p.getStoryboard().steps.delayCurves[1], savedCurve);
}

TEST (ProcessorLibrary, ShapesCarryTheCurrentTiltAndCurve)
{
    test::ScopedTempHome home;
    TavrinAudioProcessor p;
    setPlainValueNotifying (p.getParameterTree(), "tilt", 0.5f);
    setPlainValueNotifying (p.getParameterTree(), "curve", 2.0f);

    const float values[3] = { 0.0f, 0.5f, 1.0f };
    p.saveShape ("Ramp", values, 3);
    EXPECT_EQ (home.appDataFolder().getChildFile ("Shapes/Ramp.shape").loadFileAsString(),
               "0.0000,0.5000,1.0000,\r\nshaper 0.5000 2.0000");

    float out[128], tilt = 0.0f, curve = 0.0f;
    ASSERT_TRUE (loadShape ("Ramp", out, &tilt, &curve));
    EXPECT_FLOAT_EQ (out[127], 1.0f);
    EXPECT_FLOAT_EQ (tilt, 0.5f);
    EXPECT_FLOAT_EQ (curve, 2.0f);
}
