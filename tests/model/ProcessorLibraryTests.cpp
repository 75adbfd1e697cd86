#include "model/PresetLibrary.h"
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
