#pragma once

namespace vesk::platform
{

/** For a program that paints its first window right after it starts (the standalone application):
    blocks up to 8 MB come from the heap, and up to 16 MB of freed memory stays at the heap's end for
    the next blocks. The C library on Linux starts by mapping each block from 128 kB up on its own and
    handing freed memory straight back, so that each such block of a first paint (a renderer's edge
    tables, images) touches fresh pages, which in some virtual machines cost more than the work done
    on them; it moves to figures like these only once a large block was freed. Elsewhere this does
    nothing. */
void keepFreedHeapForReuse() noexcept;

} // namespace vesk::platform
