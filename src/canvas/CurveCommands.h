#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** The ids the curve panel sends to the canvas for a right-click on a lane. Generators are
    curveCommandGenerate + g (g = 0..8), transforms curveCommandTransform + t (t = 0..9) and
    stored shapes curveCommandRecallShape + i (i into the shape-name list sent along). */
enum CurveCommand : int
{
    curveCommandUndo = 1,
    curveCommandRedo = 2,
    curveCommandFlatten = 3,
    curveCommandResetLane = 4,
    curveCommandEditNode = 5,
    curveCommandSaveShape = 6,
    curveCommandClearMorph = 7,
    curveCommandStep = 8,
    curveCommandStraightenSegment = 9,
    curveCommandStraightenAll = 10,
    curveCommandGenerate = 100,
    curveCommandFollowSpectrum = 120,
    curveCommandTransform = 200,
    curveCommandRecallShape = 300
};

namespace vesk
{

constexpr int numCurveGenerators = 9;
constexpr int numCurveTransforms = 10;

constexpr bool isGenerateCommand (int id) noexcept { return id >= curveCommandGenerate && id < curveCommandGenerate + numCurveGenerators; }
constexpr bool isTransformCommand (int id) noexcept { return id >= curveCommandTransform && id < curveCommandTransform + numCurveTransforms; }
constexpr bool isRecallShapeCommand (int id) noexcept { return id >= curveCommandRecallShape; }

/** The title of a canvas view as the curve panel shows it ("DELAY" .. "REVERSE"; "DELAY" for
    anything else). */
const char* curveLaneTitle (int view) noexcept;

/** The frequency text of an axis position: 20 x 1000^x Hz as "1.20 kHz" or "250 Hz". */
juce::String curveClickFrequencyText (float x);

/** The two node positions of a step at x: 0.002 apart around x, kept inside 0.001..0.999. */
std::pair<float, float> stepNodePositions (float x) noexcept;

} // namespace vesk
