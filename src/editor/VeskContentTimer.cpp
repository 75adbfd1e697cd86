// The main content's 33 ms display timer: follows parameters, processor state and published
// display values, touching a control only when what it shows changes.

#include "VeskContent.h"

#include "ContentPaintRules.h"
#include "ContentRules.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{
constexpr float dimmed = 0.65f;

void setDimmed (juce::Component& c, bool on)
{
    c.setAlpha (on ? 1.0f : dimmed);
}

void repaintGrown (juce::Component& owner, juce::Rectangle<int> r, int dx, int dy)
{
    owner.repaint (r.getX() - dx, r.getY() - dy, std::max (0, r.getWidth() + 2 * dx), std::max (0, r.getHeight() + 2 * dy));
}
} // namespace

void VeskContent::bindTimerParameters()
{
    const auto& parameters = services.parameters;
    const auto bind = [&parameters] (TimerParameter& slot, ParamId id)
    {
        slot.parameter = parameters.parameter (id);
        slot.raw = parameters.rawValue (id);
    };

    auto& t = timerParameters;
    bind (t.sync, vesk::ParamId::sync);
    bind (t.lfoSync, vesk::ParamId::lfoSync);
    bind (t.freeze, vesk::ParamId::freeze);
    bind (t.keylock, vesk::ParamId::keylock);
    bind (t.keyMidi, vesk::ParamId::keyMidi);
    bind (t.keyAuto, vesk::ParamId::keyAuto);
    bind (t.bypass, vesk::ParamId::bypass);
    bind (t.fftSize, vesk::ParamId::fftSize);
    bind (t.clipmode, vesk::ParamId::clipmode);
    bind (t.shimmer, vesk::ParamId::shimmer);
    bind (t.diffuse, vesk::ParamId::diffuse);
    bind (t.envTarget, vesk::ParamId::envTarget);
    bind (t.locut, vesk::ParamId::locut);
    bind (t.hicut, vesk::ParamId::hicut);
    bind (t.time, vesk::ParamId::time);
    bind (t.division, vesk::ParamId::division);
    bind (t.lfoRate, vesk::ParamId::lfoRate);
    bind (t.lfoDiv, vesk::ParamId::lfoDiv);
    bind (t.stereomode, vesk::ParamId::stereomode);
    bind (t.monofreq, vesk::ParamId::monofreq);
    bind (t.monoguard, vesk::ParamId::monoguard);
    bind (t.transwidth, vesk::ParamId::transwidth);
    timerParametersBound = true;
}

juce::RangedAudioParameter* VeskContent::knobParameter (const KnobBlock& knob) const
{
    auto it = std::find_if (knobParameters.begin(), knobParameters.end(), [&knob] (const KnobParameter& k)
                            { return k.knob == &knob; });

    if (it == knobParameters.end())
        it = knobParameters.insert (knobParameters.end(), { &knob, knob.paramId, findParameter (knob.paramId) });

    if (it->id != knob.paramId)
    {
        it->id = knob.paramId;
        it->parameter = findParameter (knob.paramId);
    }

    return it->parameter;
}

void VeskContent::timerCallback()
{
    if (! timerParametersBound)
        bindTimerParameters();

    // A host's program selection that waits for the plug-in to run lands now: the editor shows,
    // and so the host saves, the program with whatever was changed since.
    services.library.applyHeldProgram();

    const auto& params = timerParameters;
    const bool sync = params.sync.on();
    const bool lfoSync = params.lfoSync.on();
    const bool freezeOn = params.freeze.on();
    const bool keyLockOn = params.keylock.value() > 0.0001f;

    repaintAfterViewChange();
    followStripControls();
    followTiltAndCurve();
    followModeIcons (sync, lfoSync);
    followKnobReadouts (freezeOn, keyLockOn);
    followProcessorState();

    // Edited lanes reach the engines.
    services.lanes.getLaneModel().flushDirtyLanes();
    canvas.setFrozen (freezeOn);

    followKnobModes (sync, lfoSync, freezeOn, keyLockOn);
    tickCanvas();
    tickMeters();
    followSimpleViewAndChips();
    tickGainReduction();
}

void VeskContent::repaintAfterViewChange()
{
    // Forced repaints after a view change.
    if (relayoutCountdown > 0)
    {
        --relayoutCountdown;
        repaint();

        if (auto* parent = getParentComponent())
            parent->repaint();
    }
}

void VeskContent::followStripControls()
{
    // Mirrors of the lock and the strip controls.
    mixLockButton.setToggleState (services.parameters.isMixLocked(), juce::dontSendNotification);
    throwBar.refresh();
    tailBar.refresh();
    materialBar.refresh();
    freezePads.refresh();

    // Arc value caches.
    for (auto* arc : { &glideArc, &formantArc, &swirlArc, &wetArc, &mixWetArc })
    {
        if (arc->parameter == nullptr || arc->isMouseButtonDown())
            continue;

        const auto v = arc->parameter->getValue();

        if (std::abs (v - arc->value) > 0.001f)
        {
            arc->value = v;
            arc->repaint();
        }
    }

    // The shimmer interval field.
    if (! shimIntervalField.isMouseButtonDown())
        shimIntervalField.refresh();
}

void VeskContent::followTiltAndCurve()
{
    auto& lanes = services.lanes.getLaneModel();

    // A bake of tilt and curve flashes the two knobs (advanced view only).
    if (lanes.takeBakeNotice() && ! simpleView)
        flashAlpha = 1.0f;

    // TILT and CURVE return to neutral while the Delay lane is drawn, else to their defaults.
    if (const int drawn = lanes.isLaneDrawn (vesk::Lane::delay) ? 1 : 0; drawn != tiltCurveState)
    {
        tiltCurveState = drawn;

        for (auto [id, neutral] : { std::pair<KnobId, double> { KnobId::tilt, 0.0 }, { KnobId::curve, 1.0 } })
        {
            if (auto* p = knobParameter (knob (id)))
            {
                const auto& range = p->getNormalisableRange();
                const auto plainDefault = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getDefaultValue())));
                knob (id).slider.setDoubleClickReturnValue (true, drawn != 0 ? neutral : plainDefault, juce::ModifierKeys::altModifier);
            }
        }
    }

    // The flash fades over 14 ticks.
    if (flashAlpha > 0.0f)
    {
        flashAlpha = std::max (0.0f, flashAlpha - 1.0f / 14.0f);
        repaint (knob (KnobId::tilt).slider.getBounds().getUnion (knob (KnobId::curve).slider.getBounds()).expanded (12));
    }
}

void VeskContent::followModeIcons (bool sync, bool lfoSync)
{
    // Mode icons.
    if (sync != lastSync)
    {
        lastSync = sync;
        repaintGrown (*this, modeIconRects[0], 5, 5);
    }

    if (lfoSync != lastLfoSync)
    {
        lastLfoSync = lfoSync;
        repaintGrown (*this, modeIconRects[1], 5, 5);
    }
}

void VeskContent::followKnobReadouts (bool freezeOn, bool keyLockOn)
{
    // Knob read-outs. FEEDBACK and REACH get their final alpha here, once per tick.
    for (auto* block : knobList)
    {
        auto* p = knobParameter (*block);
        const bool handBound = block->followsMode;

        if (! block->valueLabel.isBeingEdited())
        {
            const auto text = handBound ? block->slider.getTextFromValue (block->slider.getValue())
                                        : (p != nullptr ? p->getCurrentValueAsText() : juce::String());
            block->valueLabel.setText (text, juce::dontSendNotification);
        }

        const bool knobActive = block == &knob (KnobId::feedback) ? ! freezeOn : (block == &knob (KnobId::reach) ? keyLockOn : true);
        block->valueLabel.setAlpha (knobValueAlpha (*block, knobActive));

        const auto& props = block->slider.getProperties();

        if (! simpleView && ! (bool) props.getWithDefault ("hero", false)
            && ! (bool) props.getWithDefault ("crossfader", false) && block->slider.isVisible())
        {
            const bool show = block->slider.isMouseOverOrDragging (true) || block->valueLabel.isBeingEdited()
                              || block->valueLabel.isMouseOver (true) || block->caption.isMouseOver (true);
            block->caption.setVisible (! show);
            block->valueLabel.setVisible (show);
        }
    }
}

void VeskContent::followProcessorState()
{
    const auto& params = timerParameters;

    // Key read-out.
    {
        const bool midiActive = params.keyMidi.on() && services.display.getLastMidiPitchClass() >= 0;
        const auto text = vesk::keyReadoutText (midiActive, params.keyAuto.on(), services.display.getDetectedKey(), services.display.getEffectiveScaleIndex(), services.display.getKeyConfidence());
        keyReadout.setVisible (text.isNotEmpty() && ! simpleView);
        keyReadout.setText (text, juce::dontSendNotification);
    }

    // Preset name: whatever changed the program or preset, also a host's selection that lands later.
    if (services.library.getProgramChangeCount() != lastProgramChangeCount)
        refreshPresetName();

    // The view follows the state when something else changed it.
    if (const bool stateSimple = services.parameters.hasUiViewProperty() ? services.parameters.getUiView() != 0 : simpleView;
        stateSimple != simpleView)
    {
        simpleView = stateSimple;
        applyView();
    }

    // Bypass.
    if (const bool bypass = params.bypass.on(); bypass != lastBypass)
    {
        lastBypass = bypass;
        repaint();
    }

    // Status text (the latency in ms also follows the sample rate).
    {
        const int latency = services.display.getLatencySamples();
        const int fftSize = (int) params.fftSize.value();
        const double sampleRate = services.display.getSampleRate();

        if (latency != lastLatency || fftSize != lastFftSize || sampleRate != lastSampleRate)
        {
            lastLatency = latency;
            lastFftSize = fftSize;
            lastSampleRate = sampleRate;
            repaint (brandRect);
        }
    }

    // CLIP or LIMIT.
    if (params.clipmode.parameter != nullptr)
        clipLabel.setText (params.clipmode.on() ? "LIMIT" : "CLIP", juce::dontSendNotification);
}

void VeskContent::followKnobModes (bool sync, bool lfoSync, bool freezeOn, bool keyLockOn)
{
    const auto& params = timerParameters;

    // TIME mode and value.
    if (! knob (KnobId::time).slider.isMouseButtonDown())
    {
        if (sync != timeSynced)
        {
            timeSynced = sync;
            updateTimeMode();
        }

        mirrorModeKnob (knob (KnobId::time), sync ? params.division : params.time);
    }

    // FEEDBACK, TILT and CURVE.
    setKnobActive (knob (KnobId::feedback), ! freezeOn);
    setKnobActive (knob (KnobId::tilt), true);
    setKnobActive (knob (KnobId::curve), true);

    // Shimmer and diffusion extras.
    const bool shimmerOn = params.shimmer.value() > 0.0001f;
    const bool diffuseOn = params.diffuse.value() > 0.0001f;

    for (auto* c : std::initializer_list<juce::Component*> { &shimIntervalField, &formantArc, &formantArcLabel })
        setDimmed (*c, shimmerOn);

    shimIntervalField.setInterceptsMouseClicks (shimmerOn, false);
    formantArc.setInterceptsMouseClicks (shimmerOn, false);
    setDimmed (swirlArc, diffuseOn);
    setDimmed (swirlArcLabel, diffuseOn);
    swirlArc.setInterceptsMouseClicks (diffuseOn, false);

    // Key lock extras.
    setKnobActive (knob (KnobId::reach), keyLockOn);
    setDimmed (glideArc, keyLockOn);
    setDimmed (glideArcLabel, keyLockOn);
    glideArc.setInterceptsMouseClicks (keyLockOn, false);

    // RATE and ENV modes.
    if (! knob (KnobId::rate).slider.isMouseButtonDown() && lfoSync != lfoSynced)
    {
        lfoSynced = lfoSync;
        updateLfoRateMode();
    }

    if (const int e = vesk::envTargetIndexFromRaw (params.envTarget.value());
        e != envTargetIndex && ! knob (KnobId::envDepth).slider.isMouseButtonDown())
    {
        envTargetIndex = e;
        updateEnvTargetControls();
    }

    if (! knob (KnobId::rate).slider.isMouseButtonDown())
        mirrorModeKnob (knob (KnobId::rate), lfoSync ? params.lfoDiv : params.lfoRate);
}

void VeskContent::tickCanvas()
{
    const auto& params = timerParameters;

    // Animation clock.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto dt = vesk::tickSeconds (now, lastTickMs);
    lastTickMs = now;

    // A new curve version drops the canvas's node selection.
    canvas.followCurveVersion (services.lanes.getLaneModel().getCurveVersion());

    // Animation phase.
    canvas.setAnimationPhase (vesk::advanceAnimationPhase (canvas.getAnimationPhase(), services.display.getLfo1RateHz(), dt));

    // Scope feed.
    if (canvas.isScopeOn() || canvas.getView() == 10)
    {
        auto& feed = canvas.getScopeFeed();
        feed.correlation = vesk::smoothScopeCorrelation (feed.correlation, services.display.getOutputMeters().correlation.load (std::memory_order_relaxed));
        const auto peak = vesk::copyScopeWindow (services.display.getOutputMeters().scopeLeft, services.display.getOutputMeters().scopeRight,
                                                 services.display.getOutputMeters().scopeWriteIndex.load (std::memory_order_relaxed),
                                                 feed.left, feed.right);
        feed.count = 512;
        feed.level = vesk::smoothScopeLevel (feed.level, peak);
    }

    // The canvas repaints what it would draw differently (nothing while nothing changes).
    canvas.tick();

    // Cut-band overlay while LOW CUT or HIGH CUT is pointed at or dragged.
    if (knob (KnobId::lowCut).slider.isMouseOverOrDragging())
        canvas.setCutBandOverlay (20.0f, params.locut.value(), true);
    else if (knob (KnobId::highCut).slider.isMouseOverOrDragging())
        canvas.setCutBandOverlay (params.hicut.value(), 20000.0f, true);
    else
        canvas.setCutBandOverlay (0.0f, 0.0f, false);
}

void VeskContent::tickMeters()
{
    const auto& params = timerParameters;

    // Meters (each repaints itself when its segments change) and the areas that follow them:
    // the dB read-outs and the STEREO status text, repainted when what they show changes.
    inputMeter.tick();
    outputMeter.tick();

    {
        const VuMeter* meters[] = { &inputMeter, &outputMeter };
        const juce::Rectangle<int> captions[] = { inCaptionRect, outCaptionRect };

        for (size_t i = 0; i < 2; ++i)
        {
            const auto text = vesk::meterCaptionText (meters[i]->hold);
            const bool clipLit = meters[i]->clip > 0.001f;

            if (text != shownMeterCaptions[i] || clipLit != shownMeterClips[i])
            {
                shownMeterCaptions[i] = text;
                shownMeterClips[i] = clipLit;
                repaint (captions[i]);
            }
        }
    }

    if (! modeIconRects[3].isEmpty())
    {
        const float status[] = { params.stereomode.value(), params.monofreq.value(), params.monoguard.value(), params.transwidth.value() };

        if (! std::equal (std::begin (status), std::end (status), std::begin (shownStereoStatus)))
        {
            std::copy (std::begin (status), std::end (status), std::begin (shownStereoStatus));
            repaint (modeIconRects[3]);
        }
    }
}

void VeskContent::followSimpleViewAndChips()
{
    auto& lanes = services.lanes.getLaneModel();

    // STOP LOOP shows while a story plays in the simple view.
    stopLoopButton.setVisible (simpleView && services.storyboard.isPlaying());

    // The simple view keeps the Delay lane in BRUSH.
    if (simpleView && lanes.isNodesMode (vesk::Lane::delay))
        lanes.setNodesMode (vesk::Lane::delay, false);

    // Compare chips.
    {
        const int slot = services.library.getAbCurrentSlot() != 0 ? 1 : 0;

        if ((int) compareButton.getProperties().getWithDefault ("segActive", -1) != slot)
        {
            compareButton.getProperties().set ("segActive", slot);
            compareButton.repaint();
        }

        const auto copyText = vesk::compareCopyText (slot);

        if (copyCompareButton.getButtonText() != copyText)
            copyCompareButton.setButtonText (copyText);
    }

    // Help toggle.
    helpButton.setToggleState (canvas.isHelpMode(), juce::dontSendNotification);
}

void VeskContent::tickGainReduction()
{
    const auto& params = timerParameters;

    // Gain reduction: repainted only when what it shows changes.
    {
        const vesk::GainReductionDisplay previous { grDisplayDb, grHoldDb };
        const bool limiter = params.clipmode.on();
        const auto next = vesk::stepGainReduction (previous, limiter, services.display.getOutputMeters().limiterGain.load (std::memory_order_relaxed));
        grDisplayDb = next.displayDb;
        grHoldDb = next.holdDb;

        // The ticks and the caption change their alpha with the mode, also when nothing is reduced.
        if (! gainReductionRect.isEmpty() && (next.displayDb != previous.displayDb || next.holdDb != previous.holdDb || limiter != shownLimiter))
            repaintGrown (*this, gainReductionRect, 8, 16);

        shownLimiter = limiter;
    }
}

void VeskContent::mirrorModeKnob (KnobBlock& knob, const TimerParameter& parameter)
{
    if (parameter.parameter == nullptr)
        return;

    const auto v = (double) parameter.value();

    if (std::abs (knob.slider.getValue() - v) > 1.0e-6)
        knob.slider.setValue (v, juce::dontSendNotification);
}

} // namespace vesk
