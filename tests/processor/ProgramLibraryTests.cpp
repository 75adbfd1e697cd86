#include "processor/FactoryPrograms.h"
#include "support/LibraryFakes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vesk::test
{

TEST (ProgramLibrary, AbSlotsSwapWholeStatesThroughTheSound)
{
    ScopedTempHome home;
    FakeLibrary fake;
    auto& library = fake.library;

    library.loadFactoryProgram (7);
    library.selectAbSlot (0); // the first use captures the sound into both slots
    fake.sound.program = 9;   // an edit, not a load: the slots stay
    library.selectAbSlot (1); // A keeps the edit, B is the captured sound
    EXPECT_EQ (library.getAbCurrentSlot(), 1);
    EXPECT_EQ (fake.sound.program, 7);
    library.selectAbSlot (0);
    EXPECT_EQ (fake.sound.program, 9);

    library.copyAbSlotToOther(); // B becomes A
    library.selectAbSlot (1);
    EXPECT_EQ (fake.sound.program, 9);

    // A load resets the comparison: the next use captures the new sound again.
    library.loadFactoryProgram (4);
    library.selectAbSlot (0);
    fake.sound.program = 5;
    library.selectAbSlot (1);
    EXPECT_EQ (fake.sound.program, 4);
}

TEST (ProgramLibrary, AHeldSelectionNamesTheSoundOverAUserPreset)
{
    ScopedTempHome home;
    FakeLibrary fake;
    auto& library = fake.library;

    ASSERT_EQ (library.saveUserPreset ("Warm"), "Warm");
    const auto saved = library.getPresetUser();
    ASSERT_FALSE (saved.isEmpty());
    fake.sound.program = 12;

    // The held program names the sound; the stored preset comes back once nothing is held.
    fake.sound.held = true;
    EXPECT_EQ (library.getPresetKind(), 0);
    EXPECT_TRUE (library.getPresetUser().isEmpty());
    EXPECT_EQ (library.getCurrentPresetName(), getFactoryProgramName (12));
    EXPECT_EQ (library.storedPresetKind(), 1);

    fake.sound.held = false;
    EXPECT_EQ (library.getPresetKind(), 1);
    EXPECT_EQ (library.getPresetUser(), saved);

    // A state names what it carries; a kind 1 without a path is a factory program.
    library.restoreLoaded (1, {});
    EXPECT_EQ (library.getPresetKind(), 0);
    library.restoreLoaded (1, "Leads/Bright");
    EXPECT_EQ (library.getCurrentPresetName(), "Bright");
    EXPECT_EQ (library.getCurrentPresetCategory(), "Leads");
}

TEST (ProgramLibrary, ANameWithoutUsableCharactersSavesNothing)
{
    ScopedTempHome home;
    FakeLibrary fake;
    juce::String reason;
    const auto changes = fake.library.getProgramChangeCount();

    EXPECT_TRUE (fake.library.saveUserPreset ("///", &reason).isEmpty());
    EXPECT_FALSE (reason.isEmpty());
    EXPECT_EQ (fake.library.getPresetKind(), 0);
    EXPECT_EQ (fake.library.getProgramChangeCount(), changes);
}

} // namespace vesk::test
