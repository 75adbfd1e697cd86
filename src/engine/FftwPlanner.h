#pragma once

#include <fftw3.h>

#include <mutex>

namespace vesk
{

/** FFTW's planner (making and destroying plans) must never run on two threads at once. Every plan the
    engines make or destroy goes through this lock. */
inline std::mutex& fftPlannerLock() noexcept
{
    static std::mutex lock;
    return lock;
}

} // namespace vesk
