#pragma once

#include "lookandfeel/SkinPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::ui
{

/** A vertical segment meter fed by two published levels of the processor (a linear peak and a
    linear RMS). It has no timer: the content's display timer calls tick() every 33 ms. */
class VuMeter : public juce::Component
{
public:
    /** Sources are the processor's published values (read once per tick, never written); either
        may be null, which reads as silence. */
    VuMeter (const std::atomic<float>* peakSource, const std::atomic<float>* levelSource);
    ~VuMeter() override;

    /** One display step: level, fast peak, peak hold and clip latch follow the sources; the meter
        is repainted when a segment's colour changes. */
    void tick();

    /** Any click clears the clip latch and restarts the hold from the current peak. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Normalised meter height of a linear amplitude: -48 dB (and silence, negatives, NaN) at 0,
        +6 dB at 1. */
    static float positionOf (float linear) noexcept;

    static constexpr int numSegments = 22;
    static constexpr int holdTicks = 45;
    static constexpr int clipTicks = 60;
    static constexpr float clipThreshold = 0.999f;

    const std::atomic<float>* peakSource;
    const std::atomic<float>* levelSource;
    /** The content's palette; nothing is painted while it is null. */
    const SkinPalette* palette = nullptr;

    float level = 0.0f;
    float fastPeak = 0.0f;
    float hold = 0.0f;
    int holdCountdown = 0;
    float clip = 0.0f;
    int clipCountdown = 0;

private:
    /** What paint draws: each segment's colour (0 unlit, 1 hold, 2 lit above 0 dBFS, 3 lit) and
        the clip latch that tints the top segment. */
    struct DrawnState
    {
        std::array<uint8_t, numSegments> segments {};
        float clip = 0.0f;

        bool operator!= (const DrawnState& other) const noexcept { return segments != other.segments || clip != other.clip; }
    };

    DrawnState drawnState() const noexcept;
    int segmentState (int segment) const noexcept;
    DrawnState shownState;

    static float read (const std::atomic<float>* source) noexcept
    {
        return source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};

} // namespace vesk::ui
