#pragma once

// The way tests and the snapshot tool reach the canvas's private state: its view objects and the
// fields a scene sets up directly. The canvas and its views name this struct their friend;
// nothing else does.

#include "canvas/VeskCanvas.h"

namespace vesk::test
{

struct CanvasAccess
{
    static EqView& eqView (VeskCanvas& canvas) noexcept { return canvas.eqView; }
    static void selectEqBand (VeskCanvas& canvas, int band) noexcept { canvas.eqView.selectedBand = band; }
    static void setStepDeleteMode (VeskCanvas& canvas, bool on) noexcept { canvas.storyStrip.stepDeleteMode = on; }
};

} // namespace vesk::test
