#include "panels/PresetLibraryCache.h"
#include "panels/PresetStepping.h"
#include "processor/FactoryPrograms.h"
#include "support/LibraryFakes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
/** Stepping and saving through the library services alone: the library over a sound with no
    processor, the user's files in a HOME of their own. */
struct SteppingWithoutProcessor : public ::testing::Test
{
    test::ScopedTempHome home;
    test::FakeLibrary fake;
    LibraryServices& library = fake.library;
    PresetLibraryCache cache;
};
} // namespace

TEST_F (SteppingWithoutProcessor, FactoryProgramsStepInsideTheirCategoryAndWrap)
{
    const auto category = getFactoryProgramCategory (0);
    const auto group = getFactoryProgramsInCategory (category);

    ASSERT_GT (group.size(), 2);

    library.loadFactoryProgram (group.getLast());
    EXPECT_TRUE (stepPreset (library, cache, 1));
    EXPECT_EQ (fake.sound.program, group.getFirst());
    EXPECT_TRUE (stepPreset (library, cache, -1));
    EXPECT_EQ (fake.sound.program, group.getLast());
    EXPECT_EQ (library.getCurrentPresetCategory(), category);
}

TEST_F (SteppingWithoutProcessor, SavedPresetsAreNamedLoadedAndSteppedInTheirFolder)
{
    // Saved presets land in the top folder and become what the library names.
    const auto countBefore = library.getProgramChangeCount();
    EXPECT_EQ (savePresetWithAuthor (library, "Second", " Ann Lee "), "Second");
    EXPECT_EQ (library.defaultAuthor(), "Ann Lee") << "the author is cleaned and kept for later saves";
    EXPECT_EQ (savePresetWithAuthor (library, "First", "Ann Lee"), "First");
    EXPECT_GT (library.getProgramChangeCount(), countBefore);
    EXPECT_EQ (library.getPresetKind(), 1);
    EXPECT_EQ (library.getPresetUser(), "First");
    EXPECT_EQ (library.getCurrentPresetName(), "First");
    EXPECT_EQ (library.getCurrentPresetCategory(), "User Presets");

    // Stepping loads the next preset of the folder through the sound, and wraps.
    fake.sound.appliedPresets.clear();
    EXPECT_TRUE (stepPreset (library, cache, 1));
    EXPECT_EQ (library.getPresetUser(), "Second");
    EXPECT_TRUE (stepPreset (library, cache, 1));
    EXPECT_EQ (library.getPresetUser(), "First");
    ASSERT_EQ (fake.sound.appliedPresets.size(), 2u);
    EXPECT_EQ (fake.sound.appliedPresets[0], "Second");
    EXPECT_EQ ((int) fake.sound.appliedStates[0]["program"], 0) << "what the sound saved is what it is given back";

    // A missing preset changes nothing; a factory program names the program again.
    EXPECT_FALSE (library.loadUserPreset ("Gone"));
    EXPECT_EQ (library.getPresetUser(), "First");
    library.loadFactoryProgram (3);
    EXPECT_EQ (library.getPresetKind(), 0);
    EXPECT_TRUE (library.getPresetUser().isEmpty());
    EXPECT_EQ (library.getCurrentPresetName(), getFactoryProgramName (3));
}
