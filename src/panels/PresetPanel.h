#pragma once

#include "VeskPanel.h"
#include "panels/PresetBrowserModel.h"
#include "panels/PresetLibraryCache.h"
#include "processor/LibraryServices.h"
#include "processor/ParameterServices.h"

#include <functional>

namespace vesk
{

/** The preset browser: side rows of categories and folders, a search box, the result list
    with favourite stars and tag badges, and SAVE, REVERT, DELETE (two clicks) and FOLDER.
    A click on a result loads it at once. The lists come from vesk::PresetBrowserModel. */
class PresetPanel : public VeskPanel
{
public:
    /** cache may be null: the panel then keeps a cache of its own, which waits for the library's
        factory pack; a cache handed in waits as its maker set (setLibraryWait). */
    PresetPanel (vesk::LibraryServices* library,
                 vesk::ParameterServices* parameters,
                 const SkinPalette* palette,
                 std::function<void()> onLoaded,
                 std::function<void()> onSave,
                 vesk::PresetLibraryCache* cache = nullptr);
    ~PresetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Loads a result row: a factory program or a user preset. */
    void loadEntry (int resultRow);
    /** A click in a result row: the star column toggles the favourite, elsewhere loads. */
    void resultClicked (int resultRow, int x);
    /** Takes in how storing a star ended. */
    void favouriteStored (const UserFileWrite& result);
    /** Arrow, page and home/end keys of the search box; true when used. */
    bool navigateByKey (const juce::KeyPress&);
    void applyFilter();
    void selectSideRow (int row);

    void clickSave();
    void clickRevert();
    void clickDelete();
    void clickFolder();

    bool isDeleteArmed() const noexcept { return pendingDelete.isNotEmpty(); }
    /** The one-line notice in the header (why DELETE, FOLDER or a star did nothing); empty when none. */
    const juce::String& getStatusText() const noexcept { return statusText; }
    /** Why no preset can be kept (no user folder), shown in the header while no other notice is;
        empty when presets can be kept. */
    const juce::String& getUserFolderNotice() const noexcept { return userFolderNotice; }
    bool isRevertEnabled() const noexcept { return loadedSinceOpen; }
    int getSelectedResultRow() const { return resultList.getSelectedRow(); }
    juce::ListBox& getResultList() noexcept { return resultList; }
    juce::ListBox& getSideList() noexcept { return sideList; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    vesk::PresetBrowserModel& getModel() noexcept { return *model; }
    /** SAVE, REVERT, DELETE, FOLDER as last painted. */
    juce::Rectangle<float> getButtonBounds (int index) const { return buttonBounds[(size_t) juce::jlimit (0, 3, index)]; }

    std::function<void()> onLoaded, onSave;

    /** Rows and layout sizes. */
    static constexpr int sideRowHeight = 19;
    static constexpr int resultRowHeight = 20;
    static int heightForSideRows (int rows) { return juce::jlimit (368, 620, sideRowHeight * rows + 66); }

private:
    struct SearchBox : public juce::TextEditor
    {
        std::function<bool (const juce::KeyPress&)> onKey;
        bool keyPressed (const juce::KeyPress& key) override
        {
            if (onKey != nullptr && onKey (key))
                return true;
            return juce::TextEditor::keyPressed (key);
        }
    };

    struct SideModel : public juce::ListBoxModel
    {
        explicit SideModel (PresetPanel& p) : panel (p) {}
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;
        PresetPanel& panel;
    };

    struct ResultModel : public juce::ListBoxModel
    {
        explicit ResultModel (PresetPanel& p) : panel (p) {}
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;
        juce::String getTooltipForRow (int row) override;
        PresetPanel& panel;
    };

    void rebuildLists();
    void selectResultRow (int row);
    void disarmDelete();
    void paintSideRow (int row, juce::Graphics&, int width, int height, bool selected);
    void paintResultRow (int row, juce::Graphics&, int width, int height, bool selected);

    void releaseBindings() override;
    void dropServices() override;
    bool hasServices() const noexcept { return libraryServices != nullptr && parameterServices != nullptr; }

    vesk::LibraryServices* libraryServices;
    vesk::ParameterServices* parameterServices;

    vesk::PresetLibraryCache ownCache;
    vesk::PresetLibraryCache* cache;
    std::unique_ptr<vesk::PresetBrowserModel> model;

    juce::MemoryBlock revertSnapshot;
    bool loadedSinceOpen = false;
    bool updatingSideSelection = false;
    juce::String pendingDelete, statusText, userFolderNotice;
    std::array<juce::Rectangle<float>, 4> buttonBounds;

    SideModel sideModel { *this };
    ResultModel resultModel { *this };
    SearchBox searchBox;
    juce::ListBox sideList, resultList;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};

} // namespace vesk
