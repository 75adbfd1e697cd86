/*
 * Passes the user interface's questions about EQ response, scale degrees and the reverse split on
 * to the engine's own code, converting the arguments where the engine's types differ.
 */
#include "model/SpectralDisplay.h"

#include "engine/CutReverseTables.h"
#include "engine/EqResponse.h"
#include "engine/KeyMaps.h"

namespace vesk::display
{

bool isCutType (int type) noexcept
{
    return vesk::isCutType (type);
}

bool isBellOrShelfType (int type) noexcept
{
    return type == (int) EqBandType::bell || type == (int) EqBandType::lowShelf || type == (int) EqBandType::highShelf;
}

void eqCascadeMagnitudes (const float bands[3][4], const double* freqsHz, double* magnitudes, int count, double widthHz) noexcept
{
    // Each row { frequency, gain, type, slope } is reordered into EqBandShape's order: type, gain,
    // frequency, slope. The float type is truncated to int.
    const EqBandShape shapes[3] = {
        { (int) bands[0][2], bands[0][1], bands[0][0], bands[0][3] },
        { (int) bands[1][2], bands[1][1], bands[1][0], bands[1][3] },
        { (int) bands[2][2], bands[2][1], bands[2][0], bands[2][3] },
    };

    for (int i = 0; i < count; ++i)
        magnitudes[i] = eqCascadeMagnitude (shapes, freqsHz[i], widthHz);
}

bool isScaleDegree (int scale, int interval) noexcept
{
    const auto& scales = scaleIntervals();

    // A scale index outside the table gives false instead of reading past it.
    if (scale < 0 || scale >= (int) scales.size())
        return false;

    const auto& degrees = scales[(size_t) scale];

    // Semitones are taken modulo 12, so a degree listed an octave up, such as 14, matches interval
    // 2.
    for (int d = 0; d < degrees.count; ++d)
        if (degrees.semitones[(size_t) d] % 12 == interval)
            return true;

    return false;
}

float reverseSplitUpperEdge (float splitHz, double sampleRate, int fftSize) noexcept
{
    return vesk::reverseSplitUpperEdge (splitHz, sampleRate, fftSize);
}

float reverseSplitWeight (float f, float splitHz, float upperHz) noexcept
{
    return vesk::reverseSplitWeight (f, splitHz, upperHz);
}

} // namespace vesk::display
