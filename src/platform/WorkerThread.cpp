#include "platform/WorkerThread.h"

#include <system_error>

namespace vesk::platform
{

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

} // namespace vesk::platform
