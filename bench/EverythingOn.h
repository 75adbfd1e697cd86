#pragma once

// "Everything on": the one processor setting every speed figure of the whole processor uses.
// Multi-Res, Limiter at 4x, mix 0.6, feedback 0.8, shimmer 0.6, diffuse 0.6, drift 0.5, drive 0.5,
// reverse 0.5, key lock on, width 1.5, duck 0.5, sweep 0.5, and all nine lanes drawn (Speed included).

#include "BenchParameters.h"
#include "model/LaneTypes.h"
#include "processor/TavrinAudioProcessor.h"

#include <cmath>
#include <utility>

namespace vesk::bench
{

/** Draws all nine lanes with curves that move every bin away from the lane's neutral value. */
inline void drawAllLanes (TavrinAudioProcessor& p)
{
    auto& lanes = p.laneDocument().getLaneModel();

    for (auto lane : allLanes)
    {
        float table[laneTableSize];

        for (int i = 0; i < laneTableSize; ++i)
        {
            const float x = (float) i / (float) (laneTableSize - 1);
            table[i] = 0.5f + 0.35f * std::sin (6.2831853f * (x * (1.0f + 0.25f * (float) toIndex (lane)) + 0.1f * (float) toIndex (lane)));
        }

        lanes.setLaneTable (lane, table);
    }

    lanes.flushDirtyLanes();
}

/** Applies the named set. The FFT size can be overridden (0 2048, 1 1024, 2 512, 3 Multi-Res) for the
    per-mode figures; the rest stays. */
inline void applyEverythingOn (TavrinAudioProcessor& p, float fftSize = 3.0f)
{
    const std::pair<const char*, float> settings[] = {
        { "fftSize", fftSize },
        { "clipmode", 1.0f }, // Limiter
        { "osmode", 1.0f }, // 4x
        { "limit", 1.0f },
        { "mix", 0.6f },
        { "feedback", 0.8f },
        { "shimmer", 0.6f },
        { "diffuse", 0.6f },
        { "drift", 0.5f },
        { "drive", 0.5f },
        { "revmix", 0.5f },
        { "keylock", 1.0f },
        { "width", 1.5f },
        { "duck", 0.5f },
        { "motion", 0.5f }, // the spectral sweep
    };

    for (const auto& s : settings)
        setPlain (p, s.first, s.second);

    drawAllLanes (p);
}

} // namespace vesk::bench
