// The standalone application (built into the Standalone target only, with
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP). It is the framework's standalone application with these
// changes: the settings file is checked with the program's own XML guard before the framework's
// properties reader parses it (a refused file is renamed aside and the application starts with
// defaults), and it is written through the program's safe writer whenever a setting changes; a
// first start opens JACK when a JACK server runs; the window runs a StandaloneSession (settings
// kept while running, the audio device watched and reopened, a MIDI input of its own, the state
// file choosers) and shows a notice above the editor while the audio device is stopped; the window
// tells the window manager its smallest and largest size, taken from the editor's constrainer, so
// that resizing it from outside cannot cut the editor off; and the window keeps itself inside the
// screen's user area when its size changes. Without a user folder (a HOME that is not UTF-8, see
// platform::userFolderProblem) no settings file is read or written and the framework's own file
// browser, which would look up HOME unchecked, is never opened.

#include "DeviceStoppedNotice.h"
#include "StandaloneSession.h"
#include "WindowSizeHints.h"
#include "editor/EditorArtwork.h"
#include "lookandfeel/VeskFonts.h"
#include "panels/EnginePanel.h"
#include "platform/HeapReuse.h"
#include "platform/Platform.h"
#include "platform/StartupTrace.h"
#include "processor/EditorServices.h"
#include "processor/StandaloneAudioDevices.h"
#include "processor/StandaloneSettings.h"
#include "processor/StandaloneSettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>
#include <future>
#include <memory>
#include <system_error>

namespace vesk::standalone
{

namespace
{
/** The framework's standalone window, telling the window manager its size limits, running the
    session and showing the notice of a stopped audio device between the title bar and the
    content. */
class StandaloneWindow : public juce::StandaloneFilterWindow,
                         private juce::Timer
{
public:
    /** preferredDevice: the device a first start opens (findPreferredJackDevice). */
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings, const juce::String& preferredDevice)
        : juce::StandaloneFilterWindow (title,
                                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                        settings,
                                        false,
                                        preferredDevice)
    {
        Component::addChildComponent (deviceNotice);
        session = std::make_unique<StandaloneSession> (*pluginHolder, preferredDevice, [this]
                                                       { updateDeviceNotice(); });
        updateDeviceNotice();
    }

    ~StandaloneWindow() override
    {
        stopTimer();
        session = nullptr; // before the framework's window takes the plug-in holder down
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();

        if (deviceNotice.isVisible())
        {
            const auto border = getContentComponentBorder();
            const auto height = deviceNotice.getPreferredHeight();
            deviceNotice.setBounds (border.getLeft(), border.getTop() - height, getWidth() - border.getLeftAndRight(), height);
        }

        fitPending = true;
        startTimer (50);
    }

    /** The content sits below the notice while it shows. */
    juce::BorderSize<int> getContentComponentBorder() override
    {
        auto border = juce::StandaloneFilterWindow::getContentComponentBorder();

        if (deviceNotice.isVisible())
            border.setTop (border.getTop() + deviceNotice.getPreferredHeight());

        return border;
    }

    void visibilityChanged() override
    {
        juce::StandaloneFilterWindow::visibilityChanged();
        fitPending = true;
        startTimer (50);
    }

    /** Runs after the window and everything in it were painted: marks the first paint that drew the
        whole editor, for the start-up trace. */
    void paintOverChildren (juce::Graphics& g) override
    {
        juce::StandaloneFilterWindow::paintOverChildren (g);

        if (editorPainted || ! vesk::platform::isStartupTraced())
            return;

        auto* processor = getAudioProcessor();
        auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;

        if (editor == nullptr || ! editor->isShowing() || editor->getLocalBounds().isEmpty())
            return;

        if (g.getClipBounds().contains (getLocalArea (editor, editor->getLocalBounds())))
        {
            editorPainted = true;
            vesk::platform::traceStartup ("painted");
        }
    }

private:
    bool editorPainted = false;
    DeviceStoppedNotice deviceNotice {
        [this]
        {
            auto* source = dynamic_cast<vesk::EditorServicesSource*> (getAudioProcessor());
            return vesk::skinPaletteFor (source != nullptr ? source->editorServices().parameters.getUiSkin() : vesk::defaultSkinId);
        },
        [this]
        {
            if (session != nullptr)
                session->retryAudioDevice();

            updateDeviceNotice();
        }
    };
    std::unique_ptr<StandaloneSession> session;

    /** Shows the notice while the device is stopped; the window grows by its height, so that
        the editor keeps its size. */
    void updateDeviceNotice()
    {
        if (session == nullptr)
            return;

        const auto& watch = session->getDeviceWatch();
        const auto show = watch.isStopped();
        deviceNotice.setDevice (watch.describeDevice(), watch.getLastRetryError().isNotEmpty(), watch.neverStarted());

        if (show == deviceNotice.isVisible())
            return;

        auto* content = getContentComponent();
        auto* processor = getAudioProcessor();

        // Sized for the editor as it is now; it keeps that size while it shows.
        if (auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr)
            deviceNotice.setScale ((float) editor->getWidth() / 1080.0f);

        deviceNotice.setVisible (show);

        if (content != nullptr)
            setContentComponentSize (content->getWidth(), content->getHeight());

        resized();
    }

    /** The framework's menu, with the state file choosers of the session. Without a user folder
        they are offered only when the system's file dialog can be used: the framework's own file
        browser looks up the home folder from HOME itself, unchecked. */
    void buttonClicked (juce::Button*) override
    {
        const bool canChoose = platform::userFolderProblem().isEmpty() || juce::FileChooser::isPlatformDialogAvailable();
        juce::PopupMenu m;
        m.addItem (1, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (2, TRANS ("Save current state..."), canChoose);
        m.addItem (3, TRANS ("Load a saved state..."), canChoose);
        m.addSeparator();
        m.addItem (4, TRANS ("Reset to default state"));

        m.showMenuAsync (juce::PopupMenu::Options(),
                         juce::ModalCallbackFunction::forComponent (menuChosen, this));
    }

    static void menuChosen (int result, StandaloneWindow* window)
    {
        if (window == nullptr || window->session == nullptr)
            return;

        switch (result)
        {
            case 1:
                window->pluginHolder->showAudioSettingsDialog();
                break;
            case 2:
                window->session->askUserToSaveState();
                break;
            case 3:
                window->session->askUserToLoadState();
                break;
            case 4:
                window->resetToDefaultState();
                break;
            default:
                break;
        }
    }


    /** The framework writes the window's hints whenever it moves or sizes the window itself (on a
        connection of its own), which drops the limits: they are set shortly after every change of
        size and checked once a second. Shortly after a change of size the window is also fitted to
        the screen. */
    void timerCallback() override
    {
        updateSizeHints();

        if (deviceNotice.isVisible())
            deviceNotice.refreshSkin();

        if (fitPending && isOnDesktop() && isShowing())
        {
            fitPending = false;
            fitToUserArea();
        }

        startTimer (1000);
    }

    /** The window, with its frame, inside the user area of its display. The framework places the
        window before it has its final size (the input notice grows it later), so it may end off
        the screen; a window larger than the user area first gets a smaller editor, down to the
        editor's smallest size, and then starts at the area's top left. */
    void fitToUserArea()
    {
        auto* peer = getPeer();
        auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());

        if (peer == nullptr || display == nullptr)
            return;

        const auto area = display->userArea;
        juce::BorderSize<int> frame;

        if (const auto frameSize = peer->getFrameSizeIfPresent())
            frame = *frameSize;

        const auto outer = frame.addedTo (getBounds());

        if (outer.getWidth() > area.getWidth() || outer.getHeight() > area.getHeight())
        {
            auto* processor = getAudioProcessor();

            if (auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr)
            {
                // The window then changes size, and this runs again for the new size.
                const juce::Point<int> around { outer.getWidth() - editor->getWidth(), outer.getHeight() - editor->getHeight() };
                const auto size = vesk::editorSizeForUiScale (editor->getWidth() / 1080.0, area, around);

                if (size.x < editor->getWidth())
                {
                    editor->setSize (size.x, size.y);
                    return;
                }
            }
        }

        const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - outer.getWidth()), outer.getX());
        const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - outer.getHeight()), outer.getY());

        if (x != outer.getX() || y != outer.getY())
            setTopLeftPosition (x + frame.getLeft(), y + frame.getTop());
    }

    /** The window's limits are the editor's, plus what lies around the editor (title bar, frame and
        the input-muted notice). */
    void updateSizeHints()
    {
        auto* processor = getAudioProcessor();
        auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
        auto* limits = editor != nullptr ? editor->getConstrainer() : nullptr;
        auto* content = getContentComponent();

        if (limits == nullptr || content == nullptr || ! isOnDesktop() || ! isShowing())
            return;

        // Taken from the frame and the editor's place in the content, not from the window's size: a
        // window made smaller than the editor from outside must not lower the limits with it.
        const auto frame = getContentComponentBorder();
        const auto editorTop = content->getLocalArea (editor, editor->getLocalBounds()).getY();
        const auto around = frame.getLeftAndRight();
        const auto aboveBelow = frame.getTopAndBottom() + juce::jmax (0, editorTop);

        setWindowSizeLimits (*this,
                             { limits->getMinimumWidth() + around, limits->getMinimumHeight() + aboveBelow },
                             { limits->getMaximumWidth() + around, limits->getMaximumHeight() + aboveBelow });
    }

    bool fitPending = false;
};

/** The framework's standalone application, with the settings file checked before it is read. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        vesk::platform::traceStartup ("application");
        vesk::platform::keepFreedHeapForReuse();

        vesk::platform::keepFrameworkFontsOffUserFolders();

        // The framework's settings file: ~/.config/Vesk.settings on Linux, from the checked home
        // (the framework would expand "~" from HOME itself); none without a user folder.
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        const auto home = platform::userHomeFolder();
        options.folderName = home == juce::File() ? juce::String() : home.getChildFile (".config").getFullPathName();
#else
        options.folderName = "";
#endif
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        vesk::platform::traceStartup ("initialise");

        // Started before the display is set up (the framework then waits for the desktop's theme
        // query, a process of its own): neither needs the display or the message thread, and
        // nothing else touches the JACK library or the framework's font list until both are done.
        auto jackScan = startAhead<juce::String> ([]
                                                  { return findPreferredJackDevice(); });
        auto typefaces = startAhead<bool> ([]
                                           { return vesk::VeskFonts::getTypeface (false) != nullptr
                                                    && vesk::VeskFonts::getTypeface (true) != nullptr; });

        vesk::EditorArtwork::startAhead(); // the window's editor takes it
        vesk::platform::traceStartup ("artwork-started");
        auto* settings = openSettings();
        vesk::platform::traceStartup ("settings");
        typefaces.wait();
        const auto jack = jackScan.get();
        vesk::platform::traceStartup ("jack-scanned");
        mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(), settings, jack);
        vesk::platform::traceStartup ("window");
        mainWindow->setVisible (true);
        vesk::platform::traceStartup ("visible");
    }

    void shutdown() override
    {
        mainWindow = nullptr;

        if (settingsFile != nullptr)
            settingsFile->writeIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    /** Runs work on a thread of its own, or here and now when no thread can be had; the future
        gives its result. */
    template <typename Result>
    static std::future<Result> startAhead (const std::function<Result()>& work)
    {
        try
        {
            return std::async (std::launch::async, work);
        }
        catch (const std::system_error&)
        {
            std::promise<Result> done;
            done.set_value (work());
            return done.get_future();
        }
    }

    /** Checks the settings files the framework would read (the user's, and the common one it falls
        back to, which is only read) and opens them; when one is refused and stays in place, the
        application runs on defaults held in memory and saves nothing over it. */
    juce::PropertySet* openSettings()
    {
        auto common = options;
        common.commonToAllUsers = true;
        // Without a user folder no settings file is looked up, read or written.
        bool usable = platform::userFolderProblem().isEmpty();

        for (const auto& file : usable ? juce::Array<juce::File> { options.getDefaultFile(), common.getDefaultFile() } : juce::Array<juce::File>())
        {
            juce::File aside;
            const auto check = checkStandaloneSettingsFile (file, &aside);

            if (check == SettingsFileCheck::movedAside)
                juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " was not read; it is kept as " + aside.getFullPathName());

            usable = usable && check != SettingsFileCheck::unusable;
        }

        if (usable)
        {
            auto commonReadOnly = common;
            commonReadOnly.doNotSave = true;
            commonSettings = std::make_unique<juce::PropertiesFile> (commonReadOnly);
            settingsFile = std::make_unique<StandaloneSettingsFile> (options);
            settingsFile->setFallbackPropertySet (commonSettings.get());
            return settingsFile.get();
        }

        auto inMemory = options;
        inMemory.doNotSave = true;
        fallbackSettings = std::make_unique<juce::PropertiesFile> (juce::File(), inMemory);
        return fallbackSettings.get();
    }

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> commonSettings;
    std::unique_ptr<StandaloneSettingsFile> settingsFile;
    std::unique_ptr<juce::PropertiesFile> fallbackSettings;
    std::unique_ptr<StandaloneWindow> mainWindow;
};
} // namespace

} // namespace vesk::standalone

START_JUCE_APPLICATION (vesk::standalone::StandaloneApp)
