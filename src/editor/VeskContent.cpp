// The main content: construction, teardown, skins and views.

#include "VeskContent.h"

#include "model/UserSettings.h"
#include "panels/VeskPanel.h"

namespace vesk
{

//==============================================================================
VeskContent::VeskContent (const vesk::EditorServices& servicesToUse)
    : services (servicesToUse),
      canvas (services.parameters, services.lanes, services.storyboard, services.display),
      inputMeter (&services.display.getOutputMeters().inputPeak, &services.display.getOutputMeters().inputRms),
      outputMeter (&services.display.getOutputMeters().outputPeak, &services.display.getOutputMeters().outputRms)
{
    services.audio.editorOpened();

    // The large images are made on threads of their own while the rest is built.
    artwork.start();
    {
        int size = 0;
        const auto* logo = vesk::EditorArtwork::logoFile (size);
        logoView.setSource (logo, size, std::move (artwork.logo));
    }
    wordmarkSize = vesk::EditorArtwork::wordmarkSize(); // the layout needs only its size
    presetCache.setLibraryWait ([&library = services.library]
                                { library.waitForPresetLibrary(); });
    presetCache.setListingHandler ([&library = services.library] (const juce::StringArray& paths)
                                   { library.noteListedPresets (paths); });

    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (canvas);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    createControls();

    skinId = restoredSkinId (vesk::loadSkinIndex(), services.parameters.getUiSkin());
    createSkinButton();

    logoView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logoView);

    simpleView = services.parameters.getUiView() != 0;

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
    services.audio.editorClosed();
    setLookAndFeel (nullptr);
}

const juce::Image& VeskContent::wordmark()
{
    if (artwork.wordmark.isPending())
        wordmarkImage = artwork.wordmark.take();

    return wordmarkImage;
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
