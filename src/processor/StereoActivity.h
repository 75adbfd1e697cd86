#pragma once

#include "model/ModParameterIds.h"
#include "processor/ProcessorParameters.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace vesk
{

/** Whether anything but the engines asks for the stereo path: a stereo band the timer published
    (message thread), and pan or width modulation (audio thread), which count as active for about
    0.7 s after their amounts return to 0, so that the path does not switch off under a tail. */
class StereoActivity
{
public:
    /** Followers at rest, the amounts read again next block (a preparation). */
    void reset() noexcept
    {
        panModFollower = widthModFollower = 0.0f;
        stereoModKnown = false;
        panModActive = widthModActive = false;
    }

    /** The next update reads the modulation amounts whatever the change count. */
    void forgetModulationAmounts() noexcept { stereoModKnown = false; }

    /** Audio thread, once a block of n samples; changes is the parameter change count, read before raw. */
    void update (const RawParameters& raw, int n, uint32_t changes, double sampleRate) noexcept;

    /** Message thread: a stereo band in use. */
    void setStereoBandActive (bool active) noexcept { stereoBandActive.store (active ? 1 : 0, std::memory_order_relaxed); }
    bool isStereoBandActive() const noexcept { return stereoBandActive.load (std::memory_order_relaxed) != 0; }

    bool isPanModulationActive() const noexcept { return panModActive; }
    bool isWidthModulationActive() const noexcept { return widthModActive; }

    /** A stereo band, pan or width modulation. */
    bool wantsStereoPath() const noexcept
    {
        return stereoBandActive.load (std::memory_order_relaxed) != 0 || panModActive || widthModActive;
    }

private:
    std::atomic<uint8_t> stereoBandActive { 0 };
    bool panModActive = false, widthModActive = false;
    // Whether the motion matrix routes to pan and width, as of the parameter change count stereoModChanges.
    bool panModUsed = false, widthModUsed = false, stereoModKnown = false;
    uint32_t stereoModChanges = 0;
    float panModFollower = 0.0f, widthModFollower = 0.0f;
    // The followers' coefficient for blocks of followerBlockLength samples at followerRate.
    float followerCoefficient = 0.0f;
    int followerBlockLength = -1;
    double followerRate = 0.0;
};

inline void StereoActivity::update (const RawParameters& raw, int n, uint32_t changes, double sampleRate) noexcept
{
    auto used = [&raw] (int destination)
    {
        for (int source = 0; source < 3; ++source)
        {
            const float v = raw.read (modParameterIds[(size_t) (source * 7 + destination)]);

            if (! (v == 0.0f))
                return true;
        }

        return false;
    };

    // The amounts are read again only after a parameter changed.
    if (! stereoModKnown || changes != stereoModChanges)
    {
        panModUsed = used (modPan);
        widthModUsed = used (modWidth);
        stereoModChanges = changes;
        stereoModKnown = true;
    }

    const bool panUsed = panModUsed;
    const bool widthUsed = widthModUsed;

    // Both followers at rest with nothing routed to them stay there (each step would add 0).
    if (! panUsed && ! widthUsed && panModFollower == 0.0f && widthModFollower == 0.0f)
    {
        panModActive = widthModActive = false;
        return;
    }

    if (n != followerBlockLength || sampleRate != followerRate)
    {
        followerBlockLength = n;
        followerRate = sampleRate;
        followerCoefficient = (float) (1.0 - std::exp (-(double) n / juce::jmax (0.1 * sampleRate, 1.0)));
    }

    const float k = followerCoefficient;

    panModFollower += ((panUsed ? 1.0f : 0.0f) - panModFollower) * k;
    widthModFollower += ((widthUsed ? 1.0f : 0.0f) - widthModFollower) * k;
    panModActive = panUsed || panModFollower > 0.001f;
    widthModActive = widthUsed || widthModFollower > 0.001f;
}

} // namespace vesk
