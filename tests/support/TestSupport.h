#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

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
    juce::String previousHome, previousXdg, previousXdgData;
    bool hadXdg = false, hadXdgData = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

/** Sets (or, with nullptr, removes) an environment variable to raw bytes for its lifetime, and
    puts back what was there. The bytes need not be UTF-8. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        if (const auto* old = std::getenv (name))
        {
            had = true;
            previous = old;
        }

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironmentVariable()
    {
        if (had)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::string previous;
    bool had = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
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

/** Every file and folder below a folder (links not followed) with its content, to show that nothing
    changed or what changed. */
inline juce::StringPairArray snapshotOf (const juce::File& folder)
{
    juce::StringPairArray result;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        result.set (f.getRelativePathFrom (folder), f.isDirectory() ? juce::String ("<dir>") : f.loadFileAsString());

    return result;
}

/** The shortest of a few runs of work, in CPU seconds of the calling thread (what the work
    costs, whatever else the machine runs). For tests that compare the cost of two sizes of
    input with each other, never with a fixed time. */
template <typename Work>
double bestCpuSeconds (Work&& work, int runs = 5)
{
    const auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    };

    double best = 1.0e30;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = now();
        work();
        best = std::min (best, now() - start);
    }

    return best;
}

} // namespace vesk::test
