#include "HeapReuse.h"

#if defined(__linux__)
#include <malloc.h> // which also defines __GLIBC__ with the GNU library
#endif

namespace vesk::platform
{

void keepFreedHeapForReuse() noexcept
{
#if defined(__GLIBC__)
    mallopt (M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt (M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

} // namespace vesk::platform
