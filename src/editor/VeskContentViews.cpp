// The main content's views and skins.

#include "VeskContent.h"

#include "ContentKnobTable.h"
#include "ContentViewRules.h"

namespace vesk
{

using vesk::ViewRule;

//==============================================================================
void VeskContent::toggleView()
{
    // The flag flips before applyView, which compares it against the canvas's own view to decide
    // whether the canvas must switch.
    simpleView = ! simpleView;
    applyView();
}

void VeskContent::cycleSkin()
{
    // The next skin is taken from the current one, so repeated calls step through the skins one at
    // a time.
    skinId = nextSkinId (skinId);

    // The skin shows at once and stays with this instance's state; editors opened later start
    // with it once it is stored, and the canvas says so when it could not be (or was stored
    // without the settings lock).
    juce::Component::SafePointer<VeskContent> self (this);
    services.library.storeSkinIndex (skinId, [self] (const UserFileWrite& result)
                                     {
                                         const auto notice = vesk::skinStoredNotice (result);

                                         // An empty notice means the store needs no word to the
                                         // user, so nothing is shown.
                                         if (self != nullptr && notice.isNotEmpty())
                                             self->canvas.showStatusNotice (notice); });
    // The new skin is applied at once and does not wait for the store result, which only adds a
    // notice.
    applySkin();
}

//==============================================================================
void VeskContent::applyView()
{
    // The canvas is touched only when its view really differs, so calling applyView again for the
    // same view skips the lane and story clean-up below.
    if (canvas.isSimpleView() != simpleView)
    {
        canvas.setSimpleView (simpleView);

        // On entering the simple view, the shown lane leaves node editing, a story step being
        // edited is ended, and the canvas drops the regions it kept for the advanced view.
        if (simpleView)
        {
            auto& lanes = services.lanes.getLaneModel();
            const auto lane = canvas.shownLane();

            if (lanes.isNodesMode (lane))
                lanes.setNodesMode (lane, false);

            if (services.storyboard.getEditedStoryStep() >= 0)
                services.storyboard.endStepEdit (true);

            canvas.forgetAdvancedViewRegions();
        }

        canvas.repaint();
    }

    // Layout runs first for the new view, then visibility, captions and colours follow it.
    resized();
    applyViewVisibility();

    // Only knobs whose spec has a simple caption get their caption text rewritten; the others keep
    // their text in both views.
    for (const auto& spec : vesk::knobSpecsInSetUpOrder())
        if (spec.simpleCaption != nullptr)
            knob (spec.id).caption.setText (vesk::knobCaption (spec.id, simpleView), juce::dontSendNotification);

    // The button text is set and repainted only when it differs, so reapplying the same view costs
    // no repaint.
    if (const juce::String text (vesk::viewButtonText (simpleView)); viewButton.getButtonText() != text)
    {
        viewButton.setButtonText (text);
        viewButton.repaint();
    }

    // The view goes into the parameter state; followProcessorState compares that stored view with
    // simpleView on each tick, so storing it here keeps the timer from switching the view back.
    services.parameters.setUiView (simpleView ? 1 : 0);

    updateHelpScrim();
    applyPaletteToControls();
    repaint();

    if (auto* parent = getParentComponent())
        parent->repaint();

    // repaintAfterViewChange counts this down, forcing repaints of this component and its parent
    // on the next two timer ticks.
    relayoutCountdown = 2;
}

void VeskContent::applyViewVisibility()
{
    // The lambda asks, for the view now current, whether a control with a given rule is shown.
    const auto show = [this] (ViewRule rule) { return vesk::isShownInView (rule, simpleView); };

    // A view shows the knobs it has a slot for; the simple view shows the read-outs of its heroes
    // only, the other knobs with their captions.
    for (const auto& spec : vesk::knobSpecsInSetUpOrder())
    {
        auto& block = knob (spec.id);
        const bool shown = spec.isShownIn (simpleView);
        block.slider.setVisible (shown);
        block.caption.setVisible (shown);
        // A read-out shows only when its knob shows and its view allows it; in the advanced view
        // followKnobReadouts then swaps caption and read-out on hover each tick.
        block.valueLabel.setVisible (shown && vesk::knobReadOutShown (spec.id, simpleView));
    }

    helpButton.setVisible (show (ViewRule::advanced));

    for (auto* component : std::initializer_list<juce::Component*> {
             &glideArc, &glideArcLabel, &formantArc, &formantArcLabel, &wetArc, &wetArcLabel, &swirlArc,
             &swirlArcLabel, &shimIntervalField })
        component->setVisible (show (ViewRule::advanced));

    for (auto* component : std::initializer_list<juce::Component*> {
             &clipButton, &clipLabel, &throwBar, &tailBar, &materialBar, &freezePads, &sectionButtons[0],
             &sectionButtons[1], &sectionButtons[2], &sectionButtons[3], &sectionButtons[4], &rateModeButton,
             &lfoShapeButton, &envDestButton })
        component->setVisible (show (ViewRule::advanced));

    for (auto* component : std::initializer_list<juce::Component*> {
             &keyRootBox, &scaleBox, &lfoShapeBox, &lfoDivBox, &envTargetBox, &stereoModeBox, &stereoMorphBox,
             &stereoCharButton, &keySourceSwitch, &lfoSyncSwitch, &resetLaneButton, &setBButton, &storyButton,
             &syncSwitch, &divisionBox })
        component->setVisible (show (ViewRule::never));

    freezeButton.setVisible (show (ViewRule::both));
    freezeLabel.setVisible (show (ViewRule::both));
    autoShapeButton.setVisible (show (ViewRule::simple));
    // STOP LOOP needs both the simple view and a playing story; followSimpleViewAndChips rechecks
    // this on every tick as playback starts or stops.
    stopLoopButton.setVisible (show (ViewRule::simple) && services.storyboard.isPlaying());

    applyKnobHints();
}

//==============================================================================
void VeskContent::applySkin()
{
    // The look-and-feel, canvas, meters and arcs are handed the address of this palette member, so
    // replacing its contents changes what each of them reads once repainted.
    palette = skinPaletteFor (skinId);

    lookAndFeel.setPalette (&palette);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, vesk::scaledRgb (palette[PaletteSlot::background], 20.0f / 27.0f));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, palette[PaletteSlot::ink]);
    lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, palette[PaletteSlot::secondaryInk]);
    // An alpha byte of 230 is about 90 % opacity; the 158 used for the scroll-bar thumb is about
    // 62 %.
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, palette.withAlphaByte (PaletteSlot::highlight, 230));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, palette[PaletteSlot::inkOnLight]);
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, palette[PaletteSlot::ink]);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, palette.withAlphaByte (PaletteSlot::dimInk, 158));
    // Fully transparent colours leave the scroll-bar track and background undrawn.
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000));
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));

    canvasPalette = canvasPaletteFor (palette);

    canvas.setPalettes (&canvasPalette, &palette);
    canvas.repaint();

    for (auto* meter : { &inputMeter, &outputMeter })
    {
        meter->palette = &palette;
        meter->repaint();
    }

    applyPaletteToControls();

    for (auto* arc : { &glideArc, &formantArc, &wetArc, &swirlArc })
    {
        arc->palette = &palette;
        arc->repaint();
    }

    // The skin goes into the parameter state alongside the view.
    services.parameters.setUiSkin (skinId);

    repaint();
}

void VeskContent::applyPaletteToControls()
{
    for (auto* knob : knobList)
    {
        const auto group = knob->accentGroup;
        // Accent groups 0 to 5 map to their own fill slot; any other value, such as a negative
        // one, falls back to the output fill.
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, palette[group >= 0 && group <= 5 ? knobFillSlot (group) : PaletteSlot::knobFillOutput]);
        knob->caption.setColour (juce::Label::textColourId, palette[PaletteSlot::labelInk]);

        const bool hero = (bool) knob->slider.getProperties().getWithDefault ("hero", false);
        // Hero read-outs draw at full alpha; the others use 217, about 85 %.
        knob->valueLabel.setColour (juce::Label::textColourId, palette.withAlphaByte (PaletteSlot::labelInk, hero ? 255 : 217));
        knob->valueLabel.setColour (juce::Label::textWhenEditingColourId, palette[PaletteSlot::labelInk]);
        knob->valueLabel.setColour (juce::Label::outlineWhenEditingColourId, palette[PaletteSlot::labelInk]);
        knob->valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, vesk::scaledRgb (palette[PaletteSlot::body], 10.0f / 11.0f));
    }

    for (auto* label : { &freezeLabel, &clipLabel, &glideArcLabel, &formantArcLabel, &wetArcLabel, &mixWetArcLabel,
                         &swirlArcLabel, &keyReadout })
        label->setColour (juce::Label::textColourId, palette[PaletteSlot::labelInk]);

    for (auto* button : { &freezeButton, &clipButton })
        button->setColour (juce::TextButton::textColourOnId, palette[PaletteSlot::accent]);

    for (auto* button : { &syncSwitch, &keySourceSwitch, &lfoSyncSwitch, &midiKeyButton, &undoButton, &redoButton,
                          &compareButton, &copyCompareButton })
    {
        button->setColour (juce::TextButton::textColourOffId, palette[PaletteSlot::labelInk]);
        button->setColour (juce::TextButton::textColourOnId, palette[PaletteSlot::inkOnLight]);
    }

    // The pills draw their text in the ink of their outline, dark on their lit body.
    for (auto* button : { &viewButton, &autoShapeButton })
    {
        button->setColour (juce::TextButton::textColourOffId, palette[PaletteSlot::labelInk]);
        button->setColour (juce::TextButton::textColourOnId, palette[PaletteSlot::inkOnLight]);
    }

    storyButton.setColour (juce::TextButton::textColourOffId, palette[PaletteSlot::labelInk]);
    storyButton.setColour (juce::TextButton::textColourOnId, palette[PaletteSlot::accent]);

    for (auto* button : { &presetNameButton, &presetPrevButton, &presetNextButton })
        button->setColour (juce::TextButton::textColourOffId, palette[PaletteSlot::inkOnLight]);

    for (auto* button : { &resetLaneButton, &setBButton, &panicButton, &stopLoopButton, &stereoCharButton })
        button->setColour (juce::TextButton::textColourOffId, palette[PaletteSlot::labelInk]);

    for (auto* box : { &divisionBox, &keyRootBox, &scaleBox, &lfoShapeBox, &lfoDivBox, &envTargetBox, &stereoModeBox,
                       &stereoMorphBox })
        box->setColour (juce::ComboBox::textColourId, palette[PaletteSlot::labelInk]);

    // Both compare buttons are marked as not drawn on the canvas each time colours are applied.
    compareButton.getProperties().set ("onCanvas", false);
    copyCompareButton.getProperties().set ("onCanvas", false);

    // The strip controls are only repainted here, so they draw again with the new palette.
    for (auto* component : std::initializer_list<juce::Component*> { &throwBar, &tailBar, &materialBar, &freezePads })
        component->repaint();
}

void VeskContent::updateHelpScrim()
{
    // The scrim belongs to the advanced view only; help mode in the simple view shows none.
    const bool show = ! simpleView && canvas.isHelpMode();

    // Nothing happens when visibility already matches, so this can be called after each view or
    // help change.
    if (show == helpScrim.isVisible())
        return;

    if (! show)
    {
        helpScrim.setVisible (false);
        return;
    }

    // The scrim covers the whole content and comes to the front without taking focus, then grabs
    // keyboard focus only if it is actually on screen.
    helpScrim.setBounds (getLocalBounds());
    helpScrim.setVisible (true);
    helpScrim.toFront (false);

    if (helpScrim.isShowing())
        helpScrim.grabKeyboardFocus();
}

} // namespace vesk
