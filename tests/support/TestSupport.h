#pragma once

#include <juce_core/juce_core.h>

namespace vesk::test
{

/** Points HOME (and the XDG config folder) at a fresh temporary folder for its lifetime,
    so nothing a test does can reach the real user folder. */
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    const juce::File& folder() const noexcept { return home; }

    /** The folder the application keeps its files in below this HOME. */
    juce::File appDataFolder() const;

private:
    juce::File home;
    juce::String previousHome, previousXdg;
    bool hadXdg = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

/** A fresh, empty temporary folder, removed again on destruction. */
class ScopedTempFolder
{
public:
    ScopedTempFolder();
    ~ScopedTempFolder();

    const juce::File& folder() const noexcept { return dir; }

private:
    juce::File dir;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempFolder)
};

} // namespace vesk::test
