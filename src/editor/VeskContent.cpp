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

/** The wordmark's area of its embedded file. */
const juce::Rectangle<int> wordmarkArea { 48, 763, 1794, 415 };

/** The wordmark as a mask, decoded without the framework's image cache, which would keep the large
    decoded file. Any thread. */
juce::Image decodeWordmark (const void* png, int size)
{
    juce::Image mask;

    if (auto file = juce::ImageFileFormat::loadFrom (png, (size_t) size); file.isValid())
        mask = file.getClippedImage (wordmarkArea).convertedToFormat (juce::Image::SingleChannel);

    vesk::platform::releaseFreeHeapMemory(); // the decoded file is gone
    return mask;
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

    // The two large embedded images are decoded on threads of their own while the rest is built.
    {
        int size = 0;
        const auto* logo = getNamedResource ("korvi_logo_png", size);
        logoView.setSource (logo, logo != nullptr ? size : 0);
    }

    {
        int size = 0;

        if (const auto* png = getNamedResource ("vesk2_png", size); png != nullptr && size > 0)
        {
            // The layout needs only its size: the area as the decoder clips it to the file.
            const auto fileSize = vesk::ui::LogoView::pngSize (png, size);
            const auto clipped = wordmarkArea.getIntersection ({ fileSize.x, fileSize.y });
            wordmarkSize = { clipped.getWidth(), clipped.getHeight() };
            wordmarkDecode.start ([png, size]
                                  { return decodeWordmark (png, size); });
        }
    }

    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (canvas);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    createControls();

    skinId = restoredSkinId (vesk::loadSkinIndex(), processor->getUiSkin());
    createSkinButton();

    logoView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logoView);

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

const juce::Image& VeskContent::wordmark()
{
    if (wordmarkDecode.isPending())
        wordmarkImage = wordmarkDecode.take();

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
