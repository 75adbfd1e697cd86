#include "CurvePanel.h"

CurvePanel::CurvePanel (TavrinAudioProcessor* processorToUse, const SkinPalette* paletteToUse, VeskCanvas::CurveCtx&& ctx,
                        std::function<void (int)> newOnCommand,
                        std::function<void (const float*, int, const juce::String&)> newOnPreview)
    : VeskPanel (processorToUse, paletteToUse),
      click (std::move (ctx)),
      onCommand (std::move (newOnCommand)),
      onPreview (std::move (newOnPreview))
{
    setSize (240, click.simpleView ? 236 : 342);
}

CurvePanel::~CurvePanel() = default;

void CurvePanel::paint (juce::Graphics& g)
{
    paintPlaceholder (g, click.laneTitle.isNotEmpty() ? click.laneTitle : juce::String ("CURVE"));
}
