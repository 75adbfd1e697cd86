#pragma once

// The resident pages of the process's file mappings, per file, and for an ELF file by its sections:
// which of a program's or library's pages are in the process's page tables (/proc/self/maps and the
// present bit of /proc/self/pagemap, which a process may read of itself). A page counts for the section
// its first byte lies in.

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::bench
{

/** Resident bytes of one mapped file, split by what its pages hold. */
struct MappedFilePages
{
    double code = 0.0; // .text, .plt, .init, .fini
    double readOnlyData = 0.0; // .rodata (embedded resources among it)
    double unwind = 0.0; // .eh_frame, .eh_frame_hdr, .gcc_except_table
    double relocated = 0.0; // written once by the loader: .data.rel.ro, .got, .init_array, .dynamic
    double linking = 0.0; // symbols, hashes, relocations the loader reads
    double writable = 0.0; // .data, .bss, .got.plt
    double other = 0.0; // pages in no section (headers, padding) or of a file that is no ELF file

    double total() const noexcept { return code + readOnlyData + unwind + relocated + linking + writable + other; }
    double readOnly() const noexcept { return total() - writable; }
};

namespace detail
{
    struct FileSection
    {
        uint64_t from = 0, to = 0;
        double MappedFilePages::*part = nullptr;
    };

    inline double MappedFilePages::*partOfSection (const char* name, uint64_t flags)
    {
        const auto startsWith = [name] (const char* prefix)
        { return std::strncmp (name, prefix, std::strlen (prefix)) == 0; };

        if (startsWith (".text") || startsWith (".plt") || (startsWith (".init") && ! startsWith (".init_array"))
            || (startsWith (".fini") && ! startsWith (".fini_array")))
            return &MappedFilePages::code;

        if (startsWith (".rodata"))
            return &MappedFilePages::readOnlyData;

        if (startsWith (".eh_frame") || startsWith (".gcc_except_table"))
            return &MappedFilePages::unwind;

        if (startsWith (".data.rel.ro") || std::strcmp (name, ".got") == 0 || startsWith (".init_array")
            || startsWith (".fini_array") || std::strcmp (name, ".dynamic") == 0)
            return &MappedFilePages::relocated;

        if ((flags & SHF_WRITE) != 0)
            return &MappedFilePages::writable;

        return &MappedFilePages::linking;
    }

    /** The allocated sections of an ELF file by file offset; empty for anything else. */
    inline std::vector<FileSection> sectionsOf (const std::string& path)
    {
        std::vector<FileSection> sections;
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return sections;

        Elf64_Ehdr header {};

        if (::pread (fd, &header, sizeof (header), 0) == (ssize_t) sizeof (header)
            && std::memcmp (header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64
            && header.e_shentsize == sizeof (Elf64_Shdr) && header.e_shnum > 0 && header.e_shstrndx < header.e_shnum)
        {
            std::vector<Elf64_Shdr> table (header.e_shnum);
            const auto tableBytes = (ssize_t) (table.size() * sizeof (Elf64_Shdr));

            if (::pread (fd, table.data(), (size_t) tableBytes, (off_t) header.e_shoff) == tableBytes)
            {
                const auto& names = table[header.e_shstrndx];
                std::vector<char> nameBytes ((size_t) names.sh_size + 1, 0);

                if (::pread (fd, nameBytes.data(), (size_t) names.sh_size, (off_t) names.sh_offset) == (ssize_t) names.sh_size)
                    for (const auto& s : table)
                        if ((s.sh_flags & SHF_ALLOC) != 0 && s.sh_type != SHT_NOBITS && s.sh_name < names.sh_size && s.sh_size > 0)
                            sections.push_back ({ s.sh_offset, s.sh_offset + s.sh_size, partOfSection (nameBytes.data() + s.sh_name, s.sh_flags) });
            }
        }

        ::close (fd);
        return sections;
    }
} // namespace detail

/** Resident bytes of every file the process maps, by the file's name (without its folder). Anonymous
    mappings, the heap, stacks and the kernel's own are left out. */
inline std::map<std::string, MappedFilePages> residentFilePages()
{
    std::map<std::string, MappedFilePages> files;
    std::map<std::string, std::vector<detail::FileSection>> sectionsByPath;
    const long pageSize = ::sysconf (_SC_PAGESIZE);
    FILE* maps = std::fopen ("/proc/self/maps", "r");
    const int pagemap = ::open ("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);

    if (maps == nullptr || pagemap < 0)
    {
        if (maps != nullptr)
            std::fclose (maps);

        if (pagemap >= 0)
            ::close (pagemap);

        return files;
    }

    char line[4608];
    std::vector<uint64_t> entries;

    while (std::fgets (line, sizeof (line), maps) != nullptr)
    {
        unsigned long from = 0, to = 0, offset = 0, inode = 0;
        char perms[8] {};
        int pathStart = 0;

        if (std::sscanf (line, "%lx-%lx %7s %lx %*s %lu %n", &from, &to, perms, &offset, &inode, &pathStart) < 5
            || inode == 0 || pathStart <= 0 || line[pathStart] != '/')
            continue;

        std::string path (line + pathStart);
        path.erase (path.find_last_not_of ("\n ") + 1);
        const auto slash = path.find_last_of ('/');
        auto& file = files[path.substr (slash + 1)];

        auto found = sectionsByPath.find (path);

        if (found == sectionsByPath.end())
            found = sectionsByPath.emplace (path, detail::sectionsOf (path)).first;

        const auto& sections = found->second;
        const bool writable = perms[1] == 'w';
        const size_t pages = (to - from) / (unsigned long) pageSize;
        entries.assign (pages, 0);
        const auto bytes = (ssize_t) (pages * sizeof (uint64_t));

        if (::pread (pagemap, entries.data(), (size_t) bytes, (off_t) (from / (unsigned long) pageSize * sizeof (uint64_t))) != bytes)
            continue;

        for (size_t p = 0; p < pages; ++p)
        {
            if ((entries[p] & (1ull << 63)) == 0)
                continue;

            if (writable)
            {
                file.writable += (double) pageSize;
                continue;
            }

            const uint64_t fileOffset = offset + p * (uint64_t) pageSize;
            double MappedFilePages::*part = &MappedFilePages::other;

            for (const auto& s : sections)
                if (fileOffset + (uint64_t) pageSize > s.from && fileOffset < s.to)
                {
                    part = s.part;
                    break;
                }

            file.*part += (double) pageSize;
        }
    }

    ::close (pagemap);
    std::fclose (maps);
    return files;
}

/** Prints, for each file whose resident pages changed from before to after, the change in KiB and its
    split, biggest first. */
inline void printResidentFileGrowth (const std::map<std::string, MappedFilePages>& before,
                                     const std::map<std::string, MappedFilePages>& after,
                                     const char* indent)
{
    struct Growth
    {
        std::string name;
        MappedFilePages pages;
    };

    std::vector<Growth> grown;
    double total = 0.0;

    for (const auto& [name, now] : after)
    {
        MappedFilePages g = now;

        if (const auto was = before.find (name); was != before.end())
        {
            g.code -= was->second.code;
            g.readOnlyData -= was->second.readOnlyData;
            g.unwind -= was->second.unwind;
            g.relocated -= was->second.relocated;
            g.linking -= was->second.linking;
            g.writable -= was->second.writable;
            g.other -= was->second.other;
        }

        if (g.total() != 0.0)
        {
            grown.push_back ({ name, g });
            total += g.total();
        }
    }

    std::sort (grown.begin(), grown.end(), [] (const Growth& a, const Growth& b)
               { return a.pages.total() > b.pages.total(); });

    constexpr double kib = 1024.0;
    std::printf ("%sfile mappings %+.0f KiB:\n", indent, total / kib);

    for (const auto& g : grown)
        std::printf ("%s  %-28s %+6.0f KiB: code %+.0f, read-only data %+.0f, unwind tables %+.0f, relocated %+.0f, "
                     "linking %+.0f, writable %+.0f, other %+.0f\n",
                     indent,
                     g.name.c_str(),
                     g.pages.total() / kib,
                     g.pages.code / kib,
                     g.pages.readOnlyData / kib,
                     g.pages.unwind / kib,
                     g.pages.relocated / kib,
                     g.pages.linking / kib,
                     g.pages.writable / kib,
                     g.pages.other / kib);
}

} // namespace vesk::bench
