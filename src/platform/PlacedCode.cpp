/*
 * Touches one byte per page of a code range that lies between weak linker-script symbols: order 10
 * reads from vesk_placed_code_1024 to vesk_placed_code_512, and order 9 reads from there to
 * vesk_placed_code_end, so the two ranges lie back to back. Any other order, null symbols or an
 * empty range return at once.
 */
#include "PlacedCode.h"

#include <cstdint>

#if defined(__linux__)
#include <unistd.h>

// Defined by the placement's linker script; null in programs linked without it.
extern "C"
{
__attribute__ ((weak, visibility ("hidden"))) extern const char vesk_placed_code_1024[];
__attribute__ ((weak, visibility ("hidden"))) extern const char vesk_placed_code_512[];
__attribute__ ((weak, visibility ("hidden"))) extern const char vesk_placed_code_end[];
}
#endif

namespace vesk::platform
{

void mapPlacedCodeOfOrder (int order) noexcept
{
#if defined(__linux__)
    const char* begin = order == 10 ? vesk_placed_code_1024 : (order == 9 ? vesk_placed_code_512 : nullptr);
    const char* end = order == 10 ? vesk_placed_code_512 : (order == 9 ? vesk_placed_code_end : nullptr);

    if (begin == nullptr || end == nullptr || end <= begin)
        return;

    const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);

    if (page == 0 || (page & (page - 1)) != 0)
        return;

    // The loop starts at the page that holds begin, and stops before the first page at or past
    // end.
    for (auto address = (uintptr_t) begin & ~(page - 1); address < (uintptr_t) end; address += page)
        (void) *reinterpret_cast<const volatile char*> (address);
#else
    (void) order;
#endif
}

} // namespace vesk::platform
