// A HOME that is not UTF-8 leaves no user folder: the processor runs on its factory programs,
// nothing is written anywhere, and every save says why. Before the check, the first lookup of
// the folder overran the framework's buffers (AddressSanitizer reports it at once).

#include "model/AppDataFolder.h"
#include "model/PresetLibrary.h"
#include "model/PresetPackInstaller.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "processor/FactoryPrograms.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

TEST (NoUserFolder, TheProcessorRunsOnTheFactoryProgramsAndKeepsNothing)
{
    test::ScopedTempHome realHome;
    const auto base = realHome.folder().getFullPathName().toStdString();
    const auto latin1 = base + "/Jos\xe9";
    ASSERT_EQ (::mkdir (latin1.c_str(), 0700), 0);

    const std::string homes[] = { "/tmp/x/\xc0\x80\xc0\x80"
                                  "abcdefgh",
                                  base + "/o\xc0\x80xyzw",
                                  latin1 };
    const juce::String message ("Nothing can be saved: HOME is not UTF-8 text, so there is no user folder.");

    for (const auto& badHome : homes)
    {
        test::ScopedEnvironmentVariable home ("HOME", badHome.c_str());

        EXPECT_EQ (appDataFolder(), juce::File());
        EXPECT_EQ (noUserFolderMessage(), message);
        EXPECT_EQ (installPresetPacks().installed, 0);

        auto processor = std::make_unique<TavrinAudioProcessor>();
        processor->library().waitForPresetLibrary();
        EXPECT_EQ (processor->library().getCurrentPresetName(), "Synced Throw");
        processor->setCurrentProgram (3);
        EXPECT_EQ (processor->library().getCurrentPresetName(), getFactoryProgramName (3));

        juce::String reason;
        EXPECT_EQ (processor->library().saveUserPreset ("Mine", &reason), "");
        EXPECT_EQ (reason, message);
        EXPECT_TRUE (scanPresetFiles (true).presets.empty());

        const float values[3] { 0.1f, 0.5f, 0.9f };
        EXPECT_FALSE (saveShapeFile ("Ramp", values, 3, 0.0f, 1.0f, &reason));
        EXPECT_EQ (reason, message);

        EXPECT_FALSE (writeUiSetting ("skin", "2"));
        EXPECT_EQ (loadSkinIndex(), -1);
        processor->library().toggleFavourite (false, "Synced Throw");
    }

    // Nothing was made below any of the homes, the Latin-1 one that exists included.
    for (const auto* below : { "/.config", "/.local" })
    {
        EXPECT_NE (::access ((latin1 + below).c_str(), F_OK), 0) << below;
        EXPECT_NE (::access ((base + below).c_str(), F_OK), 0) << below;
    }

    ::rmdir (latin1.c_str());
}
