#include "PageMapping.h"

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
/** Reads one byte of every page from the page that holds begin up to end. */
void readEveryPage (uintptr_t begin, uintptr_t end) noexcept
{
    const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);

    if (page == 0 || (page & (page - 1)) != 0)
        return;

    for (auto address = begin & ~(page - 1); address < end; address += page)
        (void) *reinterpret_cast<const volatile unsigned char*> (address);
}

/** Maps the read-only, non-executable segments of the math library. */
int mapMathLibraryData (dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, "/libm.so") == nullptr)
        return 0;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type == PT_LOAD && segment.p_flags == PF_R && segment.p_filesz > 0)
            readEveryPage ((uintptr_t) (info->dlpi_addr + segment.p_vaddr),
                           (uintptr_t) (info->dlpi_addr + segment.p_vaddr + segment.p_filesz));
    }

    return 1;
}
} // namespace
#endif

void mapMathLibraryTables() noexcept
{
#if defined(__linux__)
    static std::atomic<bool> mapped { false };

    if (! mapped.exchange (true))
        dl_iterate_phdr (mapMathLibraryData, nullptr);
#endif
}

} // namespace vesk::platform
