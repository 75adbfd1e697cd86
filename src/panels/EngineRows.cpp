/*
 * Provides the rows the engine panel stacks and the geometry helpers behind them. Choice rows show
 * a parameter as a segmented selector and set it with a click. Value rows show a normalised
 * parameter as a pill-shaped bar and set it by dragging or with the wheel. The pure functions
 * measure x positions from the fixed label width at the left of each row. setUpChoiceRow and
 * setUpValueRow fill a row's services, palette, id and caption, then add it to the panel.
 * layOutPanelRows positions the rows. detachRow nulls the services and palette, after which the
 * rows paint nothing and ignore presses.
 */
#include "EngineRows.h"

#include "lookandfeel/VeskFonts.h"
#include "canvas/SegmentedSelector.h"
#include "model/ParameterLookup.h"

namespace vesk
{

int choiceIndexFromX (int x, int rowWidth, int numChoices) noexcept
{
    const auto barWidth = juce::jmax (rowWidth - engineRowLabelWidth, 0);

    // Returns -1 with no choices or outside the selector bar.
    if (numChoices <= 0 || x < engineRowLabelWidth || x >= engineRowLabelWidth + barWidth)
        return -1;

    // Proportional position across the bar; for example, 100 px into a 180 px bar with 4 choices
    // gives index 2.
    const auto index = (x - engineRowLabelWidth) * numChoices / juce::jmax (barWidth, 1);
    return juce::jlimit (0, numChoices - 1, index);
}

int valueRowBarWidth (int rowWidth) noexcept
{
    // 58 px at the right are kept for the value text.
    return juce::jmax (juce::jmax (rowWidth - engineRowLabelWidth, 0) - 58, 0);
}

float valueFromX (int x, int rowWidth) noexcept
{
    const auto barWidth = valueRowBarWidth (rowWidth);
    // Normalised position within the bar, clamped to 0 to 1, so a press left of the bar gives 0.
    return juce::jlimit (0.0f, 1.0f, (float) (x - engineRowLabelWidth) / (float) juce::jmax (barWidth, 1));
}

bool valueRowPressHits (int x, int y, int rowWidth, int rowHeight) noexcept
{
    const auto barWidth = valueRowBarWidth (rowWidth);
    // Presses up to 4 px outside the bar on any side still count; valueFromX then clamps them to 0
    // or 1.
    return x >= engineRowLabelWidth - 4 && x < engineRowLabelWidth + 4 + barWidth && y >= -4 && y < rowHeight + 4;
}

std::optional<float> valueAfterWheel (float value, float deltaY, bool reversed) noexcept
{
    const auto delta = reversed ? -deltaY : deltaY;

    // Near-zero deltas report no change.
    if (std::abs (delta) < 1.0e-4f)
        return std::nullopt;

    // Each wheel event moves by a fixed 0.04 whatever its size, with the direction flipped for
    // reversed wheels.
    return juce::jlimit (0.0f, 1.0f, value + (delta > 0.0f ? 0.04f : -0.04f));
}

int readParameterIndex (const juce::RangedAudioParameter* parameter) noexcept
{
    if (parameter == nullptr)
        return 0;

    const auto& range = parameter->getNormalisableRange();
    // The normalised value is converted to the plain range, snapped to a legal value and rounded;
    // for example, a 0 to 3 range at 2/3 gives 2. A null parameter reads as 0.
    return juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()))));
}

juce::AudioProcessorEditor* findParentEditor (const juce::Component& component)
{
    // Null when the component is not inside an editor, which the panels use to tell that they were
    // removed.
    return component.findParentComponentOfClass<juce::AudioProcessorEditor>();
}

//==============================================================================
juce::RangedAudioParameter* EngineRowBase::getParameter() const
{
    // Null once the row is detached or while no id is set.
    return parameterServices != nullptr && parameterID.has_value() ? parameterServices->parameter (*parameterID) : nullptr;
}

void EngineRowBase::detachRow()
{
    parameterServices = nullptr;
    palette = nullptr;
}

void EngineRowBase::paintCaption (juce::Graphics& g) const
{
    // The palette is dereferenced here, so callers check it first.
    const auto labelWidth = juce::jmin (getWidth(), vesk::engineRowLabelWidth);
    g.setColour ((*palette)[PaletteSlot::ink]);
    g.setFont (VeskFonts::plain (9.5f, 0.16f));
    g.drawText (caption, 2, 0, juce::jmax (labelWidth - 4, 0), getHeight(), juce::Justification::centredLeft, true);
}

//==============================================================================
EngineChoiceRow::~EngineChoiceRow() = default;

int EngineChoiceRow::readChoiceIndex() const
{
    return vesk::readParameterIndex (getParameter());
}

void EngineChoiceRow::refresh()
{
    const auto index = readChoiceIndex();

    // The row repaints only when the index moved.
    if (index != selectedIndex)
    {
        selectedIndex = index;
        repaint();
    }
}

void EngineChoiceRow::setRowEnabled (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    // A disabled row stays visible but is drawn at 65% opacity.
    setAlpha (enabled ? 1.0f : 0.65f);
    repaint();
}

void EngineChoiceRow::mouseDown (const juce::MouseEvent& e)
{
    // Right-clicks, disabled or detached rows, and rows with no choices are ignored.
    if (e.mods.isRightButtonDown() || ! enabled || parameterServices == nullptr || choices.isEmpty())
        return;

    if (e.y < 0 || e.y >= getHeight())
        return;

    const auto index = vesk::choiceIndexFromX (e.x, getWidth(), choices.size());

    if (index < 0)
        return;

    // The chosen index is passed as a plain value in a single call.
    ParameterGesture::setPlainOnce (getParameter(), (float) index);

    // The row updates selectedIndex at once rather than waiting for the panel's poll.
    refresh();
}

void EngineChoiceRow::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    paintCaption (g);
    const auto labelWidth = juce::jmin (getWidth(), vesk::engineRowLabelWidth);
    // Paint reads the index live, so it never lags the parameter.
    vesk::paintSegmentedSelector (g, *palette, juce::Rectangle<int> (labelWidth, 0, getWidth() - labelWidth, getHeight()).toFloat(),
                                  choices, readChoiceIndex(), true, 11.0f);
}

//==============================================================================
EngineValueRow::~EngineValueRow() = default;

void EngineValueRow::detachRow()
{
    // Any open drag is ended while the parameter is still reachable, before the services are
    // dropped.
    drag.end();
    EngineRowBase::detachRow();
}

void EngineValueRow::refresh()
{
    const auto* parameter = getParameter();
    const auto value = parameter != nullptr ? parameter->getValue() : 0.0f;

    // A tolerance of 1e-6 avoids repaints on float noise.
    if (std::abs (value - shownValue) > 1.0e-6f)
    {
        shownValue = value;
        repaint();
    }
}

void EngineValueRow::setRowEnabled (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    setAlpha (enabled ? 1.0f : 0.65f);
    repaint();
}

void EngineValueRow::setValueFromX (int x)
{
    drag.set (vesk::valueFromX (x, getWidth()));
    repaint();
}

void EngineValueRow::mouseDown (const juce::MouseEvent& e)
{
    auto* parameter = getParameter();

    // An open drag blocks a second press from starting another.
    if (e.mods.isRightButtonDown() || ! enabled || parameter == nullptr || drag.isOpen())
        return;

    if (! vesk::valueRowPressHits (e.x, e.y, getWidth(), getHeight()))
        return;

    // The drag is opened before the first value is set, so the press position becomes part of the
    // same gesture.
    drag.begin (parameter);
    setValueFromX (e.x);
}

void EngineValueRow::mouseDrag (const juce::MouseEvent& e)
{
    if (drag.isOpen())
        setValueFromX (e.x);
}

void EngineValueRow::mouseUp (const juce::MouseEvent&)
{
    drag.end();
}

void EngineValueRow::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    auto* parameter = getParameter();

    if (! enabled || parameter == nullptr)
        return;

    const auto next = vesk::valueAfterWheel (parameter->getValue(), wheel.deltaY, wheel.isReversed);

    if (! next.has_value())
        return;

    ParameterGesture::setJoining (drag, *parameter, *next); // a step during a drag joins it
    repaint();
}

void EngineValueRow::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    paintCaption (g);

    const auto* parameter = getParameter();
    const auto labelWidth = juce::jmin (getWidth(), vesk::engineRowLabelWidth);
    const auto rest = getWidth() - labelWidth;
    const auto valueWidth = juce::jmin (rest, 58);
    // The track spans what is left after the label, the value column and a 2 px gap.
    const auto u = (float) juce::jmax (rest - valueWidth - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 10, 0);
    const auto r = h / 2.0f;
    const auto x = (float) labelWidth + 1.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
    g.fillRoundedRectangle (x, 5.0f, u, h, r);

    const auto value = parameter != nullptr ? parameter->getValue() : 0.0f;

    // Values at or below 0.001 show only the empty track.
    if (parameter != nullptr && value > 0.001f)
    {
        g.setColour (palette->withAlphaByte (PaletteSlot::highlight, 235));
        // The fill is at least one bar-height wide, so its rounded ends stay a pill. For example,
        // with u = 120 and r = 6, a value of 0.05 gives 6 px, drawn as 12 px.
        g.fillRoundedRectangle (x, 5.0f, juce::jmax (u * value, 2.0f * r), h, r);
    }

    g.setColour (palette->withAlphaByte (PaletteSlot::ink, 51));
    g.drawRoundedRectangle (x + 0.5f, 5.5f, juce::jmax (u - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), r, 1.0f);

    g.setColour (palette->withAlphaByte (PaletteSlot::ink, 217));
    g.setFont (VeskFonts::monospaced (9.0f));
    g.drawText (parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String(), getWidth() - valueWidth + 6, 0,
                juce::jmax (valueWidth - 12, 0), getHeight(), juce::Justification::centredRight, true);
}

//==============================================================================
void setUpChoiceRow (juce::Component& panel, vesk::ParameterServices* parameters, const SkinPalette* palette, EngineChoiceRow& row,
                     ParamId parameterID, const juce::String& caption, const juce::StringArray& choices)
{
    // The row gets no bounds here; layOutPanelRows sets them.
    row.parameterServices = parameters;
    row.palette = palette;
    row.parameterID = parameterID;
    row.caption = caption;
    row.choices = choices;
    panel.addAndMakeVisible (row);
}

void setUpValueRow (juce::Component& panel, vesk::ParameterServices* parameters, const SkinPalette* palette, EngineValueRow& row,
                    ParamId parameterID, const juce::String& caption)
{
    row.parameterServices = parameters;
    row.palette = palette;
    row.parameterID = parameterID;
    row.caption = caption;
    panel.addAndMakeVisible (row);
}

juce::Rectangle<int> layOutPanelRows (juce::Component& panel, std::initializer_list<juce::Component*> rows)
{
    const auto width = juce::jmax (panel.getWidth() - 20, 0);
    auto remaining = juce::jmax (panel.getHeight() - 16, 0);
    auto y = 8;

    for (auto* row : rows)
    {
        // Rows shrink when the panel runs out of height, and later rows get height 0.
        const auto rowHeight = juce::jmin (remaining, 22);
        row->setBounds (10, y, width, rowHeight);
        y += rowHeight;
        remaining -= rowHeight;
        const auto gap = juce::jmin (remaining, 4);
        y += gap;
        remaining -= gap;
    }

    // The slot below the last row, up to 22 px tall, is returned for the panel's own row (UI SCALE
    // in the engine panel).
    return { 10, y, width, juce::jmin (remaining, 22) };
}

} // namespace vesk
