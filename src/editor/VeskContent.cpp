// The main content: construction, teardown, skins and views.

#include "VeskContent.h"

#include "model/UserSettings.h"
#include "panels/VeskPanel.h"
#include "platform/Platform.h"
#include "processor/EditorServices.h"
#include "resources/EmbeddedResources.h"

namespace vesk
{

namespace
{

/** Decoded without the framework's image cache, which would keep the large decoded files. */
juce::Image imageFromResource (const char* name)
{
    int size = 0;

    if (const auto* data = getNamedResource (name, size); data != nullptr && size > 0)
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);

    return {};
}

} // namespace

//==============================================================================
VeskContent::VeskContent (vesk::EditorServices* p)
    : processor (p),
      canvas (*p),
      inputMeter (&p->getOutputMeters().inputPeak, &p->getOutputMeters().inputRms),
      outputMeter (&p->getOutputMeters().outputPeak, &p->getOutputMeters().outputRms)
{
    processor->editorOpened();
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (canvas);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    createControls();

    skinId = restoredSkinId (vesk::loadSkinIndex(), processor->getUiSkin());
    createSkinButton();

    {
        int size = 0;
        const auto* logo = getNamedResource ("korvi_logo_png", size);
        logoView.setSource (logo, logo != nullptr ? size : 0);
    }

    logoView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logoView);

    if (auto wordmark = imageFromResource ("vesk2_png"); wordmark.isValid())
        wordmarkImage = wordmark.getClippedImage ({ 48, 763, 1794, 415 }).convertedToFormat (juce::Image::SingleChannel);

    vesk::platform::releaseFreeHeapMemory(); // the decoded wordmark file is gone

    simpleView = processor->getUiView() != 0;

    createRemainingControls();
    connectCanvasCallbacks();
    skinButton.onClick = [this] { cycleSkin(); };
    viewButton.onClick = [this] { toggleView(); };
    connectButtonActions();
    refreshPresetName();
    applySkin();
    applyKnobHints();
    applyView();
    startTimer (33);
}

VeskContent::~VeskContent()
{
    stopTimer();
    canvas.closeEditNodeDialog();
    canvas.endOpenGestures();

    for (auto* gesture : { &morphGesture, &timeGesture, &rateGesture })
        gesture->end();

    releaseHandBindings();

    // Open popovers close after the content is gone, so their panels are made inert now.
    for (auto* slot : popoverSlots())
        detachAndDismiss (*slot);

    juce::PopupMenu::dismissAllActiveMenus();
    processor->editorClosed();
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

} // namespace vesk
