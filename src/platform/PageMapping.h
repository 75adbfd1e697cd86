#pragma once

namespace vesk::platform
{

// The system maps a library's file pages around each one a thread touches only where it gets them at
// once, so what preparing ran near a page does not always map it, and the audio thread's first blocks
// would fault on it. These map such pages page by page, for the thread that prepares (a read of one
// byte a page). Elsewhere than Linux they do nothing.

/** Maps every page of the C math library's read-only data (the tables behind log10f, powf, expf, sinf
    and the rest), once per process; later calls do nothing (a few dozen pages). */
void mapMathLibraryTables() noexcept;

} // namespace vesk::platform
