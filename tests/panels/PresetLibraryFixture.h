#pragma once

#include "model/PresetLibrary.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test
{

/** A temporary HOME whose preset library holds the installed pack ("VESK SPEED", 13 presets)
    and these user presets:
      "Warm Pad"          author "Ann Lee", tags "story,nodes"
      "Pads/Warm"         tags "matrix"
      "Pads/Glass"
      "Pads/Deep/Bottom"
      "Leads/Glass Lead"  tags "Story" (not the exact key) */
struct PresetLibraryFixture : public ::testing::Test
{
    ScopedTempHome home;
    std::unique_ptr<TavrinAudioProcessor> processorOwner = std::make_unique<TavrinAudioProcessor>(); // several megabytes: never on the stack
    TavrinAudioProcessor& processor = *processorOwner;
    juce::StringArray userPresets { "Warm Pad", "Pads/Warm", "Pads/Glass", "Pads/Deep/Bottom", "Leads/Glass Lead" };

    PresetLibraryFixture()
    {
        writePreset ("Warm Pad", "Ann Lee", "story,nodes");
        writePreset ("Pads/Warm", "", "matrix");
        writePreset ("Pads/Glass", "", "");
        writePreset ("Pads/Deep/Bottom", "", "");
        writePreset ("Leads/Glass Lead", "", "Story");
        processor.setCurrentProgram (0); // saving made the scratch preset current
    }

    /** Sets the time stamps of the presets folder and every folder below it an hour back, as
        for a library that has not changed for a while. */
    void backdateFolders() const
    {
        const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        const auto presets = home.appDataFolder().getChildFile ("Presets");
        presets.setLastModificationTime (past);

        for (const auto& folder : presets.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            folder.setLastModificationTime (past);
    }

    juce::File presetFile (const juce::String& relativePath) const
    {
        return home.appDataFolder().getChildFile ("Presets").getChildFile (relativePath + ".xml");
    }

    /** Writes a loadable preset of the current state with the given meta data. */
    void writePreset (const juce::String& relativePath, const juce::String& author, const juce::String& covers)
    {
        const auto saved = processor.library().saveUserPreset ("fixture-scratch");
        ASSERT_EQ (saved, "fixture-scratch");
        const auto scratch = presetFile (saved);
        auto xml = juce::parseXML (scratch);
        ASSERT_NE (xml, nullptr);
        scratch.deleteFile();

        auto* meta = xml->getChildByName ("META");
        ASSERT_NE (meta, nullptr);
        meta->setAttribute ("author", author);
        meta->setAttribute ("covers", covers);

        const auto file = presetFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (xml->writeTo (file));
    }
};

} // namespace vesk::test
