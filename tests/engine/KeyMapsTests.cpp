/*
 * Tests the key maps that pull spectrum bins toward notes: the scale interval table, pitch classes
 * of bins, the scale map that sends each bin to the nearest scale degree within a reach in
 * semitones, and the note map that sends bins to held notes with the pitch class packed above the
 * target bin. MapFixture computes the pitch classes of one FFT size and sample rate once and
 * writes every map into one output vector, so a reference it returns is overwritten by its next
 * call. One test recomputes the nearest degree independently and checks every bin of three grids.
 */
#include "engine/KeyMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vesk;

struct MapFixture
{
    MapFixture (int n, double fs)
        : fftSize (n), sampleRate (fs), pitchClass ((size_t) n / 2 + 1), out ((size_t) n / 2 + 1)
    {
        // The tables cover bins 0 to N/2 inclusive, so they hold N/2 + 1 entries.
        for (int k = 0; k <= n / 2; ++k)
            pitchClass[(size_t) k] = pitchClassOfBin (k, n, fs);
    }

    const std::vector<int32_t>& scale (int root, int scaleIndex, double reach)
    {
        buildScaleMapTable (out.data(), fftSize, sampleRate, pitchClass.data(), root, scaleIndex, reach);
        return out;
    }

    const std::vector<int32_t>& notes (int mask)
    {
        buildNoteMapTable (out.data(), fftSize, sampleRate, pitchClass.data(), mask);
        return out;
    }

    double binHz (int k) const { return k * sampleRate / fftSize; }
    // Rounds a frequency to the nearest bin and clamps it to 1 .. N/2; for example 440 Hz at 2048
    // points and 48 kHz is 18.77, giving bin 19.
    int binOf (double hz) const { return std::max (1, std::min (fftSize / 2, (int) std::lround (hz * fftSize / sampleRate))); }

    int fftSize;
    double sampleRate;
    std::vector<int32_t> pitchClass;
    std::vector<int32_t> out;
};

// MIDI note number to Hz with note 69 at 440 Hz; note 68 gives about 415.3 Hz.
double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

TEST (KeyMaps, ScaleListMatchesTheChoices)
{
    const auto& scales = scaleIntervals();
    const std::vector<std::vector<int>> expected {
        { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 3, 5, 7, 9, 10 }, { 0, 1, 3, 5, 7, 8, 10 }, { 0, 3, 5, 7, 10 }, { 0, 2, 4, 7, 9 }, { 0, 2, 3, 5, 7, 9, 11 }, { 0, 2, 4, 5, 7, 9, 10 }, { 0, 2, 4, 6, 7, 9, 11 }, { 0, 3, 5, 6, 7, 10 }, { 0, 1, 4, 5, 7, 8, 10 }, { 0, 1, 3, 5, 6, 8, 10 }, { 0, 2, 4, 6, 8, 10 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }
    };

    ASSERT_EQ (scales.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ (scales[i].count, (int) expected[i].size()) << "scale " << i;

        for (size_t d = 0; d < expected[i].size(); ++d)
            EXPECT_EQ (scales[i].semitones[d], expected[i][d]) << "scale " << i;
    }
}

TEST (KeyMaps, PitchClassOfBins)
{
    EXPECT_EQ (pitchClassOfBin (20, 2048, 44100.0), 9); // 430.66 Hz is nearest A
    // Bin 0 has no pitch and gets -1.
    EXPECT_EQ (pitchClassOfBin (0, 2048, 44100.0), -1);
    EXPECT_EQ (pitchClassOfBin (1, 2048, 44100.0), -1); // 21.5 Hz
    EXPECT_GE (pitchClassOfBin (2, 2048, 44100.0), 0); // 43 Hz
}

TEST (KeyMaps, WorkedExampleMovesBin37ToA5)
{
    MapFixture f (2048, 48000.0);
    // Bin 37 is 867.19 Hz, pitch 80.75; in C major the nearest degree is 81 (A5, 0.25 away, inside
    // reach 0.5), and 880 Hz rounds to bin 37.55, so 38.
    EXPECT_EQ (f.scale (0, 1, 0.5)[37], 38);
}

TEST (KeyMaps, ScaleMapMatchesNearestDegreeEverywhere)
{
    // Independent computation of the nearest degree over three octaves for a few keys.
    struct Case
    {
        int n;
        double fs;
        int root;
        int scale;
        double reach;
    };
    const Case cases[] = { { 2048, 48000.0, 0, 1, 2.0 }, { 1024, 44100.0, 7, 0, 0.6 }, { 512, 96000.0, 3, 10, 1.0 } };

    for (const auto& c : cases)
    {
        MapFixture f (c.n, c.fs);
        const auto& map = f.scale (c.root, c.scale, c.reach);
        const auto& degs = scaleIntervals()[(size_t) c.scale];

        for (int k = 0; k <= c.n / 2; ++k)
        {
            const double hz = f.binHz (k);

            // Below 160 Hz the map must leave each bin on itself.
            if (hz < 160.0)
            {
                EXPECT_EQ (map[(size_t) k], k);
                continue;
            }

            const double pitch = 12.0 * std::log2 (hz / 440.0) + 69.0;
            double bestDist = 1e9, bestNote = 0;

            // Scale degrees in the table are at most three semitones apart, so 14 either side
            // always finds one.
            for (int note = (int) pitch - 14; note <= (int) pitch + 14; ++note)
            {
                // The double modulo keeps the offset from the root in 0 .. 11 for notes below the
                // root.
                const int rel = ((note - c.root) % 12 + 12) % 12;
                bool inScale = false;

                for (int d = 0; d < degs.count; ++d)
                    inScale = inScale || degs.semitones[(size_t) d] == rel;

                // The strict comparison keeps the lower note on a tie, the rule
                // HalfwayBinGoesToTheLowerDegree checks.
                if (inScale && std::abs (pitch - note) < bestDist)
                {
                    bestDist = std::abs (pitch - note);
                    bestNote = note;
                }
            }

            // A nearest degree beyond the reach leaves the bin where it is.
            const int expected = bestDist <= c.reach ? f.binOf (noteHz (bestNote)) : k;
            EXPECT_EQ (map[(size_t) k], expected) << "n " << c.n << " bin " << k;
        }
    }
}

TEST (KeyMaps, ScaleMapEdgeCases)
{
    MapFixture f (2048, 48000.0);

    // Root -1 behaves as B, scale 20 as Chromatic, scale -3 as Minor.
    EXPECT_EQ (f.scale (-1, 1, 2.0), MapFixture (2048, 48000.0).scale (11, 1, 2.0));
    // Each reference comes from a separate fixture, since a second call on f would overwrite the
    // vector the first returned.
    EXPECT_EQ (f.scale (0, 20, 2.0), MapFixture (2048, 48000.0).scale (0, 14, 2.0));
    EXPECT_EQ (f.scale (0, -3, 2.0), MapFixture (2048, 48000.0).scale (0, 0, 2.0));

    // Reach 0: no bin of this grid lies exactly on a degree, so every bin stays.
    const auto& zero = f.scale (0, 1, 0.0);

    // 1024 is N/2 for 2048 points, the last bin.
    for (int k = 0; k <= 1024; ++k)
        EXPECT_EQ (zero[(size_t) k], k);

    // Targets never leave 1 .. N/2; the top bin would round above Nyquist.
    MapFixture small (512, 48000.0);
    const auto& top = small.scale (0, 1, 2.0);

    for (int k = 0; k <= 256; ++k)
    {
        // Bin 0 may map to itself; every other bin maps to at least bin 1.
        EXPECT_GE (top[(size_t) k], k == 0 ? 0 : 1);
        EXPECT_LE (top[(size_t) k], 256);
    }

    EXPECT_EQ (top[256], 256);
}

TEST (KeyMaps, HalfwayBinGoesToTheLowerDegree)
{
    // 45056 Hz / 2048 puts bin 20 exactly on 440 Hz; whole tone on C has G# and A# one semitone away.
    MapFixture f (2048, 45056.0);
    ASSERT_DOUBLE_EQ (f.binHz (20), 440.0);
    // Pitch 69 is one semitone from both 68 and 70, both in the whole-tone scale on C, and the map
    // picks 68.
    EXPECT_EQ (f.scale (0, 13, 2.0)[20], f.binOf (noteHz (68)));
    // Chromatic contains 69 itself, so distance 0 is within reach 0 and bin 20 maps to binOf(440)
    // = 20.
    EXPECT_EQ (f.scale (0, 14, 0.0)[20], 20); // exactly on a degree with reach 0
}

TEST (KeyMaps, NoteMapWithoutNotesIsEmpty)
{
    MapFixture f (1024, 48000.0);

    // -1 marks a bin with no target; with no notes held every bin has none.
    for (auto v : f.notes (0))
        EXPECT_EQ (v, -1);
}

TEST (KeyMaps, NoteMapWithHeldCMapsNearbyBinsToC)
{
    MapFixture f (2048, 48000.0);
    const auto& map = f.notes (1); // only C held

    for (int k = 0; k <= 1024; ++k)
    {
        const double hz = f.binHz (k);

        if (hz < 160.0)
        {
            EXPECT_EQ (map[(size_t) k], -1);
            continue;
        }

        const double pitch = 12.0 * std::log2 (hz / 440.0) + 69.0;
        const double nearestC = 12.0 * std::round (pitch / 12.0);

        // Only bins within two semitones of a C get a target.
        if (std::abs (pitch - nearestC) > 2.0)
        {
            EXPECT_EQ (map[(size_t) k], -1) << k;
        }
        else
        {
            // The high 16 bits carry the pitch class (0 for C), the low 16 the target bin.
            EXPECT_EQ (map[(size_t) k] >> 16, 0) << k;
            EXPECT_EQ (map[(size_t) k] & 0xFFFF, f.binOf (noteHz (nearestC))) << k;
        }
    }
}

TEST (KeyMaps, NoteMapTieGoesToTheNoteVisitedFirst)
{
    MapFixture f (2048, 45056.0);
    const int mask = (1 << 8) | (1 << 10); // G# and A#, one semitone either side of A 440
    // Mask bits 8 and 10 hold G# and A#; the entry is G#'s target bin with pitch class 8 in the
    // high half.
    EXPECT_EQ (f.notes (mask)[20], f.binOf (noteHz (68)) | (8 << 16));
}

} // namespace
