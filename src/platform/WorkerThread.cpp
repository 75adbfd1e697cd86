#include "platform/WorkerThread.h"

#include <system_error>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

void lowerThisThreadsPriority() noexcept
{
#if defined(__linux__)
    // On Linux the nice value is the thread's own; raising it back would need a privilege.
    const auto thread = (id_t) ::syscall (SYS_gettid);
    const int now = ::getpriority (PRIO_PROCESS, thread);

    if (now < backgroundNiceValue)
        ::setpriority (PRIO_PROCESS, thread, backgroundNiceValue);
#endif
}

std::thread startThreadOrRunHere (std::function<void()> work)
{
    if (work == nullptr)
        return {};

    try
    {
        return std::thread (work);
    }
    catch (const std::system_error&)
    {
        work(); // no thread to be had
        return {};
    }
}

namespace
{
void runJob (const std::function<void()>& job)
{
    try
    {
        job();
    }
    catch (...)
    {
        // A job that throws ends only itself.
    }
}
} // namespace

SerialWorker::~SerialWorker()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    wake.notify_all();

    if (thread.joinable())
        thread.join();

    runQueuedHere();
}

void SerialWorker::runQueuedHere()
{
    // Jobs posted while no thread could be had, or after the thread saw the stop.
    for (;;)
    {
        std::function<void()> job;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (jobs.empty())
                return;

            job = std::move (jobs.front());
            jobs.pop_front();
        }

        runJob (job);
    }
}

bool SerialWorker::finishBy (std::chrono::steady_clock::time_point deadline)
{
    {
        std::unique_lock<std::mutex> guard (lock);

        if (thread.joinable() && std::this_thread::get_id() == thread.get_id())
            return false;

        stopping = true;
        wake.notify_all();

        if (thread.joinable() && ! idle.wait_until (guard, deadline, [this]
                                                    { return threadEnded; }))
            return false;
    }

    if (thread.joinable())
        thread.join();

    runQueuedHere();
    return true;
}

void SerialWorker::post (std::function<void()> job)
{
    if (job == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        jobs.push_back (std::move (job));

        if (! thread.joinable() && ! stopping)
        {
            try
            {
                thread = std::thread ([this]
                                      { run(); });
            }
            catch (const std::system_error&)
            {
                // No thread: the job runs below, here.
            }
        }

        if (thread.joinable())
        {
            wake.notify_one();
            return;
        }
    }

    // No thread to be had: run what is queued here, in order.
    for (;;)
    {
        std::function<void()> next;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (jobs.empty() || busy)
                return;

            next = std::move (jobs.front());
            jobs.pop_front();
            busy = true;
        }

        runJob (next);

        {
            const std::lock_guard<std::mutex> guard (lock);
            busy = false;
        }

        idle.notify_all();
    }
}

void SerialWorker::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard (lock);

    if (std::this_thread::get_id() == thread.get_id())
        return;

    idle.wait (guard, [this]
               { return jobs.empty() && ! busy; });
}

void SerialWorker::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this]
                   { return stopping || ! jobs.empty(); });

        if (jobs.empty())
        {
            // Stopping, with nothing left.
            threadEnded = true;
            idle.notify_all();
            return;
        }

        auto job = std::move (jobs.front());
        jobs.pop_front();
        busy = true;
        guard.unlock();

        runJob (job);
        job = nullptr;
        guard.lock();
        busy = false;

        if (jobs.empty())
            idle.notify_all();
    }
}

namespace
{
/** Runs the shared worker's queue when the process ends normally or the module is unloaded while
    the worker is still held (a host that exits with its plug-ins alive): the changes it holds
    would be lost with the thread. */
struct SharedWorkerEnd
{
    std::mutex& sharing;
    std::weak_ptr<SerialWorker>& current;

    ~SharedWorkerEnd()
    {
        std::shared_ptr<SerialWorker> worker;

        {
            const std::lock_guard<std::mutex> guard (sharing);
            worker = current.lock();
        }

        if (worker != nullptr)
            worker->finishBy (std::chrono::steady_clock::now() + std::chrono::milliseconds (sharedWorkerEndMilliseconds));
    }
};
} // namespace

std::shared_ptr<SerialWorker> SerialWorker::shared()
{
    static std::mutex sharing;
    static std::weak_ptr<SerialWorker> current;
    // Made after the two above, so it ends before them; and after everything the jobs use that
    // was made before the first job (statics end in the reverse order of their making).
    static const SharedWorkerEnd end { sharing, current };

    const std::lock_guard<std::mutex> guard (sharing);
    auto worker = current.lock();

    if (worker == nullptr)
    {
        worker = std::make_shared<SerialWorker>();
        current = worker;
    }

    return worker;
}

} // namespace vesk::platform
