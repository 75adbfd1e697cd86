// The main content's layout in the 1080 x 700 design space.

#include "VeskContent.h"

#include "ContentLayout.h"
#include "lookandfeel/VeskFonts.h"

#include <cmath>

namespace vesk
{

namespace
{
// Copies the placement's bounds, centre and radius onto the arc and sets the label's bounds, then
// shows or hides both together. The caller passes in whether the knob the arc belongs to is
// visible. The arc is raised with toFront (false), which brings it above its siblings without
// taking keyboard focus.
void placeArc (VeskContent::KnobArc& arc, juce::Label& label, const vesk::ArcPlacement& placement, bool visible)
{
    arc.setBounds (placement.bounds);
    arc.centreX = placement.centre.x;
    arc.centreY = placement.centre.y;
    arc.radius = placement.radius;
    arc.setVisible (visible);
    arc.toFront (false);
    label.setBounds (placement.label);
    label.setVisible (visible);
}
} // namespace

void VeskContent::resized()
{
    using vesk::KnobId;

    // Gathers everything computeContentLayout needs: the component size, the view mode, the image
    // sizes and two measured text widths.
    vesk::ContentLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.simpleView = simpleView;

    // An image size is set only when that image has loaded; otherwise the input keeps its default.
    if (wordmarkImage.isValid())
        in.wordmarkImageSize = { wordmarkImage.getWidth(), wordmarkImage.getHeight() };
    if (logoImage.isValid())
        in.logoImageSize = { logoImage.getWidth(), logoImage.getHeight() };

    // The title width uses the same bold 12.5 / 0.04 font that paintSectionFrames draws section
    // titles with, so the layout reserves exactly the drawn width.
    in.shimmerTitleWidth = VeskFonts::bold (12.5f, 0.04f).getStringWidthFloat ("SHIMMER");
    in.shimmerValueWidth = VeskFonts::bold (9.5f).getStringWidthFloat ("-24 st");

    // The layout is computed in one pass from the input. The rest of this method only copies its
    // rectangles onto child components, or into member rectangles that paint() reads later.
    const auto layout = vesk::computeContentLayout (in);

    // Both views
    helpScrim.setBounds (layout.helpScrim);
    // These are plain rectangles, not components. They are kept so that paint() can draw the
    // brand, wordmark and engine icon in the same places.
    brandRect = layout.brandRect;
    wordmarkRect = layout.wordmarkRect;
    engineIconRect = layout.engineIconRect;
    powerButton.setBounds (layout.powerButton);
    engineButton.setBounds (layout.engineButton);
    presetPrevButton.setBounds (layout.presetPrevButton);
    presetNameButton.setBounds (layout.presetNameButton);
    presetNextButton.setBounds (layout.presetNextButton);
    helpButton.setBounds (layout.helpButton);
    undoButton.setBounds (layout.undoButton);
    redoButton.setBounds (layout.redoButton);
    copyCompareButton.setBounds (layout.copyCompareButton);
    compareButton.setBounds (layout.compareButton);
    logoView.setBounds (layout.logoView);
    skinButton.setBounds (layout.skinButton);
    viewButton.setBounds (layout.viewButton);

    canvas.setBounds (layout.canvas);
    inputMeter.setBounds (layout.inputMeter);
    outputMeter.setBounds (layout.outputMeter);
    inCaptionRect = layout.inCaptionRect;
    outCaptionRect = layout.outCaptionRect;
    stripRect = layout.stripRect;
    bottomPanelRect = layout.bottomPanelRect;
    gainReductionRect = layout.gainReductionRect;
    // In simple view, paint() draws these separators only when the first value is above zero.
    bottomSeparatorX[0] = layout.bottomSeparatorX[0];
    bottomSeparatorX[1] = layout.bottomSeparatorX[1];

    freezeLabel.setBounds (layout.freezeLabel);
    freezeButton.setBounds (layout.freezeButton);
    panicButton.setBounds (layout.panicButton);
    mixLockButton.setBounds (layout.mixLockButton);
    modeIconRects[0] = layout.modeIcon0;
    timeModeButton.setBounds (layout.timeModeButton);

    for (const auto& spec : vesk::knobSpecsInSetUpOrder())
    {
        const auto& placement = layout.knob (spec.id);

        // Knobs the layout did not place keep whatever bounds they had before.
        if (! placement.placed)
            continue;

        auto& block = knob (spec.id);
        block.slider.setBounds (placement.slider);
        block.caption.setBounds (placement.caption);
        block.valueLabel.setBounds (placement.value);
    }

    // The help sections are rebuilt on every resize, and each captures the palette's ink colour at
    // this moment. paint() uses them for the frames, and paintOverChildren uses them for the help
    // cards.
    helpSections.clear();

    for (const auto& section : layout.sections)
        helpSections.push_back ({ section.bounds, section.title, palette[PaletteSlot::ink] });

    if (! simpleView)
    {
        clipLabel.setBounds (layout.clipLabel);
        clipButton.setBounds (layout.clipButton);
        throwBar.setBounds (layout.throwBar);
        tailBar.setBounds (layout.tailBar);
        materialBar.setBounds (layout.materialBar);
        freezePads.setBounds (layout.freezePads);

        modeIconRects[1] = layout.modeIcon1;
        modeIconRects[2] = layout.modeIcon2;
        rateModeButton.setBounds (layout.rateModeButton);
        lfoShapeButton.setBounds (layout.lfoShapeButton);
        envDestIconRect = layout.envDestIconRect;
        envDestButton.setBounds (layout.envDestButton);

        for (size_t i = 0; i < 5; ++i)
            sectionIconRects[i] = layout.sectionIconRects[i];

        sectionButtons[2].setBounds (layout.keySectionButton);
        // Empty bounds leave this section button with no area to draw or click.
        sectionButtons[1].setBounds ({});

        placeArc (glideArc, glideArcLabel, layout.glideArc, knob (KnobId::keyLock).slider.isVisible());
        // Order matters here: placeArc raised the glide arc, so the key section button is raised
        // after it to sit on top again.
        sectionButtons[2].toFront (false); // stays clickable above the arc's bounds
        placeArc (formantArc, formantArcLabel, layout.formantArc, knob (KnobId::shimmer).slider.isVisible());
        placeArc (swirlArc, swirlArcLabel, layout.swirlArc, knob (KnobId::diffuse).slider.isVisible());
        placeArc (wetArc, wetArcLabel, layout.wetArc, knob (KnobId::trim).slider.isVisible());
        // Each view shows only one of the two wet arcs, so the arc that belongs to the other view
        // is hidden here.
        mixWetArc.setVisible (false);
        mixWetArcLabel.setVisible (false);

        shimIntervalField.setBounds (layout.shimIntervalField);
        shimIntervalField.setVisible (knob (KnobId::shimmer).slider.isVisible());
        // This field is raised after the formant arc was placed so that it is not covered by that
        // arc.
        shimIntervalField.toFront (false);

        keyReadout.setBounds (layout.keyReadout);
    }
    else
    {
        autoShapeButton.setBounds (layout.autoShapeButton);
        stopLoopButton.setBounds (layout.stopLoopButton);
        placeArc (mixWetArc, mixWetArcLabel, layout.mixWetArc, knob (KnobId::mix).slider.isVisible());
        wetArc.setVisible (false);
        wetArcLabel.setVisible (false);
    }

    // Raised last, so the scrim stays above every component that was brought to the front earlier
    // in this method.
    if (helpScrim.isVisible())
        helpScrim.toFront (false);
}

} // namespace vesk
