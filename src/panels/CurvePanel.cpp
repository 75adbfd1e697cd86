/*
 * Lays out, hit-tests and paints a fixed column of buttons for editing one curve lane. The layout,
 * hit list, hit lookup, names, preview rolls and wheel stepping are free functions of plain
 * values. The CurvePanel component wires them together. resized builds the layout and then the hit
 * list from it. Mouse events look up hits and send command ids through onCommand. A 66 ms timer
 * polls the lane model and rebuilds hits only when something changed. paint reads each button's
 * enabled and hovered look back from the same hit list, so the hit list must be rebuilt after any
 * state change.
 */
#include "CurvePanel.h"

#include "EngineRows.h"
#include "canvas/CurveCommands.h"
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "model/LaneGenerator.h"
#include "model/StoryShapeFiles.h"

#include <cmath>

namespace vesk
{

namespace
{

/** Cuts pieces off the top of the content column; each takes at most what is left. */
struct ColumnCursor
{
    // x and w are the column's left edge and width, y the top of the next piece and remaining the
    // height still free; once remaining is 0, every take yields a zero-height strip.
    float x, w, y, remaining;

    // Returns a full-width strip of min(remaining, wanted) and moves down by it: with remaining 5
    // and wanted 15 the strip is 5 high and remaining becomes 0.
    juce::Rectangle<float> take (float wanted) noexcept
    {
        const float h = juce::jmin (remaining, wanted);
        juce::Rectangle<float> r { x, y, w, h };
        y += h;
        remaining -= h;
        return r;
    }

    // Spends space like take, and is clipped the same way, but drops the strip.
    void gap (float wanted) noexcept { take (wanted); }
};

// Four buttons to a row, each row 15 high, with 4 units between columns and rows; rows is N/4
// rounded up, so N = 9 gives 3 rows with one button in the last.
template <size_t N>
void layOutButtonGrid (ColumnCursor& c, std::array<juce::Rectangle<float>, N>& buttons)
{
    constexpr int perRow = 4;
    const int rows = ((int) N + perRow - 1) / perRow;
    // Three 4-unit gaps come out of the width: with w = 216 each button is 51 wide, at x offsets
    // 0, 55, 110 and 165 from c.x.
    const float width = (c.w - 3.0f * 4.0f) / 4.0f;

    for (int row = 0; row < rows; ++row)
    {
        const auto band = c.take (15.0f);

        // Slots past N in the last row are skipped, so that row is only partly filled.
        for (int col = 0; col < perRow; ++col)
            if (const size_t i = (size_t) (row * perRow + col); i < N)
                buttons[i] = { c.x + (float) col * (width + 4.0f), band.getY(), width, band.getHeight() };

        // No gap after the last row; the caller adds its own before the next section.
        if (row + 1 < rows)
            c.gap (4.0f);
    }
}

/** Two buttons side by side, (w - 4) / 2 wide with a 4-unit gap; the right one only when shown. */
void layOutHalves (juce::Rectangle<float> row, juce::Rectangle<float>& left, juce::Rectangle<float>* right)
{
    // With a row 216 wide each half is 106, and the right one starts 110 units in.
    const float half = (row.getWidth() - 4.0f) / 2.0f;
    left = row.withWidth (half);

    // When right is null it is not touched, so a button hidden in the simple view keeps the
    // rectangle the caller gave it.
    if (right != nullptr)
        *right = row.withTrimmedLeft (half + 4.0f).withWidth (half);
}

} // namespace

// Margins are 12 units at the sides and 10 at top and bottom, and the width is clamped at 0. The
// simple view leaves the transform grid, step, clearMorph and every shapes rectangle unset, so
// buildCurvePanelHits adds no hit for them.
CurvePanelLayout layOutCurvePanel (int width, int height, bool simpleView)
{
    CurvePanelLayout l;
    const float w = (float) juce::jmax (width - 24, 0);
    ColumnCursor c { 12.0f, w, 10.0f, (float) juce::jmax (height - 20, 0) };

    l.header = c.take (28.0f);
    // Centres the 16-high undo and redo buttons in the 28-high header, 6 units down.
    const float buttonY = l.header.getY() + (28.0f - 16.0f) / 2.0f;
    l.redo = { l.header.getRight() - 24.0f, buttonY, 24.0f, 16.0f };
    l.undo = { l.redo.getX() - 3.0f - 24.0f, buttonY, 24.0f, 16.0f };
    // The title runs from the left margin to 8 units before undo: with w = 216 redo sits at x 204,
    // undo at 177, and the title is 157 wide.
    l.title = { 12.0f, l.header.getY(), juce::jmax (0.0f, l.undo.getX() - 8.0f - 12.0f), l.header.getHeight() };

    l.generateCaption = c.take (11.0f);
    layOutButtonGrid (c, l.generators);
    c.gap (4.0f);
    l.followSpectrum = c.take (15.0f);

    if (! simpleView)
    {
        c.gap (8.0f);
        l.transformCaption = c.take (11.0f);
        layOutButtonGrid (c, l.transforms);
    }

    c.gap (8.0f);
    l.nodesCaption = c.take (11.0f);
    layOutHalves (c.take (15.0f), l.edit, simpleView ? nullptr : &l.step);
    c.gap (4.0f);
    layOutHalves (c.take (15.0f), l.straightSegment, &l.straightAll);

    c.gap (8.0f);
    l.laneCaption = c.take (11.0f);
    l.flatten = c.take (15.0f);
    c.gap (4.0f);
    {
        const auto row = c.take (15.0f);
        // The left button gets half of w - 4, truncated to whole units. With w = 215 that is 105,
        // and clearMorph takes the remaining 106 after the 4-unit gap.
        const float left = juce::jmin (w, (float) ((int) (w - 4.0f) / 2));
        l.resetLane = row.withWidth (left);

        if (! simpleView)
        {
            const float rest = w - left;
            // The gap shrinks with a narrow row so that clearMorph never starts past its end.
            const float gap = juce::jmin (rest, 4.0f);
            l.clearMorph = row.withTrimmedLeft (left + gap);
        }
    }

    if (! simpleView)
    {
        c.gap (8.0f);
        l.shapesCaption = c.take (11.0f);
        auto row = c.take (15.0f);
        // Both arrows are 14 wide and frame the shape name. Save (40 wide) and recall (48 wide)
        // sit at the right, with 4-unit gaps. With w = 216 the name keeps 92 units.
        l.previousShape = row.removeFromLeft (14.0f);
        l.save = row.removeFromRight (40.0f);
        row.removeFromRight (4.0f);
        l.recall = row.removeFromRight (48.0f);
        row.removeFromRight (4.0f);
        l.nextShape = row.removeFromRight (14.0f);
        l.shapeName = row;
    }

    // The footer is placed from the panel height, not from the cursor, so it stays at the bottom
    // whatever the column used.
    const float inner = (float) juce::jmax (height - 20, 0);
    const float footerHeight = juce::jmin (inner, 12.0f);
    l.footer = { 12.0f, 10.0f + inner - footerHeight, w, footerHeight };
    return l;
}

// Hits are stored in the order added, and findCurvePanelHit returns the first that contains a
// point. Rectangles with no width or height are skipped, including hidden ones and rows the cursor
// squeezed to nothing, and so are adds past maxCurvePanelHits. Returns how many were stored.
int buildCurvePanelHits (const CurvePanelLayout& l, const CurvePanelHitState& s, std::array<CurvePanelHit, maxCurvePanelHits>& hits)
{
    int count = 0;
    const auto add = [&] (juce::Rectangle<float> r, int id, bool enabled)
    {
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f && count < maxCurvePanelHits)
            hits[(size_t) count++] = { r, id, enabled };
    };

    add (l.undo, curveCommandUndo, s.canUndo);
    add (l.redo, curveCommandRedo, s.canRedo);

    // The id carries the generator that slot j shows, curvePanelGeneratorSlots[j], not j itself.
    for (size_t j = 0; j < l.generators.size(); ++j)
        add (l.generators[j], curveCommandGenerate + curvePanelGeneratorSlots[j], true);

    add (l.followSpectrum, curveCommandFollowSpectrum, true);

    for (size_t t = 0; t < l.transforms.size(); ++t)
        add (l.transforms[t], curveCommandTransform + (int) t, true);

    // Edit needs a node under the click within the current count; straightening a segment needs a
    // segment under the click and at least two nodes.
    add (l.edit, curveCommandEditNode, s.nodesMode && s.nodeIndex >= 0 && s.nodeIndex < s.nodeCount);
    add (l.step, curveCommandStep, ! s.simpleView);
    add (l.straightSegment, curveCommandStraightenSegment, s.nodesMode && s.segmentIndex >= 0 && s.nodeCount >= 2);
    add (l.straightAll, curveCommandStraightenAll, s.nodesMode && s.nodeCount >= 2);
    add (l.flatten, curveCommandFlatten, true);
    add (l.resetLane, curveCommandResetLane, true);
    add (l.clearMorph, curveCommandClearMorph, ! s.simpleView && s.hasMorph);
    // -1 and -2 are the shape arrows; mouseDown handles them itself and never passes them to
    // onCommand. Previous is enabled past the first shape, next before the last.
    add (l.previousShape, -1, s.selectedShape > 0);
    add (l.nextShape, -2, s.selectedShape + 1 < s.shapeCount);
    // The recall id carries the selected shape's index (0 when none is selected), so the command
    // says which shape to recall; it is disabled while the library is empty.
    add (l.recall, curveCommandRecallShape + juce::jmax (s.selectedShape, 0), s.shapeCount > 0);
    add (l.save, curveCommandSaveShape, ! s.simpleView);
    return count;
}

// Right and bottom edges are excluded, so a point on a shared edge belongs to one button only;
// count is clamped to the array size.
int findCurvePanelHit (const std::array<CurvePanelHit, maxCurvePanelHits>& hits, int count, juce::Point<float> p) noexcept
{
    for (int i = 0; i < juce::jmin (count, maxCurvePanelHits); ++i)
    {
        const auto& r = hits[(size_t) i].bounds;

        if (r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom())
            return i;
    }

    return -1;
}

const char* curveGeneratorShortName (int g) noexcept
{
    // Out-of-range generator indexes fall to the nearest end of the table.
    static const char* const names[] = { "RAMP+", "RAMP-", "V", "SINE", "SINE2", "STAIRS", "RANDOM", "SQUARE", "S&H" };
    return names[juce::jlimit (0, 8, g)];
}

const char* curveGeneratorLongName (int g) noexcept
{
    static const char* const names[] = { "Ramp Up", "Ramp Down", "V", "Sine", "Sine x2", "Staircase", "Random", "Square", "Sample & Hold" };
    return names[juce::jlimit (0, 8, g)];
}

const char* curveTransformLabel (int t) noexcept
{
    // Same clamping, over the ten transform labels.
    static const char* const labels[] = { "INVERT", "REVERSE", "SCALE -", "SCALE +", "TILT +", "TILT -", "SHIFT +", "SHIFT -", "SMOOTH", "SIMPLIFY" };
    return labels[juce::jlimit (0, 9, t)];
}

// A linear congruential step on a 48-bit state from a fixed seed, so every call returns the same
// nine rolls and the random generators' previews look alike each time the panel opens.
std::array<float, 9> curvePanelPreviewRolls() noexcept
{
    constexpr uint64_t mask = (uint64_t { 1 } << 48) - 1;
    uint64_t h = 0x6B736556;
    std::array<float, 9> rolls {};

    for (auto& roll : rolls)
    {
        h = (h * 0x5DEECE66Dull + 0xBull) & mask;
        // The top 32 bits of the state are scaled into [0, 1); float rounding near 2^32 could
        // reach 1.0, which the clamp keeps below.
        roll = juce::jmin ((float) (uint32_t) (h >> 16) * (1.0f / 4294967296.0f), 0.99999988f);
    }

    return rolls;
}

// Each 0.2 of accumulated wheel delta moves one shape, positive toward earlier shapes, and the
// remainder carries to the next call. From 0.1, a delta of 0.35 gives 0.45, which is two steps up
// with 0.05 kept. With no shapes or a non-finite delta, nothing changes, not even the accumulator.
int stepShapeByWheel (float& accumulator, float deltaY, int selected, int shapeCount) noexcept
{
    if (shapeCount <= 0 || ! std::isfinite (deltaY))
        return selected;

    accumulator += deltaY;

    while (std::abs (accumulator) >= 0.2f)
    {
        const bool up = accumulator > 0.0f;
        accumulator -= up ? 0.2f : -0.2f;
        const int next = juce::jlimit (0, shapeCount - 1, selected + (up ? -1 : 1));

        // At either end of the list the built-up delta is dropped rather than kept against the
        // wall.
        if (next == selected)
        {
            accumulator = 0.0f;
            break;
        }

        selected = next;
    }

    return selected;
}

//==============================================================================
namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const char* const ellipsis = "\xe2\x80\xa6";
} // namespace

// Generator previews are built once here from the fixed rolls and seed, and never change while the
// panel lives. Shapes and lane previews are loaded before setSize, whose resize builds the hit
// list from canUndo, nodesMode and the rest. The timer then polls for changes made elsewhere.
CurvePanel::CurvePanel (vesk::LaneServices* lanes, const SkinPalette* paletteToUse, VeskCanvas::CurveCtx&& ctx, std::function<void (int)> newOnCommand, std::function<void (const float*, int, const juce::String&)> newOnPreview)
    : VeskPanel (paletteToUse), onCommand (std::move (newOnCommand)), onPreview (std::move (newOnPreview)), laneServices (lanes), click (std::move (ctx))
{
    shapeNames = vesk::listShapes();

    const auto rolls = vesk::curvePanelPreviewRolls();

    for (size_t j = 0; j < vesk::curvePanelGeneratorSlots.size(); ++j)
        vesk::generateLaneTable (generatorPreviews[j], vesk::curvePanelGeneratorSlots[j], 0x9e3779b9u, rolls.data());

    reloadShapes();
    rebuildPreviews();
    setSize (240, click.simpleView ? 236 : 342);
    startTimer (66);
}

// The tables passed to onPreview live in this panel, so the preview is cleared before they go
// away.
CurvePanel::~CurvePanel()
{
    stopTimer();

    if (onPreview != nullptr)
        onPreview (nullptr, 0, {});
}

// Returns the first hit with that command id, or a default HitArea when there is none.
CurvePanel::HitArea CurvePanel::hitFor (int commandId) const noexcept
{
    for (int i = 0; i < hitCount; ++i)
        if (hits[(size_t) i].commandId == commandId)
            return hits[(size_t) i];

    return {};
}

// 0 stands for no hit: -1, or an index outside the current list.
int CurvePanel::idOfHit (int hit) const noexcept
{
    return hit >= 0 && hit < hitCount ? hits[(size_t) hit].commandId : 0;
}

//==============================================================================
void CurvePanel::resized()
{
    layout = vesk::layOutCurvePanel (getWidth(), getHeight(), click.simpleView);
    rebuildHitList();
}

// Hit indexes shift when the state adds or drops buttons, so the hovered hit is looked up again at
// the last pointer position, and tooltip and preview are refreshed to match.
void CurvePanel::rebuildHitList()
{
    vesk::CurvePanelHitState s;
    s.canUndo = canUndo;
    s.canRedo = canRedo;
    s.nodesMode = nodesMode;
    s.hasMorph = hasMorph;
    s.simpleView = click.simpleView;
    s.nodeIndex = click.nodeIndex;
    s.segmentIndex = click.segmentIndex;
    s.nodeCount = nodeCount;
    s.selectedShape = selectedShape;
    s.shapeCount = shapeNames.size();
    hitCount = vesk::buildCurvePanelHits (layout, s, hits);

    hoveredHit = pointerInside ? vesk::findCurvePanelHit (hits, hitCount, pointerPos) : -1;
    updateHover();
}

// Refreshes undo, redo, morph and node state on every call. Transform previews are recomputed only
// when the rendered lane differs from the last copy, and previewsChanged is set for timerCallback.
// Without lane services nothing is updated.
void CurvePanel::rebuildPreviews()
{
    if (laneServices == nullptr)
        return;

    auto& lanes = laneServices->getLaneModel();
    const auto lane = click.lane;

    canUndo = ! laneServices->getUndoHistory().isUndoEmpty();
    canRedo = ! laneServices->getUndoHistory().isRedoEmpty();
    hasMorph = lanes.hasMorphTarget (lane);
    nodesMode = lanes.isNodesMode (lane);
    nodeCount = nodesMode ? lanes.getNodeCount (lane) : 0;

    // After the curves changed under the panel, the click no longer points at a node or segment.
    if (laneServices->getLaneModel().getCurveVersion() != click.curveRevision || (lastNodeCount >= 0 && nodeCount != lastNodeCount))
    {
        click.nodeIndex = -1;
        click.segmentIndex = -1;
    }

    // While lastNodeCount is negative the node-count test above is skipped, so the first pass
    // never clears the click from a count alone.
    lastNodeCount = nodeCount;

    float values[previewSize] {};
    lanes.renderLaneCurve (lane, values, previewSize, true, false);

    if (previewsBuilt && std::equal (std::begin (values), std::end (values), std::begin (laneCopy)))
        return;

    std::copy (std::begin (values), std::end (values), std::begin (laneCopy));
    previewsBuilt = true;

    for (int t = 0; t < vesk::numCurveTransforms; ++t)
        vesk::transformLaneTable (transformPreviews[t], laneCopy, t);

    previewsChanged = true;

    // A hovered transform's preview points at a table just recomputed, so it is sent again.
    if (vesk::isTransformCommand (idOfHit (hoveredHit)))
        updateHover();
}

// With no valid selection or a failed load the preview is a flat 0.5 and shapeLoaded is false, so
// hovering recall shows no preview.
void CurvePanel::reloadShapes()
{
    shapeLoaded = selectedShape >= 0 && selectedShape < shapeNames.size()
                  && vesk::loadShape (shapeNames[selectedShape], shapePreview, nullptr, nullptr);

    if (! shapeLoaded)
        std::fill (std::begin (shapePreview), std::end (shapePreview), 0.5f);
}

// Maps the hovered command to a tooltip, an optional preview table and a label. The tooltip is set
// only when its text changed. flat is a local array, so a pointer to it is valid only while
// onPreview runs.
void CurvePanel::updateHover()
{
    const int id = idOfHit (hoveredHit);
    juce::String tip, label;
    const float* preview = nullptr;
    float flat[previewSize];

    switch (id)
    {
        case curveCommandUndo:
            tip = "Undo the last curve edit. Repeats - the panel stays open.";
            break;
        case curveCommandRedo:
            tip = "Redo.";
            break;
        case curveCommandFlatten:
            tip = "Set the whole lane flat at " + click.valueText + " - the value you right-clicked at.";
            std::fill (std::begin (flat), std::end (flat), juce::jlimit (0.0f, 1.0f, click.y));
            preview = flat;
            label = "FLATTEN";
            break;
        case curveCommandResetLane:
            tip = "Restore this lane to the shape the loaded preset gave it.";
            break;
        case curveCommandEditNode:
            tip = "Type an exact frequency and value for the node under the click.";
            break;
        case curveCommandSaveShape:
            tip = "Save this lane's contour to the shape library.";
            break;
        case curveCommandClearMorph:
            tip = "Release the A/B morph target on this lane.";
            break;
        case curveCommandStep:
            tip = "Two coincident nodes at " + click.freqText + " - a hard per-frequency wall. Switches to NODES.";
            break;
        case curveCommandStraightenSegment:
            tip = "Pin the segment under the click to its own chord (same as Cmd-clicking it).";
            break;
        case curveCommandStraightenAll:
            tip = "Pin EVERY segment to its chord - the drawn polyline, exactly.";
            break;
        case curveCommandFollowSpectrum:
            tip = "Derive this lane's curve from the live input spectrum.";
            break;
        case -1:
        case -2:
            tip = "Step through the shape library.";
            break;
        default:
            if (vesk::isGenerateCommand (id))
            {
                // Previews are stored by slot, so the slot holding generator g is searched for;
                // generators 6 and 8 get the note about rolls.
                const int g = id - curveCommandGenerate;
                tip = juce::String (vesk::curveGeneratorLongName (g))
                      + (g == 6 || g == 8 ? " - the preview shows one roll of the pattern; applying re-rolls it."
                                          : " - replaces the lane with this waveform. Ctrl-drag afterwards reshapes it.");

                for (size_t j = 0; j < vesk::curvePanelGeneratorSlots.size(); ++j)
                    if (vesk::curvePanelGeneratorSlots[j] == g)
                        preview = generatorPreviews[j];

                label = vesk::curveGeneratorShortName (g);
            }
            else if (vesk::isTransformCommand (id))
            {
                const int t = id - curveCommandTransform;
                tip = juce::String (vesk::curveTransformLabel (t)) + " - previewed on THIS curve. Click again to repeat.";
                preview = transformPreviews[t];
                label = vesk::curveTransformLabel (t);
            }
            else if (vesk::isRecallShapeCommand (id))
            {
                // The index is clamped so that a stale selection still names an existing shape.
                if (! shapeNames.isEmpty())
                    tip = "Recall the stored shape \"" + shapeNames[juce::jlimit (0, shapeNames.size() - 1, selectedShape)] + "\".";

                if (shapeLoaded)
                {
                    preview = shapePreview;
                    label = "SHAPE";
                }
            }
            break;
    }

    if (tip != lastTooltip)
    {
        lastTooltip = tip;
        setTooltip (tip);
    }

    if (onPreview != nullptr)
    {
        // A null table with size 0 tells the receiver to stop previewing.
        if (preview != nullptr)
            onPreview (preview, previewSize, label);
        else
            onPreview (nullptr, 0, {});
    }
}

// Takes the index as given; callers clamp it to the library.
void CurvePanel::selectShape (int index)
{
    selectedShape = index;
    reloadShapes();
    rebuildHitList();
    repaint();
}

//==============================================================================
void CurvePanel::mouseMove (const juce::MouseEvent& e)
{
    pointerPos = e.position;
    pointerInside = true;
    const int i = vesk::findCurvePanelHit (hits, hitCount, e.position);

    if (i != hoveredHit)
    {
        hoveredHit = i;
        updateHover();
        repaint();
    }
}

void CurvePanel::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;

    if (hoveredHit != -1)
    {
        hoveredHit = -1;
        updateHover();
        repaint();
    }
}

// Right clicks are ignored, and disabled buttons swallow the click. The shape arrows only move the
// local selection. Any other command is sent out, then state is re-read at once so enables follow
// without waiting for the timer.
void CurvePanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    pointerPos = e.position;
    pointerInside = true;
    const int i = vesk::findCurvePanelHit (hits, hitCount, e.position);

    if (i < 0 || ! hits[(size_t) i].enabled)
        return;

    const int id = hits[(size_t) i].commandId;

    if (id == -1 || id == -2)
    {
        // With no shapes the upper bound stays 0, so the selection cannot go past 0.
        selectShape (juce::jlimit (0, juce::jmax (shapeNames.size() - 1, 0), selectedShape + (id == -1 ? -1 : 1)));
        return;
    }

    if (onCommand != nullptr)
        onCommand (id);

    // The enables follow the command at once (undo, redo, the node tools).
    rebuildPreviews();
    rebuildHitList();
    repaint();
}

void CurvePanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel steps shapes only in the full view and with at least two to step between.
    if (click.simpleView || shapeNames.size() < 2)
        return;

    // The wheel zone is the shapes caption and name row, grown 4 units up and down.
    const auto zone = layout.shapesCaption.getUnion (layout.shapeName).expanded (0.0f, 4.0f);

    if (! zone.contains (e.position))
        return;

    const int next = vesk::stepShapeByWheel (wheelAccumulator, wheel.deltaY, selectedShape, shapeNames.size());

    if (next != selectedShape)
        selectShape (next);
}

// Stops polling once the panel has no parent editor. The state is snapshotted first, so hits are
// rebuilt and the panel repainted only when a preview, an enable or the click changed.
void CurvePanel::timerCallback()
{
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    const bool wasUndo = canUndo, wasRedo = canRedo, wasMorph = hasMorph, wasNodes = nodesMode;
    const int wasCount = nodeCount, wasNode = click.nodeIndex, wasSegment = click.segmentIndex;

    previewsChanged = false;
    rebuildPreviews();

    if (previewsChanged || wasUndo != canUndo || wasRedo != canRedo || wasMorph != hasMorph || wasNodes != nodesMode
        || wasCount != nodeCount || wasNode != click.nodeIndex || wasSegment != click.segmentIndex)
    {
        rebuildHitList();
        repaint();
    }
}

//==============================================================================
void CurvePanel::drawPanelButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool enabled, bool highlighted, bool checkMark, bool framed) const
{
    if (r.isEmpty())
        return;

    const auto& p = *palette;
    float textAlpha = 1.0f;

    // A hovered, enabled button gets a filled background and full-strength text; otherwise an
    // optional frame (accent on dark palettes) and text at 0.86, or 0.3 when disabled.
    if (highlighted && enabled)
    {
        g.setColour (p.withAlphaByte (PaletteSlot::ink, 36));
        g.fillRoundedRectangle (r, 3.0f);
    }
    else
    {
        if (framed)
        {
            g.setColour (p.withAlpha (p.isDark ? PaletteSlot::accent : PaletteSlot::boxOutline, enabled ? 0.16f : 0.07f));
            g.drawRoundedRectangle (r, 3.0f, 1.0f);
        }

        textAlpha = enabled ? 0.86f : 0.3f;
    }

    g.setColour (p.withAlpha (PaletteSlot::ink, textAlpha));
    auto textArea = r;

    if (checkMark)
    {
        // The check mark takes up to 11 units at the left, and the label is drawn in the rest with
        // 3 units of inset each side.
        const auto mark = textArea.removeFromLeft (juce::jmin (r.getWidth(), 11.0f));
        VeskGlyphs::drawText (g, utf8 ("\xe2\x9c\x93"), VeskFonts::bold (9.0f), mark, juce::Justification::centred);
    }

    VeskGlyphs::drawText (g, text, VeskFonts::bold (8.5f, 0.05f), juce::Rectangle<float> { textArea.getX() + 3.0f, textArea.getY(), juce::jmax (textArea.getWidth() - 6.0f, 0.0f), textArea.getHeight() }, juce::Justification::centred, true);
}

void CurvePanel::drawButtonFor (juce::Graphics& g, juce::Rectangle<float> r, int commandId, const juce::String& text, bool checkMark, bool framed) const
{
    bool enabled = false, highlighted = false;

    // A hit must match both id and rectangle to lend its state; a button with no hit (zero size,
    // or past the limit) draws disabled.
    for (int i = 0; i < hitCount; ++i)
    {
        if (hits[(size_t) i].commandId == commandId && hits[(size_t) i].bounds == r)
        {
            enabled = hits[(size_t) i].enabled;
            highlighted = i == hoveredHit;
        }
    }

    drawPanelButton (g, r, text, enabled, highlighted, checkMark && enabled, framed);
}

void CurvePanel::drawSectionCaption (juce::Graphics& g, juce::Rectangle<float> r, const char* text) const
{
    if (r.isEmpty())
        return;

    g.setColour ((*palette)[PaletteSlot::secondaryInk]);
    VeskGlyphs::drawText (g, text, VeskFonts::bold (8.0f, 0.14f), r, juce::Justification::bottomLeft, true);
}

void CurvePanel::paint (juce::Graphics& g)
{
    // Nothing is drawn without a palette; captions and buttons with empty rectangles skip
    // themselves.
    if (palette == nullptr)
        return;

    const auto& p = *palette;
    const auto& l = layout;
    const auto dot = utf8 ("  \xc2\xb7  ");

    g.setColour (p[PaletteSlot::ink]);
    VeskGlyphs::drawText (g, click.laneTitle + dot + (nodesMode ? "NODES" : "BRUSH"), VeskFonts::bold (10.5f, 0.09f), l.title.withHeight (juce::jmin (l.title.getHeight(), 14.0f)), juce::Justification::centredLeft, true);

    g.setColour (p[PaletteSlot::secondaryInk]);
    VeskGlyphs::drawText (g, click.freqText + dot + click.valueText, VeskFonts::monospaced (9.0f), juce::Rectangle<float> { l.header.getX(), l.header.getY() + 15.0f, l.header.getWidth(), 13.0f }, juce::Justification::centredLeft, true);

    drawButtonFor (g, l.undo, curveCommandUndo, utf8 ("\xe2\x86\xb6"));
    drawButtonFor (g, l.redo, curveCommandRedo, utf8 ("\xe2\x86\xb7"));

    drawSectionCaption (g, l.generateCaption, "GENERATE");

    for (size_t j = 0; j < l.generators.size(); ++j)
    {
        const int gIndex = vesk::curvePanelGeneratorSlots[j];
        drawButtonFor (g, l.generators[j], curveCommandGenerate + gIndex, vesk::curveGeneratorShortName (gIndex));
    }

    drawButtonFor (g, l.followSpectrum, curveCommandFollowSpectrum, "FOLLOW SPECTRUM");

    drawSectionCaption (g, l.transformCaption, "TRANSFORM");

    for (size_t t = 0; t < l.transforms.size(); ++t)
        drawButtonFor (g, l.transforms[t], curveCommandTransform + (int) t, vesk::curveTransformLabel ((int) t));

    drawSectionCaption (g, l.nodesCaption, "NODES");
    drawButtonFor (g, l.edit, curveCommandEditNode, "EDIT" + utf8 (ellipsis));
    drawButtonFor (g, l.step, curveCommandStep, "+ STEP");

    // The straight-segment button shows its check mark when the segment under the click is already
    // straight.
    const bool segmentStraight = laneServices != nullptr && click.segmentIndex >= 0
                                 && laneServices->getLaneModel().isSegmentStraight (click.lane, click.segmentIndex);
    drawButtonFor (g, l.straightSegment, curveCommandStraightenSegment, "STRAIGHT SEG", segmentStraight);
    drawButtonFor (g, l.straightAll, curveCommandStraightenAll, "STRAIGHT ALL");

    drawSectionCaption (g, l.laneCaption, "LANE");
    drawButtonFor (g, l.flatten, curveCommandFlatten, "FLATTEN TO " + click.valueText);
    drawButtonFor (g, l.resetLane, curveCommandResetLane, "RESET LANE");
    drawButtonFor (g, l.clearMorph, curveCommandClearMorph, "CLR MORPH");

    drawSectionCaption (g, l.shapesCaption, "SHAPES");

    // The shapes row exists only in the full view, where the name area is non-empty.
    if (! l.shapeName.isEmpty())
    {
        drawButtonFor (g, l.previousShape, -1, utf8 ("\xe2\x80\xb9"), false, false);
        drawButtonFor (g, l.nextShape, -2, utf8 ("\xe2\x80\xba"), false, false);
        drawButtonFor (g, l.recall, curveCommandRecallShape + juce::jmax (selectedShape, 0), "RECALL");
        drawButtonFor (g, l.save, curveCommandSaveShape, "SAVE" + utf8 (ellipsis));

        const bool none = shapeNames.isEmpty();
        g.setColour (none ? p[PaletteSlot::dimInk] : p.withAlphaByte (PaletteSlot::ink, 224));
        VeskGlyphs::drawText (g, none ? juce::String ("no saved shapes") : shapeNames[juce::jlimit (0, shapeNames.size() - 1, selectedShape)], VeskFonts::plain (9.0f), juce::Rectangle<float> { l.shapeName.getX() + 4.0f, l.shapeName.getY(), juce::jmax (l.shapeName.getWidth() - 8.0f, 0.0f), l.shapeName.getHeight() }, juce::Justification::centredLeft, true);
    }

    g.setColour (p[PaletteSlot::secondaryInk]);
    VeskGlyphs::drawText (g, "hover previews on the plot  -  click outside to close", VeskFonts::plain (8.0f, 0.05f), l.footer, juce::Justification::centredLeft, true);
}

} // namespace vesk
