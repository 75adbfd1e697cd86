#pragma once

#include "lookandfeel/SkinPalette.h"
#include "model/ParameterGesture.h"
#include "model/ParameterIds.h"
#include "processor/ParameterServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vesk
{

/** Width of a row's label column; the interactive part starts here. */
constexpr int engineRowLabelWidth = 92;

/** The choice a click at x selects on a choice row of this width with n choices, or -1 when the
    click is outside the segments (the label column, past the right edge) or there are no choices. */
int choiceIndexFromX (int x, int rowWidth, int numChoices) noexcept;

/** The bar width of a value row: the space right of the label column less the value text. */
int valueRowBarWidth (int rowWidth) noexcept;

/** The normalised value a press or drag at x sets on a value row of this width. */
float valueFromX (int x, int rowWidth) noexcept;

/** Whether a press at (x, y) starts a drag on a value row of this size (a little slack around the bar). */
bool valueRowPressHits (int x, int y, int rowWidth, int rowHeight) noexcept;

/** The value after one wheel event of deltaY (reversed as the wheel reports it), or nothing when
    the movement is too small to count. */
std::optional<float> valueAfterWheel (float value, float deltaY, bool reversed) noexcept;

/** Reads a parameter as an index in its own units (a choice or a bool); 0 without the parameter. */
int readParameterIndex (const juce::RangedAudioParameter*) noexcept;

/** The nearest juce::AudioProcessorEditor above the component, or null. */
juce::AudioProcessorEditor* findParentEditor (const juce::Component&);

/** Common part of the panel rows: the bound parameter, the caption and the label column. */
class EngineRowBase : public juce::Component
{
public:
    vesk::ParameterServices* parameterServices = nullptr;
    const SkinPalette* palette = nullptr;
    std::optional<ParamId> parameterID;
    juce::String caption;

    /** The bound parameter, or null without parameter services or a parameter. */
    juce::RangedAudioParameter* getParameter() const;

    /** Drops the parameter services and palette (the owning panel is being detached). */
    virtual void detachRow();

protected:
    void paintCaption (juce::Graphics&) const;
};

/** A caption and the choices of a choice parameter as click segments; one gesture per click. */
class EngineChoiceRow : public EngineRowBase
{
public:
    EngineChoiceRow() = default;
    ~EngineChoiceRow() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    int readChoiceIndex() const;
    void refresh();
    void setRowEnabled (bool);
    bool isRowEnabled() const noexcept { return enabled; }

    juce::StringArray choices;
    int selectedIndex = -1;

private:
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineChoiceRow)
};

/** A caption, a bar to drag or wheel, and the value text of a continuous parameter. */
class EngineValueRow : public EngineRowBase
{
public:
    EngineValueRow() = default;
    ~EngineValueRow() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    void refresh();
    void setRowEnabled (bool);
    bool isRowEnabled() const noexcept { return enabled; }
    void detachRow() override;

    float shownValue = -1.0f;

private:
    /** Sets the value at x inside the open drag. */
    void setValueFromX (int x);

    bool enabled = true;
    ParameterGesture drag; // a press on the bar, until its release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineValueRow)
};

/** Hands the row the panel's parameter services and palette, binds it and adds it as a visible child. */
void setUpChoiceRow (juce::Component& panel, vesk::ParameterServices*, const SkinPalette*, EngineChoiceRow&,
                     ParamId parameterID, const juce::String& caption, const juce::StringArray& choices);
void setUpValueRow (juce::Component& panel, vesk::ParameterServices*, const SkinPalette*, EngineValueRow&,
                    ParamId parameterID, const juce::String& caption);

/** Lays rows out top to bottom at x 10 with 22-unit rows and 4-unit gaps; returns the slot a
    further row would take. */
juce::Rectangle<int> layOutPanelRows (juce::Component& panel, std::initializer_list<juce::Component*> rows);

} // namespace vesk
