// The main content: construction, teardown, skins and views.

#include "VeskContent.h"

#include "lookandfeel/EmbeddedResources.h"
#include "model/UserSettings.h"
#include "panels/VeskPanel.h"
#include "processor/TavrinAudioProcessor.h"

namespace
{

juce::Image imageFromResource (const char* name)
{
    int size = 0;

    if (const auto* data = getNamedResource (name, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

juce::Colour scaledRgb (juce::Colour c, float factor)
{
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), c.getAlpha());
}

} // namespace

//==============================================================================
VeskContent::VeskContent (TavrinAudioProcessor* p)
    : processor (p),
      canvas (*p),
      inputMeter (&p->inputPeak, &p->inputRms),
      outputMeter (&p->outputPeak, &p->outputRms)
{
    processor->openEditorCount.fetch_add (1);
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (canvas);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    createControls();

    skinId = restoredSkinId (vesk::loadSkinIndex(), processor->getUiSkin());
    createSkinButton();

    logoImage = imageFromResource ("korvi_logo_png");
    logoView.setImage (logoImage, juce::RectanglePlacement::centred);
    logoView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logoView);

    if (auto wordmark = imageFromResource ("vesk2_png"); wordmark.isValid())
        wordmarkImage = wordmark.getClippedImage ({ 48, 763, 1794, 415 }).convertedToFormat (juce::Image::SingleChannel);

    simpleView = processor->getUiView() != 0;

    createRemainingControls();
    connectCanvasCallbacks();
    applySkin();
    appendKnobHints();
    applyView();
    startTimer (33);
}

VeskContent::~VeskContent()
{
    stopTimer();
    canvas.closeEditNodeDialog();
    canvas.endOpenGestures();

    for (auto** gesture : { &morphGestureParam, &timeGestureParam, &rateGestureParam })
    {
        if (*gesture != nullptr)
            (*gesture)->endChangeGesture();

        *gesture = nullptr;
    }

    releaseHandBindings();

    // Open popovers close after the content is gone, so their panels are made inert now.
    for (auto* slot : popoverSlots())
        detachAndDismiss (*slot);

    juce::PopupMenu::dismissAllActiveMenus();
    processor->openEditorCount.fetch_sub (1);
    setLookAndFeel (nullptr);
}

std::array<VeskContent::Popover*, 9> VeskContent::popoverSlots() noexcept
{
    return { &enginePanelBox, &stereoCharPanelBox, &keyPanelBox, &presetPanelBox, &savePanelBox,
             &storyPanelBox, &speedPanelBox, &lanePanelBox, &curvePanelBox };
}

//==============================================================================
int VeskContent::restoredSkinId (int settingsSkin, int stateSkin)
{
    return validSkinIdOrDefault (settingsSkin >= 0 ? settingsSkin : stateSkin);
}

void VeskContent::applySkin()
{
    palette = skinPaletteFor (skinId);

    lookAndFeel.setPalette (&palette);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, scaledRgb (palette[21], 20.0f / 27.0f));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, palette[5]);
    lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, palette[6]);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, palette.withAlphaByte (42, 230));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, palette[17]);
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, palette[5]);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, palette.withAlphaByte (7, 158));
    lookAndFeel.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000));
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));

    canvasPalette = canvasPaletteFor (palette);

    canvas.canvasPalette = &canvasPalette;
    canvas.mainPalette = &palette;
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

    processor->setUiSkin (skinId);

    repaint();
}

void VeskContent::applyPaletteToControls()
{
    for (auto* knob : knobList)
    {
        const auto group = knob->accentGroup;
        knob->slider.setColour (juce::Slider::rotarySliderFillColourId, palette[group >= 0 && group <= 5 ? 41 + group : 47]);
        knob->caption.setColour (juce::Label::textColourId, palette[49]);

        const bool hero = (bool) knob->slider.getProperties().getWithDefault ("hero", false);
        knob->valueLabel.setColour (juce::Label::textColourId, palette.withAlphaByte (49, hero ? 255 : 217));
        knob->valueLabel.setColour (juce::Label::textWhenEditingColourId, palette[49]);
        knob->valueLabel.setColour (juce::Label::outlineWhenEditingColourId, palette[49]);
        knob->valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, scaledRgb (palette[0], 10.0f / 11.0f));
    }

    for (auto* label : { &freezeLabel, &clipLabel, &glideArcLabel, &formantArcLabel, &wetArcLabel, &mixWetArcLabel,
                         &swirlArcLabel, &keyReadout })
        label->setColour (juce::Label::textColourId, palette[49]);

    for (auto* button : { &freezeButton, &clipButton })
        button->setColour (juce::TextButton::textColourOnId, palette[48]);

    for (auto* button : { &syncSwitch, &keySourceSwitch, &lfoSyncSwitch, &midiKeyButton, &undoButton, &redoButton,
                          &compareButton, &copyCompareButton })
    {
        button->setColour (juce::TextButton::textColourOffId, palette[49]);
        button->setColour (juce::TextButton::textColourOnId, palette[17]);
    }

    storyButton.setColour (juce::TextButton::textColourOffId, palette[49]);
    storyButton.setColour (juce::TextButton::textColourOnId, palette[48]);

    for (auto* button : { &presetNameButton, &presetPrevButton, &presetNextButton })
        button->setColour (juce::TextButton::textColourOffId, palette[17]);

    for (auto* button : { &resetLaneButton, &setBButton, &panicButton, &stopLoopButton, &stereoCharButton })
        button->setColour (juce::TextButton::textColourOffId, palette[49]);

    for (auto* box : { &divisionBox, &keyRootBox, &scaleBox, &lfoShapeBox, &lfoDivBox, &envTargetBox, &stereoModeBox,
                       &stereoMorphBox })
        box->setColour (juce::ComboBox::textColourId, palette[49]);

    compareButton.getProperties().set ("onCanvas", false);
    copyCompareButton.getProperties().set ("onCanvas", false);

    for (auto* component : std::initializer_list<juce::Component*> { &throwBar, &tailBar, &materialBar, &freezePads })
        component->repaint();
}

void VeskContent::applyView()
{
    if (canvas.simpleView != simpleView)
    {
        canvas.simpleView = simpleView;

        if (simpleView)
        {
            canvas.view = 0;
            auto& lanes = processor->getLaneModel();
            const int lane = juce::jlimit (0, 8, canvas.laneIndex());

            if (lanes.isNodesMode (lane))
                lanes.setNodesMode (lane, false);

            if (processor->getEditedStoryStep() >= 0)
                processor->endStepEdit (true);

            for (auto* r : { &canvas.nodesChipBounds, &canvas.storyStripBounds, &canvas.holdChipBounds,
                             &canvas.slopeChipBounds, &canvas.scopeChipBounds, &canvas.keyChipBounds })
                *r = {};

            canvas.hoveredTab = -1;
        }

        canvas.repaint();
    }

    resized();

    processor->setUiView (simpleView ? 1 : 0);

    updateHelpScrim();
    applyPaletteToControls();
    repaint();

    if (auto* parent = getParentComponent())
        parent->repaint();

    relayoutCountdown = 2;
}

void VeskContent::updateHelpScrim()
{
    const bool show = ! simpleView && canvas.helpMode;

    if (show == helpScrim.isVisible())
        return;

    if (! show)
    {
        helpScrim.setVisible (false);
        return;
    }

    helpScrim.setBounds (getLocalBounds());
    helpScrim.setVisible (true);
    helpScrim.toFront (false);

    if (helpScrim.isShowing())
        helpScrim.grabKeyboardFocus();
}
