/*
 * Touches the math library's read-only data pages once per process, so they are mapped before
 * audio runs. dl_iterate_phdr walks the loaded objects, and the callback acts only on the object
 * whose name contains "/libm.so". In that object it takes every loadable segment whose flags are
 * read alone and reads one byte per page. The page size is passed in as the callback's argument,
 * and the walk runs only when that size is a power of two, because the callback rounds addresses
 * with a mask.
 */
#include "MathTables.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <link.h>
#include <unistd.h>
#endif

namespace vesk::platform
{

#if defined(__linux__)
namespace
{
/** Reads one byte of every page of the read-only, non-executable segments of the math library. */
int readMathLibraryData (dl_phdr_info* info, size_t, void* pageSize)
{
    if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, "/libm.so") == nullptr)
        return 0;

    const auto page = *static_cast<const size_t*> (pageSize);

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type != PT_LOAD || segment.p_flags != PF_R || segment.p_memsz == 0)
            continue;

        // Rounds the segment start down to its page: with 4096-byte pages, an address ending in
        // 0x1234 starts the loop at 0x1000.
        const auto begin = (uintptr_t) (info->dlpi_addr + segment.p_vaddr) & ~(uintptr_t) (page - 1);
        // The end covers only the file-backed part (p_filesz), since that is where the library's
        // tables lie.
        const auto end = (uintptr_t) (info->dlpi_addr + segment.p_vaddr + segment.p_filesz);

        for (auto address = begin; address < end; address += page)
            (void) *reinterpret_cast<const volatile unsigned char*> (address);
    }

    // A nonzero result stops dl_iterate_phdr, so only the first math library found is touched.
    return 1;
}
} // namespace
#endif

void mapMathLibraryTables() noexcept
{
#if defined(__linux__)
    static std::atomic<bool> mapped { false };

    if (mapped.exchange (true))
        return;

    const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);

    if (pageSize > 0 && (pageSize & (pageSize - 1)) == 0)
        dl_iterate_phdr (readMathLibraryData, const_cast<size_t*> (&pageSize));
#endif
}

} // namespace vesk::platform
