// Renders the real editor on the real processor into PNG files, for looking at the interface without a
// screen. Run with --help for the options.

#include "canvas/CurveCommands.h"
#include "editor/TavrinAudioProcessorEditor.h"
#include "model/PresetLibrary.h"
#include "panels/CurvePanel.h"
#include "panels/PresetPanel.h"
#include "platform/Platform.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/CanvasAccess.h"
#include "support/ImageFiles.h"
#include "support/MouseEvents.h"
#include "support/ParameterAccess.h"
#include "support/ProcessorAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

using vesk::CurvePanel;
using vesk::PresetPanel;
using vesk::test::ProcessorAccess;

using vesk::VeskCanvas;
using vesk::VeskContent;

namespace
{
using vesk::test::writePng;


// Printed for --help and after any rejected option.
const char* const helpText =
    R"(vesk_editor_snapshot: renders the editor into PNG files.

Options:
  --out DIR            folder for the images (default: ./snapshots); created when missing
  --view V             simple, advanced or both (default: both)
  --skin S             a skin id 0..4, or all (default: all)
  --size W             1080, 2160 or both (default: both); the window width, height in proportion
  --popover NAME       also open a popover: preset, save, story, speed, lane, curve, engine,
                       stereo or key (default: none); the curve panel opens for a right-click
                       in the lane plot with the pointer resting on INVERT
  --canvas-view N      show canvas view N first: 0 Delay .. 8 Speed, 9 output EQ, 10 stereo image,
                       11 motion matrix, 12 reverse (default: 0), in either view
  --state S            also show a state: help (the help overlay, advanced view), bypassed,
                       story (a storyboard of five steps, the third being edited), storyplay
                       (the same storyboard playing), storydelete (the same storyboard with
                       the delete marks on), nodeschip (after a click on the NODES/BRUSH
                       chip), notice (after AUTO-SHAPE with a silent input), rowtip (with
                       --popover preset: the tooltip of the first result row whose tip has
                       three lines or more) or live (a held spectrum, the key and EQ overlays,
                       the scope, a modulation band and lit meters, as while playing)
                       (default: none)
  --pointer X,Y        rest the pointer on the canvas at X,Y (canvas units) for 1.7 s first, so
                       hover states, the hover help and the tab card show
  --user-preset NAME   first save the state as a user preset file of exactly this name (spaces
                       kept, no folder) and load it, so the preset button and the browser show it
  --home H             valid (default), or not-utf8: a HOME whose name is not UTF-8, so there is
                       no user folder and the preset and save panels say so
  --help               this text

Files are named editor-<view>-skin<S>-<W>[-<popover>][-view<N>][-<state>][-at<X>x<Y>][-nohome].png.
)";

// Every field left at its default is left out of the file name. canvasView -1 and pointer x -1
// mean that option was not given.
struct Options
{
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    juce::StringArray views { "simple", "advanced" };
    juce::Array<int> skins { 0, 1, 2, 3, 4 };
    juce::Array<int> widths { 1080, 2160 };
    juce::String popover;
    int canvasView = -1;
    juce::String state;
    juce::Point<int> pointer { -1, -1 };
    juce::String userPreset;
    bool homeNotUtf8 = false;
};

// Every option except --help takes the next argument as its value and consumes it. A missing
// value, an unknown option or a value outside the allowed set prints a message and returns false,
// and main then exits with 2.
bool parse (int argc, char** argv, Options& options)
{
    const juce::StringArray popovers { "preset", "save", "story", "speed", "lane", "curve", "engine", "stereo", "key" };
    const juce::StringArray states { "help", "bypassed", "story", "storyplay", "storydelete", "nodeschip", "notice", "rowtip", "live" };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Read ahead, but only when an argument follows, so the last argument never indexes past
        // argv.
        const juce::String value = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();

        // --help is checked before the missing-value test, so it works as the last argument too.
        if (arg == "--help" || arg == "-h")
        {
            std::cout << helpText;
            std::exit (0);
        }

        // Every option below needs a value; one that is last on the line has none.
        if (i + 1 >= argc)
        {
            std::cerr << "missing value for " << arg << "\n";
            return false;
        }

        // Skips the value just read, so the loop resumes at the next option.
        ++i;

        if (arg == "--out")
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--view" && (value == "simple" || value == "advanced"))
            options.views = { value };
        else if (arg == "--view" && value == "both")
            options.views = { "simple", "advanced" };
        else if (arg == "--skin" && value == "all")
            options.skins = { 0, 1, 2, 3, 4 };
        else if (arg == "--skin" && value.length() == 1 && value.containsOnly ("01234"))
            options.skins = { value.getIntValue() };
        else if (arg == "--size" && (value == "1080" || value == "2160"))
            options.widths = { value.getIntValue() };
        else if (arg == "--size" && value == "both")
            options.widths = { 1080, 2160 };
        else if (arg == "--popover" && popovers.contains (value))
            options.popover = value;
        else if (arg == "--state" && states.contains (value))
            options.state = value;
        else if (arg == "--pointer" && value.matchesWildcard ("*,*", true)
                 && value.removeCharacters (",").containsOnly ("0123456789") && value.length() > 2)
            options.pointer = { value.upToFirstOccurrenceOf (",", false, false).getIntValue(), value.fromFirstOccurrenceOf (",", false, false).getIntValue() };
        else if (arg == "--user-preset" && value.trim().isNotEmpty() && ! value.containsAnyOf ("/\\"))
            options.userPreset = value;
        else if (arg == "--home" && (value == "valid" || value == "not-utf8"))
            options.homeNotUtf8 = value == "not-utf8";
        else if (arg == "--canvas-view" && value.containsOnly ("0123456789") && value.isNotEmpty() && value.getIntValue() <= 12)
            options.canvasView = value.getIntValue();
        else
        {
            std::cerr << "bad option: " << arg << " " << value << "\n\n" << helpText;
            return false;
        }
    }

    return true;
}

// parse only lets known names through, and any other name opens nothing. The speed panel opens at
// the centre of the content in screen coordinates, and the lane panel over a 60 x 18 area at that
// same point.
void openPopover (VeskContent& content, const juce::String& name)
{
    const auto centreOnScreen = content.localPointToGlobal (content.getLocalBounds().getCentre());

    if (name == "preset")
        content.togglePresetPanel();
    else if (name == "save")
        content.showSavePresetPanel();
    else if (name == "story")
        content.toggleStoryPanel ({});
    else if (name == "speed")
        content.toggleSpeedPanel (centreOnScreen);
    else if (name == "lane")
        content.toggleLanePanel ({ centreOnScreen.x, centreOnScreen.y, 60, 18 });
    else if (name == "curve")
    {
        // A right-click in the lane plot (one paint lays the plot out), then the pointer rests on
        // INVERT, so the canvas shows that tool's preview.
        auto& canvas = content.canvas;
        canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
        const auto plot = vesk::test::CanvasAccess::lanePlotBounds (canvas);
        // The click lands 40% across and 35% down the lane plot.
        const auto ctx = canvas.makeCurveCtx ({ plot.getX() + plot.getWidth() * 0.4f, plot.getY() + plot.getHeight() * 0.35f });
        content.toggleCurvePanel (ctx);

        if (auto* box = content.curvePanelBox.getComponent())
            if (auto* panel = dynamic_cast<CurvePanel*> (box->getChildComponent (0)))
            {
                // The centre of the hit area for curveCommandTransform is where the pointer rests.
                const auto p = panel->hitFor (curveCommandTransform).bounds.getCentre();
                panel->mouseMove (vesk::test::mouseAt (*panel, p, juce::ModifierKeys(), 0));
            }
    }
    else if (name == "engine")
        content.toggleEnginePanel();
    else if (name == "stereo")
        content.toggleStereoCharPanel();
    else if (name == "key")
        content.toggleKeyPanel();
}

/** Shows the tooltip of the browser's first result row whose tip has three lines or more, over
    that row, as the tooltip window does when the pointer rests there. */
void showRowTooltip (VeskContent& content)
{
    // The browser exists only if --popover preset opened it; otherwise this returns without
    // showing anything.
    auto* box = content.presetPanelBox.getComponent();
    auto* panel = box != nullptr ? dynamic_cast<PresetPanel*> (box->getChildComponent (0)) : nullptr;

    if (panel == nullptr)
        return;

    // Row 0 of the side list selects ALL.
    panel->selectSideRow (0); // ALL: the pack's presets carry an author and tags
    auto& list = panel->getResultList();

    // The first row whose tip has three or more lines is used; if none has, nothing is shown.
    for (int row = 0; row < list.getModel()->getNumRows(); ++row)
    {
        const auto tip = list.getModel()->getTooltipForRow (row);

        if (juce::StringArray::fromLines (tip).size() >= 3)
        {
            // Scrolled into view first, so the row position read next lies inside the list.
            list.scrollToEnsureRowIsOnscreen (row);
            const auto rowArea = list.getRowPosition (row, true);
            content.tooltipWindow.displayTip (list.localPointToGlobal (rowArea.getCentre()), tip);
            return;
        }
    }
}

/** Five steps of different Delay and Speed curves; the third is edited, or the story plays, or
    neither (edit false). */
void buildStory (TavrinAudioProcessor& processor, bool play, bool edit = true)
{
    // Five steps are added, each after setting both lanes' 128-point tables. The third step, index
    // 2, is then edited, or the story plays at position 0.45; with play false and edit false,
    // neither happens.
    auto& lanes = processor.laneDocument().getLaneModel();
    float delay[128], speed[128];

    for (int step = 0; step < 5; ++step)
    {
        for (int i = 0; i < 128; ++i)
        {
            const float x = (float) i / 127.0f;
            // The delay table is a sine around 0.5 with amplitude 0.4, so it stays within
            // 0.1..0.9. Its frequency grows with the step.
            delay[i] = 0.5f + 0.4f * std::sin (juce::MathConstants<float>::twoPi * x * (float) (step + 1) * 0.5f + (float) step);
            // The speed table slopes down by 0.3 times step % 3. Steps 0 and 3 stay flat at 0.75,
            // and step 2 falls to 0.15 at the end of the table.
            speed[i] = 0.75f - 0.3f * x * (float) (step % 3);
        }

        lanes.setLaneTable (vesk::Lane::delay, delay);
        lanes.setLaneTable (vesk::Lane::speed, speed);
        processor.getStoryboard().addStep();
    }

    if (play)
    {
        processor.getStoryboard().setStoryPlaying (true);
        ProcessorAccess::display (processor).storyPosition.store (0.45f);
    }
    else if (edit)
    {
        processor.getStoryboard().beginStepEdit (2);
    }
}

/** What the editor shows while audio plays, held still: a spectrum (HOLD on), the key overlay, an
    EQ band, the scope, the Delay lane's modulation band, lit meters and gain reduction. */
void showLiveState (TavrinAudioProcessor& processor, VeskContent& content)
{
    // A parameter that cannot be set is reported on stderr, and the rest of the scene is still
    // built.
    const auto set = [&processor] (const char* id, float plain)
    {
        if (! vesk::test::trySetPlain (processor, id, plain))
            std::cerr << "no parameter \"" << id << "\"\n";
    };

    set ("eq2Gain", 6.0f);
    set ("keyreach", 1.0f);
    set ("keylock", 0.8f);
    set ("mod_lfo1_dly", 0.3f);
    set ("clipmode", 1.0f);

    auto& canvas = content.canvas;
    vesk::test::CanvasAccess::spectrumHoldOn (canvas) = true;
    vesk::test::CanvasAccess::keyOverlayOn (canvas) = true;
    vesk::test::CanvasAccess::scopeOn (canvas) = true;

    for (int i = 0; i < 128; ++i)
    {
        // A Gaussian bump of width 18 centred on bin 50. At bin 50 it is 1, so the shown input
        // there is 84 and the input peak is 146.
        const float bump = std::exp (-std::pow (((float) i - 50.0f) / 18.0f, 2.0f));
        vesk::test::CanvasAccess::shownInput (canvas)[i] = 80.0f * bump + 4.0f;
        vesk::test::CanvasAccess::shownDelay (canvas)[i] = 30.0f * bump + 2.0f + 6.0f * std::sin ((float) i * 0.9f) * std::sin ((float) i * 0.9f);
        vesk::test::CanvasAccess::inputPeak (canvas)[i] = 140.0f * bump + 6.0f;
        // The delay spectrum is a copy of the shown delay values.
        vesk::test::CanvasAccess::delaySpectrum (canvas)[i] = vesk::test::CanvasAccess::shownDelay (canvas)[i];
    }

    // Fills both scope buffers with sines; the right channel is smaller and shifted by 0.6
    // radians.
    for (int i = 0; i < (int) ProcessorAccess::outputStage (processor).meters.scopeLeft.size(); ++i)
    {
        const float t = (float) i * 0.05f;
        ProcessorAccess::outputStage (processor).meters.scopeLeft[(size_t) i].store (0.5f * std::sin (t));
        ProcessorAccess::outputStage (processor).meters.scopeRight[(size_t) i].store (0.4f * std::sin (t + 0.6f));
    }

    ProcessorAccess::outputStage (processor).meters.correlation.store (0.62f);
    ProcessorAccess::outputStage (processor).meters.inputPeak.store (0.7f);
    ProcessorAccess::outputStage (processor).meters.inputRms.store (0.35f);
    ProcessorAccess::outputStage (processor).meters.outputPeak.store (1.0f);
    ProcessorAccess::outputStage (processor).meters.outputRms.store (0.5f);
    ProcessorAccess::outputStage (processor).meters.limiterGain.store (0.5f);
}

/** Saves the state as a user preset, gives its file exactly the name asked for (the save itself
    would clean it) and loads it. */
bool loadUserPresetNamed (TavrinAudioProcessor& processor, const juce::String& name)
{
    // Saved under a placeholder name. saved is the name the library actually used, and empty means
    // the save failed.
    const auto saved = processor.library().saveUserPreset ("snapshot-preset");
    const auto folder = vesk::presetsFolder();
    const auto target = folder.getChildFile (name + ".xml");

    // An existing file with the target name is deleted first; if that fails, nothing is moved.
    if (saved.isEmpty() || (target.existsAsFile() && ! target.deleteFile()))
        return false;

    // The file is renamed to the exact name asked for, then loaded by that name.
    return folder.getChildFile (saved + ".xml").moveFileTo (target) && processor.library().loadUserPreset (name);
}

/** A press and release in the middle of one of the canvas's regions, after one paint has laid
    the regions out. */
void clickCanvas (VeskCanvas& canvas, juce::Rectangle<float>& (*region) (VeskCanvas&))
{
    // The snapshot paints once so the region rectangles are laid out before the centre of the
    // chosen one is read.
    canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    const auto p = region (canvas).getCentre();
    const auto e = vesk::test::mouseAt (canvas, p, juce::ModifierKeys());
    canvas.mouseDown (e);
    canvas.mouseUp (e);
}

} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for bad options, 1 when the output folder cannot be made or any image fails to
    // write, 0 otherwise.
    Options options;

    if (! parse (argc, argv, options))
        return 2;

    // The processor installs its preset pack into the user folder: give it a temporary one.
    auto home = juce::File::createTempFile ("vesk-snapshot-home");
    // A temporary home for this run, deleted at the end.
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    if (options.homeNotUtf8)
    {
        ::setenv ("HOME", (home.getFullPathName().toStdString() + "/\xc0\x80" "home").c_str(), 1);
        // The HOME set just above is never created.
        vesk::platform::keepFrameworkFontsOffUserFolders();
    }

    int failures = 0;

    {
        // The JUCE initialiser's scope closes before the temporary home is deleted below.
        juce::ScopedJuceInitialiser_GUI gui;

        if (! options.out.createDirectory())
        {
            std::cerr << "cannot create " << options.out.getFullPathName() << "\n";
            return 1;
        }

        for (const auto& view : options.views)
        {
            for (auto skin : options.skins)
            {
                for (auto width : options.widths)
                {
                    // A fresh processor for each image, so nothing from one view, skin or width
                    // carries into the next.
                    auto processorOwner = std::make_unique<TavrinAudioProcessor>();
                    auto& processor = *processorOwner;
                    // 1 selects the simple view and 0 the advanced one.
                    processor.parameterServices().setUiView (view == "simple" ? 1 : 0);

                    if (options.userPreset.isNotEmpty() && ! loadUserPresetNamed (processor, options.userPreset))
                        std::cerr << "cannot save and load the user preset \"" << options.userPreset << "\"\n";

                    auto editor = std::make_unique<TavrinAudioProcessorEditor> (processor.editorServices());
                    auto& content = editor->getContent();
                    // With the timer stopped, the content only updates through the explicit
                    // timerCallback after sizing.
                    content.stopTimer();

                    content.skinId = skin;
                    content.applySkin();

                    // In the advanced view the canvas view is chosen before the size is set.
                    if (options.canvasView >= 0 && view == "advanced")
                        content.canvas.setView (options.canvasView);

                    // edit is true only for "story"; "storyplay" plays the story, and
                    // "storydelete" neither edits nor plays before turning the delete marks on.
                    if (options.state == "story" || options.state == "storyplay" || options.state == "storydelete")
                        buildStory (processor, options.state == "storyplay", options.state == "story");

                    if (options.state == "storydelete")
                        vesk::test::CanvasAccess::setStepDeleteMode (content.canvas, true);

                    if (options.state == "bypassed")
                        if (auto* bypass = processor.getParameterTree().getParameter ("bypass"))
                            bypass->setValueNotifyingHost (1.0f);

                    if (options.state == "live")
                        showLiveState (processor, content);

                    // The height keeps the window's proportion: 1080 gives 700 and 2160 gives
                    // 1400.
                    editor->setSize (width, width * 700 / 1080);
                    content.timerCallback();

                    if (options.state == "help")
                    {
                        content.canvas.setHelpMode (true);
                        content.updateHelpScrim();
                    }

                    // The simple view shows the Delay lane; a canvas view asked for is shown there too.
                    if (options.canvasView >= 0 && view == "simple")
                        content.canvas.setView (options.canvasView);

                    if (options.state == "nodeschip")
                        clickCanvas (content.canvas, [] (VeskCanvas& c) -> juce::Rectangle<float>& { return vesk::test::CanvasAccess::nodesChipBounds (c); });

                    if (options.state == "notice")
                        content.autoShapeButton.onClick();

                    if (options.popover.isNotEmpty())
                        openPopover (content, options.popover);

                    if (options.state == "rowtip")
                        showRowTooltip (content);

                    // A fake clock starts at 100000. One paint stores the hover regions, the
                    // pointer moves in, and the clock advances 1700 ms, so the final render sees
                    // the pointer as having rested for 1.7 s.
                    if (options.pointer.x >= 0)
                    {
                        // One paint stores the regions the hover code tests; then the pointer rests.
                        juce::uint32 now = 100000;
                        auto& canvas = content.canvas;
                        vesk::test::CanvasAccess::clock (canvas) = [&now] { return now; };
                        editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                        const auto p = options.pointer.toFloat();
                        canvas.mouseMove (vesk::test::mouseAt (canvas, p, juce::ModifierKeys(), 0));
                        now += 1700;
                    }

                    // The final render, made after every chosen state and popover is in place.
                    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

                    // For example, view advanced, skin 2, width 1080, popover preset, canvas view
                    // 3, state live and a pointer at 120,45 give the name
                    // editor-advanced-skin2-1080-preset-view3-live-at120x45.
                    auto name = "editor-" + view + "-skin" + juce::String (skin) + "-" + juce::String (width);

                    if (options.popover.isNotEmpty())
                        name << "-" << options.popover;

                    if (options.canvasView >= 0)
                        name << "-view" << options.canvasView;

                    if (options.state.isNotEmpty())
                        name << "-" << options.state;

                    if (options.pointer.x >= 0)
                        name << "-at" << options.pointer.x << "x" << options.pointer.y;

                    if (options.homeNotUtf8)
                        name << "-nohome";

                    const auto file = options.out.getChildFile (name + ".png");

                    // Each written file's path is printed; a failed write only raises the failure
                    // count, and the loop goes on.
                    if (writePng (image, file))
                        std::cout << file.getFullPathName() << "\n";
                    else
                        ++failures;

                    // The editor is destroyed before the processor it was built from, which goes
                    // at the end of this iteration.
                    editor.reset();
                }
            }
        }

        // Objects registered for deletion at shutdown are freed while JUCE is still initialised.
        juce::DeletedAtShutdown::deleteAll();
    }

    // Deleted after JUCE has shut down, so nothing in the temporary home is still in use.
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
