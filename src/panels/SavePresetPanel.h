#pragma once

#include "VeskPanel.h"
#include "panels/SaveNameCheck.h"

#include <array>
#include <functional>

namespace vesk
{

/** The naming dialog shown before a preset, story or shape is saved: a name field, for
    presets an author field, a line that says what will happen, CANCEL and SAVE (REPLACE
    when a file of that name will be overwritten). It saves nothing itself: onSave gets the
    typed name and author (an empty name for CANCEL) and the receiver saves and closes. */
class SavePresetPanel : public VeskPanel
{
public:
    using SaveCallback = std::function<void (juce::String name, juce::String author)>;

    SavePresetPanel (const SkinPalette* palette,
                     const juce::String& kindTitle,
                     const juce::String& defaultName,
                     const juce::StringArray& existingNames,
                     SaveCallback onSave,
                     bool hasAuthor,
                     const juce::String& author);
    ~SavePresetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Re-reads the name field: cleaned name, length limit, replace warning, repaint. */
    void checkName();
    /** SAVE / REPLACE and the return key: hands the texts on unless the name is unusable or
        too long. When a file of that name appeared since the dialog opened (nameExistsNow),
        SAVE turns into REPLACE and nothing is handed on: the user confirms with a second click. */
    void commit();
    /** CANCEL: hands on an empty name. */
    void cancel();

    /** Shows why a save failed (one line, in the warning colour) and keeps the dialog open;
        the next edit of the name clears it. */
    void showSaveFailure (const juce::String& reason);
    const juce::String& getSaveFailure() const noexcept { return saveFailure; }

    /** Asked at the moment of saving whether a file of the cleaned name exists on disk now. */
    std::function<bool (const juce::String& cleanName)> nameExistsNow;

    const vesk::SaveNameCheck& getCheck() const noexcept { return check; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::TextEditor* getAuthorField() noexcept { return hasAuthor ? &authorField : nullptr; }
    juce::Rectangle<float> getSaveButtonBounds() const noexcept { return saveBounds; }
    juce::Rectangle<float> getCancelButtonBounds() const noexcept { return cancelBounds; }
    /** The message line as shown (the warning sign drawn in front of a replace warning). */
    juce::String getMessageText() const;
    /** True while SAVE can be clicked: a usable name, and a user folder to keep the file in
        (without one the message line says why nothing can be saved). */
    bool canSave() const noexcept { return check.canSave() && userFolderNotice.isEmpty(); }

    SaveCallback onSave;

private:
    void releaseBindings() override
    {
        onSave = nullptr;
        nameExistsNow = nullptr;
    }
    void styleField (juce::TextEditor&);
    int messageTop() const noexcept { return hasAuthor ? 105 : 61; }

    juce::String kindTitle, kindLower, fileExtension, saveFailure, userFolderNotice;
    juce::StringArray existingNames;
    bool hasAuthor;
    vesk::SaveNameCheck check;

    juce::Rectangle<float> saveBounds, cancelBounds;
    juce::TextEditor nameField, authorField;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SavePresetPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetPanel)
};

/** A save panel for a story: "STORY", default name "My Story", no author field. */
std::unique_ptr<SavePresetPanel> makeSaveStoryPanel (const SkinPalette*, const juce::StringArray& existingNames, std::function<void (const juce::String& name)> onSave);

/** A save panel for a lane shape: "SHAPE", default name "My Shape", no author field. The
    values (at most 128, the rest zero) travel with the callback, so the receiver writes them
    under the chosen name. */
std::unique_ptr<SavePresetPanel> makeSaveShapePanel (const SkinPalette*,
                                                     const juce::StringArray& existingNames,
                                                     const float* values,
                                                     int count,
                                                     std::function<void (const juce::String& name, const std::array<float, 128>& values, int count)> onSave);

} // namespace vesk
