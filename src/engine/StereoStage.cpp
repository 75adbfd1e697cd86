#include "SpectralFrameEngine.h"

namespace vesk
{

template <int Order>
void SpectralFrameEngine<Order>::processStereo (SpectralFrameEngine& left, SpectralFrameEngine& right, float* leftSamples, float* rightSamples, int count) noexcept
{
    SpectralFrameEngine& l = left;
    SpectralFrameEngine& r = right;

    for (int i = 0; i < count; ++i)
    {
        const float xL = leftSamples[i];
        const float xR = rightSamples[i];
        const auto posL = (size_t) l.ringPos;
        const auto posR = (size_t) r.ringPos;

        float yL = l.outputRing[posL];
        float yR = r.outputRing[posR];
        l.outputRing[posL] = 0.0f;
        r.outputRing[posR] = 0.0f;

        if (l.driveActive || l.driveRingLive > 0)
            yL = l.driveSample (posL, yL);

        if (r.driveActive || r.driveRingLive > 0)
            yR = r.driveSample (posR, yR);

        l.dryGain += (l.dryGainTarget - l.dryGain) * l.dryGainCoef;
        r.dryGain += (r.dryGainTarget - r.dryGain) * r.dryGainCoef;

        if (l.lowLatency)
            yL += xL * l.dryGain;

        l.inputRing[posL] = xL;
        r.inputRing[posR] = xR;
        l.ringPos = (l.ringPos + 1) & (fftSize - 1);
        r.ringPos = (r.ringPos + 1) & (fftSize - 1);

        // Only the left engine's countdown starts a hop; it brings the right one back into step.
        --r.hopCountdown;

        if (--l.hopCountdown < 1)
        {
            l.hopCountdown = hopSize;
            r.hopCountdown = hopSize;
            l.processFrame();
            r.processFrame();

            if (l.historiesReady() && r.historiesReady())
            {
                processStereoFrame (l, r);
                applyPanRotation (l.panRing.latched() != nullptr ? l.panRing.latched()->data() : nullptr,
                                  l.smoothPanDepth,
                                  l.modOffset[modPan],
                                  numBins,
                                  l.wetRe.data(),
                                  l.wetIm.data(),
                                  r.wetRe.data(),
                                  r.wetIm.data());
            }

            l.resynthesize();
            r.resynthesize();
        }

        leftSamples[i] = yL;
        rightSamples[i] = r.lowLatency ? yR + xR * r.dryGain : yR;
    }
}

template <int Order>
void SpectralFrameEngine<Order>::processStereoFrame (SpectralFrameEngine& left, SpectralFrameEngine& right) noexcept
{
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

    processStereoFrameBins (left.stereoState, left.stereoCoefs, ctl, maps, left.wetRe.data(), left.wetIm.data(), right.wetRe.data(), right.wetIm.data());
}

template void SpectralFrameEngine<9>::processStereo (SpectralFrameEngine<9>&, SpectralFrameEngine<9>&, float*, float*, int) noexcept;
template void SpectralFrameEngine<10>::processStereo (SpectralFrameEngine<10>&, SpectralFrameEngine<10>&, float*, float*, int) noexcept;
template void SpectralFrameEngine<11>::processStereo (SpectralFrameEngine<11>&, SpectralFrameEngine<11>&, float*, float*, int) noexcept;
template void SpectralFrameEngine<9>::processStereoFrame (SpectralFrameEngine<9>&, SpectralFrameEngine<9>&) noexcept;
template void SpectralFrameEngine<10>::processStereoFrame (SpectralFrameEngine<10>&, SpectralFrameEngine<10>&) noexcept;
template void SpectralFrameEngine<11>::processStereoFrame (SpectralFrameEngine<11>&, SpectralFrameEngine<11>&) noexcept;

} // namespace vesk
