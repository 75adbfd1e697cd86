/*
 * Evaluates and edits lane curves made of nodes joined by cubic Hermite segments, each with a
 * power warp of its parameter and an added bend bump, both stored on the segment's left node.
 * Nodes use either their own in and out slopes or automatic tangents from computeAutoTangents,
 * which evaluate recomputes on every call. The edit functions validate indices against
 * validCount() and mostly return whether anything changed, judged by sameNodeCurve.
 * insertCurveNodeOnCurve refits the two new segments by least squares over several warps so the
 * drawn curve barely moves. fitNodeCurveToTable and renderNodeCurve convert between a curve and
 * the 128-point lane table on the grid x = i / 127.
 */
#include "model/NodeCurve.h"

#include "model/FiniteClamp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk
{

namespace
{
// Node spacing at or below this counts as zero width: such a segment gets a zero secant and
// evaluate returns its right node's y.
constexpr float tinyGap = 1.0e-9f;
// Largest table error fitNodeCurveToTable accepts without adding another node.
constexpr float fitTolerance = 0.0025f;

// Every manual slope passes through here before it is used or stored.
float clampSlope (float s) noexcept { return clampFinite (s, -maxNodeSlope, maxNodeSlope); }

// Node fields read through these, so a stored NaN never reaches the arithmetic.
float nodeX (const CurveNode& n) noexcept { return finiteOrZero (n.x); }
float nodeY (const CurveNode& n) noexcept { return finiteOrZero (n.y); }

// Segment i joins nodes i and i + 1, so there is one segment fewer than nodes in use.
bool validNode (const NodeCurve& c, int i) noexcept { return i >= 0 && i < c.validCount(); }
bool validSegment (const NodeCurve& c, int i) noexcept { return i >= 0 && i < c.validCount() - 1; }

// Every other field keeps CurveNode's defaults.
CurveNode makeNode (float x, float y) noexcept
{
    CurveNode n;
    n.x = x;
    n.y = y;
    return n;
}
} // namespace

//==============================================================================
float warpSegmentParameter (float t, float c) noexcept
{
    // Raises t to the power exp(1.5c): c = 0 leaves t unchanged, c = 1 gives about t^4.48 (slow
    // start), c = -1 about t^0.22 (fast start). evaluate applies the same warp inline.
    return std::pow (clampUnit (t), std::exp (1.5f * clampFinite (c, -1.0f, 1.0f)));
}

float midpointForCurvature (float c) noexcept
{
    // The segment position u at which the warped parameter reaches 0.5, i.e. 0.5^(1 / exp(1.5c)):
    // 0.5 for c = 0, about 0.857 for c = 1.
    return std::pow (0.5f, std::exp (-1.5f * clampFinite (c, -1.0f, 1.0f)));
}

float curvatureForMidpoint (float t) noexcept
{
    const float tc = clampFinite (t, 0.02f, 0.98f);
    // Inverts midpointForCurvature: c = -ln(ln t / ln 0.5) / 1.5. Clamping t to 0.02..0.98 keeps
    // both logarithms finite; t = 0.5 gives c = 0.
    return clampFinite (-std::log (std::log (tc) / std::log (0.5f)) / 1.5f, -1.0f, 1.0f);
}

//==============================================================================
void NodeCurve::computeAutoTangents (float* slopes) const noexcept
{
    // Writes automatic tangents for every node in use, whether or not the node uses them; slopes
    // must hold validCount() values.
    const int n = validCount();

    if (n <= 0 || slopes == nullptr)
        return;

    if (n == 1)
    {
        slopes[0] = 0.0f;
        return;
    }

    float d[maxCurveNodes] {};

    // d[j] is the secant slope of segment j; zero-width or non-finite secants become 0.
    for (int j = 0; j < n - 1; ++j)
    {
        const float gap = nodeX (nodes[(size_t) j + 1]) - nodeX (nodes[(size_t) j]);
        d[j] = gap <= tinyGap ? 0.0f : (nodeY (nodes[(size_t) j + 1]) - nodeY (nodes[(size_t) j])) / gap;

        if (! std::isfinite (d[j]))
            d[j] = 0.0f;
    }

    // End nodes take the slope of their only segment.
    slopes[0] = d[0];
    slopes[n - 1] = d[n - 2];

    // Interior nodes average their two secants, but get 0 at a local extremum or next to a flat
    // segment, where the product is not positive.
    for (int k = 1; k < n - 1; ++k)
        slopes[k] = d[k - 1] * d[k] <= 0.0f ? 0.0f : (d[k - 1] + d[k]) * 0.5f;

    // Monotone limit: if a segment's end slopes relative to its secant (a, c) leave the circle a²
    // + c² ≤ 9, both are scaled onto it, which stops the cubic overshooting. Example: secant 1,
    // slopes 4 and 0 give sum 16, r = 0.75, slopes 3 and 0. Flat segments force both ends to 0.
    for (int j = 0; j < n - 1; ++j)
    {
        if (d[j] == 0.0f)
        {
            slopes[j] = 0.0f;
            slopes[j + 1] = 0.0f;
            continue;
        }

        const float a = slopes[j] / d[j];
        const float c = slopes[j + 1] / d[j];
        const float sum = a * a + c * c;

        if (sum > 9.0f)
        {
            const float r = 3.0f / std::sqrt (sum);
            slopes[j] = r * a * d[j];
            slopes[j + 1] = r * c * d[j];
        }
    }
}

float NodeCurve::evaluate (float x) const noexcept
{
    const int n = validCount();

    // An empty curve evaluates to 0; outside the first and last node the curve is held flat at the
    // end value.
    if (n <= 0)
        return 0.0f;

    x = finiteOrZero (x);

    if (n == 1 || x <= nodeX (nodes[0]))
        return nodeY (nodes[0]);

    if (x >= nodeX (nodes[(size_t) n - 1]))
        return nodeY (nodes[(size_t) n - 1]);

    float m[maxCurveNodes] {};
    computeAutoTangents (m);

    // Largest b with x >= x_b; b + 1 stays inside the nodes in use even if they are unsorted.
    int b = 0;

    for (int j = 1; j < n - 1; ++j)
        if (x >= nodeX (nodes[(size_t) j]))
            b = j;

    const auto& n0 = nodes[(size_t) b];
    const auto& n1 = nodes[(size_t) b + 1];
    const float x0 = nodeX (n0);
    const float dx = nodeX (n1) - x0;

    // A zero-width or reversed segment has no interior, so its right node's y is returned.
    if (! (dx > tinyGap))
        return nodeY (n1);

    // A manual node can have different slopes on its two sides; an automatic node uses the same
    // computed slope on both.
    const float s0 = n0.autoTangent != 0 ? m[b] : clampSlope (n0.outSlope);
    const float s1 = n1.autoTangent != 0 ? m[b + 1] : clampSlope (n1.inSlope);

    const float u = clampUnit ((x - x0) / dx);
    const float t = std::pow (u, std::exp (1.5f * clampFinite (n0.curvature, -1.0f, 1.0f)));
    const float t2 = t * t;
    const float t3 = t2 * t;

    // Cubic Hermite basis on the warped t; the slope terms carry dx because slopes are per x unit
    // while t spans 0..1.
    float v = (2.0f * t3 - 3.0f * t2 + 1.0f) * nodeY (n0) + (t3 - 2.0f * t2 + t) * dx * s0
              + (3.0f * t2 - 2.0f * t3) * nodeY (n1) + (t3 - t2) * dx * s1;

    const float bend = clampFinite (n0.bend, -1.0f, 1.0f);

    if (bend != 0.0f)
    {
        // The bump 16·(t(1−t))² is 0 at both ends and exactly 1 at t = 0.5, so bend is the offset
        // added at the warped midpoint: bend 0.2 lifts that point by 0.2.
        const float w = t * (1.0f - t);
        v += 16.0f * w * w * bend;
    }

    return std::isfinite (v) ? v : 0.0f;
}

bool NodeCurve::matchesTable (const float* table) const noexcept
{
    if (table == nullptr || validCount() < 2)
        return false;

    for (int i = 0; i < laneTableSize; ++i)
    {
        // Uses the same x = i / 127 grid as renderNodeCurve; any entry more than 0.001 off, or
        // NaN, fails.
        const float diff = std::abs (clampUnit (evaluate ((float) i / 127.0f)) - table[i]);

        if (! (diff <= 0.001f))
            return false;
    }

    return true;
}

void NodeCurve::sanitise() noexcept
{
    // count is reset to validCount() and every slot of the node array, in use or not, is clamped:
    // positions and values to 0..1, shape to -1..1, flags to 0 or 1. Node order is left as it is.
    count = validCount();
    nodesMode = nodesMode != 0 ? 1 : 0;

    for (auto& n : nodes)
    {
        n.x = clampUnit (n.x);
        n.y = clampUnit (n.y);
        n.bend = clampFinite (n.bend, -1.0f, 1.0f);
        n.curvature = clampFinite (n.curvature, -1.0f, 1.0f);
        n.autoTangent = n.autoTangent != 0 ? 1 : 0;
        n.inSlope = clampSlope (n.inSlope);
        n.outSlope = clampSlope (n.outSlope);
    }
}

//==============================================================================
namespace
{
/** The segment index k (1 .. count-1) whose right node is the first at or after x. */
int insertionSegment (const NodeCurve& c, float x) noexcept
{
    // When no node from index 1 on lies at or after x, k stays n and is clamped to n − 1, the last
    // segment; the result always has node k − 1 on its left.
    const int n = c.validCount();
    int k = n;

    for (int i = 1; i < n; ++i)
    {
        if (x <= nodeX (c.nodes[(size_t) i]))
        {
            k = i;
            break;
        }
    }

    return k < 1 ? 1 : (k > n - 1 ? n - 1 : k);
}
} // namespace

bool sameNodeCurve (const NodeCurve& a, const NodeCurve& b) noexcept
{
    // Compares every slot of the fixed array, unused ones included, with exact float equality; the
    // edit functions use it to report a change.
    if (a.count != b.count || a.nodesMode != b.nodesMode)
        return false;

    for (size_t i = 0; i < a.nodes.size(); ++i)
    {
        const auto& m = a.nodes[i];
        const auto& n = b.nodes[i];

        if (m.x != n.x || m.y != n.y || m.bend != n.bend || m.curvature != n.curvature || m.autoTangent != n.autoTangent
            || m.inSlope != n.inSlope || m.outSlope != n.outSlope)
            return false;
    }

    return true;
}

bool canInsertCurveNode (const NodeCurve& curve, float x) noexcept
{
    const int n = curve.validCount();

    // Insertion needs a segment to split and room for one more node.
    if (n < 2 || n > maxCurveNodes - 1)
        return false;

    const int k = insertionSegment (curve, clampUnit (x));
    // Possible only where the segment is wider than two node margins, so the new node can sit a
    // margin away from both neighbours.
    return nodeX (curve.nodes[(size_t) k]) - nodeMargin > nodeX (curve.nodes[(size_t) k - 1]) + nodeMargin;
}

int insertCurveNode (NodeCurve& curve, float x, float y) noexcept
{
    const int n = curve.validCount();

    if (n < 2 || n > maxCurveNodes - 1)
        return -1;

    const float c = clampUnit (x);
    const int k = insertionSegment (curve, c);
    const float lo = nodeX (curve.nodes[(size_t) k - 1]) + nodeMargin;
    const float hi = nodeX (curve.nodes[(size_t) k]) - nodeMargin;

    if (lo >= hi)
        return -1;

    // x is pulled into the gap between the neighbours' margins, so a click right next to a node
    // still lands a margin away from it.
    const float xn = c < lo ? lo : (c > hi ? hi : c);

    // Nodes k .. n−1 move one slot right; slot n exists because n ≤ maxCurveNodes − 1.
    for (int i = n; i > k; --i)
        curve.nodes[(size_t) i] = curve.nodes[(size_t) i - 1];

    curve.nodes[(size_t) k] = makeNode (xn, clampUnit (y));
    curve.count = n + 1;
    return k;
}

namespace
{
/** One segment's free shape: warp, bend and the two end slopes. */
struct SegmentShape
{
    float curvature = 0.0f, bend = 0.0f, startSlope = 0.0f, endSlope = 0.0f;
    // 1e30 marks "no fit yet"; callers treat anything above 1e29 as a failed fit.
    double error = 1.0e30;
};

/** What a segment is fitted to: the old curve at fitSamples inner points of the new segment. */
constexpr int fitSamples = 48;

struct SegmentTarget
{
    float y0 = 0.0f, y1 = 0.0f, dx = 0.0f;
    // u holds unwarped positions inside the segment (0..1) and value the old curve there.
    double u[fitSamples] {}, value[fitSamples] {};
};

/** Solves the n x n system a x = b (n up to 3) by elimination with pivoting; false when singular. */
bool solveSmallSystem (double a[3][3], double b[3], int n, double x[3]) noexcept
{
    // Gauss–Jordan: the pivot column is cleared from every other row, leaving a diagonal system,
    // so x[k] = b[k] / a[k][k]. a and b are overwritten.
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;

        for (int r = col + 1; r < n; ++r)
            if (std::abs (a[r][col]) > std::abs (a[pivot][col]))
                pivot = r;

        // A pivot below 1e-18, or a NaN pivot, counts as singular.
        if (! (std::abs (a[pivot][col]) > 1.0e-18))
            return false;

        for (int k = 0; k < n; ++k)
            std::swap (a[col][k], a[pivot][k]);

        std::swap (b[col], b[pivot]);

        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;

            const double f = a[r][col] / a[col][col];

            for (int k = col; k < n; ++k)
                a[r][k] -= f * a[col][k];

            b[r] -= f * b[col];
        }
    }

    for (int k = 0; k < n; ++k)
        x[k] = b[k] / a[k][k];

    return true;
}

/** For one warp c, the bend and the free end slopes (the others fixed) that match the target
    best in the least-squares sense; with minimax set, reweighted towards the largest errors
    (Lawson's iteration), which brings the largest error down. */
SegmentShape fitSegmentAtWarp (const SegmentTarget& t, float c, bool freeStart, float fixedStart, bool freeEnd, float fixedEnd,
                               bool minimax) noexcept
{
    SegmentShape best;
    double weight[fitSamples];
    std::fill (std::begin (weight), std::end (weight), 1.0);
    // The same warp exponent evaluate uses for curvature c.
    const double p = std::exp (1.5 * (double) c);

    // One pass gives plain least squares; minimax runs up to 16 reweighted passes, keeping
    // whichever pass had the smallest largest error.
    for (int iteration = 0; iteration < (minimax ? 16 : 1); ++iteration)
    {
        double a[3][3] {}, b[3] {};
        const int startIndex = freeStart ? 0 : -1;
        const int endIndex = freeEnd ? (freeStart ? 1 : 0) : -1;
        const int bendIndex = (freeStart ? 1 : 0) + (freeEnd ? 1 : 0);
        // Free unknowns are packed as start slope, end slope, bend, skipping fixed ones: with only
        // the end free, endIndex is 0, bendIndex 1 and there are two unknowns.
        const int unknowns = bendIndex + 1;

        for (int k = 0; k < fitSamples; ++k)
        {
            const double tt = std::pow (t.u[k], p);
            const double t2 = tt * tt, t3 = t2 * tt, w = tt * (1.0 - tt);
            const double h10 = (t3 - 2.0 * t2 + tt) * t.dx, h11 = (t3 - t2) * t.dx;
            double base = (2.0 * t3 - 3.0 * t2 + 1.0) * t.y0 + (3.0 * t2 - 2.0 * t3) * t.y1;
            double row[3] {};

            // A fixed slope's term is moved into base, so each row holds only the free unknowns.
            if (freeStart)
                row[startIndex] = h10;
            else
                base += h10 * fixedStart;

            if (freeEnd)
                row[endIndex] = h11;
            else
                base += h11 * fixedEnd;

            row[bendIndex] = 16.0 * w * w;
            const double rhs = t.value[k] - base;

            // Accumulates the weighted normal equations AᵀWA x = AᵀW r.
            for (int i = 0; i < unknowns; ++i)
            {
                b[i] += weight[k] * row[i] * rhs;

                for (int j = 0; j < unknowns; ++j)
                    a[i][j] += weight[k] * row[i] * row[j];
            }
        }

        double x[3] {};

        // A singular system ends the search with the best shape so far.
        if (! solveSmallSystem (a, b, unknowns, x))
            break;

        SegmentShape s;
        s.curvature = c;
        s.bend = (float) x[bendIndex];
        s.startSlope = freeStart ? (float) x[startIndex] : fixedStart;
        s.endSlope = freeEnd ? (float) x[endIndex] : fixedEnd;

        // So does a solution outside what a node can store: bend beyond ±1 or a slope beyond
        // maxNodeSlope.
        if (! (std::abs (s.bend) <= 1.0f && std::abs (s.startSlope) <= maxNodeSlope && std::abs (s.endSlope) <= maxNodeSlope))
            break;

        // The error as the curve will evaluate it (floats, warp and all).
        NodeCurve probe;
        // The probe spans x 0..dx, so the error is measured exactly as the stored curve will
        // evaluate.
        probe.count = 2;
        probe.nodes[0] = { 0.0f, t.y0, s.bend, c, 0, 0.0f, s.startSlope };
        probe.nodes[1] = { t.dx, t.y1, 0.0f, 0.0f, 0, s.endSlope, 0.0f };
        double errors[fitSamples];
        double largest = 0.0, sum = 0.0;

        for (int k = 0; k < fitSamples; ++k)
        {
            errors[k] = std::abs ((double) probe.evaluate ((float) t.u[k] * t.dx) - t.value[k]);
            largest = std::max (largest, errors[k]);
        }

        s.error = largest;

        if (s.error < best.error)
            best = s;

        for (int k = 0; k < fitSamples; ++k)
        {
            // Lawson step: each weight is multiplied by its error and the weights are renormalised
            // to average 1; the tiny addend keeps zero-error samples from losing all weight.
            weight[k] *= errors[k] + 1.0e-9;
            sum += weight[k];
        }

        for (auto& w : weight)
            w *= (double) fitSamples / sum;
    }

    return best;
}

/** The best shape over the warps -1..1 (a coarse grid, the hint, a fine search around the best). */
SegmentShape fitSegment (const SegmentTarget& t, bool freeStart, float fixedStart, bool freeEnd, float fixedEnd, float hintCurvature) noexcept
{
    SegmentShape best;

    const auto tryWarp = [&] (float c, bool minimax)
    {
        const auto s = fitSegmentAtWarp (t, clampFinite (c, -1.0f, 1.0f), freeStart, fixedStart, freeEnd, fixedEnd, minimax);

        if (s.error < best.error)
            best = s;
    };

    // The hint is tried first and later candidates must be strictly better, so an equally good old
    // warp is kept.
    tryWarp (hintCurvature, false);

    // 41 warps 0.05 apart over -1..1, then 25 warps 0.004 apart around the best; only if the
    // largest error is still above 1e-4, 9 minimax warps 0.01 apart. tryWarp clamps values outside
    // -1..1.
    for (int k = -20; k <= 20; ++k)
        tryWarp ((float) k / 20.0f, false);

    const float coarse = best.curvature;

    for (int k = -12; k <= 12; ++k)
        tryWarp (coarse + (float) k * 0.004f, false);

    if (best.error > 1.0e-4)
    {
        const float fine = best.curvature;

        for (int k = -4; k <= 4; ++k)
            tryWarp (fine + (float) k * 0.01f, true);
    }

    return best;
}

/** The largest difference between two curves as they are drawn (clamped to 0..1). */
float drawnDifference (const NodeCurve& a, const NodeCurve& b) noexcept
{
    float largest = 0.0f;

    // 1025 samples, each value clamped to 0..1 as it is drawn.
    for (int i = 0; i <= 1024; ++i)
    {
        const float x = (float) i / 1024.0f;
        largest = std::fmax (largest, std::abs (clampUnit (a.evaluate (x)) - clampUnit (b.evaluate (x))));
    }

    return largest;
}
} // namespace

// Inserts a node at x on the curve as drawn and refits both new segments so the curve changes as
// little as possible; returns the new index, or -1 when no node can be inserted.
int insertCurveNodeOnCurve (NodeCurve& curve, float x) noexcept
{
    const NodeCurve old = curve;
    NodeCurve best;
    float bestDifference = 2.0f;
    int bestIndex = -1;

    // Least intrusive first: 0 every slope stays automatic; 1 the new node gets slopes of its own;
    // 2 also every other automatic node whose slopes the insertion would change keeps its old ones.
    for (int stage = 0; stage < 3; ++stage)
    {
        NodeCurve c = old;
        // Inserted at y 0, then given the old curve's value at the x actually used after margin
        // clamping.
        const int k = insertCurveNode (c, x, 0.0f);

        if (k < 0)
            return -1;

        auto& node = c.nodes[(size_t) k];
        node.y = clampUnit (old.evaluate (nodeX (node)));

        if (stage == 2)
        {
            for (int i = 0; i < c.validCount(); ++i)
            {
                if (i == k || c.nodes[(size_t) i].autoTangent == 0)
                    continue;

                float oldIn = 0, oldOut = 0, newIn = 0, newOut = 0;
                // Before the insertion, nodes after k sat one index lower in the old curve.
                getCurveNodeTangents (old, i < k ? i : i - 1, oldIn, oldOut);
                getCurveNodeTangents (c, i, newIn, newOut);

                // Making such a node manual with its old slopes stops the new node from altering
                // the neighbouring segments.
                if (oldIn != newIn || oldOut != newOut)
                    setCurveNodeTangents (c, i, oldIn, oldOut);
            }
        }

        float inSlope = 0, outSlope = 0;

        if (stage >= 1)
        {
            // Freezes the new node's automatic slopes as manual ones so the fit may replace them.
            getCurveNodeTangents (c, k, inSlope, outSlope);
            setCurveNodeTangents (c, k, inSlope, outSlope);
        }

        // Each half is fitted to the old curve over its own span.
        auto& left = c.nodes[(size_t) k - 1];
        // k lies in 1 .. n−1 of the old curve, so nodes k − 1 and k + 1 both exist in the new one.
        auto& right = c.nodes[(size_t) k + 1];
        const float x0 = nodeX (left), xn = nodeX (node), x1 = nodeX (right);
        float leftIn = 0, leftOut = 0, rightIn = 0, rightOut = 0;
        getCurveNodeTangents (c, k - 1, leftIn, leftOut);
        // Re-read after the stage's changes; automatic slopes depend only on node positions, so
        // fitting bend and warp leaves them valid.
        getCurveNodeTangents (c, k, inSlope, outSlope);
        getCurveNodeTangents (c, k + 1, rightIn, rightOut);

        const auto target = [&old] (float y0, float y1, float from, float to)
        {
            SegmentTarget t;
            t.y0 = y0;
            t.y1 = y1;
            t.dx = to - from;

            for (int s = 0; s < fitSamples; ++s)
            {
                // Samples at the 48 interior points (s + 1) / 49; the ends already match through
                // the node values.
                t.u[s] = (double) (s + 1) / (double) (fitSamples + 1);
                t.value[s] = (double) old.evaluate (from + (float) t.u[s] * t.dx);
            }

            return t;
        };

        // The split segment's old warp, stored on its left node, seeds both fits.
        const float oldCurvature = clampFinite (left.curvature, -1.0f, 1.0f);
        // Only stage 2 refits neighbour slopes, and only for nodes that are manual by then.
        const bool leftFree = stage == 2 && left.autoTangent == 0;
        const bool rightFree = stage == 2 && right.autoTangent == 0;
        const bool newFree = stage >= 1;

        const auto l = fitSegment (target (nodeY (left), nodeY (node), x0, xn), leftFree, leftOut, newFree, inSlope, oldCurvature);
        const auto r = fitSegment (target (nodeY (node), nodeY (right), xn, x1), newFree, outSlope, rightFree, rightIn, oldCurvature);

        // Either half failing to fit skips this stage.
        if (l.error > 1.0e29 || r.error > 1.0e29)
            continue;

        left.curvature = l.curvature;
        left.bend = l.bend;
        node.curvature = r.curvature;
        node.bend = r.bend;

        if (leftFree)
            left.outSlope = clampSlope (l.startSlope);

        if (newFree)
        {
            node.inSlope = clampSlope (l.endSlope);
            node.outSlope = clampSlope (r.startSlope);
        }

        if (rightFree)
            right.inSlope = clampSlope (r.endSlope);

        const float difference = drawnDifference (old, c);

        if (difference < bestDifference)
        {
            best = c;
            bestDifference = difference;
            bestIndex = k;
        }

        // Stages go from least to most intrusive, so the first stage within tolerance is kept;
        // otherwise the stage with the smallest drawn difference wins.
        if (difference <= insertKeepsCurveTolerance)
            break;
    }

    if (bestIndex < 0)
        return insertCurveNode (curve, x, clampUnit (old.evaluate (clampUnit (x))));

    curve = best;
    return bestIndex;
}

bool moveCurveNode (NodeCurve& curve, int i, float x, float y) noexcept
{
    const int n = curve.validCount();

    if (! validNode (curve, i))
        return false;

    const auto before = curve;
    auto& node = curve.nodes[(size_t) i];

    // Only interior nodes move in x, staying a margin inside their neighbours; when that gap is
    // narrower than two margins, x goes to the lower limit. End nodes keep their x.
    if (i > 0 && i < n - 1)
    {
        const float xs = finiteOrZero (x);
        const float lo = nodeX (curve.nodes[(size_t) i - 1]) + nodeMargin;
        const float hi = nodeX (curve.nodes[(size_t) i + 1]) - nodeMargin;
        node.x = xs < lo ? lo : std::fmin (std::fmax (hi, lo), xs);
    }

    node.y = clampUnit (y);
    return ! sameNodeCurve (before, curve);
}

bool deleteCurveNode (NodeCurve& curve, int i) noexcept
{
    const int n = curve.validCount();

    // The first and last nodes cannot be deleted, so this never takes a curve below two nodes.
    if (i <= 0 || i >= n - 1)
        return false;

    for (int j = i; j < n - 1; ++j)
        curve.nodes[(size_t) j] = curve.nodes[(size_t) j + 1];

    // The freed slot is reset to defaults so sameNodeCurve sees a clean tail.
    curve.nodes[(size_t) n - 1] = CurveNode();
    curve.count = n - 1;
    return true;
}

bool setCurveSegmentCurvature (NodeCurve& curve, int i, float c) noexcept
{
    if (! validSegment (curve, i))
        return false;

    const auto before = curve;
    curve.nodes[(size_t) i].curvature = clampFinite (c, -1.0f, 1.0f);
    return ! sameNodeCurve (before, curve);
}

bool setCurveSegmentBend (NodeCurve& curve, int i, float y) noexcept
{
    if (! validSegment (curve, i))
        return false;

    const auto before = curve;
    const auto& a = curve.nodes[(size_t) i];
    const auto& b = curve.nodes[(size_t) i + 1];
    // y is the target height at the segment's visual midpoint, where the warped parameter is 0.5.
    // There the bump adds exactly bend, so bend = y − unbent height: unbent 0.3 and y 0.5 give
    // bend 0.2.
    const float tm = midpointForCurvature (a.curvature);
    const float xm = nodeX (a) + tm * (nodeX (b) - nodeX (a));

    NodeCurve flat = curve;
    flat.nodes[(size_t) i].bend = 0.0f;
    const float h = flat.evaluate (xm);

    curve.nodes[(size_t) i].bend = clampFinite (finiteOrZero (y) - h, -1.0f, 1.0f);
    return ! sameNodeCurve (before, curve);
}

bool resetCurveSegmentShape (NodeCurve& curve, int i) noexcept
{
    if (! validSegment (curve, i))
        return false;

    const auto before = curve;
    curve.nodes[(size_t) i].bend = 0.0f;
    curve.nodes[(size_t) i].curvature = 0.0f;
    return ! sameNodeCurve (before, curve);
}

bool isCurveSegmentStraight (const NodeCurve& curve, int i) noexcept
{
    if (! validSegment (curve, i))
        return false;

    const auto& a = curve.nodes[(size_t) i];
    const auto& b = curve.nodes[(size_t) i + 1];
    const float dx = nodeX (b) - nodeX (a);

    if (dx <= tinyGap)
        return true;

    // Checks 7 interior points, at eighths of the segment, against the chord with a 0.001
    // tolerance.
    for (int k = 1; k <= 7; ++k)
    {
        const float chord = nodeY (a) + (nodeY (b) - nodeY (a)) * (float) k / 8.0f;

        if (std::abs (curve.evaluate (nodeX (a) + (float) k * dx / 8.0f) - chord) > 0.001f)
            return false;
    }

    return true;
}

bool straightenCurveSegment (NodeCurve& curve, int i) noexcept
{
    if (! validSegment (curve, i))
        return false;

    const auto before = curve;
    auto& a = curve.nodes[(size_t) i];
    auto& b = curve.nodes[(size_t) i + 1];
    const float dx = nodeX (b) - nodeX (a);

    if (dx <= tinyGap)
        return false;

    // With no warp or bend, a Hermite segment whose two end slopes equal its secant is exactly a
    // straight line.
    const float s = clampSlope ((nodeY (b) - nodeY (a)) / dx);
    float m[maxCurveNodes] {};
    curve.computeAutoTangents (m);

    // The outer sides keep the slope they had, automatic values frozen, so neighbouring segments
    // keep their shape; both nodes become manual.
    a.inSlope = clampSlope (a.autoTangent != 0 ? m[i] : a.inSlope);
    a.outSlope = s;
    a.autoTangent = 0;

    b.outSlope = clampSlope (b.autoTangent != 0 ? m[i + 1] : b.outSlope);
    b.inSlope = s;
    b.autoTangent = 0;

    a.bend = 0.0f;
    a.curvature = 0.0f;
    return ! sameNodeCurve (before, curve);
}

bool straightenAllCurveSegments (NodeCurve& curve) noexcept
{
    const int n = curve.validCount();

    if (n < 2)
        return false;

    const auto before = curve;
    float s[maxCurveNodes] {};

    // s[j] is the clamped chord slope of segment j; every node takes its left segment's slope as
    // in and its right segment's as out, and end nodes use their only segment on both sides.
    for (int j = 0; j < n - 1; ++j)
    {
        const float gap = nodeX (curve.nodes[(size_t) j + 1]) - nodeX (curve.nodes[(size_t) j]);
        s[j] = gap <= tinyGap ? 0.0f : clampSlope ((nodeY (curve.nodes[(size_t) j + 1]) - nodeY (curve.nodes[(size_t) j])) / gap);
    }

    for (int j = 0; j < n; ++j)
    {
        auto& node = curve.nodes[(size_t) j];
        node.autoTangent = 0;
        node.inSlope = s[j > 0 ? j - 1 : 0];
        node.outSlope = s[j < n - 2 ? j : n - 2];
        node.bend = 0.0f;
        node.curvature = 0.0f;
    }

    return ! sameNodeCurve (before, curve);
}

bool setCurveNodeAutoTangent (NodeCurve& curve, int i) noexcept
{
    if (! validNode (curve, i))
        return false;

    const auto before = curve;
    auto& node = curve.nodes[(size_t) i];
    node.autoTangent = 1;
    // Stored slopes are zeroed because evaluate ignores them for automatic nodes, and otherwise
    // stale values would still count as a difference in sameNodeCurve.
    node.inSlope = 0.0f;
    node.outSlope = 0.0f;
    return ! sameNodeCurve (before, curve);
}

bool setCurveNodeTangents (NodeCurve& curve, int i, float inSlope, float outSlope) noexcept
{
    if (! validNode (curve, i))
        return false;

    const auto before = curve;
    auto& node = curve.nodes[(size_t) i];
    node.autoTangent = 0;
    node.inSlope = clampSlope (inSlope);
    node.outSlope = clampSlope (outSlope);
    return ! sameNodeCurve (before, curve);
}

// Returns true with automatic slopes (the same value on both sides, 0 for a single node) and false
// with a manual node's own slopes. An invalid index gives zeros and true.
bool getCurveNodeTangents (const NodeCurve& curve, int i, float& inSlope, float& outSlope) noexcept
{
    inSlope = 0.0f;
    outSlope = 0.0f;

    if (! validNode (curve, i))
        return true;

    const auto& node = curve.nodes[(size_t) i];

    if (node.autoTangent == 0)
    {
        inSlope = clampSlope (node.inSlope);
        outSlope = clampSlope (node.outSlope);
        return false;
    }

    if (curve.validCount() >= 2)
    {
        float m[maxCurveNodes] {};
        curve.computeAutoTangents (m);
        inSlope = m[i];
        outSlope = m[i];
    }

    return true;
}

// Greedy fit: starting from the two end points, repeatedly adds the table point with the largest
// error above fitTolerance, until every point is within it or maxCurveNodes nodes are used. A
// table already within tolerance of the straight line gives two nodes.
void fitNodeCurveToTable (NodeCurve& target, const float* table128) noexcept
{
    if (table128 == nullptr)
        return;

    float v[laneTableSize];

    for (int i = 0; i < laneTableSize; ++i)
        v[i] = clampUnit (table128[i]);

    bool selected[laneTableSize] {};
    selected[0] = true;
    selected[laneTableSize - 1] = true;
    int numSelected = 2;

    auto buildCurve = [&] (NodeCurve& c)
    {
        int n = 0;

        for (int i = 0; i < laneTableSize; ++i)
            if (selected[i])
                c.nodes[(size_t) n++] = makeNode ((float) i / 127.0f, v[i]);

        // Unused slots are cleared so the result compares cleanly.
        for (int i = n; i < maxCurveNodes; ++i)
            c.nodes[(size_t) i] = CurveNode();

        c.count = n;
    };

    while (numSelected < maxCurveNodes)
    {
        NodeCurve scratch;
        buildCurve (scratch);

        int best = -1;
        // Starting at the tolerance means only points worse than it are candidates; best stays -1
        // once all fit.
        float bestError = fitTolerance;

        for (int k = 1; k < laneTableSize - 1; ++k)
        {
            if (selected[k])
                continue;

            const float error = std::abs (scratch.evaluate ((float) k / 127.0f) - v[k]);

            if (error > bestError)
            {
                bestError = error;
                best = k;
            }
        }

        if (best < 0)
            break;

        selected[best] = true;
        ++numSelected;
    }

    const auto mode = target.nodesMode;
    buildCurve (target);
    // Only nodesMode survives the rebuild; every node field comes from the table.
    target.nodesMode = mode;
}

void renderNodeCurve (const NodeCurve& curve, float* table128) noexcept
{
    if (table128 == nullptr)
        return;

    // The same grid matchesTable reads, with each value clamped to 0..1.
    for (int i = 0; i < laneTableSize; ++i)
        table128[i] = clampUnit (curve.evaluate ((float) i / 127.0f));
}

} // namespace vesk
