#pragma once

#include <functional>
#include <thread>

namespace vesk::platform
{

/** Starts work on a thread of its own and returns that thread (the caller joins it). When no
    thread can be had, runs work here and now and returns a thread that is not joinable; so does
    a null work, which runs nothing. */
std::thread startThreadOrRunHere (std::function<void()> work);

} // namespace vesk::platform
