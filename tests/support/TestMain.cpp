#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace vesk::test
{

static juce::File makeFreshFolder (const juce::String& prefix)
{
    // mkdtemp picks and creates the name in one step, so test programs running in parallel
    // never share a folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (juce::String (pattern));
}

ScopedTempHome::ScopedTempHome()
{
    previousHome = juce::String (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    hadXdg = std::getenv ("XDG_CONFIG_HOME") != nullptr;
    if (hadXdg)
        previousXdg = std::getenv ("XDG_CONFIG_HOME");

    hadXdgData = std::getenv ("XDG_DATA_HOME") != nullptr;
    if (hadXdgData)
        previousXdgData = std::getenv ("XDG_DATA_HOME");

    home = makeFreshFolder ("vesk-home-");
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME"); // the trash lies below it
}

ScopedTempHome::~ScopedTempHome()
{
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    if (hadXdg)
        ::setenv ("XDG_CONFIG_HOME", previousXdg.toRawUTF8(), 1);
    if (hadXdgData)
        ::setenv ("XDG_DATA_HOME", previousXdgData.toRawUTF8(), 1);

    home.deleteRecursively();
}

juce::File ScopedTempHome::appDataFolder() const
{
    return home.getChildFile (".config").getChildFile ("Vesk");
}

ScopedTempFolder::ScopedTempFolder()
    : dir (makeFreshFolder ("vesk-tmp-")) {}

ScopedTempFolder::~ScopedTempFolder()
{
    dir.deleteRecursively();
}

} // namespace vesk::test

int main (int argc, char** argv)
{
    // Every test program runs with a HOME of its own, so no test can touch the real user folder.
    vesk::test::ScopedTempHome processHome;

    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
