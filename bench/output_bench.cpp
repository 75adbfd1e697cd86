// Output-side figures of the spectral engine: the whole engine with everything on (Multi-Res stereo at
// 48 kHz, including the output EQ, the stereo stage in every mode and the drive), the cost of reset() and
// of the table builders on the message thread, saturate() per sample, and the drive's precision near the
// peaks of a heavily driven signal. Prints figures; asserts nothing.

#include "engine/Drive.h"
#include "engine/SpectralFrameEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using namespace vesk;
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point t0)
{
    return std::chrono::duration<double> (Clock::now() - t0).count();
}

// Sums three one-pole low-passes of the same white sample (poles 0.99765, 0.963 and 0.57, slowest
// first) plus a direct term, so low frequencies build up more than high ones; 0.12 scales the sum
// down.
std::vector<float> pinkishNoise (size_t n, uint32_t seed)
{
    std::vector<float> x (n);
    // The filter states start at zero, so the opening samples are quieter until the slow pole
    // (0.99765, hundreds of samples to settle) has built up.
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;

    for (auto& v : x)
    {
        const float w = lcgBipolar (seed);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        v = 0.12f * (b0 + b1 + b2 + w * 0.1848f);
    }

    return x;
}

// One flat table of 128 * 128 values at 0.5, handed to both story publishes of every engine.
std::vector<float> storyTable (128 * 128, 0.5f);

// Fills each bin-table ring of one engine and publishes it: writes go into nextSlot() and become
// visible only at publish(). The output-side tables are written only when outputSide is set.
template <int Order>
void publishAll (SpectralFrameEngine<Order>& e, int stereoMode, bool crossoverHigh, bool outputSide)
{
    using Table = typename SpectralFrameEngine<Order>::BinTable;
    const auto fill = [] (TableRing<Table>& ring, float v)
    {
        auto& slot = ring.nextSlot();
        // Bin k gets v + 0.3 * sin(0.05 k): for v = 0.5 the values swing between 0.2 and 0.8 with
        // a period of about 126 bins, so no table is flat.
        for (size_t k = 0; k < slot.size(); ++k)
            slot[k] = v + 0.3f * (float) std::sin (0.05 * (double) k);
        ring.publish();
    };

    fill (e.binTableRing (vesk::BinTableRing::delayA), 0.5f);
    fill (e.binTableRing (vesk::BinTableRing::delayB), 0.4f);
    fill (e.binTableRing (vesk::BinTableRing::feedback), 0.6f);
    fill (e.binTableRing (vesk::BinTableRing::level), 0.6f);
    fill (e.binTableRing (vesk::BinTableRing::shimmer), 0.5f);
    fill (e.binTableRing (vesk::BinTableRing::speed), 0.6f);
    fill (e.binTableRing (vesk::BinTableRing::mod), 0.5f);
    fill (e.binTableRing (vesk::BinTableRing::lr), 0.5f);

    auto& xo = e.binTableRing (vesk::BinTableRing::crossover).nextSlot();
    for (size_t k = 0; k < xo.size(); ++k)
        xo[k] = (k < xo.size() / 8) == crossoverHigh ? 0.0f : 1.0f;
    e.binTableRing (vesk::BinTableRing::crossover).publish();

    const float freqs[3] = { 150.0f, 1000.0f, 6000.0f };
    const float gains[3] = { 3.0f, -4.0f, 2.0f };
    const int types[3] = { 1, 0, 2 };
    const float slopes[3] = { 0.5f, 0.6f, 0.4f };
    const float dyns[3] = { -6.0f, 4.0f, -3.0f };
    if (outputSide)
    {
        fill (e.binTableRing (vesk::BinTableRing::pan), 0.5f);
        fill (e.binTableRing (vesk::BinTableRing::width), 0.5f);
        e.writeEqTable (freqs, gains, types, slopes, false);
        e.writeDynamicEqTable (types, freqs, slopes, dyns);
        e.writeStereoBandTable (120.0f, 0.5f);

        // Mode 0 writes no stereo-mode table, so that case runs with whatever table the engine
        // already holds.
        if (stereoMode > 0)
            e.writeStereoModeTable (stereoMode);
    }

    // These tables are written whatever outputSide is, so every run keeps the same spectral
    // effects and differs only in the output stage.
    e.writeReverseSplitTable (800.0f, 0);
    e.writeScaleMap (2, 1, 2.0);
    e.writeNoteMap (0x091);
    e.publishStoryDelayTable (storyTable.data());
    e.publishStorySpeedTable (storyTable.data());
}

// Drives most effects to their maximum, with feedback at 0.9. The output-side values repeat the EQ
// frequencies, gains, types, slopes and dynamic amounts that publishAll writes into the tables.
EngineParams everythingOn (bool withOutputSide)
{
    EngineParams p;
    p.mix = 0.6f;
    p.feedback = 0.9f;
    p.shimmer = 1.0f;
    p.shimmerRatio = 2.0f;
    p.speedGears = 1;
    p.speedMode = 0;
    p.revMix = 1.0f;
    p.diffuse = 1.0f;
    p.drift = 1.0f;
    p.motion = 1.0f;
    p.duck = 1.0f;
    p.keyLock = 1.0f;
    p.tailPlay = 1.0f;
    p.heldNoteLevel[0] = 1.0f;
    p.heldNoteLevel[4] = 0.8f;
    p.loCutHz = 80.0f;
    p.hiCutHz = 12000.0f;
    p.storyActive = 1;
    p.throwAmt = 0.0f;
    // The mod matrix is indexed source * 7 + destination, a row of seven destinations per source.
    p.modMatrix[modSourceEnv * 7 + modDelay] = 0.3f;

    if (withOutputSide)
    {
        p.modMatrix[modSourceLfo1 * 7 + modPan] = 0.5f;
        p.modMatrix[modSourceLfo2 * 7 + modWidth] = 0.5f;
        p.drive = 1.0f;
        p.width = 2.0f;
        p.spread = 1.0f;
        p.stereoMorph = 1.0f;
        p.monoGuard = 1.0f;
        p.transWidth = 1.0f;
        p.eqGainDb[0] = 3.0f;
        p.eqGainDb[1] = -4.0f;
        p.eqGainDb[2] = 2.0f;
        p.eqType[0] = 1;
        p.eqType[2] = 2;
        p.eqSlope[1] = 0.6f;
        p.eqDynDb[0] = -6.0f;
        p.eqDynDb[1] = 4.0f;
        p.eqDynDb[2] = -3.0f;
    }

    return p;
}

// Two engines on the heap for the left and right channel, set up and driven the same way.
template <int Order>
struct Pair
{
    std::unique_ptr<SpectralFrameEngine<Order>> left = std::make_unique<SpectralFrameEngine<Order>>();
    std::unique_ptr<SpectralFrameEngine<Order>> right = std::make_unique<SpectralFrameEngine<Order>>();

    // Each engine is prepared with the same rate and the 4.0 argument, then gets its tables and
    // has display and key detection switched on. The right engine's stereo LFO phase is then set
    // to 1, so its phase differs from the left one's.
    void prepare (double fs, const EngineParams& p, int stereoMode, bool crossoverHigh, bool outputSide)
    {
        for (auto* e : { left.get(), right.get() })
        {
            e->prepare (fs, 4.0);
            publishAll (*e, stereoMode, crossoverHigh, outputSide);
            e->setDisplayActive (true);
            e->setKeyDetectActive (true);
        }

        right->setStereoLfoPhase (1.0f);
        setParams (p);
    }

    // Takes the parameters by value so the channelSign set here never reaches the caller: the left
    // engine gets +1 and the right engine -1.
    void setParams (EngineParams p)
    {
        p.channelSign = 1.0f;
        left->setParams (p);
        p.channelSign = -1.0f;
        right->setParams (p);
    }

    // Processes in place. The joint path hands both engines to processStereo together; the other
    // path runs each channel through its own engine, sample by sample.
    void process (float* l, float* r, int n, bool joint)
    {
        if (joint)
        {
            SpectralFrameEngine<Order>::processStereo (*left, *right, l, r, n);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            l[i] = left->processSample (l[i]);
            r[i] = right->processSample (r[i]);
        }
    }
};

// Block times and period are in seconds; coreFraction is wall time over audio time.
struct Figures
{
    double coreFraction = 0, nsPerSampleChannel = 0, meanBlock = 0, p999Block = 0, maxBlock = 0, period = 0;
};

// Multi-Res stereo: the order-11 and order-9 pairs on the same input, the order-9 output aligned by 1536
// samples, both summed.
Figures runMultiRes (double fs, int blockSize, double seconds, const EngineParams& p, int stereoMode, bool outputSide)
{
    // Flushes denormals on this thread for the whole run, so tails decaying towards zero under 0.9
    // feedback are not timed at denormal speed.
    juce::ScopedNoDenormals noDenormals;
    Pair<11> big;
    Pair<9> small;
    big.prepare (fs, p, stereoMode, false, outputSide);
    small.prepare (fs, p, stereoMode, true, outputSide);
    const bool joint = outputSide; // lanes drawn and stereo effects on: the processor takes the joint path

    // For example 20 s at 48 kHz gives 960000 samples; only whole blocks of it are processed, and
    // a remainder is dropped.
    const auto n = (size_t) (seconds * fs);
    const auto inL = pinkishNoise (n, 1u), inR = pinkishNoise (n, 2u);
    std::vector<float> l1 ((size_t) blockSize), r1 ((size_t) blockSize), l2 ((size_t) blockSize),
        r2 ((size_t) blockSize);
    std::vector<float> align (2 * 1536, 0.0f);
    size_t alignPos = 0;
    std::vector<double> blockTimes;
    blockTimes.reserve (n / (size_t) blockSize + 1);
    double sink = 0.0;

    const auto total0 = Clock::now();

    for (size_t start = 0; start + (size_t) blockSize <= n; start += (size_t) blockSize)
    {
        const auto t0 = Clock::now();
        // Processing is in place, so each pair gets its own copy of the same input block.
        std::copy_n (inL.begin() + (long) start, blockSize, l1.begin());
        std::copy_n (inR.begin() + (long) start, blockSize, r1.begin());
        std::copy (l1.begin(), l1.end(), l2.begin());
        std::copy (r1.begin(), r1.end(), r2.begin());

        // The parameters are sent again every block, inside the timed region, so their cost counts
        // as part of each block.
        big.setParams (p);
        small.setParams (p);
        big.process (l1.data(), r1.data(), blockSize, joint);
        small.process (l2.data(), r2.data(), blockSize, joint);

        // A ring of 1536 interleaved stereo frames: the oldest frame is read before the newest
        // order-9 frame is written over it. The order-9 output is therefore added 1536 samples
        // late, and zeros are added for the first 1536 samples.
        for (int i = 0; i < blockSize; ++i)
        {
            const float dl = align[2 * alignPos], dr = align[2 * alignPos + 1];
            align[2 * alignPos] = l2[(size_t) i];
            align[2 * alignPos + 1] = r2[(size_t) i];
            alignPos = (alignPos + 1) % 1536;
            l1[(size_t) i] += dl;
            r1[(size_t) i] += dr;
        }

        // The block time covers the copies, both pairs and the alignment sum.
        blockTimes.push_back (secondsSince (t0));
        // Sums two output samples per block, so the results are used and can be checked for
        // non-finite values at the end.
        sink += (double) l1[0] + (double) r1[(size_t) blockSize - 1];
    }

    const double total = secondsSince (total0);
    std::sort (blockTimes.begin(), blockTimes.end());

    Figures f;
    // For example 1875 blocks of 512 at 48 kHz make 20 s of audio; the total is then divided by
    // 20.
    const double audio = (double) blockTimes.size() * blockSize / fs;
    f.coreFraction = total / audio;
    // The factor 2 counts the channels. Both pairs share the figure, so it is the cost of the
    // order-11 and order-9 engines together.
    f.nsPerSampleChannel = total * 1e9 / ((double) blockTimes.size() * blockSize * 2.0);
    double sum = 0.0;
    for (double t : blockTimes)
        sum += t;
    f.meanBlock = sum / (double) blockTimes.size();
    // The index is floored: with 1875 blocks, 1874 * 0.999 = 1872.1 gives index 1872, the third
    // largest time.
    f.p999Block = blockTimes[(size_t) ((double) (blockTimes.size() - 1) * 0.999)];
    f.maxBlock = blockTimes.back();
    // The block period, for example 512 / 48000 = 10.67 ms; the printed block times are
    // percentages of it.
    f.period = blockSize / fs;

    if (! std::isfinite (sink))
        std::printf ("  (output not finite)\n");

    return f;
}

void printFigures (const char* name, int blockSize, const Figures& f)
{
    std::printf ("  %-44s block %3d: %6.2f %% of one core, %6.1f ns/sample/channel, block mean %5.1f %%, "
                 "p99.9 %6.1f %%, max %6.1f %% of the period\n",
                 name,
                 blockSize,
                 100.0 * f.coreFraction,
                 f.nsPerSampleChannel,
                 100.0 * f.meanBlock / f.period,
                 100.0 * f.p999Block / f.period,
                 100.0 * f.maxBlock / f.period);
}

// Times 20 reset() calls on one prepared engine and prints the mean and the fastest run.
template <int Order>
void benchReset (double fs)
{
    auto e = std::make_unique<SpectralFrameEngine<Order>>();
    e->prepare (fs, 4.0);
    const int runs = 20;
    double best = 1e9, sum = 0.0;

    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = Clock::now();
        e->reset();
        const double t = secondsSince (t0);
        best = std::min (best, t);
        sum += t;
    }

    // The frame count takes the history as two floats per bin per frame, less one frame. The
    // printed size is frames times numBins times 4 bytes per float, times a further 4.
    const int frames = (int) (e->historyFloats() / ((size_t) SpectralFrameEngine<Order>::numBins * 2)) - 1;
    std::printf ("  reset() order %2d at %6.0f Hz: %7.3f ms mean, %7.3f ms best (%d history frames, %.1f MB)\n",
                 Order,
                 fs,
                 1e3 * sum / runs,
                 1e3 * best,
                 frames,
                 4.0 * frames * SpectralFrameEngine<Order>::numBins * 4.0 / 1.0e6);
}

template <int Order>
void benchTables (double fs)
{
    auto e = std::make_unique<SpectralFrameEngine<Order>>();
    e->prepare (fs, 4.0);
    const float freqs[3] = { 150.0f, 1000.0f, 6000.0f };
    const float gains[3] = { 3.0f, -4.0f, 2.0f };
    const int types[3] = { 1, 0, 2 };
    const float slopes[3] = { 0.5f, 0.6f, 0.4f };
    const float dyns[3] = { -6.0f, 4.0f, -3.0f };
    const int runs = 20;

    // The minimum of 20 runs leaves out single stalls; the result is in milliseconds.
    const auto time = [runs] (auto&& fn)
    {
        double best = 1e9;
        for (int i = 0; i < runs; ++i)
        {
            const auto t0 = Clock::now();
            fn();
            best = std::min (best, secondsSince (t0));
        }
        return best * 1e3;
    };

    const double natural = time ([&]
                                 { e->writeEqTable (freqs, gains, types, slopes, false); });
    // The only difference from the Natural run is the last argument, true.
    const double linear = time ([&]
                                { e->writeEqTable (freqs, gains, types, slopes, true); });
    const double dyn = time ([&]
                             { e->writeDynamicEqTable (types, freqs, slopes, dyns); });
    // Modes 1 and 2 are the ones main labels Velvet and Allpass.
    const double velvet = time ([&]
                                { e->writeStereoModeTable (1); });
    const double allpass = time ([&]
                                 { e->writeStereoModeTable (2); });
    const double band = time ([&]
                              { e->writeStereoBandTable (120.0f, 0.5f); });

    std::printf ("  order %2d: EQ Natural %6.3f ms, EQ Linear %6.3f ms, dynamic weights %6.3f ms, "
                 "stereo Velvet %6.3f ms, Allpass %6.3f ms, band %6.3f ms\n",
                 Order,
                 natural,
                 linear,
                 dyn,
                 velvet,
                 allpass,
                 band);
}

// For each peak level, times 2 million samples of a sine (0.0131 rad per sample) through a fresh
// DriveStage with the second argument at 1.
void benchSaturate()
{
    for (float level : { 0.01f, 0.5f, 4.0f })
    {
        DriveStage d;
        d.prepare (48000.0);
        d.reset();
        const int n = 2000000;
        float sink = 0.0f;
        const auto t0 = Clock::now();

        for (int i = 0; i < n; ++i)
            sink += d.process (level * std::sin (0.0131f * (float) i), 1.0f);

        const double t = secondsSince (t0);
        // Seconds per sample times 48000 samples per second gives the share of one core per
        // channel: 20 ns per sample prints 0.10 %.
        std::printf ("  saturate() at |w| up to %5.2f: %6.1f ns per sample (%.2f %% of one core per channel at 48 kHz)%s\n",
                     (double) level,
                     t * 1e9 / n,
                     100.0 * t / n * 48000.0,
                     std::isfinite (sink) ? "" : " (not finite)");
    }
}

// For peaks of 4, 16 and 64 it runs TanhAdaa in both modes (the third argument false, then true).
// Each output is compared with tanh(2 * (previous input + driveBias)) - c, counting only samples
// whose previous input lies above half the peak.
void driveErrorNearPeaks()
{
    const double c = driveOffsetValue();

    for (double amplitude : { 4.0, 16.0, 64.0 })
    {
        // Worst error per mode, printed against 1 in dB. The 1e-30 added in the log keeps a zero
        // error finite.
        double worst[2] = { 0.0, 0.0 };

        for (int mode = 0; mode < 2; ++mode)
        {
            TanhAdaa adaa;
            adaa.reset (c);
            double prev = 0.0;

            // One second each at 2, 5 and 20 Hz. Every sine starts at zero, so the input stays
            // continuous while the ADAA state and prev carry over from one sine to the next.
            for (double f : { 2.0, 5.0, 20.0 })
            {
                for (int i = 0; i < 48000; ++i)
                {
                    const double x0 = amplitude * std::sin (2.0 * 3.141592653589793 * f * i / 48000.0);
                    const double v = adaa.process (x0, c, mode == 1);

                    // The first sample has prev at 0 and is never counted; neither are the zero
                    // crossings.
                    if (std::abs (prev) > 0.5 * amplitude)
                        worst[mode] = std::max (worst[mode], std::abs (v - (std::tanh (2.0 * (prev + (double) driveBias)) - c)));

                    prev = x0;
                }
            }
        }

        // The shaped value near the peaks is about +-0.8 .. 1.2: the error is given relative to 1.
        std::printf ("  pre-gained peak %5.1f: max error near peaks %9.3g (%6.1f dB) with the fixed 1e-5 threshold, "
                     "%9.3g (%6.1f dB) with the relative threshold\n",
                     amplitude,
                     worst[0],
                     20.0 * std::log10 (worst[0] + 1e-30),
                     worst[1],
                     20.0 * std::log10 (worst[1] + 1e-30));
    }
}

} // namespace

int main()
{
    std::printf ("Output-side engine benchmark (48 kHz unless stated, stereo pink noise)\n"
                 "floor: none, absolute figures (engine_bench compares with a bare STFT).\n\n");

    std::printf ("Whole engine, Multi-Res (order 11 + order 9 pairs), 20 s:\n");
    for (int blockSize : { 512, 64 })
    {
        // The 20 s runs come at 512- and 64-sample blocks, the other rows at 10 s with 512. Modes
        // 1, 2, 3 and 0 are printed as Velvet, Allpass, Cosine and Classic.
        printFigures ("everything on, stereo mode Velvet", blockSize, runMultiRes (48000.0, blockSize, 20.0, everythingOn (true), 1, true));
    }
    printFigures ("everything on, stereo mode Allpass", 512, runMultiRes (48000.0, 512, 10.0, everythingOn (true), 2, true));
    printFigures ("everything on, stereo mode Cosine", 512, runMultiRes (48000.0, 512, 10.0, everythingOn (true), 3, true));
    printFigures ("everything on, stereo mode Classic", 512, runMultiRes (48000.0, 512, 10.0, everythingOn (true), 0, true));
    printFigures ("everything but EQ, stereo stage and drive", 512, runMultiRes (48000.0, 512, 10.0, everythingOn (false), 0, false));
    // With defaults and no output side, joint is false, so each channel runs through its own
    // engine, sample by sample.
    printFigures ("defaults (mix .5, no effects)", 512, runMultiRes (48000.0, 512, 10.0, EngineParams {}, 0, false));

    std::printf ("\nreset() (audio thread for the staged reset):\n");
    for (double fs : { 44100.0, 192000.0 })
    {
        // Orders 9, 10 and 11 at each rate, since the history size grows with both the order and
        // the sample rate.
        benchReset<9> (fs);
        benchReset<10> (fs);
        benchReset<11> (fs);
    }

    std::printf ("\nTable rebuilds on the message thread, per engine (best of 20), 48 kHz:\n");
    benchTables<9> (48000.0);
    benchTables<10> (48000.0);
    benchTables<11> (48000.0);

    std::printf ("\nDrive:\n");
    benchSaturate();
    driveErrorNearPeaks();
    return 0;
}
