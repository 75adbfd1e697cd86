#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk::platform
{

/** How long the end of the process (or of the module) waits for the shared worker's queue. */
constexpr int sharedWorkerEndMilliseconds = 2500;

/** The nice value of work done ahead in the background (lowerThisThreadsPriority). */
constexpr int backgroundNiceValue = 5;

/** Lets the calling thread yield to the others when the cores are busy: work made ahead for later
    (images decoded before the first paint needs them) then leaves the cores to the work the user
    is waiting for. On Linux the thread's nice value goes up to backgroundNiceValue (never down);
    elsewhere nothing changes. For a thread that ends with its job. */
void lowerThisThreadsPriority() noexcept;

/** Starts work on a thread of its own and returns that thread (the caller joins it). When no
    thread can be had, runs work here and now and returns a thread that is not joinable; so does
    a null work, which runs nothing. */
std::thread startThreadOrRunHere (std::function<void()> work);

/** A thread of its own that runs jobs one after another, in the order they were posted: the
    background work on the user's files. Its thread starts with the first job. The destructor runs
    the jobs still queued and then ends the thread, so nothing posted is lost. When no thread can
    be had, a job runs here and now, on the thread that posts it. A job must not hold the worker
    (its last holder's destructor would wait for itself).

    The shared worker's queue is also run when the process ends normally, or the module holding
    this code is unloaded, while someone still holds it (finishBy, at most
    sharedWorkerEndMilliseconds). */
class SerialWorker
{
public:
    SerialWorker() = default;
    ~SerialWorker();

    void post (std::function<void()> job);

    /** Returns once every job posted before has run (at once on the worker's own thread). */
    void waitUntilIdle();

    /** Runs the jobs queued and ends the thread, as the destructor does, but waits for them only
        until the deadline; later jobs run on the thread that posts them. True when the queue was
        run by then; false leaves the thread at the rest (and to the destructor). */
    bool finishBy (std::chrono::steady_clock::time_point deadline);

    /** The worker the whole process shares: made by the first call, kept while anyone holds it,
        and ended (after its queue) by its last holder. */
    static std::shared_ptr<SerialWorker> shared();

private:
    void run();
    void runQueuedHere();

    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool stopping = false, busy = false, threadEnded = false;
    std::thread thread;

    SerialWorker (const SerialWorker&) = delete;
    SerialWorker& operator= (const SerialWorker&) = delete;
};

} // namespace vesk::platform
