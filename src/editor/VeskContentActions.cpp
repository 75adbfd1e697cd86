// Popover launching and the actions of the content's buttons and of the canvas's requests.

#include "VeskContent.h"

#include "model/AppDataFolder.h"
#include "model/PresetLibrary.h"
#include "model/StoryShapeFiles.h"
#include "panels/CurvePanel.h"
#include "panels/EnginePanel.h"
#include "panels/KeyPanel.h"
#include "panels/LanePanel.h"
#include "panels/PresetPanel.h"
#include "panels/PresetStepping.h"
#include "panels/SavePresetPanel.h"
#include "panels/SpeedPanel.h"
#include "panels/StereoCharPanel.h"
#include "panels/StoryPanel.h"

namespace vesk
{

// Builds a 1x1 fallback anchor at the middle of the content. The -1 picks the pixel just before
// the exact centre on even sizes: a 400x300 content gives (199, 149, 1, 1).
juce::Rectangle<int> VeskContent::centreAnchor() const
{
    return { (getWidth() - 1) / 2, (getHeight() - 1) / 2, 1, 1 };
}

// Every popover opens through here, as an asynchronously launched call-out parented to this
// content and pointed at anchor in the content's own coordinates. An anchor with zero width or
// height falls back to the centre. Callers keep the returned box in their slot, which is how
// closeIfOpen later finds it.
juce::CallOutBox& VeskContent::launchPanelCallout (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> anchor)
{
    if (anchor.getWidth() < 1 || anchor.getHeight() < 1)
        anchor = centreAnchor();

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (panel), anchor, this);
    // A click outside that dismisses the box is consumed. Without this, clicking the launching
    // button to close a popover would also reach the button and open it again.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    return box;
}

// Returns false when the call closed an open popover and true when it opened a new one. makePanel
// is only invoked on the opening path, so a closing toggle builds no panel.
bool VeskContent::togglePopover (Popover& slot, const std::function<std::unique_ptr<juce::Component>()>& makePanel,
                                 juce::Rectangle<int> anchor)
{
    if (closeIfOpen (slot))
        return false;

    slot = &launchPanelCallout (makePanel(), anchor);
    return true;
}

// Returns true only while the slot still points at a live CallOutBox. Once the box is gone the
// slot yields null and the caller goes on to open a fresh one.
bool VeskContent::closeIfOpen (Popover& slot)
{
    if (auto* box = dynamic_cast<juce::CallOutBox*> (slot.getComponent()))
    {
        box->dismiss();
        return true;
    }

    return false;
}

// Unlike closeIfOpen, this runs detach on every direct child that is a VeskPanel before dismissing
// the box. An empty slot is a no-op.
void VeskContent::detachAndDismiss (Popover& slot)
{
    auto* box = dynamic_cast<juce::CallOutBox*> (slot.getComponent());

    if (box == nullptr)
        return;

    for (auto* child : box->getChildren())
        if (auto* panel = dynamic_cast<VeskPanel*> (child))
            panel->detach();

    box->dismiss();
}

//==============================================================================
void VeskContent::togglePresetPanel()
{
    if (closeIfOpen (presetPanelBox))
        return;

    juce::Component::SafePointer<VeskContent> self (this);
    auto panel = std::make_unique<PresetPanel> (
        &services.library, &services.parameters, &palette,
        [self]
        {
            if (self != nullptr)
                self->refreshPresetName();
        },
        [self]
        {
            // Deferred so that the preset panel's own callback has returned before its box is
            // dismissed and the save panel is opened.
            juce::MessageManager::callAsync ([self]
                                             {
                                                 if (self == nullptr)
                                                     return;

                                                 // The preset box is closed first, so only the save
                                                 // panel is left up.
                                                 closeIfOpen (self->presetPanelBox);
                                                 self->showSavePresetPanel();
                                             });
        },
        &presetCache);

    // Anchored at the preset name button, which also launches it.
    presetPanelBox = &launchPanelCallout (std::move (panel), presetNameButton.getBounds());
}

void VeskContent::toggleEnginePanel()
{
    togglePopover (
        enginePanelBox, [this] { return std::make_unique<EnginePanel> (&services.parameters, &services.display, &services.audio, &palette); }, engineButton.getBounds());
}

void VeskContent::toggleStereoCharPanel()
{
    togglePopover (
        stereoCharPanelBox, [this] { return std::make_unique<StereoCharPanel> (&services.parameters, &palette); },
        stereoCharButton.getBounds());
}

void VeskContent::toggleKeyPanel()
{
    // Anchored at sectionButtons[2], the only section button that createRemainingControls leaves
    // visible.
    togglePopover (
        keyPanelBox, [this] { return std::make_unique<KeyPanel> (&services.parameters, &services.display, &palette); }, sectionButtons[2].getBounds());
}

// The story button calls this with a default point. The canvas passes a screen position.
void VeskContent::toggleStoryPanel (juce::Point<int> screenPoint)
{
    if (closeIfOpen (storyPanelBox))
        return;

    // A zero point anchors at the story button. Any other point is converted from screen to local
    // coordinates and becomes a 1x1 anchor. A real click at screen (0, 0) is also read as "no
    // point".
    const auto anchor = screenPoint == juce::Point<int>()
                            ? storyButton.getBounds()
                            : juce::Rectangle<int> (getLocalPoint (nullptr, screenPoint), getLocalPoint (nullptr, screenPoint) + juce::Point<int> (1, 1));

    juce::Component::SafePointer<VeskContent> self (this);
    auto panel = std::make_unique<StoryPanel> (
        &services.storyboard, &services.lanes, &services.parameters, &palette,
        [self] { return self != nullptr && self->canvas.getView() == 8; },
        [self]
        {
            if (self != nullptr)
                self->showSaveStoryPanel();
        },
        [self] (juce::Rectangle<int> area)
        {
            if (self != nullptr)
                self->showLoadStoryMenu (area);
        },
        [self]
        {
            if (self != nullptr)
                self->canvas.applyLaneEditMode();
        });

    storyPanelBox = &launchPanelCallout (std::move (panel), anchor);
}

void VeskContent::toggleSpeedPanel (juce::Point<int> screenPoint)
{
    if (closeIfOpen (speedPanelBox))
        return;

    // The canvas gives a screen position; the call-out needs it in this content's coordinates.
    const auto local = getLocalPoint (nullptr, screenPoint);
    speedPanelBox = &launchPanelCallout (std::make_unique<SpeedPanel> (&services.parameters, &palette), { local.x, local.y, 1, 1 });
}

void VeskContent::toggleLanePanel (juce::Rectangle<int> screenArea)
{
    if (closeIfOpen (lanePanelBox))
        return;

    // Maps view 5, 6 or 7 to row 0, 1 or 2 and every other view to -1. applyLanePick reverses the
    // mapping.
    const int view = canvas.getView();
    const int row = view == 5 ? 0 : view == 6 ? 1 : view == 7 ? 2 : -1;

    juce::Component::SafePointer<VeskContent> self (this);
    auto panel = std::make_unique<LanePanel> (&services.lanes, &palette, row, [self] (int picked)
                                              {
                                                  // The pick is applied later, so the lane panel's
                                                  // callback finishes before applyLanePick dismisses
                                                  // that panel's box.
                                                  juce::MessageManager::callAsync ([self, picked]
                                                                                   {
                                                                                       if (self != nullptr)
                                                                                           self->applyLanePick (picked);
                                                                                   });
                                              });

    const auto topLeft = getLocalPoint (nullptr, screenArea.getPosition());
    lanePanelBox = &launchPanelCallout (std::move (panel), screenArea.withPosition (topLeft));
}

void VeskContent::toggleCurvePanel (const VeskCanvas::CurveCtx& ctx)
{
    if (closeIfOpen (curvePanelBox))
        return;

    // Shape names are read from disk once, when the panel opens. They are captured by value, so
    // every command from this panel uses the same list.
    const auto shapeNames = vesk::listShapes();
    const auto local = getLocalPoint (nullptr, ctx.screenPos);
    const auto lane = ctx.lane;

    juce::Component::SafePointer<VeskContent> self (this);
    // Holds its own copy of ctx, so commands stay valid after the caller's context is gone.
    auto onCommand = [self, ctx, shapeNames] (int commandId)
    {
        if (self != nullptr)
            self->forwardCurveCommand (commandId, ctx, shapeNames);
    };
    // The preview is drawn on the lane captured at open time. A null or empty buffer clears the
    // preview instead.
    auto onPreview = [self, lane] (const float* values, int count, const juce::String& label)
    {
        if (self == nullptr)
            return;

        if (values != nullptr && count > 0)
            self->canvas.setShapePreview (values, count, lane, label);
        else
            self->canvas.clearShapePreview();
    };

    // ctx is const, so the panel gets its own copy to take by move. onCommand already holds a
    // separate copy.
    auto ctxCopy = ctx;
    auto panel = std::make_unique<CurvePanel> (&services.lanes, &palette, std::move (ctxCopy), std::move (onCommand), std::move (onPreview));
    curvePanelBox = &launchPanelCallout (std::move (panel), { local.x, local.y, 1, 1 });
}

// Commands are dropped once the canvas shows a lane other than the one the panel was opened for.
void VeskContent::forwardCurveCommand (int commandId, const VeskCanvas::CurveCtx& ctx, const juce::StringArray& shapeNames)
{
    if (canvas.shownLane() != ctx.lane)
        return;

    canvas.performCurveCommand (commandId, ctx, shapeNames);

    // After commands 5 and 6 the curve panel is closed. This is deferred so the panel's command
    // callback returns before its box is dismissed.
    if (commandId == 5 || commandId == 6)
    {
        juce::Component::SafePointer<VeskContent> self (this);
        juce::MessageManager::callAsync ([self]
                                         {
                                             if (self != nullptr)
                                                 closeIfOpen (self->curvePanelBox);
                                         });
    }
}

void VeskContent::applyLanePick (int row)
{
    // Row 0 selects view 5 and row 1 selects view 6; any other row, including 2, selects view 7.
    canvas.setView (row == 0 ? 5 : row == 1 ? 6 : 7);
    closeIfOpen (lanePanelBox);
}

void VeskContent::showLoadStoryMenu (juce::Rectangle<int> screenArea)
{
    // With no saved stories, no menu is shown at all.
    const auto names = vesk::listStories();

    if (names.isEmpty())
        return;

    // At most the first 100 names are listed.
    const int count = juce::jmin (names.size(), 100);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    // Item ids are 1-based because PopupMenu reports 0 for a menu closed with no choice; the range
    // check below ignores that 0.
    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, names[i], true, false);

    // An empty area becomes a 1x1 point at the centre of the content's screen bounds.
    if (screenArea.getWidth() <= 0 || screenArea.getHeight() <= 0)
    {
        const auto screen = getScreenBounds();
        screenArea = { screen.getX() + (screen.getWidth() - 1) / 2, screen.getY() + (screen.getHeight() - 1) / 2, 1, 1 };
    }

    auto options = juce::PopupMenu::Options().withTargetScreenArea (screenArea).withStandardItemHeight (22);

    // While the story panel is open the menu targets its box. The screen area is set again after
    // withTargetComponent so the menu keeps the requested area rather than the box's bounds.
    if (auto* box = storyPanelBox.getComponent())
        options = options.withTargetComponent (box).withTargetScreenArea (screenArea);

    juce::Component::SafePointer<VeskContent> self (this);
    // names and count are captured by value, so the chosen id maps back to the list the menu was
    // built from, even if the folder changes while the menu is open.
    menu.showMenuAsync (options, [self, names, count] (int result)
                        {
                            if (self != nullptr && result >= 1 && result <= count)
                                self->services.storyFiles.loadStory (names[result - 1]);
                        });
}

//==============================================================================
// The save dialogs. Each follow-up runs later and does nothing once the content is gone. The
// existing names come from the disk when a dialog opens, and the dialog asks the disk again
// at the moment of saving; a save that fails keeps the dialog open with the reason.

namespace
{
// Returns the first direct child of box that is a SavePresetPanel, or null for a null box or when
// no such child exists.
SavePresetPanel* savePanelIn (juce::Component* box)
{
    if (box != nullptr)
        for (auto* child : box->getChildren())
            if (auto* panel = dynamic_cast<SavePresetPanel*> (child))
                return panel;

    return nullptr;
}
} // namespace

// On success the save box is closed. On failure it stays open and its panel shows the reason. If
// the box has already gone, nothing happens.
void VeskContent::finishSave (bool saved, const juce::String& failureReason)
{
    if (saved)
    {
        closeIfOpen (savePanelBox);
        return;
    }

    if (auto* panel = savePanelIn (savePanelBox.getComponent()))
        panel->showSaveFailure (failureReason);
}

// Queues the save on the message thread. An empty name is treated as a cancel: the box closes and
// save never runs. afterSaved runs only after a successful save, once finishSave has already
// closed the box.
void VeskContent::saveWhenAnswered (juce::Component::SafePointer<VeskContent> self, const juce::String& name, std::function<bool (VeskContent&, juce::String& reason)> save, std::function<void (VeskContent&)> afterSaved)
{
    juce::MessageManager::callAsync ([self, name, save = std::move (save), afterSaved = std::move (afterSaved)]
    {
        if (self == nullptr)
            return;

        if (name.isEmpty())
        {
            closeIfOpen (self->savePanelBox);
            return;
        }

        juce::String reason;
        const auto saved = save (*self, reason);
        self->finishSave (saved, reason);

        if (saved && afterSaved != nullptr)
            afterSaved (*self);
    });
}

void VeskContent::showSavePresetPanel()
{
    if (closeIfOpen (savePanelBox))
        return;

    juce::Component::SafePointer<VeskContent> self (this);
    // Counts as saved when savePresetWithAuthor returns a non-empty string; the reason is filled
    // in otherwise.
    auto onSave = [self] (juce::String name, juce::String author)
    {
        saveWhenAnswered (
            self, name,
            [name, author] (VeskContent& content, juce::String& reason)
            { return vesk::savePresetWithAuthor (content.services.library, name, author, &reason).isNotEmpty(); },
            [] (VeskContent& content) { content.refreshPresetName(); });
    };

    // Existing names are relative paths, so only presets of the top folder can be replaced.
    auto panel = std::make_unique<SavePresetPanel> (&palette, "PRESET", services.library.getCurrentPresetName(), vesk::listTopLevelPresetNames(),
                                                    onSave, true, services.library.defaultAuthor());
    // Checks the user preset file at the moment of asking, not the list captured when the panel
    // opened.
    panel->nameExistsNow = [] (const juce::String& cleanName) { return vesk::userPresetFile (cleanName).existsAsFile(); };
    savePanelBox = &launchPanelCallout (std::move (panel), presetNameButton.getBounds());
}

void VeskContent::showSaveStoryPanel()
{
    // A second request while any save box is open just closes that box.
    if (closeIfOpen (savePanelBox))
        return;

    juce::Component::SafePointer<VeskContent> self (this);
    auto panel = makeSaveStoryPanel (&palette, vesk::listStories(), [self] (const juce::String& name)
    {
        saveWhenAnswered (self, name, [name] (VeskContent& content, juce::String& reason)
                          { return content.services.storyFiles.saveStory (name, &reason); });
    });
    panel->nameExistsNow = [] (const juce::String& cleanName) { return vesk::storyFileExists (cleanName); };

    // The panel is placed beside the story panel's box while it is open, or else at the story
    // button.
    const auto anchor = storyPanelBox != nullptr ? storyPanelBox->getBounds() : storyButton.getBounds();
    savePanelBox = &launchPanelCallout (std::move (panel), anchor);
}

void VeskContent::showSaveShapePanel (const float* values, int count)
{
    // Checked before the toggle, so a call with no curve does not close an open save box either.
    if (values == nullptr || count <= 0)
        return;

    if (closeIfOpen (savePanelBox))
        return;

    juce::Component::SafePointer<VeskContent> self (this);
    auto panel = makeSaveShapePanel (&palette, vesk::listShapes(), values, count,
                                     [self] (const juce::String& name, const std::array<float, 128>& shape, int shapeCount)
                                     {
                                         // The shape array is captured by value, so the values
                                         // survive until the deferred save runs.
                                         saveWhenAnswered (self, name, [name, shape, shapeCount] (VeskContent& content, juce::String& reason)
                                                           { return content.services.storyFiles.saveShape (name, shape.data(), shapeCount, &reason); });
                                     });
    panel->nameExistsNow = [] (const juce::String& cleanName) { return vesk::shapeFileExists (cleanName); };

    const auto c = canvas.getBounds();
    // Anchored at the canvas's centre; the canvas's bounds are already in this content's
    // coordinates.
    savePanelBox = &launchPanelCallout (std::move (panel), { c.getX() + (c.getWidth() - 1) / 2, c.getY() + (c.getHeight() - 1) / 2, 1, 1 });
}

//==============================================================================
void VeskContent::connectCanvasCallbacks()
{
    // Each canvas callback holds a SafePointer, so a request that arrives after the content is
    // deleted does nothing.
    juce::Component::SafePointer<VeskContent> self (this);

    canvas.onStoryPanel = [self] (juce::Point<int> p)
    {
        if (self != nullptr)
            self->toggleStoryPanel (p);
    };
    canvas.onSaveShape = [self] (float* values, int count)
    {
        if (self != nullptr)
            self->showSaveShapePanel (values, count);
    };
    canvas.onSpeedPanel = [self] (juce::Point<int> p)
    {
        if (self != nullptr)
            self->toggleSpeedPanel (p);
    };
    // Lets the canvas draw the content's own paint and grain layers behind itself.
    canvas.paintBackdrop = [self] (juce::Graphics& g)
    {
        if (self != nullptr)
            self->paint (g);
    };
    canvas.paintTexture = [self] (juce::Graphics& g)
    {
        if (self != nullptr)
            self->paintGrain (g);
    };
    canvas.onLanePanel = [self] (juce::Rectangle<int> area)
    {
        if (self != nullptr)
            self->toggleLanePanel (area);
    };
    canvas.onCurvePanel = [self] (const VeskCanvas::CurveCtx& ctx)
    {
        if (self != nullptr)
            self->toggleCurvePanel (ctx);
    };
    canvas.onHelpModeChanged = [self]
    {
        if (self != nullptr)
            self->updateHelpScrim();
    };

    // Dismissing the scrim turns help mode off on the canvas.
    helpScrim.onDismiss = [self]
    {
        if (self != nullptr)
            self->canvas.setHelpMode (false);
    };
    // Added hidden; updateHelpScrim decides when it shows.
    addChildComponent (helpScrim);
}

//==============================================================================
// The preset row: name, stepping, compare

void VeskContent::refreshPresetName()
{
    // Stores the library's program-change count as seen at this refresh.
    lastProgramChangeCount = services.library.getProgramChangeCount();

    const auto name = services.library.getCurrentPresetName();
    // Kind 1 passes true to presetDisplayName and sets "comboSub" to the cleaned folder part of
    // getPresetUser. Every other kind sets it to an empty string, so no stale folder is left
    // behind.
    presetNameButton.setButtonText (vesk::presetDisplayName (services.library.getPresetKind() == 1, name));
    presetNameButton.getProperties().set ("comboSub", services.library.getPresetKind() == 1
                                                          ? vesk::cleanDisplayText (vesk::folderPartOfPath (services.library.getPresetUser()))
                                                          : juce::String());
    presetNameButton.setTooltip (vesk::presetNameTooltip (name, services.library.getCurrentPresetCategory()));
    presetNameButton.repaint();
}

void VeskContent::stepPreset (int direction)
{
    // The name is refreshed only when stepPreset reports that it changed the preset.
    if (vesk::stepPreset (services.library, presetCache, direction))
        refreshPresetName();
}

void VeskContent::compareClicked (int x)
{
    // A click right of the middle selects slot 1, and anything else selects slot 0. For a 40 px
    // button, x = 20 gives slot 0 and x = 21 gives slot 1.
    services.library.selectAbSlot (x > compareButton.getWidth() / 2 ? 1 : 0);
}

void VeskContent::copyCompareClicked()
{
    services.library.copyAbSlotToOther();
}

//==============================================================================
// The content's buttons

void VeskContent::connectButtonActions()
{
    panicButton.onClick = [this] { services.audio.requestEngineReset(); };
    undoButton.onClick = [this] { canvas.undo(); };
    redoButton.onClick = [this] { canvas.redo(); };
    helpButton.onClick = [this] { canvas.setHelpMode (! canvas.isHelpMode()); };

    autoShapeButton.onClick = [this]
    { canvas.followInputSpectrum (vesk::Lane::delay); };

    stopLoopButton.onClick = [this]
    {
        services.storyboard.setStoryPlaying (false);
        canvas.repaint();
    };

    resetLaneButton.onClick = [this]
    {
        // Does nothing in views 9 to 12. Elsewhere a snapshot is pushed before the reset, so the
        // reset can be undone.
        if (canvas.getView() >= 9 && canvas.getView() <= 12)
            return;

        services.lanes.getUndoHistory().pushUndoSnapshot();
        services.lanes.getUndoHistory().resetLane (canvas.shownLane());
        canvas.repaint();
    };

    setBButton.onClick = [this]
    {
        // Ignored in views 9 and 10, the same views in which the MORPH crossfader does nothing.
        if (canvas.getView() == 9 || canvas.getView() == 10)
            return;

        services.lanes.getUndoHistory().pushUndoSnapshot();
        services.lanes.getLaneModel().captureMorphTarget (canvas.shownLane());
    };

    mixLockButton.onClick = [this]
    {
        // The button's state is read back from the parameters rather than assumed, so it always
        // matches the stored lock.
        services.parameters.setMixLock (! services.parameters.isMixLocked());
        mixLockButton.setToggleState (services.parameters.isMixLocked(), juce::dontSendNotification);
    };

    presetPrevButton.onClick = [this] { stepPreset (-1); };
    presetNextButton.onClick = [this] { stepPreset (1); };
    // Passes the mouse x relative to the button at click time; compareClicked picks the slot from
    // it.
    compareButton.onClick = [this] { compareClicked (compareButton.getMouseXYRelative().x); };
    copyCompareButton.onClick = [this] { copyCompareClicked(); };
}

} // namespace vesk
