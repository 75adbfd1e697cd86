#pragma once

namespace vesk
{

class LaneModel;
struct FactoryProgram;

/** The curve half of applying a factory program: every node curve cleared, every lane
    generator made inactive, the curve version bumped, the Delay lane rebuilt from the
    program's shape (or its tilt and curve) and joined, Feedback / Level / Shimmer / Mod get
    their tilt ramps and Pan / L/R offset their centred ramps (a depth of 0.0001 or less
    resets the lane instead), Width and Speed are reset; every drawn lane is uploaded and
    the Delay lane's dirty flag is cleared. The caller holds the lane lock. */
void applyFactoryProgramCurves (LaneModel& model, const FactoryProgram& program);

} // namespace vesk
