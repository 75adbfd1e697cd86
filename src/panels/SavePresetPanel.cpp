/*
 * The naming dialog behind SAVE: the name field re-runs checkName on every edit, and the result,
 * the folder notice and any save failure drive the message line, the SAVE/REPLACE label and
 * whether SAVE acts. resized sets the button rectangles, and mouseDown hit-tests clicks against
 * them. commit and cancel are the only places onSave is called, each through a copy of it. The two
 * factories wrap a story or shape callback, which takes no author, in the panel's two-string
 * callback.
 */
#include "SavePresetPanel.h"

#include "lookandfeel/SkinPalette.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "model/AppDataFolder.h"

namespace vesk
{

SavePresetPanel::SavePresetPanel (const SkinPalette* paletteToUse,
                                  const juce::String& title,
                                  const juce::String& defaultName,
                                  const juce::StringArray& existing,
                                  SaveCallback callback,
                                  bool withAuthor,
                                  const juce::String& author)
    : VeskPanel (paletteToUse)
    , onSave (std::move (callback))
    , kindTitle (title.toUpperCase())
    , kindLower (title.toLowerCase())
    , fileExtension (vesk::fileExtensionForKind (title))
    , userFolderNotice (vesk::noUserFolderMessage())
    , existingNames (existing)
    , hasAuthor (withAuthor)
{
    styleField (nameField);
    nameField.onTextChange = [this] { checkName(); };
    nameField.onReturnKey = [this] { commit(); };
    // Passing false sends no change notification, so onTextChange does not fire here; checkName is
    // called by hand further down.
    nameField.setText (defaultName, false);
    addAndMakeVisible (nameField);

    if (hasAuthor)
    {
        styleField (authorField);
        // Typing is held to maxAuthorLength (64) characters, and the initial text is cut to the
        // same length on the next line.
        authorField.setInputRestrictions (vesk::maxAuthorLength);
        authorField.onReturnKey = [this] { commit(); };
        authorField.setText (author.substring (0, vesk::maxAuthorLength), false);
        addAndMakeVisible (authorField);
    }

    // Needed because neither setText call above triggered checkName; without it the first paint
    // would show the default Unusable check.
    checkName();
    // The author row adds 44 px (196 against 152), the same step by which messageTop moves from 61
    // to 105.
    setSize (340, hasAuthor ? 196 : 152);

    // Focus is requested asynchronously, once the panel can be on screen; the SafePointer turns
    // into null if the panel is deleted before the call runs.
    juce::Component::SafePointer<SavePresetPanel> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr && safeThis->isShowing())
        {
            safeThis->nameField.grabKeyboardFocus();
            safeThis->nameField.selectAll();
        }
    });
}

SavePresetPanel::~SavePresetPanel() = default;

void SavePresetPanel::styleField (juce::TextEditor& field)
{
    VeskFonts::apply (field, 12.0f);
    // Escape and Return are left unconsumed, so enclosing components also see them.
    field.setEscapeAndReturnKeysConsumed (false);
    field.setMultiLine (false);

    // Without a palette the field keeps its default colours; font and single-line mode are still
    // set.
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    field.setColour (juce::TextEditor::textColourId, p[PaletteSlot::ink]);
    field.setColour (juce::TextEditor::highlightedTextColourId, p[PaletteSlot::inkOnLight]);
    field.setColour (juce::TextEditor::highlightColourId, p.withAlphaByte (PaletteSlot::ink, 64));
    // The background is a fixed black at alpha 46/255, whatever the palette.
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 46));
    field.setColour (juce::TextEditor::outlineColourId, p.withAlphaByte (PaletteSlot::boxOutline, 102));
    field.setColour (juce::TextEditor::focusedOutlineColourId, p.withAlphaByte (PaletteSlot::highlight, 178));
    field.setColour (juce::CaretComponent::caretColourId, p[PaletteSlot::ink]);
    field.applyColourToAllText (p[PaletteSlot::ink]);
}

void SavePresetPanel::checkName()
{
    // saveFailure is cleared on every re-check, so any edit of the name removes a failure shown by
    // showSaveFailure.
    check = vesk::checkSaveNameForFile (nameField.getText(), existingNames, fileExtension);
    saveFailure.clear();
    repaint();
}

void SavePresetPanel::commit()
{
    // The panel's canSave also refuses when userFolderNotice is set, even for a usable name.
    if (! canSave() || onSave == nullptr)
        return;

    // Another program may have written a file of this name since the dialog opened: say
    // REPLACE and let the user confirm, rather than overwrite it under a plain SAVE.
    if (! check.replacesExisting && nameExistsNow != nullptr && nameExistsNow (check.cleanName))
    {
        // Adding the name makes the re-check below report Replaces, so the button reads REPLACE;
        // on the next click check.replacesExisting is true, the disk probe is skipped and the
        // callback runs.
        existingNames.addIfNotAlreadyThere (check.cleanName);
        checkName();
        return;
    }

    // The callback may close the box that owns this panel: copy what it needs first.
    auto callback = onSave;
    // The raw field text is handed on, not check.cleanName; the author is an empty string for
    // panels without an author field.
    callback (nameField.getText(), hasAuthor ? authorField.getText() : juce::String());
}

void SavePresetPanel::showSaveFailure (const juce::String& reason)
{
    // An empty reason still shows a generic line, so a failure is never shown blank.
    saveFailure = reason.isNotEmpty() ? reason : juce::String ("Could not save.");
    repaint();
}

void SavePresetPanel::cancel()
{
    if (onSave == nullptr)
        return;

    // Copied for the same reason as in commit: the receiver may close the box that owns this
    // panel.
    auto callback = onSave;
    callback ({}, {});
}

juce::String SavePresetPanel::getMessageText() const
{
    // Priority of the line: a save failure, then the missing-user-folder notice, then the name
    // check's own message.
    const auto failure = saveFailure.isNotEmpty() ? saveFailure : userFolderNotice;
    const bool warnSign = failure.isNotEmpty() || check.message == vesk::SaveNameCheck::Message::Replaces;
    const auto text = failure.isNotEmpty() ? failure : vesk::saveMessageText (check, kindLower);

    // The two spaces match the gap that paint leaves after the drawn symbol.
    if (warnSign)
        return VeskGlyphs::toString (VeskGlyphs::warningSign) + "  " + text;

    return text;
}

void SavePresetPanel::resized()
{
    // Inner width with a 14 px margin on each side: a 340 px panel gives 312.
    const auto r = getWidth() - 28;
    nameField.setBounds (14, 30, r, 24);

    if (hasAuthor)
        authorField.setBounds (14, 74, r, 24);

    const auto buttonY = (float) getHeight() - 34.0f;
    // SAVE is right-aligned to the field's right edge: with width 340 and height 152, x = 14 + 312
    // - 84 = 242 and y = 118; CANCEL sits 90 px to the left at x = 152, leaving a 6 px gap.
    saveBounds = { 14.0f + (float) r - 84.0f, buttonY, 84.0f, 22.0f };
    cancelBounds = saveBounds.translated (-90.0f, 0.0f);
}

void SavePresetPanel::paint (juce::Graphics& g)
{
    // Without a palette nothing is drawn, buttons included.
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto r = (float) getWidth() - 28.0f;

    g.setColour (p[PaletteSlot::ink]);
    g.setFont (VeskFonts::bold (11.0f, 0.1f));
    g.drawText ("SAVE " + kindTitle, juce::Rectangle<float> (14.0f, 12.0f, r, 18.0f), juce::Justification::centredLeft, false);

    if (hasAuthor)
    {
        g.setColour (p.withAlphaByte (PaletteSlot::ink, 140));
        g.setFont (VeskFonts::bold (9.0f, 0.08f));
        g.drawText ("AUTHOR  -  SAVED AS YOUR GLOBAL SIGNATURE", juce::Rectangle<float> (14.0f, 62.0f, r, 12.0f), juce::Justification::centredLeft, false);
    }

    // The message line, at most two lines; the warning sign is drawn by the glyph helper.
    const auto font = VeskFonts::plain (9.5f);
    // 28 px holds the two lines drawFittedText may use below.
    auto messageArea = juce::Rectangle<float> (14.0f, (float) messageTop(), r, 28.0f);
    const auto failure = saveFailure.isNotEmpty() ? saveFailure : userFolderNotice;
    const bool failed = failure.isNotEmpty();
    // The warning colour also covers unusable and too-long names, but the sign below is drawn only
    // for a failure or a replace, matching getMessageText.
    const bool warn = failed || ! check.canSave() || check.message == vesk::SaveNameCheck::Message::Replaces;
    g.setColour (warn ? p[PaletteSlot::warning] : p.withAlphaByte (PaletteSlot::ink, 140));
    g.setFont (font);

    if (failed || check.message == vesk::SaveNameCheck::Message::Replaces)
    {
        const auto symbolSize = font.getHeight();
        VeskGlyphs::drawSymbol (g, VeskGlyphs::warningSign, { messageArea.getX(), messageArea.getY(), symbolSize, symbolSize });
        // The text starts after the symbol plus the width of two spaces, mirroring the "  " that
        // getMessageText puts after the glyph.
        messageArea.removeFromLeft (symbolSize + font.getStringWidthFloat ("  "));
    }

    // At most two lines, with a minimum scale of 1.0, so long text is not shrunk to fit.
    g.drawFittedText (failed ? failure : vesk::saveMessageText (check, kindLower), messageArea.toNearestInt(), juce::Justification::topLeft, 2, 1.0f);

    const bool canSave = this->canSave();
    // An overwrite is labelled REPLACE and drawn in the warning colour instead of the highlight
    // colour.
    paintPanelButton (g, saveBounds, check.replacesExisting ? "REPLACE" : "SAVE", canSave, canSave, check.replacesExisting ? p[PaletteSlot::warning] : p[PaletteSlot::highlight]);
    paintPanelButton (g, cancelBounds, "CANCEL", true, false, p[PaletteSlot::highlight]);
}

void SavePresetPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;

    // A click on a SAVE that cannot act still reaches commit, which returns at its canSave check.
    if (cancelBounds.contains (pos))
        cancel();
    else if (saveBounds.contains (pos))
        commit();
}

//==============================================================================
std::unique_ptr<SavePresetPanel> makeSaveStoryPanel (const SkinPalette* palette, const juce::StringArray& existingNames, std::function<void (const juce::String&)> onSave)
{
    // Drops the author argument; a CANCEL reaches onSave as an empty name.
    auto callback = [onSave] (juce::String name, juce::String)
    {
        if (onSave != nullptr)
            onSave (name);
    };

    return std::make_unique<SavePresetPanel> (palette, "STORY", "My Story", existingNames, callback, false, juce::String());
}

std::unique_ptr<SavePresetPanel> makeSaveShapePanel (const SkinPalette* palette,
                                                     const juce::StringArray& existingNames,
                                                     const float* values,
                                                     int count,
                                                     std::function<void (const juce::String&, const std::array<float, 128>&, int)> onSave)
{
    std::array<float, 128> buffer {};
    // Null values keep nothing; otherwise count is clamped to 0..128, e.g. 200 keeps 128 and -3
    // keeps 0, and unused entries stay zero.
    const auto kept = values != nullptr ? juce::jlimit (0, 128, count) : 0;

    for (int i = 0; i < kept; ++i)
        buffer[(size_t) i] = values[i];

    // The buffer is captured by value, so the caller's values array need not outlive this call.
    auto callback = [onSave, buffer, kept] (juce::String name, juce::String)
    {
        if (onSave != nullptr)
            onSave (name, buffer, kept);
    };

    return std::make_unique<SavePresetPanel> (palette, "SHAPE", "My Shape", existingNames, callback, false, juce::String());
}

} // namespace vesk
