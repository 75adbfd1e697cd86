// The main content's 33 ms display timer: follows parameters, processor state and published
// display values, touching a control only when what it shows changes.

#include "VeskContent.h"

#include "ContentRules.h"
#include "processor/TavrinAudioProcessor.h"

#include <cmath>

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

void VeskContent::timerCallback()
{
    auto& lanes = processor->getLaneModel();
    auto on = [this] (const char* id) { return rawParameterValue (id) > 0.5f; };
    auto active = [this] (const char* id) { return rawParameterValue (id) > 0.0001f; };

    // 1. Forced repaints after a view change.
    if (relayoutCountdown > 0)
    {
        --relayoutCountdown;
        repaint();

        if (auto* parent = getParentComponent())
            parent->repaint();
    }

    // 2. Mirrors of the lock and the strip controls.
    mixLockButton.setToggleState (processor->isMixLocked(), juce::dontSendNotification);
    throwBar.refresh();
    tailBar.refresh();
    materialBar.refresh();
    freezePads.refresh();

    // 3. Arc value caches.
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

    // 4. The shimmer interval field.
    if (! shimIntervalField.isMouseButtonDown())
        shimIntervalField.refresh();

    // 5. A bake of tilt and curve flashes the two knobs (advanced view only).
    if (lanes.bakeNotice.exchange (0) != 0 && ! simpleView)
        flashAlpha = 1.0f;

    // 6. TILT and CURVE return to neutral while the Delay lane is drawn, else to their defaults.
    if (const int drawn = lanes.isLaneDrawn (0) ? 1 : 0; drawn != tiltCurveState)
    {
        tiltCurveState = drawn;

        for (auto [knob, neutral] : { std::pair<KnobBlock*, double> { &tiltKnob, 0.0 }, { &curveKnob, 1.0 } })
        {
            if (auto* p = findParameter (knob->paramId))
            {
                const auto& range = p->getNormalisableRange();
                const auto plainDefault = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getDefaultValue())));
                knob->slider.setDoubleClickReturnValue (true, drawn != 0 ? neutral : plainDefault, juce::ModifierKeys::altModifier);
            }
        }
    }

    // 7. The flash fades over 14 ticks.
    if (flashAlpha > 0.0f)
    {
        flashAlpha = std::max (0.0f, flashAlpha - 1.0f / 14.0f);
        repaint (tiltKnob.slider.getBounds().getUnion (curveKnob.slider.getBounds()).expanded (12));
    }

    // 8. Mode icons.
    const bool sync = on ("sync");
    const bool lfoSync = on ("lfoSync");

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

    // 9. Knob read-outs. FEEDBACK and REACH get their final alpha here, once per tick.
    const bool freezeOn = on ("freeze");
    const bool keyLockOn = active ("keylock");

    for (auto* knob : knobList)
    {
        auto* p = findParameter (knob->paramId);
        const bool handBound = knob == &timeKnob || knob == &rateKnob;

        if (! knob->valueLabel.isBeingEdited())
        {
            const auto text = handBound ? knob->slider.getTextFromValue (knob->slider.getValue())
                                        : (p != nullptr ? p->getCurrentValueAsText() : juce::String());
            knob->valueLabel.setText (text, juce::dontSendNotification);
        }

        const bool knobActive = knob == &feedbackKnob ? ! freezeOn : (knob == &reachKnob ? keyLockOn : true);
        knob->valueLabel.setAlpha (knobValueAlpha (*knob, knobActive));

        const auto& props = knob->slider.getProperties();

        if (! simpleView && ! (bool) props.getWithDefault ("hero", false)
            && ! (bool) props.getWithDefault ("crossfader", false) && knob->slider.isVisible())
        {
            const bool show = knob->slider.isMouseOverOrDragging (true) || knob->valueLabel.isBeingEdited()
                              || knob->valueLabel.isMouseOver (true) || knob->caption.isMouseOver (true);
            knob->caption.setVisible (! show);
            knob->valueLabel.setVisible (show);
        }
    }

    // 10. Key read-out.
    {
        const bool midiActive = on ("keyMidi") && processor->midiKey.getLastMidiPitchClass() >= 0;
        const auto text = vesk::keyReadoutText (midiActive, on ("keyAuto"),
                                                processor->detectedKey.load (std::memory_order_relaxed),
                                                processor->midiKey.effectiveScaleIndex.load (std::memory_order_relaxed),
                                                processor->keyConfidence.load (std::memory_order_relaxed));
        keyReadout.setVisible (text.isNotEmpty() && ! simpleView);
        keyReadout.setText (text, juce::dontSendNotification);
    }

    // 11. Preset name.
    if (processor->getCurrentProgram() != lastProgramIndex || processor->getPresetUser() != lastUserPreset)
        refreshPresetName();

    // 12. The view follows the state when something else changed it.
    if (const bool stateSimple = processor->hasUiViewProperty() ? processor->getUiView() != 0 : simpleView;
        stateSimple != simpleView)
    {
        simpleView = stateSimple;
        applyView();
    }

    // 13. Bypass.
    if (const bool bypass = on ("bypass"); bypass != lastBypass)
    {
        lastBypass = bypass;
        repaint();
    }

    // 14. Status text.
    {
        const int latency = processor->getLatencySamples();
        const int fftSize = (int) rawParameterValue ("fftSize");

        if (latency != lastLatency || fftSize != lastFftSize)
        {
            lastLatency = latency;
            lastFftSize = fftSize;
            repaint (brandRect);
        }
    }

    // 15. CLIP or LIMIT.
    if (findParameter ("clipmode") != nullptr)
        clipLabel.setText (on ("clipmode") ? "LIMIT" : "CLIP", juce::dontSendNotification);

    // 16. Edited lanes reach the engines.
    lanes.flushDirtyLanes();

    // 17. Canvas freeze flag.
    canvas.frozen = freezeOn;

    // 18. TIME mode and value.
    if (! timeKnob.slider.isMouseButtonDown())
    {
        if (sync != timeSynced)
        {
            timeSynced = sync;
            updateTimeMode();
        }

        mirrorModeKnob (timeKnob, sync ? "division" : "time");
    }

    // 19. FEEDBACK, TILT and CURVE.
    setKnobActive (feedbackKnob, ! freezeOn);
    setKnobActive (tiltKnob, true);
    setKnobActive (curveKnob, true);

    // 20. Shimmer and diffusion extras.
    const bool shimmerOn = active ("shimmer");
    const bool diffuseOn = active ("diffuse");

    for (auto* c : std::initializer_list<juce::Component*> { &shimIntervalField, &formantArc, &formantArcLabel })
        setDimmed (*c, shimmerOn);

    shimIntervalField.setInterceptsMouseClicks (shimmerOn, false);
    formantArc.setInterceptsMouseClicks (shimmerOn, false);
    setDimmed (swirlArc, diffuseOn);
    setDimmed (swirlArcLabel, diffuseOn);
    swirlArc.setInterceptsMouseClicks (diffuseOn, false);

    // 21. Key lock extras.
    setKnobActive (reachKnob, keyLockOn);
    setDimmed (glideArc, keyLockOn);
    setDimmed (glideArcLabel, keyLockOn);
    glideArc.setInterceptsMouseClicks (keyLockOn, false);

    // 22. RATE and ENV modes.
    if (! rateKnob.slider.isMouseButtonDown() && lfoSync != lfoSynced)
    {
        lfoSynced = lfoSync;
        updateLfoRateMode();
    }

    if (const int e = vesk::envTargetIndexFromRaw (rawParameterValue ("envTarget"));
        e != envTargetIndex && ! envDepthKnob.slider.isMouseButtonDown())
    {
        envTargetIndex = e;
        updateEnvTargetControls();
    }

    if (! rateKnob.slider.isMouseButtonDown())
        mirrorModeKnob (rateKnob, lfoSync ? "lfoDiv" : "lfoRate");

    // 23. Animation clock.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto dt = vesk::tickSeconds (now, lastTickMs);
    lastTickMs = now;

    // 24. A new curve version drops the canvas's node selection.
    if (const int version = processor->getCurveVersion(); version != canvas.curveRevisionSeen)
    {
        canvas.curveRevisionSeen = version;
        canvas.selectedNode = -1;
    }

    // 25. Animation phase.
    canvas.animationPhase = vesk::advanceAnimationPhase (canvas.animationPhase, processor->lfo1RateHz.load (std::memory_order_relaxed), dt);

    // 26. Scope feed.
    if (canvas.scopeOn || canvas.view == 10)
    {
        canvas.correlation = vesk::smoothScopeCorrelation (canvas.correlation, processor->correlation.load (std::memory_order_relaxed));
        const auto peak = vesk::copyScopeWindow (processor->scopeLeft, processor->scopeRight,
                                                 processor->scopeWriteIndex.load (std::memory_order_relaxed),
                                                 canvas.scopeL, canvas.scopeR);
        canvas.scopeCount = 512;
        canvas.level = vesk::smoothScopeLevel (canvas.level, peak);
    }

    // 27. The canvas is repainted every tick.
    canvas.repaint();

    // 28. Cut-band overlay while LOW CUT or HIGH CUT is pointed at or dragged.
    if (lowCutKnob.slider.isMouseOverOrDragging())
        canvas.setCutBandOverlay (20.0f, rawParameterValue ("locut"), true);
    else if (highCutKnob.slider.isMouseOverOrDragging())
        canvas.setCutBandOverlay (rawParameterValue ("hicut"), 20000.0f, true);
    else
        canvas.setCutBandOverlay (0.0f, 0.0f, false);

    // 29. Meters and the areas that follow them.
    inputMeter.tick();
    outputMeter.tick();
    repaint (inCaptionRect);
    repaint (outCaptionRect);

    if (! modeIconRects[3].isEmpty())
        repaint (modeIconRects[3]);

    // 30. STOP LOOP shows while a story plays in the simple view.
    stopLoopButton.setVisible (simpleView && processor->isStoryPlaying());

    // 31. The simple view keeps the Delay lane in BRUSH.
    if (simpleView && lanes.isNodesMode (0))
        lanes.setNodesMode (0, false);

    // 32. Compare chips.
    {
        const int slot = processor->getAbCurrentSlot() != 0 ? 1 : 0;

        if ((int) compareButton.getProperties().getWithDefault ("segActive", -1) != slot)
        {
            compareButton.getProperties().set ("segActive", slot);
            compareButton.repaint();
        }

        const auto copyText = vesk::compareCopyText (slot);

        if (copyCompareButton.getButtonText() != copyText)
            copyCompareButton.setButtonText (copyText);
    }

    // 33. Help toggle.
    helpButton.setToggleState (canvas.helpMode, juce::dontSendNotification);

    // 34. Gain reduction: repainted only when what it shows changes.
    {
        const vesk::GainReductionDisplay previous { grDisplayDb, grHoldDb };
        const auto next = vesk::stepGainReduction (previous, on ("clipmode"), processor->limiterGain.load (std::memory_order_relaxed));
        grDisplayDb = next.displayDb;
        grHoldDb = next.holdDb;

        if (! gainReductionRect.isEmpty() && (next.displayDb != previous.displayDb || next.holdDb != previous.holdDb))
            repaintGrown (*this, gainReductionRect, 8, 16);
    }
}

void VeskContent::mirrorModeKnob (KnobBlock& knob, const char* paramId)
{
    if (findParameter (paramId) == nullptr)
        return;

    const auto v = (double) rawParameterValue (paramId);

    if (std::abs (knob.slider.getValue() - v) > 1.0e-6)
        knob.slider.setValue (v, juce::dontSendNotification);
}
