#pragma once

#include "ContentKnobTable.h"
#include "EditorArtwork.h"
#include "LogoView.h"
#include "VuMeter.h"
#include "controls/FreezePads.h"
#include "controls/HelpScrim.h"
#include "controls/KnobArc.h"
#include "controls/KnobBlock.h"
#include "controls/MixLockButton.h"
#include "controls/SegBar.h"
#include "controls/ShimIntervalField.h"
#include "canvas/VeskCanvas.h"
#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskLookAndFeel.h"
#include "model/ParameterGesture.h"
#include "model/ParameterIds.h"
#include "panels/PresetLibraryCache.h"
#include "processor/EditorServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk
{

class VeskPanel;
class PresetPanel;
class SavePresetPanel;
class StoryPanel;
class SpeedPanel;
class LanePanel;
class CurvePanel;
class EnginePanel;
class StereoCharPanel;
class KeyPanel;

/** The whole user interface, laid out in a fixed 1080 x 700 design space that the editor shell
    scales. One per open editor; message thread only. It keeps the processor's services
    (EditorServices), which outlive it, and hands each part only the services it uses.

    The implementation is split by concern: VeskContent.cpp (construction, teardown), VeskContentViews.cpp (views and skins),
    VeskContentControls.cpp (controls and bindings), VeskContentLayout.cpp (resized),
    VeskContentTimer.cpp (the 33 ms display timer), VeskContentActions.cpp (popovers and button
    actions), VeskContentPaint.cpp (painting).

    Members are public so the editor's tools and tests can reach them; only the editor shell
    constructs a content. Their declaration order is also the order in which they are destroyed
    (in reverse): attachments before their controls, the canvas after every control, the look and
    feel last. */
class VeskContent : public juce::Component,
                    public juce::Timer
{
public:
    using KnobArc = vesk::ui::KnobArc;
    using MixLockButton = vesk::ui::MixLockButton;
    using ShimIntervalField = vesk::ui::ShimIntervalField;
    using SegBar = vesk::ui::SegBar;
    using FreezePads = vesk::ui::FreezePads;
    using HelpScrim = vesk::ui::HelpScrim;
    using HelpSection = vesk::ui::HelpSection;
    using KnobBlock = vesk::ui::KnobBlock;
    using VuMeter = vesk::ui::VuMeter;

    /** The design space every child is laid out in. */
    static constexpr int designWidth = 1080, designHeight = 700;
    using PresetPanel = vesk::PresetPanel;
    using StoryPanel = vesk::StoryPanel;
    using SpeedPanel = vesk::SpeedPanel;
    using LanePanel = vesk::LanePanel;
    using CurvePanel = vesk::CurvePanel;
    using EnginePanel = vesk::EnginePanel;
    using StereoCharPanel = vesk::StereoCharPanel;
    using KeyPanel = vesk::KeyPanel;
    using ButtonAttachment = juce::ButtonParameterAttachment;
    using ComboBoxAttachment = juce::ComboBoxParameterAttachment;
    using Popover = juce::Component::SafePointer<juce::Component>;

    explicit VeskContent (const vesk::EditorServices& servicesToUse);
    ~VeskContent() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    //==============================================================================
    // Construction (VeskContentControls.cpp): the controls, in the order of the construction list

    /** Steps 5 to 10: knobs, arcs, icons, hand bindings, switches, buttons, combo boxes, labels, up
        to the preset name button. */
    void createControls();
    /** The parts of createControls, in its order. */
    void createKnobs();
    void createArcs();
    void bindMorphAndModes();
    void createFreezeAndClip();
    void createSwitchesAndActionButtons();
    void createChoiceControls();
    void createToolChips();
    void setRemainingTooltips();
    void createPowerEngineAndPresetRow();
    /** Step 12: the skin button. */
    void createSkinButton();
    /** Step 16: the controls from the view button on. */
    void createRemainingControls();
    /** Step 20: the common tooltip hint on every knob but MORPH. */
    void applyKnobHints();
    /** The musical-note and key icons. */
    void buildIcons();

    //==============================================================================
    // Controls and bindings (VeskContentControls.cpp)

    void setUpKnob (KnobBlock&, ParamId paramId, const juce::String& caption, int accentGroup, bool hero);
    /** setUpKnob with the caption, parameter, accent group, hero flag and own tooltip of the knob
        table. */
    void setUpKnob (vesk::KnobId);
    /** Ghosts or fades an inactive knob; the read-out shows 0.65 inactive, 0.45 at its default. */
    void setKnobActive (KnobBlock&, bool active);
    void setKnobVisible (KnobBlock&, bool visible);
    /** Reads what was typed into a knob's read-out, writes it clamped in one gesture, and always
        puts the parameter's own text back. */
    void commitValueText (KnobBlock&);
    void setUpSwitch (juce::TextButton&);
    void setUpSegSwitch (juce::TextButton&, const juce::String& segLabels, ParamId paramId,
                         std::unique_ptr<ButtonAttachment>& slot);
    void setUpToolChip (juce::TextButton&, const juce::String& text, const juce::String& tooltip);
    void setUpMenuChip (juce::TextButton&, const juce::String& tooltip, std::function<void()> onClick);
    void setUpComboBox (juce::ComboBox&);
    void setUpComboBoxWithItems (juce::ComboBox&, const juce::StringArray& items, ParamId paramId,
                                 std::unique_ptr<ComboBoxAttachment>& slot, const juce::String& tooltip);
    void setUpSegBar (SegBar&, ParamId paramId, const juce::String& title, const juce::StringArray& segments,
                      const juce::String& tooltip);
    void setUpArc (KnobArc&, juce::Label&, ParamId paramId, bool bipolar, bool mirrored, const char* text,
                   const juce::String& tooltip);
    /** MORPH as a crossfader on the canvas's lane; TIME and RATE bound by hand to their mode's parameter. */
    void bindHandKnobs();
    /** Disconnects the hand-bound sliders' callbacks (teardown, after their gestures ended). */
    void releaseHandBindings();
    KnobBlock& knob (vesk::KnobId id) noexcept { return knobs[vesk::knobIndex (id)]; }
    const KnobBlock& knob (vesk::KnobId id) const noexcept { return knobs[vesk::knobIndex (id)]; }
    /** The read-out alpha of a knob in its current state. */
    float knobValueAlpha (const KnobBlock&, bool active) const;
    /** A parameter of the tree (null for none). */
    juce::RangedAudioParameter* findParameter (std::optional<ParamId> id) const;
    /** The plain value of a parameter as the audio side reads it. */
    float rawParameterValue (ParamId id) const;
    static juce::Path pathFromDrawable (const juce::Drawable&);

    //==============================================================================
    // Knob modes and parameter menus (VeskContentControls.cpp)

    void updateTimeMode();
    void updateLfoRateMode();
    void updateEnvTargetControls();
    void updateModeKnob (KnobBlock&, bool synced, ParamId freeId, ParamId syncId);
    /** One gesture flipping a switch parameter. */
    void toggleBoolParameter (ParamId paramId);
    void showShimmerIntervalMenu (juce::Point<int> screenPoint);
    /** The shimmer interval menu (empty without "shimSemis"); the LFO shape and ENV destination menus. */
    juce::PopupMenu buildShimmerIntervalMenu();
    void showLfoShapeMenu();
    void showEnvDestinationMenu();
    juce::PopupMenu buildChoiceMenu (const char* header, ParamId paramId);

    //==============================================================================
    // Views and skins (VeskContentViews.cpp)

    /** The view button: the other view. */
    void toggleView();
    /** The skin button: the next skin of the cycle, remembered in the user settings. */
    void cycleSkin();
    void applyView();
    /** Shows and hides the controls for the current view. */
    void applyViewVisibility();
    void applySkin();
    void applyPaletteToControls();
    void updateHelpScrim();
    /** The skin the content starts with: the user settings' "skin", else the state's "uiSkin", else
        1; an id that names no skin gives 1. */
    static int restoredSkinId (int settingsSkin, int stateSkin);

    //==============================================================================
    // Painting (VeskContentPaint.cpp)

    void paintSectionFrames (juce::Graphics&, float lineWidth);
    void paintGainReduction (juce::Graphics&, float lineWidth);
    void paintWordmark (juce::Graphics&, float physicalScale);
    void paintEngineStatus (juce::Graphics&);
    void drawHelpCard (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title, const juce::String& text);
    /** Builds the grain at the size of the content in device pixels of this scale, or takes the one
        the artwork made ahead when that is this size. */
    void buildGrainImage (int width, int height, float physicalScale);
    /** Draws the grain at the content's origin, building it for the context's scale when needed. */
    void paintGrain (juce::Graphics&);

    //==============================================================================
    // Popovers and actions (VeskContentActions.cpp)

    /** Shows panel in a call-out box that is a child of the content, pointing at anchor (content
        coordinates; an anchor smaller than 1 x 1 becomes the content's centre). The box owns the
        panel. */
    juce::CallOutBox& launchPanelCallout (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> anchor);
    /** Closes the box of slot when it is open (returns false); otherwise opens the panel that
        makePanel builds at anchor, stores its box in slot and returns true. */
    bool togglePopover (Popover& slot, const std::function<std::unique_ptr<juce::Component>()>& makePanel,
                        juce::Rectangle<int> anchor);
    /** When slot holds an open box: closes it and returns true (the opener then opens nothing). */
    static bool closeIfOpen (Popover& slot);
    /** Detaches every panel of an open box and then closes the box. */
    static void detachAndDismiss (Popover& slot);

    void togglePresetPanel();
    void toggleEnginePanel();
    void toggleStereoCharPanel();
    void toggleKeyPanel();
    void toggleStoryPanel (juce::Point<int> screenPoint);
    void toggleSpeedPanel (juce::Point<int> screenPoint);
    void toggleLanePanel (juce::Rectangle<int> screenArea);
    void toggleCurvePanel (const VeskCanvas::CurveCtx& ctx);
    void forwardCurveCommand (int commandId, const VeskCanvas::CurveCtx& ctx, const juce::StringArray& shapeNames);
    void applyLanePick (int row);
    void showLoadStoryMenu (juce::Rectangle<int> screenArea);
    void showSavePresetPanel();
    void showSaveStoryPanel();
    /** After a save dialog's save: closes it, or shows why nothing was saved and keeps it open. */
    void finishSave (bool saved, const juce::String& failureReason);
    /** A save dialog's answer, run later and only while the content exists: an empty name closes
        the dialog; another is saved by save (true when it worked, else with the reason), then
        finishSave, then afterSaved when it worked. */
    static void saveWhenAnswered (juce::Component::SafePointer<VeskContent> self, const juce::String& name, std::function<bool (VeskContent&, juce::String& reason)> save, std::function<void (VeskContent&)> afterSaved = nullptr);
    void showSaveShapePanel (const float* values, int count);
    /** The preset name button's text, sub-text and tooltip from the library services. */
    void refreshPresetName();
    /** The previous / next arrows: -1 or +1 through the browse list, or the current category or folder. */
    void stepPreset (int direction);
    /** A click at x in the compare switch: the right half selects slot B, the left half slot A. */
    void compareClicked (int x);
    /** "1→2": the current slot's state copied over the other slot. */
    void copyCompareClicked();
    /** The onClick of the action buttons (the popover openers are wired with their controls). */
    void connectButtonActions();
    /** The six canvas callbacks and the help overlay's dismiss (constructor steps 17 and 18). */
    void connectCanvasCallbacks();

    /** The 1 x 1 anchor at the content's centre. */
    juce::Rectangle<int> centreAnchor() const;

    //==============================================================================
    int skinId = 1;
    bool simpleView = false;
    int relayoutCountdown = 0;
    vesk::EditorServices services;
    VeskLookAndFeel lookAndFeel;
    SkinPalette palette;
    SkinPalette canvasPalette;
    juce::Image grainImage;
    /** The device-pixel scale grainImage was built for. */
    float grainImageScale = 0.0f;
    /** The grain, made on a thread of its own for the first paint. */
    vesk::EditorArtwork artwork;
    VeskCanvas canvas;
    VuMeter inputMeter;
    VuMeter outputMeter;
    juce::Rectangle<int> inCaptionRect, outCaptionRect, brandRect, bottomPanelRect, wordmarkRect, engineIconRect,
        gainReductionRect;
    float grDisplayDb = 0.0f, grHoldDb = 0.0f;
    float flashAlpha = 0.0f;
    int tiltCurveState = -1;
    juce::Path noteIcon;
    juce::Path keyIcon;
    bool lastSync = false, lastLfoSync = false;
    vesk::ui::LogoView logoView;
    juce::Image logoImage;
    juce::Image wordmarkImage;
    juce::Image wordmarkCache;
    int wordmarkCacheSize[2] { 0, 0 };

    /** The labelled knobs, indexed by KnobId (one per row of the knob table). */
    std::array<KnobBlock, vesk::numKnobs> knobs;

    KnobArc glideArc;
    juce::Label glideArcLabel;
    KnobArc formantArc;
    juce::Label formantArcLabel;
    KnobArc wetArc;
    juce::Label wetArcLabel;
    KnobArc mixWetArc;
    juce::Label mixWetArcLabel;
    KnobArc swirlArc;
    juce::Label swirlArcLabel;

    std::vector<KnobBlock*> knobList;
    std::vector<HelpSection> helpSections;
    MixLockButton mixLockButton;
    ShimIntervalField shimIntervalField;
    Popover presetPanelBox, savePanelBox, storyPanelBox, speedPanelBox, lanePanelBox, curvePanelBox;
    HelpScrim helpScrim;
    SegBar throwBar, tailBar, materialBar;
    FreezePads freezePads;
    Popover enginePanelBox;
    juce::TextButton storyButton;
    juce::Rectangle<int> stripRect;
    int bottomSeparatorX[2] { 0, 0 };
    juce::TooltipWindow tooltipWindow { this, 500 };
    juce::TextButton freezeButton, syncSwitch, keySourceSwitch, clipButton, panicButton, resetLaneButton, setBButton,
        powerButton, skinButton, engineButton, viewButton, autoShapeButton;
    juce::TextButton sectionButtons[5];
    juce::Rectangle<int> sectionIconRects[5];
    juce::TextButton envDestButton;
    juce::Rectangle<int> envDestIconRect;
    juce::TextButton timeModeButton, rateModeButton, lfoShapeButton;
    juce::Rectangle<int> modeIconRects[4];
    juce::TextButton undoButton, redoButton, helpButton, compareButton, copyCompareButton, stopLoopButton;
    juce::Label freezeLabel, clipLabel;
    std::unique_ptr<ButtonAttachment> freezeAttachment, syncAttachment, limitAttachment, bypassAttachment;
    juce::ComboBox divisionBox, keyRootBox, scaleBox;
    std::unique_ptr<ComboBoxAttachment> divisionAttachment, keyRootAttachment, scaleAttachment;
    juce::TextButton lfoSyncSwitch;
    juce::ComboBox lfoShapeBox, lfoDivBox;
    std::unique_ptr<ButtonAttachment> lfoSyncAttachment;
    std::unique_ptr<ComboBoxAttachment> lfoShapeAttachment, lfoDivAttachment;
    juce::ComboBox envTargetBox;
    juce::TextButton midiKeyButton;
    std::unique_ptr<ComboBoxAttachment> envTargetAttachment;
    juce::ComboBox stereoModeBox, stereoMorphBox;
    std::unique_ptr<ComboBoxAttachment> stereoModeAttachment, stereoMorphAttachment;
    juce::TextButton stereoCharButton;
    Popover stereoCharPanelBox, keyPanelBox;
    juce::Label keyReadout;
    juce::TextButton presetPrevButton, presetNextButton, presetNameButton;
    uint32_t lastProgramChangeCount = 0;
    /** The user preset scan and meta data: read when the browser opens, stale after a save. */
    vesk::PresetLibraryCache presetCache;
    bool lastBypass = false;
    double lastTickMs = 0.0;
    int lastLatency = -1, lastFftSize = -1;
    double lastSampleRate = -1.0;

    /** A parameter the display timer reads every tick, looked up once. */
    struct TimerParameter
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;

        float value() const noexcept { return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f; }
        bool on() const noexcept { return value() > 0.5f; }
    };

    struct TimerParameters
    {
        TimerParameter sync, lfoSync, freeze, keylock, keyMidi, keyAuto, bypass, fftSize, clipmode, shimmer, diffuse,
            envTarget, locut, hicut, time, division, lfoRate, lfoDiv, stereomode, monofreq, monoguard, transwidth;
    };
    TimerParameters timerParameters;
    bool timerParametersBound = false;
    void bindTimerParameters();

    /** The timer's mirror of a hand-bound knob's parameter (no notification). */
    void mirrorModeKnob (KnobBlock&, const TimerParameter&);

    /** Each knob's parameter, found again only when the knob's parameter ID changes. */
    struct KnobParameter
    {
        const KnobBlock* knob = nullptr;
        std::optional<ParamId> id;
        juce::RangedAudioParameter* parameter = nullptr;
    };
    mutable std::vector<KnobParameter> knobParameters;
    juce::RangedAudioParameter* knobParameter (const KnobBlock&) const;

    /** What the areas the timer repaints itself showed when it last asked for a repaint. */
    juce::String shownMeterCaptions[2];
    bool shownMeterClips[2] { false, false };
    float shownStereoStatus[4] { -1.0f, -1.0f, -1.0f, -1.0f };
    bool shownLimiter = false;
    /** The hand-bound sliders' drags: MORPH, TIME and RATE, each from its drag start to its end. */
    vesk::ParameterGesture morphGesture, timeGesture, rateGesture;
    bool timeSynced = false;
    bool lfoSynced = false;
    int envTargetIndex = -1;

    /** The nine popover slots, in the order the destructor closes them. */
    std::array<Popover*, 9> popoverSlots() noexcept;

private:
    // The display timer's steps, in the order timerCallback takes them (VeskContentTimer.cpp).

    /** Forced repaints for a few ticks after a view change. */
    void repaintAfterViewChange();
    /** The lock and strip controls, the arcs' values and the shimmer interval field. */
    void followStripControls();
    /** A bake's flash of TILT and CURVE, and their double-click values while the Delay lane is drawn. */
    void followTiltAndCurve();
    void followModeIcons (bool sync, bool lfoSync);
    /** The knobs' read-outs and their alpha; in the advanced view, read-out or caption by hover. */
    void followKnobReadouts (bool freezeOn, bool keyLockOn);
    /** The key read-out, preset name, view, bypass, status text and the CLIP or LIMIT label. */
    void followProcessorState();
    /** TIME and RATE modes and values, the ENV target, and which knobs and extras are active. */
    void followKnobModes (bool sync, bool lfoSync, bool freezeOn, bool keyLockOn);
    /** The canvas's animation clock and phase, node selection, scope feed, repaint and cut band. */
    void tickCanvas();
    /** The meters, their dB read-outs and the STEREO status text. */
    void tickMeters();
    /** STOP LOOP and BRUSH in the simple view, the compare chips and the help toggle. */
    void followSimpleViewAndChips();
    void tickGainReduction();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskContent)
};

} // namespace vesk
