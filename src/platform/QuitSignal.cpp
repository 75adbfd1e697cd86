/*
 * Turns SIGTERM and SIGINT into a quit request. The signal handler only sets an atomic flag. A
 * timer on the message thread polls that flag every 100 ms and calls systemRequestedQuit. Handlers
 * and poller are installed once, and only in a standalone application.
 */
#include "QuitSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <csignal>
#endif

namespace vesk::platform
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

namespace
{

std::atomic<int> terminationRequested { 0 };

void onTerminationSignal (int)
{
    terminationRequested.store (1);
}

/** Polls the flag the signal handler sets; a signal handler itself may not touch the message loop. */
class QuitPoller : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    QuitPoller() { startTimer (100); }

private:
    void timerCallback() override
    {
        // exchange clears the flag as it reads it, so signals that arrive within one tick give a
        // single quit request.
        if (terminationRequested.exchange (0) == 0)
            return;

        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
};

} // namespace

void quitApplicationOnTerminationSignal()
{
    static bool installed = false;

    if (installed || ! juce::JUCEApplicationBase::isStandaloneApp())
        return;

    installed = true;

    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);

    // Not kept anywhere: DeletedAtShutdown deletes it when the application shuts down.
    new QuitPoller();
}

#else

void quitApplicationOnTerminationSignal()
{
}

#endif

} // namespace vesk::platform
