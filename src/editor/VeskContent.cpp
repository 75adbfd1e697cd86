// The main content: construction, teardown, skins and views.

#include "VeskContent.h"

#include "model/UserSettings.h"
#include "panels/VeskPanel.h"
#include "resources/EmbeddedResources.h"

namespace vesk
{

namespace
{
/** An embedded image through the framework's image cache, so that every editor shares one decoded
    copy; null when it is missing or does not decode. */
juce::Image imageFromResource (const char* name)
{
    int size = 0;

    // getNamedResource fills size, so a missing name or an empty resource leaves the cache
    // untouched and returns a null image.
    if (const auto* data = getNamedResource (name, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

/** The wordmark's area of its embedded file. */
const juce::Rectangle<int> wordmarkArea { 48, 763, 1794, 415 };
} // namespace

//==============================================================================
VeskContent::VeskContent (const vesk::EditorServices& servicesToUse)
    : services (servicesToUse),
      canvas (services.parameters, services.lanes, services.storyboard, services.display),
      inputMeter (&services.display.getOutputMeters().inputPeak, &services.display.getOutputMeters().inputRms),
      outputMeter (&services.display.getOutputMeters().outputPeak, &services.display.getOutputMeters().outputRms)
{
    // Paired with editorClosed in the destructor, so the audio side sees each open editor exactly
    // once.
    services.audio.editorOpened();

    artwork.start();
    // The lambdas keep a reference to the library service, which outlives the content and
    // therefore the cache.
    presetCache.setLibraryWait ([&library = services.library]
                                { library.waitForPresetLibrary(); });
    presetCache.setListingHandler ([&library = services.library] (const juce::StringArray& paths)
                                   { library.noteListedPresets (paths); });

    // Set before any child is added, so every control is created under this look and feel.
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (canvas);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    createControls();

    skinId = restoredSkinId (vesk::loadSkinIndex(), services.parameters.getUiSkin());
    createSkinButton();

    logoImage = imageFromResource ("korvi_logo_png");
    logoView.setImage (logoImage, juce::RectanglePlacement::centred);
    logoView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logoView);

    // Only the wordmark's area is kept, as alpha only; a missing or undecodable file leaves
    // wordmarkImage null.
    if (const auto wordmark = imageFromResource ("vesk2_png"); wordmark.isValid())
        wordmarkImage = wordmark.getClippedImage (wordmarkArea).convertedToFormat (juce::Image::SingleChannel);

    // Any non-zero stored view starts the content in the simple view.
    simpleView = services.parameters.getUiView() != 0;

    createRemainingControls();
    connectCanvasCallbacks();
    skinButton.onClick = [this] { cycleSkin(); };
    viewButton.onClick = [this] { toggleView(); };
    connectButtonActions();
    refreshPresetName();
    // Runs after every control and callback exists, because the skin, hints and view are applied
    // to all of them.
    applySkin();
    applyKnobHints();
    applyView();
    startTimer (33);
}

VeskContent::~VeskContent()
{
    // Stopped first so that no display tick runs against half-torn-down controls.
    stopTimer();
    canvas.closeEditNodeDialog();
    canvas.endOpenGestures();

    // Open drags are ended before releaseHandBindings disconnects the sliders' callbacks.
    for (auto* gesture : { &morphGesture, &timeGesture, &rateGesture })
        gesture->end();

    releaseHandBindings();

    // Open popovers close after the content is gone, so their panels are made inert now.
    for (auto* slot : popoverSlots())
        detachAndDismiss (*slot);

    juce::PopupMenu::dismissAllActiveMenus();
    services.audio.editorClosed();
    // The children still point at lookAndFeel, so it is detached here before the members are
    // destroyed.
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
    // A negative settings skin means none is saved; for example, (-1, 3) tries 3, and (2, 3) tries
    // 2.
    return validSkinIdOrDefault (settingsSkin >= 0 ? settingsSkin : stateSkin);
}

} // namespace vesk
