#pragma once

#include "EngineRows.h"
#include "VeskPanel.h"
#include "processor/AudioControls.h"
#include "processor/DisplayFeed.h"

#include <array>
#include <functional>
#include <optional>

namespace vesk
{

/** The interface scales the UI SCALE row offers: 85%, 100%, 150%. */
constexpr std::array<double, 3> uiScaleSteps { 0.85, 1.0, 1.5 };

/** The scale an editor this wide is at, in whole percent of the design size. */
int uiScalePercent (int editorWidth) noexcept;

/** The UI SCALE step in force for an editor this wide: the step whose percentage it is at, -1
    when it is at none of them (a host or the window's corner sized it); 1 without an editor. */
int uiScaleIndexForEditorWidth (std::optional<int> editorWidth) noexcept;

/** The room a window takes around the editor that the UI SCALE row leaves for it: 16 x 56, or the
    standalone application's own frame (title bar, notice bar, border) when that is larger. */
constexpr juce::Point<int> uiScaleWindowFrame { 16, 56 };

/** The editor size for a scale step, fitted to the user area of its display when there is one
    (never below 85%), leaving frame around it. */
juce::Point<int> editorSizeForUiScale (double step, std::optional<juce::Rectangle<int>> userArea, juce::Point<int> frame = uiScaleWindowFrame) noexcept;

/** The screen of the editor's window, when this program knows it: its user area and the room
    the window takes around the editor. */
struct UiScaleScreen
{
    juce::Rectangle<int> userArea;
    juce::Point<int> frame = uiScaleWindowFrame;
};

/** The steps the UI SCALE row offers: those at which the editor and its window's frame fit the
    user area of its screen; 85% always (nothing smaller exists); all three while the screen is
    unknown (a host's window). */
std::array<bool, uiScaleSteps.size()> offeredUiScaleSteps (std::optional<UiScaleScreen>) noexcept;

/** The scale in force as text ("93%") while no offered step is lit, else empty. */
juce::String uiScaleInForceText (std::optional<int> editorWidth, const std::array<bool, uiScaleSteps.size()>& offered);

/** The latency line: the analysis window and what the latency, crossover and output choices add. */
juce::String engineLatencyText (int fftSizeIndex, int latencyMode, int clipMode, double sampleRate);

/** The DSP line of the engine panel. */
juce::String engineDspText (float loadPercent, float peakPercent);

/** The engine panel: FFT size, crossover, latency mode, output stage, oversampling, reset on stop,
    the interface scale, and the DSP and latency lines. */
class EnginePanel : public VeskPanel,
                   public juce::Timer
{
public:
    EnginePanel (vesk::ParameterServices* parameters, const vesk::DisplayFeed* display, vesk::AudioControls* audio, const SkinPalette* paletteToUse);
    ~EnginePanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void updateLatencyText();

    /** The screen the editor's window is on, when it is known: the standalone application's own
        window. Empty for a host's window, whose screen this program does not manage.
        Replaceable for tests. */
    std::function<std::optional<vesk::UiScaleScreen>()> knownScreen;
    const juce::String& getLatencyText() const noexcept { return latencyText; }

    EngineChoiceRow fftSizeRow, crossoverRow, latencyRow, outputRow, oversampleRow, resetOnStopRow;

private:
    void releaseBindings() override;
    void dropServices() override;
    bool hasServices() const noexcept { return displayFeed != nullptr && audioControls != nullptr; }

    const vesk::DisplayFeed* displayFeed;
    vesk::AudioControls* audioControls;
    juce::Rectangle<int> dspLineBounds() const;
    juce::Rectangle<int> latencyLineBounds() const;
    juce::Rectangle<int> scaleSegmentsBounds() const;
    std::array<bool, vesk::uiScaleSteps.size()> offeredSteps() const;

    juce::Rectangle<int> scaleRowBounds;
    juce::String latencyText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnginePanel)
};

} // namespace vesk
