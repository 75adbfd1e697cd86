/*
 * Provides the engine panel and the interface-scale arithmetic it relies on. The free functions
 * convert an editor width to a percentage of the 1080 x 700 design size, decide which UI SCALE
 * steps fit the screen, size the editor for a step, and build the latency and DSP text lines.
 * EnginePanel adds six parameter choice rows and polls them every 66 ms to update the crossover
 * enable and the latency text. It paints the UI SCALE selector in the slot below the rows. A click
 * either resets the DSP peak or resizes the parent editor. paint and mouseDown both rebuild the
 * offered-step list, so the segments drawn match the segments clicked.
 */
#include "EnginePanel.h"

#include "canvas/SegmentedSelector.h"
#include "lookandfeel/VeskFonts.h"
#include "model/ParameterIds.h"
#include "processor/EditorServices.h"

#include <vector>

namespace vesk
{

int uiScalePercent (int editorWidth) noexcept
{
    // Rounded percent of the design width; for example 918 px gives 85, 1620 gives 150 and 1004
    // gives 93.
    return juce::roundToInt ((double) editorWidth * 100.0 / 1080.0);
}

int uiScaleIndexForEditorWidth (std::optional<int> editorWidth) noexcept
{
    // With no editor, the 100% step is reported as the one in force.
    if (! editorWidth.has_value())
        return 1;

    // Steps are compared as rounded percentages, so a width a few pixels off a step still matches
    // it; for example 1085 px rounds to 100.
    for (size_t i = 0; i < uiScaleSteps.size(); ++i)
        if (juce::roundToInt (uiScaleSteps[i] * 100.0) == uiScalePercent (*editorWidth))
            return (int) i;

    // Widths set by a host or by dragging the window corner fall here, and the caption then shows
    // the percentage as text.
    return -1;
}

std::array<bool, uiScaleSteps.size()> offeredUiScaleSteps (std::optional<UiScaleScreen> screen) noexcept
{
    std::array<bool, uiScaleSteps.size()> offered;

    for (size_t i = 0; i < uiScaleSteps.size(); ++i)
    {
        const auto s = uiScaleSteps[i];
        // Step 0 (85%) and any step while the screen is unknown are always offered. Otherwise the
        // scaled editor plus the frame must fit the user area in both directions; for example, in
        // a 1600 x 1000 area with a 16 x 56 frame, 150% needs 1620 + 16 px and is dropped.
        offered[i] = i == 0 || ! screen.has_value()
                     || (juce::roundToInt (s * 1080.0) + screen->frame.x <= screen->userArea.getWidth()
                         && juce::roundToInt (s * 700.0) + screen->frame.y <= screen->userArea.getHeight());
    }

    return offered;
}

juce::String uiScaleInForceText (std::optional<int> editorWidth, const std::array<bool, uiScaleSteps.size()>& offered)
{
    if (! editorWidth.has_value())
        return {};

    const auto index = uiScaleIndexForEditorWidth (editorWidth);

    // Empty when the in-force step is lit. A step that matches but is not offered still gets its
    // percentage shown, because its segment is hidden.
    if (index >= 0 && offered[(size_t) index])
        return {};

    return juce::String (uiScalePercent (*editorWidth)) + "%";
}

juce::Point<int> editorSizeForUiScale (double step, std::optional<juce::Rectangle<int>> userArea, juce::Point<int> frame) noexcept
{
    auto s = step;

    // The step is lowered to what the area allows, but never below 0.85, even if 85% overflows.
    // For example, a 1280 x 800 area with a 16 x 56 frame limits the scale to min(1.170, 1.063),
    // so 150% becomes 1148 x 744.
    if (userArea.has_value())
        s = juce::jmax (0.85, juce::jmin (s, (userArea->getWidth() - frame.x) / 1080.0, (userArea->getHeight() - frame.y) / 700.0));

    return { juce::roundToInt (s * 1080.0), juce::roundToInt (s * 700.0) };
}

juce::String engineLatencyText (int fftSizeIndex, int latencyMode, int clipMode, double sampleRate)
{
    // Index 3 (MULTI) is listed with a 2048-sample window.
    static constexpr int windowSizes[] { 2048, 1024, 512, 2048 };
    // An unknown rate (0 or less) is treated as 44.1 kHz, so the line always shows a finite
    // window; for example 2048 samples at 48 kHz give about 42.7 ms.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Out-of-range indices are clamped, so the table lookup stays in bounds.
    const auto index = juce::jlimit (0, 3, fftSizeIndex);
    auto text = "window " + juce::String ((double) windowSizes[index] * 1000.0 / rate) + " ms";

    // Under MULTI the LOW latency choice is reported as forced to aligned. Latency values other
    // than 0 and 1 add nothing.
    if (index == 3 && latencyMode == 1)
        text << "  -  aligned (forced under Multi-Res)";
    else if (latencyMode == 1)
        text << "  -  low-latency dry";
    else if (latencyMode == 0)
        text << "  -  dry aligned";

    // Only clipMode 1 (LIMIT) adds a note; CLIP adds none.
    if (clipMode == 1)
        text << "  -  limiter +2 ms";

    return text;
}

juce::String engineDspText (float loadPercent, float peakPercent)
{
    return "DSP " + juce::String (loadPercent, 1) + " %   peak " + juce::String (peakPercent, 1) + " %   (click to reset)";
}

namespace
{
/** The screen of the standalone application's window that holds the editor, with the room the
    window takes around the editor; empty inside a host, whose window this program does not
    manage, or off the screen. */
std::optional<vesk::UiScaleScreen> standaloneScreen (const juce::Component& panel)
{
    auto* editor = vesk::findParentEditor (panel);

    // Empty without an editor, inside a plugin host, or while the editor has no native peer. Empty
    // also means all three steps are offered.
    if (editor == nullptr || ! juce::JUCEApplicationBase::isStandaloneApp() || editor->getPeer() == nullptr)
        return {};

    auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor->getScreenBounds());

    if (display == nullptr)
        return {};

    const auto* window = editor->getTopLevelComponent();
    // The frame is what the window adds around the editor, but never less than uiScaleWindowFrame,
    // so a thin border still reserves 16 x 56.
    const auto frame = juce::Point<int> (juce::jmax (vesk::uiScaleWindowFrame.x, window->getWidth() - editor->getWidth()),
                                         juce::jmax (vesk::uiScaleWindowFrame.y, window->getHeight() - editor->getHeight()));
    return vesk::UiScaleScreen { display->userArea, frame };
}

/** Moves the standalone application's window back inside the user area after the editor grew. */
void keepWindowOnScreen (juce::Component& editor, juce::Rectangle<int> userArea)
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (editor.getTopLevelComponent());

    if (window == nullptr || ! window->isOnDesktop())
        return;

    const auto bounds = window->getBounds();
    // The window is clamped between the area's left edge and its right edge minus the window
    // width. A window wider than the area is pinned to the left edge; for example, a 1652 px
    // window in a 1600 px area gets x = 0.
    const auto x = juce::jlimit (userArea.getX(), juce::jmax (userArea.getX(), userArea.getRight() - bounds.getWidth()), bounds.getX());
    const auto y = juce::jlimit (userArea.getY(), juce::jmax (userArea.getY(), userArea.getBottom() - bounds.getHeight()), bounds.getY());

    // The window moves only when a clamp changed the position.
    if (x != bounds.getX() || y != bounds.getY())
        window->setTopLeftPosition (x, y);
}
} // namespace

EnginePanel::EnginePanel (vesk::ParameterServices* parameters, const vesk::DisplayFeed* display, vesk::AudioControls* audio, const SkinPalette* paletteToUse)
    : VeskPanel (paletteToUse), displayFeed (display), audioControls (audio)
{
    // The default screen query reports the standalone window's screen; tests can replace
    // knownScreen.
    knownScreen = [this]
    { return standaloneScreen (*this); };

    setUpChoiceRow (*this, parameters, palette, fftSizeRow, vesk::ParamId::fftSize, "FFT SIZE", { "2048", "1024", "512", "MULTI" });
    setUpChoiceRow (*this, parameters, palette, crossoverRow, vesk::ParamId::xoverFreq, "CROSSOVER", { "700", "1.2k", "1.8k", "2.5k" });
    setUpChoiceRow (*this, parameters, palette, latencyRow, vesk::ParamId::latmode, "LATENCY", { "ALIGNED", "LOW" });
    setUpChoiceRow (*this, parameters, palette, outputRow, vesk::ParamId::clipmode, "OUTPUT", { "CLIP", "LIMIT" });
    setUpChoiceRow (*this, parameters, palette, oversampleRow, vesk::ParamId::osmode, "OVERSAMPLE", { "2x IIR", "4x FIR" });
    setUpChoiceRow (*this, parameters, palette, resetOnStopRow, vesk::ParamId::resetOnStop, "RESET ON STOP", { "OFF", "ON" });

    // Run once before the first paint so the crossover enable and the latency line are already
    // correct.
    updateLatencyText();
    // The timer picks up parameter changes made elsewhere, such as host automation, and the live
    // DSP figures.
    startTimer (66);
    // Setting the size triggers resized(), which lays out the rows and the UI SCALE slot.
    setSize (320, 236);

    // Every opening starts a fresh peak.
    if (audioControls != nullptr)
        audioControls->resetDspPeak();
}

EnginePanel::~EnginePanel()
{
    stopTimer();
}

void EnginePanel::releaseBindings()
{
    // Detached rows paint nothing and read index 0 from then on.
    for (auto* row : { &fftSizeRow, &crossoverRow, &latencyRow, &outputRow, &oversampleRow, &resetOnStopRow })
        row->detachRow();
}

void EnginePanel::dropServices()
{
    // After this, hasServices() is false, so mouseDown ignores clicks and paint shows a load of 0.
    displayFeed = nullptr;
    audioControls = nullptr;
}

void EnginePanel::resized()
{
    // At the 320 x 236 size, six rows of 22 px with 4 px gaps end at y = 164, so the UI SCALE row
    // occupies 164 to 186.
    scaleRowBounds = layOutPanelRows (*this, { &fftSizeRow, &crossoverRow, &latencyRow, &outputRow, &oversampleRow, &resetOnStopRow });
}

juce::Rectangle<int> EnginePanel::latencyLineBounds() const
{
    // The bottom 13 px of the 8 px-inset area; at 236 px tall the latency line starts at y = 215
    // and the DSP line at 202.
    const auto h = juce::jmax (getHeight() - 16, 0);
    return { 12, 8 + h - 13, juce::jmax (getWidth() - 24, 0), 13 };
}

juce::Rectangle<int> EnginePanel::scaleSegmentsBounds() const
{
    // The same label width the caption uses, clipped for very narrow rows.
    const auto labelWidth = juce::jmin (scaleRowBounds.getWidth(), vesk::engineRowLabelWidth);
    return scaleRowBounds.withTrimmedLeft (labelWidth);
}

std::array<bool, vesk::uiScaleSteps.size()> EnginePanel::offeredSteps() const
{
    return vesk::offeredUiScaleSteps (knownScreen != nullptr ? knownScreen() : std::nullopt);
}

juce::Rectangle<int> EnginePanel::dspLineBounds() const
{
    return latencyLineBounds().translated (0, -13);
}

void EnginePanel::updateLatencyText()
{
    // Rows repaint only when their index changed.
    for (auto* row : { &fftSizeRow, &crossoverRow, &latencyRow, &outputRow, &oversampleRow, &resetOnStopRow })
        row->refresh();

    const auto fftIndex = fftSizeRow.readChoiceIndex();
    // The crossover choice only matters under MULTI (index 3), so the row is dimmed otherwise.
    crossoverRow.setRowEnabled (fftIndex == 3);

    const auto rate = displayFeed != nullptr ? displayFeed->getSampleRate() : 0.0;
    const auto text = vesk::engineLatencyText (fftIndex, latencyRow.readChoiceIndex(), outputRow.readChoiceIndex(), rate);

    // The panel repaints only when the text actually changed.
    if (text != latencyText)
    {
        latencyText = text;
        repaint();
    }
}

void EnginePanel::timerCallback()
{
    // Once the panel leaves its editor, polling stops for good; nothing restarts the timer.
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    updateLatencyText();
    // An unconditional repaint keeps the DSP load and peak figures moving.
    repaint();
}

void EnginePanel::paint (juce::Graphics& g)
{
    // The palette is null after the panel is detached.
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto labelWidth = juce::jmin (scaleRowBounds.getWidth(), vesk::engineRowLabelWidth);

    g.setColour (p[PaletteSlot::ink]);
    g.setFont (VeskFonts::plain (9.5f, 0.16f));
    g.drawText ("UI SCALE", scaleRowBounds.getX() + 2, scaleRowBounds.getY(), juce::jmax (labelWidth - 4, 0),
                scaleRowBounds.getHeight(), juce::Justification::centredLeft, true);

    std::optional<int> editorWidth;

    if (auto* editor = vesk::findParentEditor (*this))
        editorWidth = editor->getWidth();

    // Only the steps that fit the screen, the one in force lit; a scale that is none of them
    // (set by a host or the window's corner) is named beside the caption.
    const auto offered = offeredSteps();
    const auto inForce = vesk::uiScaleIndexForEditorWidth (editorWidth);
    juce::StringArray labels;
    int selected = -1;

    for (size_t i = 0; i < offered.size(); ++i)
    {
        if (! offered[i])
            continue;

        // selected counts only offered labels, so it is a segment position, not a step index. It
        // stays -1 when the step in force is hidden.
        if ((int) i == inForce)
            selected = labels.size();

        labels.add (juce::String (juce::roundToInt (vesk::uiScaleSteps[i] * 100.0)) + "%");
    }

    vesk::paintSegmentedSelector (g, p, scaleSegmentsBounds().toFloat(), labels, selected, true, 11.0f);

    // The percentage is right-aligned inside the caption's own label area.
    if (const auto text = vesk::uiScaleInForceText (editorWidth, offered); text.isNotEmpty())
    {
        g.setColour (p[PaletteSlot::highlight]);
        g.setFont (VeskFonts::bold (9.5f));
        g.drawText (text, scaleRowBounds.getX() + 2, scaleRowBounds.getY(), juce::jmax (labelWidth - 8, 0), scaleRowBounds.getHeight(), juce::Justification::centredRight, true);
    }

    g.setFont (VeskFonts::plain (8.5f, 0.06f));
    g.setColour (p[PaletteSlot::secondaryInk]);
    g.drawText (latencyText, latencyLineBounds(), juce::Justification::centredLeft, true);

    const auto load = displayFeed != nullptr ? displayFeed->getOutputMeters().dspLoad.load() : 0.0f;
    const auto peak = displayFeed != nullptr ? displayFeed->getOutputMeters().dspPeak.load() : 0.0f;
    // Load above 70% is drawn in the warning colour, above 40% in the signal colour, and otherwise
    // in ink.
    g.setColour (p[load > 70.0f ? PaletteSlot::warning : (load > 40.0f ? PaletteSlot::signal : PaletteSlot::ink)]);
    g.drawText (vesk::engineDspText (load, peak), dspLineBounds(), juce::Justification::centredLeft, true);
}

void EnginePanel::mouseDown (const juce::MouseEvent& e)
{
    // Both services must be present, because audioControls is dereferenced below.
    if (! hasServices())
        return;

    // A click anywhere on the DSP line resets the peak and does nothing else.
    if (dspLineBounds().contains (e.getPosition()))
    {
        audioControls->resetDspPeak();
        repaint();
        return;
    }

    const auto segmentsX = scaleRowBounds.getX() + vesk::engineRowLabelWidth;
    const auto segmentsWidth = juce::jmax (scaleRowBounds.getWidth() - vesk::engineRowLabelWidth, 0);

    if (e.x < segmentsX || e.x >= segmentsX + segmentsWidth || e.y < scaleRowBounds.getY() || e.y >= scaleRowBounds.getBottom())
        return;

    // The segments are the offered steps only.
    const auto screen = knownScreen != nullptr ? knownScreen() : std::nullopt;
    const auto offered = vesk::offeredUiScaleSteps (screen);
    std::vector<size_t> steps;

    for (size_t i = 0; i < offered.size(); ++i)
        if (offered[i])
            steps.push_back (i);

    // count is at least 1, because step 0 is always offered.
    const auto count = (int) steps.size();
    // The x offset maps proportionally onto the offered segments. For example, 150 px into a 200
    // px row selects segment 2 of 3 but segment 1 of 2.
    const auto index = steps[(size_t) juce::jlimit (0, count - 1, (e.x - segmentsX) * count / juce::jmax (segmentsWidth, 1))];

    if (auto* editor = vesk::findParentEditor (*this))
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        auto* display = displays.getDisplayForRect (editor->getScreenBounds());

        // If the editor's rectangle is on no display, the primary display is used instead.
        if (display == nullptr)
            display = displays.getPrimaryDisplay();

        std::optional<juce::Rectangle<int>> userArea;

        if (display != nullptr)
            userArea = display->userArea;

        // A known screen fits the window's own frame; the window then moves back on the screen.
        const auto size = screen.has_value() ? vesk::editorSizeForUiScale (vesk::uiScaleSteps[index], screen->userArea, screen->frame)
                                             : vesk::editorSizeForUiScale (vesk::uiScaleSteps[index], userArea);
        // The editor keeps its position and changes only its size.
        editor->setBounds (editor->getX(), editor->getY(), size.x, size.y);

        // Only the standalone window is moved back onto the screen; a host's window is left alone.
        if (screen.has_value())
            keepWindowOnScreen (*editor, screen->userArea);
    }

    repaint();
}

} // namespace vesk
