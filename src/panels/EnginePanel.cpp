#include "EnginePanel.h"

#include "canvas/SegmentedSelector.h"
#include "lookandfeel/VeskFonts.h"
#include "processor/TavrinAudioProcessor.h"

namespace vesk
{

int uiScaleIndexForEditorWidth (std::optional<int> editorWidth) noexcept
{
    if (! editorWidth.has_value())
        return 1;

    const auto s = (double) *editorWidth / 1080.0;
    return s < 0.93 ? 0 : (s < 1.25 ? 1 : 2);
}

juce::Point<int> editorSizeForUiScale (double step, std::optional<juce::Rectangle<int>> userArea) noexcept
{
    auto s = step;

    if (userArea.has_value())
        s = juce::jmax (0.85, juce::jmin (s, (userArea->getWidth() - 16) / 1080.0, (userArea->getHeight() - 56) / 700.0));

    return { juce::roundToInt (s * 1080.0), juce::roundToInt (s * 700.0) };
}

juce::String engineLatencyText (int fftSizeIndex, int latencyMode, int clipMode, double sampleRate)
{
    static constexpr int windowSizes[] { 2048, 1024, 512, 2048 };
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto index = juce::jlimit (0, 3, fftSizeIndex);
    auto text = "window " + juce::String ((double) windowSizes[index] * 1000.0 / rate) + " ms";

    if (index == 3 && latencyMode == 1)
        text << "  -  aligned (forced under Multi-Res)";
    else if (latencyMode == 1)
        text << "  -  low-latency dry";
    else if (latencyMode == 0)
        text << "  -  dry aligned";

    if (clipMode == 1)
        text << "  -  limiter +2 ms";

    return text;
}

juce::String engineDspText (float loadPercent, float peakPercent)
{
    return "DSP " + juce::String (loadPercent, 1) + " %   peak " + juce::String (peakPercent, 1) + " %   (click to reset)";
}

} // namespace vesk

EnginePanel::EnginePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse)
    : VeskPanel (processorToUse, paletteToUse)
{
    setUpChoiceRow (*this, processor, palette, fftSizeRow, "fftSize", "FFT SIZE", { "2048", "1024", "512", "MULTI" });
    setUpChoiceRow (*this, processor, palette, crossoverRow, "xoverFreq", "CROSSOVER", { "700", "1.2k", "1.8k", "2.5k" });
    setUpChoiceRow (*this, processor, palette, latencyRow, "latmode", "LATENCY", { "ALIGNED", "LOW" });
    setUpChoiceRow (*this, processor, palette, outputRow, "clipmode", "OUTPUT", { "CLIP", "LIMIT" });
    setUpChoiceRow (*this, processor, palette, oversampleRow, "osmode", "OVERSAMPLE", { "2x IIR", "4x FIR" });
    setUpChoiceRow (*this, processor, palette, resetOnStopRow, "resetOnStop", "RESET ON STOP", { "OFF", "ON" });

    updateLatencyText();
    startTimer (66);
    setSize (320, 236);

    // Every opening starts a fresh peak.
    if (processor != nullptr)
        processor->dspPeak.store (0.0f);
}

EnginePanel::~EnginePanel()
{
    stopTimer();
}

void EnginePanel::releaseBindings()
{
    for (auto* row : { &fftSizeRow, &crossoverRow, &latencyRow, &outputRow, &oversampleRow, &resetOnStopRow })
        row->detachRow();
}

void EnginePanel::resized()
{
    scaleRowBounds = layOutPanelRows (*this, { &fftSizeRow, &crossoverRow, &latencyRow, &outputRow, &oversampleRow, &resetOnStopRow });
}

juce::Rectangle<int> EnginePanel::latencyLineBounds() const
{
    const auto h = juce::jmax (getHeight() - 16, 0);
    return { 12, 8 + h - 13, juce::jmax (getWidth() - 24, 0), 13 };
}

juce::Rectangle<int> EnginePanel::dspLineBounds() const
{
    return latencyLineBounds().translated (0, -13);
}

void EnginePanel::updateLatencyText()
{
    for (auto* row : { &fftSizeRow, &crossoverRow, &latencyRow, &outputRow, &oversampleRow, &resetOnStopRow })
        row->refresh();

    const auto fftIndex = fftSizeRow.readChoiceIndex();
    crossoverRow.setRowEnabled (fftIndex == 3);

    const auto rate = processor != nullptr ? processor->getSampleRate() : 0.0;
    const auto text = vesk::engineLatencyText (fftIndex, latencyRow.readChoiceIndex(), outputRow.readChoiceIndex(), rate);

    if (text != latencyText)
    {
        latencyText = text;
        repaint();
    }
}

void EnginePanel::timerCallback()
{
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    updateLatencyText();
    repaint();
}

void EnginePanel::paint (juce::Graphics& g)
{
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto labelWidth = juce::jmin (scaleRowBounds.getWidth(), vesk::engineRowLabelWidth);

    g.setColour (p[5]);
    g.setFont (VeskFonts::plain (9.5f, 0.16f));
    g.drawText ("UI SCALE", scaleRowBounds.getX() + 2, scaleRowBounds.getY(), juce::jmax (labelWidth - 4, 0),
                scaleRowBounds.getHeight(), juce::Justification::centredLeft, true);

    std::optional<int> editorWidth;

    if (auto* editor = vesk::findParentEditor (*this))
        editorWidth = editor->getWidth();

    vesk::paintSegmentedSelector (g, p,
                                  juce::Rectangle<int> (scaleRowBounds.getX() + labelWidth, scaleRowBounds.getY(),
                                                        scaleRowBounds.getWidth() - labelWidth, scaleRowBounds.getHeight())
                                      .toFloat(),
                                  { "85%", "100%", "150%" }, vesk::uiScaleIndexForEditorWidth (editorWidth), true, 11.0f);

    g.setFont (VeskFonts::plain (8.5f, 0.06f));
    g.setColour (p[6]);
    g.drawText (latencyText, latencyLineBounds(), juce::Justification::centredLeft, true);

    const auto load = processor != nullptr ? processor->dspLoad.load() : 0.0f;
    const auto peak = processor != nullptr ? processor->dspPeak.load() : 0.0f;
    g.setColour (p[load > 70.0f ? 40 : (load > 40.0f ? 37 : 5)]);
    g.drawText (vesk::engineDspText (load, peak), dspLineBounds(), juce::Justification::centredLeft, true);
}

void EnginePanel::mouseDown (const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;

    if (dspLineBounds().contains (e.getPosition()))
    {
        processor->dspPeak.store (0.0f);
        repaint();
        return;
    }

    const auto segmentsX = scaleRowBounds.getX() + vesk::engineRowLabelWidth;
    const auto segmentsWidth = juce::jmax (scaleRowBounds.getWidth() - vesk::engineRowLabelWidth, 0);

    if (e.x < segmentsX || e.x >= segmentsX + segmentsWidth || e.y < scaleRowBounds.getY() || e.y >= scaleRowBounds.getBottom())
        return;

    const auto index = juce::jlimit (0, 2, (e.x - segmentsX) * 3 / juce::jmax (segmentsWidth, 1));

    if (auto* editor = vesk::findParentEditor (*this))
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        auto* display = displays.getDisplayForRect (editor->getScreenBounds());

        if (display == nullptr)
            display = displays.getPrimaryDisplay();

        std::optional<juce::Rectangle<int>> userArea;

        if (display != nullptr)
            userArea = display->userArea;

        const auto size = vesk::editorSizeForUiScale (vesk::uiScaleSteps[(size_t) index], userArea);
        editor->setBounds (editor->getX(), editor->getY(), size.x, size.y);
    }

    repaint();
}
