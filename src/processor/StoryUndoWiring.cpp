#include "TavrinAudioProcessor.h"

#include "model/ParameterGesture.h"

#include <cmath>

// The processor's side of the storyboard and the undo history: the engines' story tables and the
// parameters the history sets.

void TavrinAudioProcessor::publishStorySpeedTable (const float* table) noexcept
{
    // Kept for the engine pairs made later.
    arrangement.publishedStorySpeed.store (table);
    arrangement.engines.forEach ([table] (auto& e)
                     {
                         if (table != nullptr)
                             e.makeSpeedLaneState();

                         e.publishStorySpeedTable (table); });
}

bool TavrinAudioProcessor::isStoryTableInUse (const float* table) const noexcept
{
    auto announces = [table] (const auto& pair)
    {
        for (const auto& e : pair)
            if (e.announcesStoryTable (table))
                return true;

        return false;
    };

    return table != nullptr && (announces (arrangement.engines.pair2048) || announces (arrangement.engines.pair1024) || announces (arrangement.engines.pair512));
}

bool TavrinAudioProcessor::applyParameterFromHistory (int index, float normalisedValue)
{
    const auto& params = getParameters();
    auto* param = index >= 0 && index < params.size() ? dynamic_cast<juce::RangedAudioParameter*> (params[index]) : nullptr;

    if (param == nullptr)
        return false;

    vesk::ParameterGesture::setOnce (param, std::isfinite (normalisedValue) ? normalisedValue : 0.0f);
    return true;
}
