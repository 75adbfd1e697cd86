#pragma once

#include <atomic>

namespace vesk
{

/** The values the audio thread writes for the editor (read without a lock through DisplayFeed), and
    the two the editor writes for the audio thread: a reset request and the number of open editors. */
struct DisplayBlock
{
    std::atomic<float> currentDelayMs { 400.0f };
    std::atomic<float> lfo1RateHz { 0.5f };
    std::atomic<float> storyPosition { 0.0f };
    std::atomic<float> lfo1Value { 0.0f }, lfo2Value { 0.0f }, envValue { 0.0f };

    /** Set to 1 by the editor to request an engine reset; the audio thread exchanges it back to 0. */
    std::atomic<int> resetRequested { 0 };
    /** Number of open editors; the audio thread computes display values only while above 0. */
    std::atomic<int> openEditorCount { 0 };

    /** LFO 1 (0), LFO 2 (1), else the envelope. */
    float modulationSourceValue (int source) const noexcept
    {
        const auto& live = source == 0 ? lfo1Value : source == 1 ? lfo2Value
                                                                 : envValue;
        return live.load (std::memory_order_relaxed);
    }
};

} // namespace vesk
