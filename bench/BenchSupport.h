#pragma once

// Shared pieces of the benchmark programs: a HOME of their own, the CPU clock of the calling thread,
// medians, and the bare STFT pass-through that the engine figures are compared with.

#include "engine/RealFft.h"
#include "support/EngineAccess.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace vesk::bench
{

/** Points HOME at a new empty folder (and unsets XDG_CONFIG_HOME), so the preset pack a processor
    installs and anything it saves land there, not in the user's folders. The caller deletes it. */
inline juce::File useTemporaryHome()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    return home;
}

/** CPU time of the calling thread in seconds: what the measured code costs, without the time other
    processes take the core. */
inline double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** The 99.9th percentile of a set of block times. */
inline double percentile999 (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) ((double) values.size() * 0.999))];
}

/** The floor of the engine figures: a windowed frame, the engine's own forward and inverse real FFT,
    overlap-add, nothing in between (same window, hop N/4 and latency as the engine), built for AVX2
    where the engine's hop is. */
template <int Order>
class BareStft
{
public:
    static constexpr int N = 1 << Order;
    static constexpr int H = N / 4;

    template <typename Engine>
    explicit BareStft (const Engine& prepared)
        : analysis (test::EngineAccess::binMaps (prepared)->analysisWindow.begin(), test::EngineAccess::binMaps (prepared)->analysisWindow.end()),
          synthesis (test::EngineAccess::binMaps (prepared)->synthesisWindow.begin(), test::EngineAccess::binMaps (prepared)->synthesisWindow.end())
    {
    }

    float processSample (float x) noexcept
    {
        float y = output[(size_t) pos];
        output[(size_t) pos] = 0.0f;
        input[(size_t) pos] = x;
        pos = (pos + 1) & (N - 1);

        if (--countdown < 1)
        {
            countdown = H;
            hop();
        }

        return y;
    }

    /** processSample over count samples in place, in runs up to the next hop, as the engine's
        processBlock does (the floor and the engine are driven the same way). */
    VESK_WIDE_CLONES void processBlock (float* samples, int count) noexcept
    {
        while (count > 0)
        {
            const int run = std::min ({ count, countdown, N - pos });
            float* __restrict out = output.data() + pos;
            float* __restrict in = input.data() + pos;

            for (int j = 0; j < run; ++j)
            {
                const float x = samples[j];
                samples[j] = out[j];
                out[j] = 0.0f;
                in[j] = x;
            }

            pos = (pos + run) & (N - 1);
            countdown -= run;
            samples += run;
            count -= run;

            if (countdown < 1)
            {
                countdown = H;
                hop();
            }
        }
    }

private:
    VESK_WIDE_CLONES void hop() noexcept
    {
        float* buf = buffer.data();
        const int first = N - pos;

        for (int i = 0; i < first; ++i)
            buf[i] = analysis[(size_t) i] * input[(size_t) (pos + i)];

        for (int i = first; i < N; ++i)
            buf[i] = analysis[(size_t) i] * input[(size_t) (i - first)];

        fft.performRealOnlyForwardTransform (buf, true);
        fft.performRealOnlyInverseTransform (buf);

        for (int i = 0; i < first; ++i)
            output[(size_t) (pos + i)] += buf[i] * synthesis[(size_t) i];

        for (int i = first; i < N; ++i)
            output[(size_t) (i - first)] += buf[i] * synthesis[(size_t) i];
    }

    RealFft<Order> fft;
    std::vector<float> analysis, synthesis;
    std::vector<float> input = std::vector<float> ((size_t) N, 0.0f);
    std::vector<float> output = std::vector<float> ((size_t) N, 0.0f);
    std::vector<float> buffer = std::vector<float> ((size_t) (2 * N), 0.0f);
    int pos = 0;
    int countdown = H;
};

} // namespace vesk::bench
