#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>

namespace vesk
{

/** 128 display points written by the audio thread and read by the editor without a lock. Each point is a
    relaxed atomic, so a reader sees every point either before or after a hop's update, never a torn value. */
struct DisplaySpectrum
{
    static constexpr int numPoints = 128;

    DisplaySpectrum() noexcept { clear(); }

    void clear() noexcept
    {
        for (auto& p : points)
            p.store (0.0f, std::memory_order_relaxed);
    }

    /** Moves every point toward the accumulated value by coef. */
    void smoothToward (const float* accumulated, float coef) noexcept
    {
        for (int i = 0; i < numPoints; ++i)
        {
            const float v = points[(size_t) i].load (std::memory_order_relaxed);
            points[(size_t) i].store (v + (accumulated[i] - v) * coef, std::memory_order_relaxed);
        }
    }

    float get (int i) const noexcept { return points[(size_t) i].load (std::memory_order_relaxed); }

    void copyTo (float* dest) const noexcept
    {
        for (int i = 0; i < numPoints; ++i)
            dest[i] = get (i);
    }

    std::array<std::atomic<float>, numPoints> points;
};

/** The hop's dynamic EQ and output-EQ response for an engine of numBins bins (audio thread only).
    Per hop: prepareHop (after latching the tables), processAll over the wet bins in the second pass,
    then updateDetectors. */
template <int numBins>
class OutputEqStage
{
public:
    using Complex = std::complex<float>;

    /** One-pole coefficients for a hop of hopSeconds. */
    void setTimeConstants (double hopSeconds) noexcept
    {
        const auto coef = [hopSeconds] (double tau)
        { return (float) (1.0 - std::exp (-hopSeconds / tau)); };
        glideCoef = coef (0.025);
        attackCoef = coef (0.015);
        releaseCoef = coef (0.15);
        averageCoef = coef (0.7);
    }

    void reset() noexcept
    {
        eqReady = false;
        eqApplied = false;
        dynTable = nullptr;
        dynEqWasPresent = false;

        for (int b = 0; b < 3; ++b)
        {
            dynEqFast[b] = 0.0f;
            dynEqSlow[b] = 0.0f;
            dynEqGain[b] = 1.0f;
            bandEnergy[b] = 0.0;
        }
    }

    /** Hop preparation. eqTable and dynWeights are the latched tables (null when none is current). */
    void prepareHop (const int eqTypes[3], const float eqGainsDb[3], const Complex* eqTable, const float* dynWeights) noexcept
    {
        bool eqOn = false;

        for (int b = 0; b < 3; ++b)
            eqOn = eqOn || eqTypes[b] == 3 || eqTypes[b] == 4 || std::abs (eqGainsDb[b]) > 0.01f;

        if (eqOn && eqTable != nullptr)
        {
            if (! eqReady)
            {
                std::copy (eqTable, eqTable + numBins, eqSmoothed.begin());
                eqReady = true;
            }
            else
            {
                for (int k = 0; k < numBins; ++k)
                    eqSmoothed[(size_t) k] += (eqTable[k] - eqSmoothed[(size_t) k]) * glideCoef;
            }

            eqApplied = true;
        }
        else
        {
            eqReady = false;
            eqApplied = false;
        }

        if (dynWeights != nullptr && ! dynEqWasPresent)
        {
            for (int b = 0; b < 3; ++b)
            {
                dynEqFast[b] = 0.0f;
                dynEqSlow[b] = 0.0f;
            }
        }

        dynEqWasPresent = dynWeights != nullptr;
        dynTable = dynWeights;

        for (int b = 0; b < 3; ++b)
        {
            bandEnergy[b] = 0.0;
            gainMinusOne[b] = dynEqGain[b] - 1.0f;
        }
    }

    bool isActive() const noexcept { return eqApplied || dynTable != nullptr; }

    /** Dynamic EQ, then the EQ response, on every wet bin; the band energies the detectors read are summed
        on the way. */
    void processAll (float* re, float* im) noexcept
    {
        if (dynTable != nullptr)
        {
            double e0 = bandEnergy[0], e1 = bandEnergy[1], e2 = bandEnergy[2];
            const float* t0s = dynTable;
            const float* t1s = dynTable + numBins;
            const float* t2s = dynTable + 2 * numBins;
            const float m0 = gainMinusOne[0], m1 = gainMinusOne[1], m2 = gainMinusOne[2];

            for (int k = 0; k < numBins; ++k)
            {
                const float t0 = t0s[k], t1 = t1s[k], t2 = t2s[k];
                const double p = (double) (re[k] * re[k] + im[k] * im[k]);
                e0 += p * t0;
                e1 += p * t1;
                e2 += p * t2;

                const float g = std::clamp ((m0 * t0 + 1.0f) * (m1 * t1 + 1.0f) * (m2 * t2 + 1.0f), 0.0f, 8.0f);
                re[k] *= g;
                im[k] *= g;
            }

            bandEnergy[0] = e0;
            bandEnergy[1] = e1;
            bandEnergy[2] = e2;
        }

        if (eqApplied)
        {
            const float* h = reinterpret_cast<const float*> (eqSmoothed.data());

            for (int k = 0; k < numBins; ++k)
            {
                const float hr = h[2 * k], hi = h[2 * k + 1];
                const float r = re[k] * hr - im[k] * hi;
                im[k] = re[k] * hi + im[k] * hr;
                re[k] = r;
            }
        }
    }

    /** Level detectors of the dynamic bands, after the second pass. dynDb: each band's dynamic gain in dB. */
    void updateDetectors (const float dynDb[3]) noexcept
    {
        if (dynTable == nullptr)
            return;

        for (int b = 0; b < 3; ++b)
        {
            if (! (std::abs (dynDb[b]) >= 0.001f))
            {
                dynEqSlow[b] = 0.0f;
                dynEqGain[b] = 1.0f;
                continue;
            }

            const float e = (float) std::sqrt (bandEnergy[b] + 1.0e-20);

            if (! std::isfinite (e))
                continue;

            if (dynEqSlow[b] <= 0.0f)
            {
                dynEqFast[b] = e;
                dynEqSlow[b] = e;
            }

            dynEqFast[b] += (e - dynEqFast[b]) * (e > dynEqFast[b] ? attackCoef : releaseCoef);
            dynEqSlow[b] += (e - dynEqSlow[b]) * averageCoef;

            const float r = 20.0f * std::log10 (std::max (dynEqFast[b], 1.0e-9f) / std::max (dynEqSlow[b], 1.0e-9f)) / 6.0f;
            dynEqGain[b] = std::pow (10.0f, std::clamp (r, 0.0f, 1.0f) * dynDb[b] / 20.0f);
        }
    }

    float dynamicGain (int band) const noexcept { return dynEqGain[band]; }

private:
    std::array<Complex, (size_t) numBins> eqSmoothed {};
    bool eqReady = false, eqApplied = false, dynEqWasPresent = false;
    const float* dynTable = nullptr;
    float dynEqFast[3] {}, dynEqSlow[3] {}, dynEqGain[3] { 1.0f, 1.0f, 1.0f }, gainMinusOne[3] {};
    double bandEnergy[3] {};
    float glideCoef = 1.0f, attackCoef = 1.0f, releaseCoef = 1.0f, averageCoef = 1.0f;
};

} // namespace vesk
