#pragma once

#include "EngineRows.h"
#include "VeskPanel.h"

#include <array>
#include <optional>

namespace vesk
{

/** The interface scales the UI SCALE row offers: 85%, 100%, 150%. */
constexpr std::array<double, 3> uiScaleSteps { 0.85, 1.0, 1.5 };

/** The UI SCALE choice an editor this wide shows (1 without an editor). */
int uiScaleIndexForEditorWidth (std::optional<int> editorWidth) noexcept;

/** The editor size for a scale step, fitted to the user area of its display when there is one
    (never below 85%). */
juce::Point<int> editorSizeForUiScale (double step, std::optional<juce::Rectangle<int>> userArea) noexcept;

/** The latency line: the analysis window and what the latency, crossover and output choices add. */
juce::String engineLatencyText (int fftSizeIndex, int latencyMode, int clipMode, double sampleRate);

/** The DSP line of the engine panel. */
juce::String engineDspText (float loadPercent, float peakPercent);

} // namespace vesk

/** The engine panel: FFT size, crossover, latency mode, output stage, oversampling, reset on stop,
    the interface scale, and the DSP and latency lines. */
class EnginePanel : public VeskPanel,
                   public juce::Timer
{
public:
    EnginePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse);
    ~EnginePanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void updateLatencyText();
    const juce::String& getLatencyText() const noexcept { return latencyText; }

    EngineChoiceRow fftSizeRow, crossoverRow, latencyRow, outputRow, oversampleRow, resetOnStopRow;

private:
    void releaseBindings() override;
    juce::Rectangle<int> dspLineBounds() const;
    juce::Rectangle<int> latencyLineBounds() const;

    juce::Rectangle<int> scaleRowBounds;
    juce::String latencyText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnginePanel)
};
