#pragma once

#include <array>
#include <atomic>

namespace vesk
{

/** Level meters, correlation, scope rings and DSP load that the editor reads.
    The audio thread stores every value atomically (relaxed); the editor reads without a lock. */
struct OutputMeters
{
    static constexpr int scopeSize = 2048;
    static constexpr int maxScopePointsPerBlock = 512;

    std::atomic<float> inputPeak { 0.0f }, inputRms { 0.0f };
    std::atomic<float> outputPeak { 0.0f }, outputRms { 0.0f };
    std::atomic<float> correlation { 1.0f };
    std::atomic<float> limiterGain { 1.0f };
    std::atomic<float> dspLoad { 0.0f }, dspPeak { 0.0f };

    std::array<std::atomic<float>, scopeSize> scopeLeft {}, scopeRight {};
    std::atomic<int> scopeWriteIndex { 0 };

    void clearScope() noexcept;
};

} // namespace vesk
