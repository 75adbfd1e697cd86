/*
 * Runs a left and right spectral engine in lockstep over one block and joins their wet spectra at
 * each hop. processStereo feeds both engines the same run lengths. On a hop it processes both
 * frames, applies the stereo frame stage and the pan rotation once both histories are ready, then
 * resynthesizes both. processStereoFrame gathers the left engine's controls, tables and bin maps
 * for processStereoFrameBins.
 */
#include "SpectralFrameEngine.h"

namespace vesk
{

template <int Order>
void SpectralFrameEngine<Order>::processStereo (SpectralFrameEngine& left, SpectralFrameEngine& right, float* leftSamples, float* rightSamples, int count) noexcept
{
    SpectralFrameEngine& l = left;
    SpectralFrameEngine& r = right;

    // Each engine's per-sample steps in runs that end at the left engine's hop or at either ring's end;
    // only the left engine's countdown starts a hop, and it brings the right one back into step.
    while (count > 0)
    {
        // The ring bounds stop a run at either ring's end. For example, count 300, left countdown
        // 100, left room 50 and right room 200 give a run of 50, and the loop takes the rest in
        // later passes.
        const int run = std::min ({ count, l.hopCountdown, fftSize - l.ringPos, fftSize - r.ringPos });
        l.playRun (leftSamples, run);
        r.playRun (rightSamples, run);
        leftSamples += run;
        rightSamples += run;
        count -= run;

        if (l.hopCountdown < 1)
        {
            l.hopCountdown = hopSize;
            r.hopCountdown = hopSize;
            l.processFrame();
            r.processFrame();

            // Until both histories are ready, the frames resynthesize with no stereo or pan
            // change.
            if (l.historiesReady() && r.historiesReady())
            {
                processStereoFrame (l, r);
                // Pan uses only the left engine's lane, depth and offset. A null lane with a zero
                // offset leaves both spectra unchanged.
                applyPanRotation (l.panRing.latched() != nullptr ? l.panRing.latched()->data() : nullptr,
                                  l.smoothPanDepth,
                                  l.modOffset[modPan],
                                  numBins,
                                  l.wetRe.data(),
                                  l.wetIm.data(),
                                  r.wetRe.data(),
                                  r.wetIm.data());
            }

            // Resynthesis comes after the joint stage so that both outputs carry its changes.
            l.resynthesize();
            r.resynthesize();
        }
    }
}

template <int Order>
void SpectralFrameEngine<Order>::processStereoFrame (SpectralFrameEngine& left, SpectralFrameEngine& right) noexcept
{
    // A ring with no latched table yields null, which turns that feature off in the stereo stage.
    const auto table = [] (const auto& ring)
    { return ring.latched() != nullptr ? ring.latched()->data() : nullptr; };

    StereoFrameControls ctl;
    ctl.width = left.smoothWidth;
    ctl.spread = left.smoothSpread;
    ctl.stereoMorph = left.smoothStereoMorph;
    ctl.monoGuard = left.smoothMonoGuard;
    ctl.transWidth = left.smoothTransWidth;
    ctl.widthModOffset = left.modOffset[modWidth];
    ctl.swirlPhase = left.swirlPhase;
    ctl.widthLane = table (left.widthRing);
    ctl.bandWeights = table (left.stereoBandRing);
    ctl.modeTable = table (left.stereoModeRing);
    ctl.displayActive = left.displayActive;

    const StereoBinMaps maps { left.band24.data(), left.lowRise.data(), left.spreadSign.data(), left.spreadCos.data(), left.spreadSin.data() };

    // The state and coefficients are the left engine's, and both wet spectra are rewritten in
    // place.
    processStereoFrameBins (left.stereoState, left.stereoCoefs, ctl, maps, left.wetRe.data(), left.wetIm.data(), right.wetRe.data(), right.wetIm.data());
}

template void SpectralFrameEngine<9>::processStereo (SpectralFrameEngine<9>&, SpectralFrameEngine<9>&, float*, float*, int) noexcept;
template void SpectralFrameEngine<10>::processStereo (SpectralFrameEngine<10>&, SpectralFrameEngine<10>&, float*, float*, int) noexcept;
template void SpectralFrameEngine<11>::processStereo (SpectralFrameEngine<11>&, SpectralFrameEngine<11>&, float*, float*, int) noexcept;
template void SpectralFrameEngine<9>::processStereoFrame (SpectralFrameEngine<9>&, SpectralFrameEngine<9>&) noexcept;
template void SpectralFrameEngine<10>::processStereoFrame (SpectralFrameEngine<10>&, SpectralFrameEngine<10>&) noexcept;
template void SpectralFrameEngine<11>::processStereoFrame (SpectralFrameEngine<11>&, SpectralFrameEngine<11>&) noexcept;

} // namespace vesk
