#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace vesk::test
{

/** Takes what is written to the framework's log (from any thread) while it exists, in place of the
    logger that was set. */
class LogCapture : private juce::Logger
{
public:
    LogCapture()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }

    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    LogCapture (const LogCapture&) = delete;
    LogCapture& operator= (const LogCapture&) = delete;

    /** The messages so far that contain part. */
    int count (const juce::String& part) const
    {
        const std::lock_guard<std::mutex> l (lock);
        int n = 0;

        for (const auto& m : messages)
            n += m.contains (part) ? 1 : 0;

        return n;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> l (lock);
        messages.add (message);
    }

    juce::Logger* previous;
    mutable std::mutex lock;
    juce::StringArray messages;
};

} // namespace vesk::test
