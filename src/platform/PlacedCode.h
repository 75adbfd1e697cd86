#pragma once

namespace vesk::platform
{

/** Maps every page of the code the build placed together for the engines of one FFT order (10: 1024
    points, 9: 512 points; cmake/CodeLayout.cmake), so that their first blocks find it mapped: the
    system maps a library's pages around each one touched only where it gets them at once, so running
    part of that code while preparing does not always bring in the rest. Reads one byte a page (about
    25 pages a size). For the thread that prepares or switches to those engines, before their first
    block. Does nothing for other orders, in programs linked without the placement, and elsewhere than
    Linux. */
void mapPlacedCodeOfOrder (int order) noexcept;

} // namespace vesk::platform
