/*
 * Maps FFT bins to musical pitches for key lock and for play-the-tail. Each bin's frequency is
 * turned into a fractional MIDI note with A 440 Hz as note 69. That note is snapped to the nearest
 * scale degree or held pitch class and turned back into a bin. The caller supplies a per-bin
 * pitch-class table from pitchClassOfBin, where -1 marks bins that are never moved.
 */
#include "KeyMaps.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{
ScaleDegrees makeScale (std::initializer_list<int> degrees)
{
    ScaleDegrees s;
    for (auto d : degrees)
        s.semitones[(size_t) s.count++] = d;
    return s;
}

// Keeps the result in 0..m - 1 for negative a as well, so (-1, 12) gives 11 instead of -1.
int positiveMod (int a, int m) noexcept { return ((a % m) + m) % m; }

int32_t binOfFrequency (double hz, int fftSize, double sampleRate) noexcept
{
    const auto maxBin = fftSize / 2;
    const auto v = std::round (hz * (double) fftSize / sampleRate);

    // Rounds to the nearest bin and clamps to 1..fftSize/2, so a target never lands on bin 0.
    if (! (v >= 1.0)) // also catches NaN
        return 1;

    return (int32_t) std::min ((double) maxBin, v);
}
} // namespace

const std::array<ScaleDegrees, 15>& scaleIntervals()
{
    static const std::array<ScaleDegrees, 15> scales {
        makeScale ({ 0, 2, 3, 5, 7, 8, 10 }), // Minor
        makeScale ({ 0, 2, 4, 5, 7, 9, 11 }), // Major
        makeScale ({ 0, 2, 3, 5, 7, 8, 11 }), // Harm Minor
        makeScale ({ 0, 2, 3, 5, 7, 9, 10 }), // Dorian
        makeScale ({ 0, 1, 3, 5, 7, 8, 10 }), // Phrygian
        makeScale ({ 0, 3, 5, 7, 10 }), // Min Penta
        makeScale ({ 0, 2, 4, 7, 9 }), // Maj Penta
        makeScale ({ 0, 2, 3, 5, 7, 9, 11 }), // Mel Minor
        makeScale ({ 0, 2, 4, 5, 7, 9, 10 }), // Mixolydian
        makeScale ({ 0, 2, 4, 6, 7, 9, 11 }), // Lydian
        makeScale ({ 0, 3, 5, 6, 7, 10 }), // Blues
        makeScale ({ 0, 1, 4, 5, 7, 8, 10 }), // Phryg Dom
        makeScale ({ 0, 1, 3, 5, 6, 8, 10 }), // Locrian
        makeScale ({ 0, 2, 4, 6, 8, 10 }), // Whole Tone
        makeScale ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }), // Chromatic
    };
    return scales;
}

int32_t pitchClassOfBin (int k, int fftSize, double sampleRate) noexcept
{
    const double f = (double) k * sampleRate / (double) fftSize;

    if (! (f >= 25.0))
        return -1;

    // Worked example: 880 Hz gives 12 x 1 + 69 = note 81, and 81 mod 12 gives pitch class 9.
    const auto note = (long) std::lround (12.0 * std::log2 (f / 440.0) + 69.0);
    return (int32_t) positiveMod ((int) note, 12);
}

void buildScaleMapTable (int32_t* out, int fftSize, double sampleRate, const int32_t* binPitchClass, int root, int scale, double reach) noexcept
{
    const auto& degrees = scaleIntervals()[(size_t) std::clamp (scale, 0, 14)];
    const int r = positiveMod (root, 12);
    const int maxBin = fftSize / 2;

    for (int k = 0; k <= maxBin; ++k)
    {
        out[k] = k;

        if (binPitchClass[k] < 0)
            continue;

        const double f = (double) k * sampleRate / (double) fftSize;

        // Bins below 160 Hz map to themselves.
        if (! (f >= 160.0))
            continue;

        // rel counts semitones above the root, oct is its octave, and pos is its place within that
        // octave, 0 to below 12.
        const double rel = 12.0 * std::log2 (f / 440.0) + 69.0 - (double) r;
        const double oct = std::floor (rel / 12.0);
        const double pos = rel - 12.0 * oct;

        double best = 1.0e9;
        int deg = degrees.semitones[0];

        // Testing degrees one octave down and one up lets pos snap across the octave edge. In
        // Minor, pos 11.6 is 1.6 from degree 10 but 0.4 from 12, the next root. Ties keep the
        // first degree found.
        for (int o = -1; o <= 1; ++o)
        {
            for (int i = 0; i < degrees.count; ++i)
            {
                const int v = degrees.semitones[(size_t) i] + 12 * o;
                const double dist = std::abs (pos - (double) v);

                if (dist < best)
                {
                    best = dist;
                    deg = v;
                }
            }
        }

        // A bin farther than reach from every degree, or a NaN reach, leaves the bin unmoved.
        if (! (best <= reach))
            continue;

        const double note = 12.0 * oct + (double) r + (double) deg;
        out[k] = binOfFrequency (440.0 * std::pow (2.0, (note - 69.0) / 12.0), fftSize, sampleRate);
    }
}

void buildNoteMapTable (int32_t* out, int fftSize, double sampleRate, const int32_t* binPitchClass, int mask) noexcept
{
    const int maxBin = fftSize / 2;
    // Candidates are ordered by distance from the rounded note, down before up. Together with the
    // 1e-9 margin, an exact tie keeps the lower note.
    static constexpr int offsets[13] = { 0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6 };

    for (int k = 0; k <= maxBin; ++k)
    {
        out[k] = -1;

        // An empty mask leaves every bin at -1.
        if (binPitchClass[k] < 0 || mask == 0)
            continue;

        const double f = (double) k * sampleRate / (double) fftSize;

        if (! (f >= 160.0))
            continue;

        const double p = 12.0 * std::log2 (f / 440.0) + 69.0;
        const auto m = (int) std::lround (p);

        double best = 1.0e9;
        int g = -1;
        bool found = false;

        for (auto off : offsets)
        {
            const int h = m + off;

            if ((mask & (1 << positiveMod (h, 12))) == 0)
                continue;

            const double dist = std::abs (p - (double) h);

            if (dist < best - 1.0e-9)
            {
                best = dist;
                g = h;
                found = true;
            }
        }

        if (! found || best > 2.0)
            continue;

        const auto t = binOfFrequency (440.0 * std::pow (2.0, ((double) g - 69.0) / 12.0), fftSize, sampleRate);
        // Packs the target bin into the low 16 bits and the held pitch class above them, matching
        // the masks KeyRetune uses to read it.
        out[k] = t | (positiveMod (g, 12) << 16);
    }
}

} // namespace vesk
