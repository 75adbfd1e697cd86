#include "PathGuard.h"

#include "platform/Utf8Text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace vesk
{

namespace
{
namespace fs = std::filesystem;

bool hasControlCharacter (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x20 || c == 0x7f)
            return true;
    }

    return false;
}

bool isUsableFolder (const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty();
}

fs::path nativePath (const juce::File& file)
{
#if JUCE_WINDOWS
    return fs::path (file.getFullPathName().toWideCharPointer());
#else
    return fs::path (file.getFullPathName().toStdString());
#endif
}

fs::path nativePath (const juce::String& name)
{
#if JUCE_WINDOWS
    return fs::path (name.toWideCharPointer());
#else
    return fs::path (name.toStdString());
#endif
}

juce::File fileFromNative (const fs::path& path)
{
    const auto text = path.string();
    return juce::File (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

/** The path with every link resolved, the part that does not exist yet kept as written;
    empty when it cannot be resolved. */
fs::path realPath (const fs::path& path)
{
    std::error_code error;
    auto real = fs::weakly_canonical (path, error);
    return error ? fs::path() : real;
}

/** Where a link leads, resolved, also when it dangles (the missing target is named as
    written); empty for a loop or an error. */
fs::path resolveLink (fs::path path)
{
    std::error_code error;

    for (int hops = 0; hops < 40; ++hops)
    {
        if (! fs::is_symlink (fs::symlink_status (path, error)) || error)
            return error ? fs::path() : realPath (path);

        const auto target = fs::read_symlink (path, error);

        if (error)
            return {};

        path = (target.is_absolute() ? target : realPath (path.parent_path()) / target).lexically_normal();
    }

    return {};
}

/** True when path is root or lies below it (both resolved). */
bool isWithin (const fs::path& path, const fs::path& root)
{
    if (path.empty() || root.empty())
        return false;

    auto p = path.begin();

    for (const auto& part : root)
    {
        if (part.empty())
            continue;

        while (p != path.end() && p->empty())
            ++p;

        if (p == path.end() || *p != part)
            return false;

        ++p;
    }

    return true;
}

bool isHiddenName (const fs::path& name)
{
    const auto text = name.string();
    return ! text.empty() && text[0] == '.';
}

/** A name that is no text (bytes that are not UTF-8) cannot be shown, stored in a key or
    named again: such a file or folder is not listed. */
bool isTextName (const fs::path& name)
{
    const auto text = name.string();
    return platform::isWellFormedUtf8Text (text.data(), text.size());
}

enum class EntryType
{
    missing,
    link,
    folder,
    file,
    other
};

EntryType entryType (const fs::path& path, bool followLinks)
{
    std::error_code error;
    const auto status = followLinks ? fs::status (path, error) : fs::symlink_status (path, error);

    if (error || ! fs::exists (status))
        return EntryType::missing;

    if (fs::is_symlink (status))
        return EntryType::link;

    if (fs::is_directory (status))
        return EntryType::folder;

    return fs::is_regular_file (status) ? EntryType::file : EntryType::other;
}

bool endsWithIgnoringCase (const std::string& text, const std::string& ending)
{
    if (text.size() < ending.size())
        return false;

    return std::equal (ending.begin(), ending.end(), text.end() - (std::ptrdiff_t) ending.size(), [] (char a, char b)
                       { return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) a)
                                == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) b); });
}

/** The name of the file stem + extension in folder: as given when something of that name
    exists, else the first existing regular file whose extension differs only in letter
    case, else as given. */
juce::String nameMatchingExtensionCase (const fs::path& folder, const juce::String& stem, const juce::String& extension)
{
    const auto exact = stem + extension;

    if (extension.isEmpty() || entryType (folder / nativePath (exact), false) != EntryType::missing)
        return exact;

    juce::Array<int> letters;

    for (int i = 0; i < extension.length() && letters.size() < 8; ++i)
        if (juce::CharacterFunctions::isLetter (extension[i]))
            letters.add (i);

    for (int mask = 1; mask < (1 << letters.size()); ++mask)
    {
        auto variant = extension.toLowerCase();

        for (int bit = 0; bit < letters.size(); ++bit)
        {
            if ((mask & (1 << bit)) == 0)
                continue;

            const auto i = letters[bit];
            variant = variant.replaceSection (i, 1, juce::String::charToString (juce::CharacterFunctions::toUpperCase (variant[i])));
        }

        if (variant == extension)
            continue;

        if (entryType (folder / nativePath (stem + variant), true) == EntryType::file)
            return stem + variant;
    }

    return exact;
}

juce::int64 nanosecondsNow()
{
    return (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

bool stampOf (const fs::path& path, FolderStamp& stamp)
{
    stamp.path = path.string();

#if JUCE_WINDOWS
    std::error_code error;
    const auto time = fs::last_write_time (path, error);

    if (error)
        return false;

    stamp.modifiedNs = (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (time.time_since_epoch()).count();
    return true;
#else
    struct stat info
    {
    };

    if (::stat (stamp.path.c_str(), &info) != 0)
        return false;

    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    return true;
#endif
}

/** A folder changed this shortly before a listing may change again without a new time
    stamp (coarse file-system clocks, two-second FAT times). */
constexpr juce::int64 racyStampNs = 2000000000;
} // namespace

PathGuardCounters& pathGuardCounters() noexcept
{
    static PathGuardCounters counters;
    return counters;
}

bool isSafeRelativePath (const juce::String& relativePath)
{
    // A path longer than any the system names is no file (and the framework's checks of a path
    // cost in proportion to its length for each of its segments): its bytes are counted first, up
    // to one past the limit. Then bytes that are not text: the framework's character functions
    // may read past their end.
    const auto* bytes = relativePath.toRawUTF8();
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, maxRelativePathBytes + 1));

    if (end == nullptr || end == bytes || ! platform::isWellFormedUtf8Text (bytes, (size_t) (end - bytes))
        || relativePath.startsWithChar ('~'))
        return false;

    // One pass: no '\\', no control character, and every segment non-empty and not starting
    // with '.' (which covers "..", a leading or trailing '/' and "//").
    bool segmentStart = true;

    for (auto p = relativePath.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\\' || c < 0x20 || c == 0x7f)
            return false;

        if (segmentStart && (c == '/' || c == '.'))
            return false;

        segmentStart = c == '/';
    }

    return ! segmentStart;
}

juce::File resolveInside (const juce::File& folder, const juce::String& relativePath, const juce::String& extension)
{
    if (! isUsableFolder (folder) || ! isSafeRelativePath (relativePath))
        return {};

    auto& counters = pathGuardCounters();
    ++counters.filesChecked;

    if (! folder.getChildFile (relativePath + extension).isAChildOf (folder))
        return {};

    // The folder once (it may itself be a link and must keep working); below it the path
    // is lexical, and only the links on it are resolved.
    ++counters.rootResolutions;
    const auto root = realPath (nativePath (folder));

    if (root.empty())
        return {};

    juce::StringArray segments;
    segments.addTokens (relativePath, "/", {});

    auto real = root;
    auto name = segments[segments.size() - 1] + extension;

    for (int i = 0; i < segments.size(); ++i)
    {
        const bool last = i == segments.size() - 1;

        if (last)
            name = nameMatchingExtensionCase (real, segments[i], extension);

        const auto candidate = real / nativePath (last ? name : segments[i]);
        const auto type = entryType (candidate, false);

        // Nothing exists from here on: the rest lies lexically below a folder inside.
        if (type == EntryType::missing)
            break;

        if (type == EntryType::link)
        {
            ++counters.linkResolutions;
            real = resolveLink (candidate);

            if (! isWithin (real, root))
                return {};
        }
        else
        {
            real = candidate;
        }
    }

    const auto parent = relativePath.containsChar ('/') ? relativePath.upToLastOccurrenceOf ("/", true, false) : juce::String();
    return folder.getChildFile (parent + name);
}

FolderListing listFilesInside (const juce::File& folder, const juce::String& extension, bool recursive)
{
    FolderListing listing;
    listing.folder = folder;
    listing.listedAtNs = nanosecondsNow();

    if (! isUsableFolder (folder))
        return listing;

    auto& counters = pathGuardCounters();
    ++counters.rootResolutions;

    std::error_code error;
    const auto base = nativePath (folder);
    const auto root = fs::canonical (base, error);

    if (error || ! fs::is_directory (root, error))
        return listing;

    listing.folderExisted = true;
    listing.resolvedFolder = root.string();
    const auto wanted = extension.toStdString();

    struct Pending
    {
        fs::path path; // as the caller names it (below folder)
        fs::path real; // resolved; empty for a link not yet resolved
    };

    // Folders reached by their own path are walked before any reached through a link.
    std::deque<Pending> folders { { base, root } }, linkedFolders;
    std::set<fs::path> visited;

    while (! folders.empty() || ! linkedFolders.empty())
    {
        auto& queue = folders.empty() ? linkedFolders : folders;
        auto next = queue.front();
        queue.pop_front();

        if (next.real.empty())
        {
            ++counters.linkResolutions;
            next.real = fs::canonical (next.path, error);

            if (error || ! isWithin (next.real, root))
                continue;
        }

        if (! visited.insert (next.real).second)
            continue;

        // The stamp is taken before the folder is read, so a change during the read shows.
        FolderStamp stamp;

        if (stampOf (next.real, stamp))
            listing.folders.push_back (stamp);

        std::vector<fs::directory_entry> entries;

        for (fs::directory_iterator it (next.path, error), end; ! error && it != end; it.increment (error))
            entries.push_back (*it);

        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
                   { return a.path().filename() < b.path().filename(); });

        for (const auto& entry : entries)
        {
            const auto name = entry.path().filename();

            if (isHiddenName (name) || ! isTextName (name))
                continue;

            const auto isLink = entry.is_symlink (error);

            if (error)
                continue;

            if (entry.is_directory (error))
            {
                if (recursive)
                {
                    if (isLink)
                        linkedFolders.push_back ({ entry.path(), {} });
                    else
                        folders.push_back ({ entry.path(), next.real / name });
                }

                continue;
            }

            const auto text = name.string();

            if (error || ! entry.is_regular_file (error) || error || text.size() <= wanted.size()
                || ! endsWithIgnoringCase (text, wanted))
                continue;

            if (isLink)
            {
                ++counters.linkResolutions;
                const auto real = fs::canonical (entry.path(), error);

                if (error || ! isWithin (real, root))
                    continue;
            }

            ++counters.filesChecked;
            listing.files.add (fileFromNative (entry.path()));
        }
    }

    return listing;
}

juce::Array<juce::File> findFilesInside (const juce::File& folder, const juce::String& extension, bool recursive)
{
    return listFilesInside (folder, extension, recursive).files;
}

bool isListingCurrent (const FolderListing& listing)
{
    if (! isUsableFolder (listing.folder))
        return true;

    std::error_code error;
    const auto root = fs::canonical (nativePath (listing.folder), error);
    const auto isFolder = ! error && fs::is_directory (root, error) && ! error;

    if (! listing.folderExisted)
        return ! isFolder;

    if (! isFolder || root.string() != listing.resolvedFolder)
        return false;

    for (const auto& recorded : listing.folders)
    {
        FolderStamp now;

        if (! stampOf (recorded.path, now))
            return false;

        if (now.device != recorded.device || now.inode != recorded.inode || now.modifiedNs != recorded.modifiedNs)
            return false;

        if (recorded.modifiedNs >= listing.listedAtNs - racyStampNs)
            return false;
    }

    return true;
}

bool fileSizeAndTime (const juce::File& file, juce::int64& size, juce::int64& modifiedNs)
{
    size = -1;
    modifiedNs = 0;

    if (file.getFullPathName().isEmpty())
        return false;

#if JUCE_WINDOWS
    size = file.getSize();
    modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
    return file.existsAsFile();
#else
    struct stat info
    {
    };

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    size = (juce::int64) info.st_size;
    modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    return true;
#endif
}

bool isSafeArchiveEntryPath (const juce::String& entryPath)
{
    if (entryPath.isEmpty() || entryPath.containsChar ('\\') || hasControlCharacter (entryPath))
        return false;

    if (entryPath.startsWithChar ('/') || entryPath.endsWithChar ('/') || entryPath.contains ("//"))
        return false;

    juce::StringArray segments;
    segments.addTokens (entryPath, "/", {});

    if (segments.size() < 2)
        return false;

    for (const auto& segment : segments)
    {
        if (segment.isEmpty() || segment.startsWithChar ('.') || segment.startsWithChar ('~'))
            return false;

        if (juce::File::createLegalFileName (segment) != segment)
            return false;
    }

    return true;
}

} // namespace vesk
