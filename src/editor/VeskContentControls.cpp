// The main content's controls and their parameter bindings.

#include "VeskContent.h"

#include "ContentKnobTable.h"
#include "ContentRules.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/ParameterWrites.h"
#include "panels/KeyPanel.h"

namespace vesk
{

namespace
{
using vesk::KnobBinding;
using vesk::KnobId;

// Reads the bytes as UTF-8. A plain juce::String built from a const char* expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The plain default of a parameter, snapped to its range. */
double plainDefault (const juce::RangedAudioParameter& p)
{
    // Clamps the normalised default to [0, 1], maps it into the plain range, then snaps it to the
    // interval. With range 0..100, step 1 and default 0.254, this gives 25.4, which snaps to 25.
    const auto& range = p.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getDefaultValue())));
}

bool isRotary (juce::Slider::SliderStyle style)
{
    // True for all four rotary styles; linear styles, such as the MORPH crossfader, return false.
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
           || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

// Shared by the delay division box and the LFO division box. Its nine entries line up with the
// 0..8 synced range that updateModeKnob sets.
const juce::StringArray divisionItems { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2", "1/2.", "1/1" };
} // namespace

//==============================================================================
juce::RangedAudioParameter* VeskContent::findParameter (std::optional<ParamId> id) const
{
    // An empty id returns null without looking anything up.
    return id.has_value() ? services.parameters.parameter (*id) : nullptr;
}

float VeskContent::rawParameterValue (ParamId id) const
{
    // A relaxed atomic read of the live value. It returns 0 when the parameter has no raw value,
    // and callers then read every flag as off.
    if (auto* raw = services.parameters.rawValue (id))
        return raw->load (std::memory_order_relaxed);

    return 0.0f;
}

//==============================================================================
void VeskContent::setUpKnob (KnobBlock& knob, ParamId paramId, const juce::String& caption, int accentGroup, bool hero)
{
    // Rotates from 1.25π to 2.75π, a 270 degree sweep with its gap at the bottom, and stops at the
    // ends. The popup value shows while dragging and hides 2000 ms after. Every call appends the
    // block to knobList, so a block set up twice would be listed twice.
    knob.paramId = paramId;
    knob.accentGroup = accentGroup;

    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setMouseDragSensitivity (100);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.getProperties().set ("hero", hero);
    addAndMakeVisible (slider);

    knob.caption.setText (caption, juce::dontSendNotification);
    knob.caption.setJustificationType (juce::Justification::centred);
    VeskFonts::apply (knob.caption, hero ? 14.0f : 11.0f, false, hero ? 0.06f : 0.04f);
    knob.caption.setBorderSize ({ 1, 1, 1, 1 });
    addAndMakeVisible (knob.caption);

    knob.valueLabel.setJustificationType (juce::Justification::centred);
    knob.valueLabel.setFont (VeskFonts::monospaced (hero ? 12.0f : 10.0f));
    knob.valueLabel.setBorderSize ({ 1, 1, 1, 1 });
    // Edits on a single click. Losing focus keeps the typed text, which then goes through
    // commitValueText.
    knob.valueLabel.setEditable (true, false, false);
    // Captures the block by reference, so the block must keep its address for as long as the label
    // exists.
    knob.valueLabel.onTextChange = [this, &knob] { commitValueText (knob); };
    addAndMakeVisible (knob.valueLabel);

    // Without a parameter the knob gets no attachment and no Alt-double-click default.
    if (auto* p = findParameter (paramId))
    {
        knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*p, slider);
        slider.setDoubleClickReturnValue (true, plainDefault (*p), juce::ModifierKeys::altModifier);
    }

    slider.setPopupDisplayEnabled (true, false, this, 2000);
    slider.setRepaintsOnMouseActivity (true);
    knobList.push_back (&knob);
}

void VeskContent::setUpKnob (vesk::KnobId id)
{
    const auto& spec = vesk::knobSpec (id);
    auto& block = knob (id);
    // followsMode is set before the shared setup runs, because knobValueAlpha reads it.
    block.followsMode = vesk::knobFollowsMode (id);
    setUpKnob (block, spec.paramId, spec.caption, spec.accentGroup, spec.isHero());
    // An empty tooltip when the table gives none. applyKnobHints later rewrites these tooltips for
    // knobs that take a hint.
    block.slider.setTooltip (spec.ownTooltip != nullptr ? spec.ownTooltip : "");
}

float VeskContent::knobValueAlpha (const KnobBlock& knob, bool active) const
{
    // Hero knobs and knobs that follow a mode are treated alike when choosing the read-out's
    // alpha.
    const bool heroOrHandBound = (bool) knob.slider.getProperties().getWithDefault ("hero", false)
                                 || knob.followsMode;
    const auto* p = knobParameter (knob);
    // Compares normalised values within 0.001; a knob with no parameter never counts as at its
    // default.
    const bool atDefault = p != nullptr && std::abs (p->getValue() - p->getDefaultValue()) < 0.001f;
    return vesk::knobValueLabelAlpha (active, heroOrHandBound, p != nullptr, atDefault, knob.valueLabel.getAlpha());
}

void VeskContent::setKnobActive (KnobBlock& knob, bool active)
{
    auto& slider = knob.slider;
    const bool rotary = isRotary (slider.getSliderStyle());
    // An inactive rotary knob is drawn as a ghost and keeps full alpha. An inactive linear slider
    // is dimmed to 0.65 instead.
    const bool ghost = rotary && ! active;

    // The flag is written and repainted only when it changes, so repeated calls cost nothing.
    if ((bool) slider.getProperties().getWithDefault ("knobGhost", false) != ghost)
    {
        slider.getProperties().set ("knobGhost", ghost);
        slider.repaint();
    }

    slider.setAlpha (active || rotary ? 1.0f : 0.65f);
    knob.caption.setAlpha (active ? 1.0f : 0.65f);
    knob.valueLabel.setAlpha (knobValueAlpha (knob, active));
}

void VeskContent::setKnobVisible (KnobBlock& knob, bool visible)
{
    knob.slider.setVisible (visible);
    knob.caption.setVisible (visible);
    knob.valueLabel.setVisible (visible);
}

void VeskContent::commitValueText (KnobBlock& knob)
{
    auto* p = findParameter (knob.paramId);

    if (p == nullptr)
        return;

    double value = 0.0;

    // Parses the typed text, using the current value's text as its reference. Parsed values are
    // clamped to the plain range before normalising: on a 0..100 range, "150" becomes 100.
    if (vesk::parseValueText (knob.valueLabel.getText(), p->getCurrentValueAsText(), value))
    {
        const auto& range = p->getNormalisableRange();
        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
        vesk::ParameterGesture::setOnce (p, range.convertTo0to1 (clamped));
    }

    // The label is always reset to the parameter's text, so rejected input reverts and accepted
    // input shows in the parameter's own format.
    knob.valueLabel.setText (p->getCurrentValueAsText(), juce::dontSendNotification);
}

//==============================================================================
void VeskContent::setUpSwitch (juce::TextButton& button)
{
    button.setButtonText ({});
    button.setClickingTogglesState (true);
    button.getProperties().set ("sw", true);
    addAndMakeVisible (button);
}

void VeskContent::setUpSegSwitch (juce::TextButton& button, const juce::String& segLabels, ParamId paramId,
                                  std::unique_ptr<ButtonAttachment>& slot)
{
    button.setButtonText ({});
    button.setClickingTogglesState (true);
    button.getProperties().set ("seg", 2);
    button.getProperties().set ("segLabels", segLabels);
    addAndMakeVisible (button);
    // Any earlier attachment is dropped before rebinding. The slot stays empty when the parameter
    // is missing.
    slot.reset();

    if (auto* p = findParameter (paramId))
        slot = std::make_unique<ButtonAttachment> (*p, button);
}

void VeskContent::setUpToolChip (juce::TextButton& button, const juce::String& text, const juce::String& tooltip)
{
    button.setButtonText (text);
    button.getProperties().set ("toolChip", true);
    button.setTooltip (tooltip);
    addAndMakeVisible (button);
}

void VeskContent::setUpMenuChip (juce::TextButton& button, const juce::String& tooltip, std::function<void()> onClick)
{
    button.getProperties().set ("ghost", true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTooltip (tooltip);
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

void VeskContent::setUpComboBox (juce::ComboBox& box)
{
    // Both colours are fully transparent, so only the box's text and arrow are drawn.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    addAndMakeVisible (box);
}

void VeskContent::setUpSegBar (SegBar& bar, ParamId paramId, const juce::String& title,
                               const juce::StringArray& segments, const juce::String& tooltip)
{
    // The bar gets the parameter services and an id rather than an attachment.
    bar.parameterServices = &services.parameters;
    bar.palette = &palette;
    bar.paramId = paramId;
    bar.title = title;
    bar.labels = segments;
    bar.setTooltip (tooltip);
    addAndMakeVisible (bar);
}

void VeskContent::setUpComboBoxWithItems (juce::ComboBox& box, const juce::StringArray& items, ParamId paramId,
                                          std::unique_ptr<ComboBoxAttachment>& slot, const juce::String& tooltip)
{
    // Item ids start at 1.
    box.addItemList (items, 1);
    setUpComboBox (box);
    box.setTooltip (tooltip);

    // No attachment is made when the parameter is missing, and the box then edits nothing.
    if (auto* p = findParameter (paramId))
        slot = std::make_unique<ComboBoxAttachment> (*p, box);
}

void VeskContent::setUpArc (KnobArc& arc, juce::Label& label, ParamId paramId, bool bipolar, bool mirrored,
                            const char* text, const juce::String& tooltip)
{
    // The arc keeps a raw parameter pointer and starts from its normalised value, or 0 when the
    // parameter is missing.
    arc.parameter = findParameter (paramId);
    arc.palette = &palette;
    arc.value = arc.parameter != nullptr ? arc.parameter->getValue() : 0.0f;
    arc.bipolar = bipolar;
    arc.mirrored = mirrored;
    arc.setTooltip (tooltip);
    addAndMakeVisible (arc);

    label.setText (text, juce::dontSendNotification);
    VeskFonts::apply (label, 11.0f, false, 0.04f);
    label.setBorderSize ({ 1, 1, 1, 1 });
    label.setInterceptsMouseClicks (false, false);
    // A mirrored arc has its label right-justified. The label is not added to the component here;
    // each caller does that.
    label.setJustificationType (mirrored ? juce::Justification::centredRight : juce::Justification::centredLeft);
}

//==============================================================================
void VeskContent::createControls()
{
    // The order matters. bindMorphAndModes rebinds knobs that createKnobs has already attached and
    // needs them built. createPowerEngineAndPresetRow runs last, and its final refreshPresetName
    // needs the library ready.
    createKnobs();
    createArcs();
    buildIcons();
    bindMorphAndModes();
    createFreezeAndClip();
    createSwitchesAndActionButtons();
    createChoiceControls();
    createToolChips();
    setRemainingTooltips();
    createPowerEngineAndPresetRow();
}

// Every knob of the table, in its order, with its own tooltip.
void VeskContent::createKnobs()
{
    for (const auto& spec : vesk::knobSpecsInSetUpOrder())
        setUpKnob (spec.id);
}

// The arcs, each followed by its label (the simple view's WET label before the advanced one's).
void VeskContent::createArcs()
{
    setUpArc (glideArc, glideArcLabel, vesk::ParamId::keyglide, false, false, "GLIDE",
              "Key Glide - crystallisation time. 0 % = the harmonic gravity snaps instantly; turn up so it eases in and key/scale/chord changes morph over up to ~1.5 s. Needs KEY LOCK > 0.");
    addAndMakeVisible (glideArcLabel);
    setUpArc (formantArc, formantArcLabel, vesk::ParamId::formant, true, false, "FRMT",
              "Formant - keeps the shimmer's timbre fixed while the pitch shifts (kills the 'chipmunk'). Centre = preserve; up = brighter, down = darker. Needs SHIMMER > 0.");
    addAndMakeVisible (formantArcLabel);
    // WET and the mirrored advanced WET both drive wetGain, so the two arcs always show the same
    // value.
    setUpArc (wetArc, wetArcLabel, vesk::ParamId::wetGain, true, false, "WET",
              "Wet Level - the DELAY (wet) volume only, independent of the dry. Centre = unity; up louder, down quieter. TRIM scales the whole output; MIX crossfades dry/wet.");
    setUpArc (mixWetArc, mixWetArcLabel, vesk::ParamId::wetGain, true, true, "WET",
              "Wet Level - the DELAY (wet) volume only, independent of the dry. Centre = unity; up louder, down quieter. MIX crossfades dry against wet; this moves only the wet.");
    addAndMakeVisible (mixWetArcLabel);
    addAndMakeVisible (wetArcLabel);
    setUpArc (swirlArc, swirlArcLabel, vesk::ParamId::diffMotion, false, false, "SWIRL",
              "Swirl - how much the diffusion breathes. Slowly modulates the allpass cascade so the tail decorrelates into a lush wash instead of a fixed, tubby comb. 0 = static.");
    addAndMakeVisible (swirlArcLabel);
}

// MORPH crossfader and the hand bindings.
void VeskContent::bindMorphAndModes()
{
    bindHandKnobs();
    // The synced flags are read before each update call, because the update uses them to choose
    // the parameter the knob follows.
    timeSynced = rawParameterValue (vesk::ParamId::sync) > 0.5f;
    updateTimeMode();
    lfoSynced = rawParameterValue (vesk::ParamId::lfoSync) > 0.5f;
    updateLfoRateMode();
    updateEnvTargetControls();
    // Read after updateEnvTargetControls, which reads the raw target value itself rather than this
    // field.
    envTargetIndex = juce::roundToInt (rawParameterValue (vesk::ParamId::envTarget));
}

// FREEZE and CLIP.
void VeskContent::createFreezeAndClip()
{
    setUpSwitch (freezeButton);
    setUpSwitch (clipButton);

    // Each pair binds a label to its text; the loop gives FREEZE and CLIP the same font and
    // justification.
    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &freezeLabel, "FREEZE" }, { &clipLabel, "CLIP" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        VeskFonts::apply (*label, 11.0f, false, 0.06f);
        addAndMakeVisible (*label);
    }

    // Each attachment is made only when its parameter exists; otherwise the switch toggles without
    // writing anything.
    if (auto* p = findParameter (vesk::ParamId::freeze))
        freezeAttachment = std::make_unique<ButtonAttachment> (*p, freezeButton);
    if (auto* p = findParameter (vesk::ParamId::limit))
        limitAttachment = std::make_unique<ButtonAttachment> (*p, clipButton);
}

// Hidden switches and the action buttons.
void VeskContent::createSwitchesAndActionButtons()
{
    setUpSegSwitch (syncSwitch, "MS|SYNC", vesk::ParamId::sync, syncAttachment);
    // A three-segment switch with no attachment. Each click asks writeNextKeySource to step the
    // key-source parameter.
    keySourceSwitch.setButtonText ({});
    keySourceSwitch.getProperties().set ("seg", 3);
    keySourceSwitch.getProperties().set ("segLabels", "MAN|AUTO|MIDI");
    keySourceSwitch.setTooltip ("Key source - MANUAL (Root/Scale below), AUTO (Krumhansl-Schmuckler detect), or MIDI (last note-on sets the root). Click to cycle; precedence MIDI > Auto > manual.");
    keySourceSwitch.onClick = [this] { vesk::writeNextKeySource (services.parameters); };
    addAndMakeVisible (keySourceSwitch);

    panicButton.setButtonText ("PANIC");
    panicButton.getProperties().set ("danger", true);
    addAndMakeVisible (panicButton);
    resetLaneButton.setButtonText ("RESET");
    resetLaneButton.getProperties().set ("action", true);
    resetLaneButton.setTooltip ("RESET the active lane's drawn curve back to the shape the loaded preset gave it.");
    addAndMakeVisible (resetLaneButton);
    setBButton.setButtonText ("SET B");
    setBButton.getProperties().set ("action", true);
    addAndMakeVisible (setBButton);
}

// Combo boxes, the interval field and the stereo character button.
void VeskContent::createChoiceControls()
{
    setUpComboBoxWithItems (divisionBox, divisionItems, vesk::ParamId::division, divisionAttachment,
                            "Note division for the tempo-synced delay. Used only when SYNC is on.");

    // The interval field edits shimSemis through its raw pointer, which is null when the parameter
    // is missing.
    shimIntervalField.parameter = findParameter (vesk::ParamId::shimSemis);
    shimIntervalField.palette = &palette;
    shimIntervalField.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    shimIntervalField.setTooltip ("Shimmer interval, -24 to +24 semitones. Drag up/down to set (Shift = fine), double-click for 0 st, right-click for exact intervals. Applies only when the SHIMMER amount is above 0.");
    shimIntervalField.onRightClick = [this] (juce::Point<int> screenPoint) { showShimmerIntervalMenu (screenPoint); };
    addAndMakeVisible (shimIntervalField);

    setUpComboBoxWithItems (keyRootBox, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, vesk::ParamId::keyRoot,
                            keyRootAttachment, "Musical key root for Key Lock. Locked while AUTO key-detection is on.");
    setUpComboBoxWithItems (scaleBox,
                            { "Minor", "Major", "Harm Minor", "Dorian", "Phrygian", "Min Penta", "Maj Penta", "Mel Minor",
                              "Mixolydian", "Lydian", "Blues", "Phryg Dom", "Locrian", "Whole Tone", "Chromatic" },
                            vesk::ParamId::scale, scaleAttachment, "Scale for Key Lock. Locked while AUTO key-detection is on.");
    setUpComboBoxWithItems (lfoShapeBox, { "Sine", "Triangle", "Random", "S&H" }, vesk::ParamId::lfoShape, lfoShapeAttachment, {});
    setUpSegSwitch (lfoSyncSwitch, "FREE|SYNC", vesk::ParamId::lfoSync, lfoSyncAttachment);
    setUpComboBoxWithItems (lfoDivBox, divisionItems, vesk::ParamId::lfoDiv, lfoDivAttachment,
                            "LFO note division. Used only when LFO Sync is on.");
    // Each byte escape ends its own literal. A hex escape would otherwise run on into the hex
    // digits that follow, such as the D and e of "Delay".
    setUpComboBoxWithItems (envTargetBox,
                            { utf8 ("\xe2\x86\x92"
                                    "Delay"),
                              utf8 ("\xe2\x86\x92"
                                    "FB"),
                              utf8 ("\xe2\x86\x92"
                                    "Shim"),
                              utf8 ("\xe2\x86\x92"
                                    "Level") },
                            vesk::ParamId::envTarget, envTargetAttachment,
                            "ENV routing - where the ENV knob's input-envelope modulation is sent: the drawn Delay curve, Feedback amount, Shimmer amount, or wet Level.");
    setUpComboBoxWithItems (stereoModeBox, { "Classic", "Velvet", "Allpass", "Cosine" }, vesk::ParamId::stereomode, stereoModeAttachment,
                            "Stereoize - the character of SPREAD's mono-to-stereo widener (Classic / Velvet / Allpass / Cosine). Greyed until SPREAD > 0.");
    setUpComboBoxWithItems (stereoMorphBox, { "Off", "Subtle", "Med", "Full" }, vesk::ParamId::stereomorph, stereoMorphAttachment,
                            "Stereo morph - slowly crossfades between the widener kernels. Needs SPREAD > 0 and a non-Classic Stereoize mode.");

    stereoCharButton.getProperties().set ("menu", true);
    stereoCharButton.setTooltip ("Stereo character - the set-and-forget shapers: Mono Maker, Shuffler, Mono Guard, Transient width.");
    stereoCharButton.onClick = [this] { toggleStereoCharPanel(); };
    addAndMakeVisible (stereoCharButton);
}

// Tool chips and the key read-out.
void VeskContent::createToolChips()
{
    setUpToolChip (undoButton, "UNDO", "Undo the last edit - a drawn curve OR a knob/parameter change (Cmd/Ctrl+Z anywhere does the same).");
    setUpToolChip (redoButton, "REDO", "Redo the undone edit - curve or parameter (Shift+Cmd/Ctrl+Z).");
    setUpToolChip (helpButton, "?", "Help overlay - a short guide card on every module of the plugin.");

    // A two-segment chip without clickingTogglesState; its click goes through compareClicked.
    compareButton.setButtonText ({});
    compareButton.getProperties().set ("seg", 2);
    compareButton.getProperties().set ("segLabels", "1|2");
    compareButton.getProperties().set ("toolChip", true);
    compareButton.setTooltip ("COMPARE - audition two whole-plugin snapshots (slots 1 / 2). Separate from the MORPH A<->B curve blend in the LANE module.");
    addAndMakeVisible (compareButton);

    // The copy chip's text is taken from compareCopyText for slot 0.
    setUpToolChip (copyCompareButton, vesk::compareCopyText (0), "Copy the ACTIVE compare slot onto the other one.");

    keyReadout.setJustificationType (juce::Justification::centredRight);
    keyReadout.setFont (VeskFonts::monospaced (10.0f));
    keyReadout.setBorderSize ({ 0, 0, 0, 0 });
    keyReadout.setInterceptsMouseClicks (false, false);
    // Added hidden; it also ignores mouse clicks, so it never blocks controls beneath it.
    addChildComponent (keyReadout);
}

// The remaining tooltips.
void VeskContent::setRemainingTooltips()
{
    setBButton.setTooltip ("SET B - snapshots the ACTIVE lane's curve as morph target B and arms MORPH. Needs a drawn curve A; overridden while the story loop plays (Delay lane).");
    midiKeyButton.setTooltip ("MIDI Key Input - the last received note steers the Key-Lock root (overrides AUTO). Armed (slightly muted) until the first note arrives.");
}

// Power, engine and the preset row.
void VeskContent::createPowerEngineAndPresetRow()
{
    // A toggling button bound to the bypass parameter when it exists. Each click repaints the
    // whole content.
    powerButton.getProperties().set ("ghost", true);
    powerButton.setClickingTogglesState (true);
    powerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    powerButton.setTooltip ("POWER - click the vesk wordmark to bypass the plugin (equal-power ~46 ms crossfade). Dimmed = bypassed.");
    powerButton.onClick = [this] { repaint(); };
    addAndMakeVisible (powerButton);

    if (auto* p = findParameter (vesk::ParamId::bypass))
        bypassAttachment = std::make_unique<ButtonAttachment> (*p, powerButton);

    engineButton.getProperties().set ("ghost", true);
    engineButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    engineButton.setTooltip (utf8 ("ENGINE\nFFT size \xc2\xb7 crossover \xc2\xb7 latency \xc2\xb7 output stage. The panel stays open for multiple changes; click outside to close."));
    engineButton.onClick = [this] { toggleEnginePanel(); };
    addAndMakeVisible (engineButton);

    // Both stepper glyphs are given as UTF-8 byte escapes.
    presetPrevButton.setButtonText (utf8 ("\xe2\x80\xb9"));
    presetPrevButton.getProperties().set ("stepper", true);
    addAndMakeVisible (presetPrevButton);
    presetNextButton.setButtonText (utf8 ("\xe2\x80\xba"));
    presetNextButton.getProperties().set ("stepper", true);
    addAndMakeVisible (presetNextButton);

    presetNameButton.getProperties().set ("combolike", true);
    presetNameButton.onClick = [this] { togglePresetPanel(); };
    addAndMakeVisible (presetNameButton);
    // Runs after the name button is set up, so the first text, sub-label and tooltip come from the
    // library.
    refreshPresetName();
}

void VeskContent::createSkinButton()
{
    skinButton.getProperties().set ("ghost", true);
    skinButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (skinButton);
}

void VeskContent::createRemainingControls()
{
    // The label names the view the click switches to, not the current one.
    viewButton.setButtonText (simpleView ? "ADVANCED" : "SIMPLE");
    viewButton.getProperties().set ("pill", true);
    viewButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (viewButton);

    autoShapeButton.setButtonText ("AUTO-SHAPE");
    autoShapeButton.getProperties().set ("pill", true);
    autoShapeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (autoShapeButton);

    stopLoopButton.setButtonText (VeskGlyphs::toString (VeskGlyphs::blackSquare) + " STOP LOOP");
    stopLoopButton.getProperties().set ("toolChip", true);
    stopLoopButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    stopLoopButton.setTooltip ("A Gesture-Storyboard loop is playing (Advanced > STORY). Click to stop it and edit the live curve.");
    // Added hidden.
    addChildComponent (stopLoopButton);

    mixLockButton.palette = &palette;
    mixLockButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    mixLockButton.setToggleState (services.parameters.isMixLocked(), juce::dontSendNotification);
    mixLockButton.setTooltip ("Mix lock: keeps the Mix value while browsing presets. Unlock to snap back to the preset's stored mix.");
    addAndMakeVisible (mixLockButton);

    setUpSegBar (throwBar, vesk::ParamId::throwAmt, "THROW", { "OFF", "SUB", "STR", "FULL" },
                 "Auto-Throw: hides the wet during a vocal phrase, then throws the tail at the phrase end. OFF / Subtle / Strong / Full.");
    setUpSegBar (tailBar, vesk::ParamId::tailplay, "TAIL", { "OFF", "GEN", "STR", "FULL" },
                 "Play the Tail: route MIDI to Vesk and HOLD notes - the tail crystallises into the held chord. OFF / Gentle / Strong / Full.");
    setUpSegBar (materialBar, vesk::ParamId::drift, "MATERIAL", { "STAT", "SOFT", "FLOW", "DEEP" },
                 "Material: a mean-reverting micro-detune in the feedback loop - tails that breathe (tape/water). Static / Soft / Flowing / Deep.");

    freezePads.audioControls = &services.audio;
    freezePads.palette = &palette;
    freezePads.setTooltip (utf8 ("FREEZE-CHORDS\nClick an empty pad to photograph the current tail into it (replays on its MIDI note C0-F0). HOLD a lit pad to audition it \xc2\xb7 Alt-click clears it \xc2\xb7 right-click for clear pad / clear ALL."));
    addAndMakeVisible (freezePads);

    storyButton.setButtonText ("STORY");
    storyButton.getProperties().set ("menu", true);
    storyButton.setTooltip ("Storyboard: sequence drawn delay-curve steps, tempo-locked. Add a step, set Glide + loop length, play the loop. Lights while the loop is playing.");
    storyButton.onClick = [this] { toggleStoryPanel ({}); };
    addAndMakeVisible (storyButton);

    // Only the key section button is configured; the other four are hidden below.
    auto& keyButton = sectionButtons[2];
    keyButton.getProperties().set ("ghost", true);
    keyButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    keyButton.setTooltip ("KEY settings - manual / auto / MIDI mode, root + scale.");
    keyButton.onClick = [this] { toggleKeyPanel(); };
    addAndMakeVisible (keyButton);

    for (int i : { 0, 1, 3, 4 })
        sectionButtons[i].setVisible (false);

    // These chips flip the sync flags directly. The TIME and RATE knobs catch up in onDragEnd or
    // through updateTimeMode and updateLfoRateMode.
    setUpMenuChip (timeModeButton, "TIME mode - click to toggle Free (ms) <-> Tempo Sync (note values). The TIME knob adapts.",
                   [this] { toggleBoolParameter (vesk::ParamId::sync); });
    setUpMenuChip (rateModeButton, "RATE mode - click to toggle Free (Hz) <-> Tempo Sync (note values). The RATE knob adapts.",
                   [this] { toggleBoolParameter (vesk::ParamId::lfoSync); });
    setUpMenuChip (lfoShapeButton, "LFO shape - Sine / Triangle / Random / S&H.", [this] { showLfoShapeMenu(); });
    setUpMenuChip (envDestButton, "ENV destination - where the ENV DEPTH knob's input-envelope modulation is sent.",
                   [this] { showEnvDestinationMenu(); });
}

void VeskContent::applyKnobHints()
{
    // The hint offers typing a value only where the knob's read-out is shown.
    for (const auto& spec : vesk::knobSpecsInSetUpOrder())
    {
        // Knobs that take no hint keep the tooltip setUpKnob gave them.
        if (! vesk::knobTakesTooltipHint (spec.id))
            continue;

        const juce::String hint (vesk::knobTooltipHintFor (vesk::knobReadOutShown (spec.id, simpleView)));
        const juce::String own (spec.ownTooltip != nullptr ? spec.ownTooltip : "");
        // With no tooltip of its own, a knob shows only the hint; otherwise the hint follows on a
        // new line.
        knob (spec.id).slider.setTooltip (own.isEmpty() ? hint : own + "\n" + hint);
    }
}

//==============================================================================
// Hand bindings

void VeskContent::bindHandKnobs()
{
    // MORPH becomes a crossfader that follows the canvas's lane.
    knob (KnobId::morph).attachment.reset();
    auto& morph = knob (KnobId::morph).slider;
    morph.setSliderStyle (juce::Slider::LinearHorizontal);
    morph.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    morph.getProperties().set ("crossfader", true);
    knob (KnobId::morph).valueLabel.setVisible (false);
    morph.setRange (0.0, 1.0, 0.001);

    // In views 9 and 10 the crossfader moves but writes nothing.
    auto morphInert = [this] { return canvas.getView() == 9 || canvas.getView() == 10; };
    morph.onDragStart = [this, morphInert]
    {
        if (morphInert())
            return;

        morphGesture.begin (findParameter (vesk::laneParameterId (canvas.shownLane())));
    };
    morph.onValueChange = [this, morphInert]
    {
        if (morphInert())
            return;

        const auto value = (float) knob (KnobId::morph).slider.getValue();

        // Inside a drag the value goes through the open gesture; any other change is written
        // straight to the shown lane's parameter.
        if (morphGesture.isOpen())
            morphGesture.set (value);
        else if (auto* p = findParameter (vesk::laneParameterId (canvas.shownLane())))
            vesk::writeParameterValue (*p, value); // moved outside a drag
    };
    morph.onDragEnd = [this] { morphGesture.end(); };

    // TIME and RATE switch between a free and a synced parameter.
    auto bindModeKnob = [this] (KnobBlock& knob, vesk::ParameterGesture& gesture, bool& synced,
                                ParamId freeId, ParamId syncId, ParamId flagId, void (VeskContent::*update)())
    {
        knob.attachment.reset();
        auto chosenId = [&synced, freeId, syncId]
        { return synced ? syncId : freeId; };

        knob.slider.onDragStart = [this, &gesture, chosenId]
        { gesture.begin (findParameter (chosenId())); };
        knob.slider.onValueChange = [this, &knob, &gesture, chosenId]
        {
            const auto id = chosenId();
            auto* p = findParameter (id);
            const auto value = (float) knob.slider.getValue();

            // The parameter is looked up again on every change. If it no longer matches the one
            // the gesture opened on, the value is dropped instead of written to the other
            // parameter.
            if (p == nullptr || (gesture.isOpen() && p != gesture.getParameter()))
                return; // the mode changed during the drag

            if (gesture.isOpen())
                gesture.setPlain (value);
            else
                services.parameters.setParameterPlainValue (id, value); // moved outside a drag
        };
        knob.slider.onDragEnd = [this, &gesture, &synced, flagId, update]
        {
            gesture.end();

            // After the drag, the flag is read again. If it changed, for example sync turned on
            // mid-drag while timeSynced was false, synced becomes true and the matching update
            // re-ranges the knob.
            const bool now = rawParameterValue (flagId) > 0.5f;

            if (now != synced)
            {
                synced = now;
                (this->*update)();
            }
        };
    };

    // TIME follows time when free and division when synced, switched by sync. RATE follows lfoRate
    // and lfoDiv, switched by lfoSync.
    bindModeKnob (knob (KnobId::time), timeGesture, timeSynced, vesk::ParamId::time, vesk::ParamId::division, vesk::ParamId::sync, &VeskContent::updateTimeMode);
    bindModeKnob (knob (KnobId::rate), rateGesture, lfoSynced, vesk::ParamId::lfoRate, vesk::ParamId::lfoDiv, vesk::ParamId::lfoSync, &VeskContent::updateLfoRateMode);
}

void VeskContent::releaseHandBindings()
{
    // A slider destroyed mid-drag still reports its drag end; by then the content is half gone.
    for (const auto& spec : vesk::knobSpecsInSetUpOrder())
    {
        // Knobs bound by an attachment are left alone; only the hand-bound ones have their three
        // callbacks cleared.
        if (spec.binding == KnobBinding::attachment)
            continue;

        auto& slider = knob (spec.id).slider;
        slider.onDragStart = nullptr;
        slider.onValueChange = nullptr;
        slider.onDragEnd = nullptr;
    }
}

//==============================================================================
// Knob modes

void VeskContent::updateModeKnob (KnobBlock& knob, bool synced, ParamId freeId, ParamId syncId)
{
    auto* param = findParameter (synced ? syncId : freeId);

    // With the chosen parameter missing, the knob keeps its previous range and text.
    if (param == nullptr)
        return;

    auto& slider = knob.slider;
    const auto& range = param->getNormalisableRange();

    // Text always comes from the chosen parameter: the plain value is snapped and normalised, then
    // formatted by the parameter.
    slider.textFromValueFunction = [param] (double v)
    {
        const auto& r = param->getNormalisableRange();
        return param->getText (r.convertTo0to1 (r.snapToLegalValue ((float) v)), 0);
    };

    // Synced, the slider steps through indices 0 to 8, one per division entry. Free, it copies the
    // parameter's own range, interval and skew.
    if (synced)
        slider.setNormalisableRange ({ 0.0, 8.0, 1.0, 1.0 });
    else
        slider.setNormalisableRange ({ (double) range.start, (double) range.end, (double) range.interval, (double) range.skew });

    // Set without notification, so bringing the knob in line with the parameter writes nothing
    // back.
    slider.setValue (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue()))),
                     juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, plainDefault (*param), juce::ModifierKeys::altModifier);
    // Typed values are accepted only in free mode.
    knob.valueLabel.setEditable (! synced, false, false);
    knob.valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void VeskContent::updateTimeMode()
{
    updateModeKnob (knob (KnobId::time), timeSynced, vesk::ParamId::time, vesk::ParamId::division);
}

void VeskContent::updateLfoRateMode()
{
    updateModeKnob (knob (KnobId::rate), lfoSynced, vesk::ParamId::lfoRate, vesk::ParamId::lfoDiv);
}

void VeskContent::updateEnvTargetControls()
{
    // The target value picks which depth parameter the ENV DEPTH knob edits.
    const auto id = vesk::envDepthParameterId (vesk::envTargetIndexFromRaw (rawParameterValue (vesk::ParamId::envTarget)));
    auto& slider = knob (KnobId::envDepth).slider;

    // The old attachment is dropped before paramId changes, so the slider is never bound to two
    // parameters at once.
    knob (KnobId::envDepth).attachment.reset();
    knob (KnobId::envDepth).paramId = id;

    if (auto* p = findParameter (id))
    {
        knob (KnobId::envDepth).attachment = std::make_unique<juce::SliderParameterAttachment> (*p, slider);
        slider.setDoubleClickReturnValue (true, plainDefault (*p), juce::ModifierKeys::altModifier);
    }

    knob (KnobId::envDepth).valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void VeskContent::toggleBoolParameter (ParamId paramId)
{
    // Reads the live value: above 0.5 writes 0, otherwise 1, as a single gesture.
    if (auto* p = findParameter (paramId))
        vesk::ParameterGesture::setOnce (p, rawParameterValue (paramId) > 0.5f ? 0.0f : 1.0f);
}

//==============================================================================
// Menus

void VeskContent::showShimmerIntervalMenu (juce::Point<int>)
{
    // The point is unused; the menu opens at the interval field.
    if (findParameter (vesk::ParamId::shimSemis) != nullptr)
        buildShimmerIntervalMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&shimIntervalField));
}

juce::PopupMenu VeskContent::buildShimmerIntervalMenu()
{
    juce::PopupMenu menu;
    auto* param = findParameter (vesk::ParamId::shimSemis);

    if (param == nullptr)
        return menu;

    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("SHIMMER INTERVAL");

    const auto& range = param->getNormalisableRange();
    // The current value is rounded to whole semitones, so exactly one entry can be ticked.
    const int current = juce::roundToInt (range.convertFrom0to1 (param->getValue()));
    const juce::Component::SafePointer<VeskContent> safeThis (this);

    for (auto semitones : vesk::shimmerMenuIntervals)
    {
        // The 0 entry gets a separator both before and after it, setting it apart from the other
        // intervals.
        if (semitones == 0)
            menu.addSeparator();

        // Each entry's value is snapped to the range before normalising. Its label is the
        // parameter's own text, at most 16 characters.
        const auto normalised = range.convertTo0to1 (range.snapToLegalValue ((float) semitones));
        juce::PopupMenu::Item item (param->getText (normalised, 16));
        item.setTicked (semitones == current);
        item.setAction ([safeThis, normalised]
        {
            if (safeThis == nullptr)
                return;

            vesk::ParameterGesture::setOnce (safeThis->findParameter (vesk::ParamId::shimSemis), normalised);
            // The field is refreshed right away instead of waiting for its own update.
            safeThis->shimIntervalField.refresh();
        });
        menu.addItem (std::move (item));

        if (semitones == 0)
            menu.addSeparator();
    }

    return menu;
}

juce::PopupMenu VeskContent::buildChoiceMenu (const char* header, ParamId paramId)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader (header);

    // Only choice parameters get items; for any other parameter the menu holds just its header.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (findParameter (paramId)))
    {
        // The item whose index equals the rounded live value is ticked.
        const int current = juce::roundToInt (rawParameterValue (paramId));
        const juce::Component::SafePointer<VeskContent> safeThis (this);

        for (int i = 0; i < choice->choices.size(); ++i)
        {
            juce::PopupMenu::Item item (choice->choices[i]);
            item.setTicked (i == current);
            item.setAction ([safeThis, paramId, i]
            {
                if (safeThis != nullptr)
                    vesk::ParameterGesture::setPlainOnce (safeThis->findParameter (paramId), (float) i);
            });
            menu.addItem (std::move (item));
        }
    }

    return menu;
}

void VeskContent::showLfoShapeMenu()
{
    buildChoiceMenu ("LFO SHAPE", vesk::ParamId::lfoShape).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&lfoShapeButton));
}

void VeskContent::showEnvDestinationMenu()
{
    buildChoiceMenu ("ENV DESTINATION", vesk::ParamId::envTarget).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&envDestButton));
}

juce::Path VeskContent::pathFromDrawable (const juce::Drawable& drawable)
{
    // A DrawablePath gives its path directly. Any other drawable is searched depth-first through
    // its children.
    if (auto* drawablePath = dynamic_cast<const juce::DrawablePath*> (&drawable))
        return drawablePath->getPath();

    // A path draws something when it has any element other than a move to a new subpath.
    auto draws = [] (const juce::Path& path)
    {
        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType != juce::Path::Iterator::startNewSubPath)
                return true;

        return false;
    };

    for (auto* child : drawable.getChildren())
    {
        if (auto* childDrawable = dynamic_cast<const juce::Drawable*> (child))
        {
            auto path = pathFromDrawable (*childDrawable);

            // Returns the first child path that draws, so empty groups are skipped.
            if (draws (path))
                return path;
        }
    }

    // With nothing drawable found, an empty path using non-zero winding is returned.
    juce::Path empty;
    empty.setUsingNonZeroWinding (true);
    return empty;
}

void VeskContent::buildIcons()
{
    static constexpr const char* noteSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke-width=\"1.5\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M9 5.25V15.553M9 15.553v3.75a2.25 2.25 0 0 1-1.632 "
        "2.163l-1.32.377a1.803 1.803 0 0 1-.99-3.467l2.31-.66A2.25 2.25 0 0 0 9 15.553Z\"/></svg>";

    // Cleared first, so the note icon stays empty if parsing or conversion fails.
    noteIcon.clear();

    if (auto xml = juce::parseXML (noteSvg))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
            noteIcon = pathFromDrawable (*drawable);

    // A key tilted by 45 degrees: (a, b) along the shaft and across it from the ring's centre.
    const juce::Point<float> origin { 15.5f, 8.0f };
    // u and v are unit vectors at 45 degrees. at (10, 0) = (15.5 - 7.07, 8 + 7.07) ≈ (8.43,
    // 15.07).
    const juce::Point<float> u { -0.70710677f, 0.70710677f };
    const juce::Point<float> v { 0.70710677f, 0.70710677f };
    auto at = [&] (float a, float b) { return origin + u * a + v * b; };

    keyIcon.clear();
    // The ring is 9.2 wide at (10.9, 3.4), so its centre is (15.5, 8.0), the origin, and its
    // radius is 4.6.
    keyIcon.addEllipse (10.9f, 3.4f, 9.2f, 9.2f);
    // The shaft starts at 4.6 along, on the ring's edge, and runs to 14.8. The two bits stand out
    // 3.2 and 4.2 across, at 10 and 13 along.
    keyIcon.startNewSubPath (at (4.6f, 0.0f));
    keyIcon.lineTo (at (14.8f, 0.0f));
    keyIcon.startNewSubPath (at (10.0f, 0.0f));
    keyIcon.lineTo (at (10.0f, 3.2f));
    keyIcon.startNewSubPath (at (13.0f, 0.0f));
    keyIcon.lineTo (at (13.0f, 4.2f));
}

} // namespace vesk
