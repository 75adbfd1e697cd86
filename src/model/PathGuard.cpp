#include "PathGuard.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

namespace vesk
{

namespace
{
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

namespace fs = std::filesystem;

fs::path nativePath (const juce::File& file)
{
#if JUCE_WINDOWS
    return fs::path (file.getFullPathName().toWideCharPointer());
#else
    return fs::path (file.getFullPathName().toStdString());
#endif
}

/** The path with every link resolved, the part that does not exist yet kept as written;
    empty when it cannot be resolved. */
fs::path realPath (const fs::path& path)
{
    std::error_code error;
    auto real = fs::weakly_canonical (path, error);
    return error ? fs::path() : real;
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
} // namespace

bool isSafeRelativePath (const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.containsChar ('\\') || hasControlCharacter (relativePath))
        return false;

    if (relativePath.startsWithChar ('/') || relativePath.startsWithChar ('~'))
        return false;

    juce::StringArray segments;
    segments.addTokens (relativePath, "/", {});

    // addTokens drops nothing, but a trailing '/' yields an empty last segment only when
    // we split by hand; check the raw text as well.
    if (relativePath.endsWithChar ('/') || relativePath.contains ("//"))
        return false;

    for (const auto& segment : segments)
        if (segment.isEmpty() || segment.startsWithChar ('.'))
            return false;

    return true;
}

juce::File resolveInside (const juce::File& folder, const juce::String& relativePath, const juce::String& extension)
{
    if (! isUsableFolder (folder) || ! isSafeRelativePath (relativePath))
        return {};

    const auto file = folder.getChildFile (relativePath + extension);

    if (! file.isAChildOf (folder))
        return {};

    // The folder first (it may itself be a link and must keep working), then the file and
    // the folder it lies in: a write goes through a temporary file beside the file.
    const auto root = realPath (nativePath (folder));

    if (! isWithin (realPath (nativePath (file.getParentDirectory())), root) || ! isWithin (realPath (nativePath (file)), root))
        return {};

    return file;
}

juce::Array<juce::File> findFilesInside (const juce::File& folder, const juce::String& extension, bool recursive)
{
    juce::Array<juce::File> result;

    if (! isUsableFolder (folder))
        return result;

    std::error_code error;
    const auto base = nativePath (folder);
    const auto root = fs::canonical (base, error);

    if (error || ! fs::is_directory (root, error))
        return result;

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
            next.real = fs::canonical (next.path, error);

            if (error || ! isWithin (next.real, root))
                continue;
        }

        if (! visited.insert (next.real).second)
            continue;

        std::vector<fs::directory_entry> entries;

        for (fs::directory_iterator it (next.path, error), end; ! error && it != end; it.increment (error))
            entries.push_back (*it);

        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
                   { return a.path().filename() < b.path().filename(); });

        for (const auto& entry : entries)
        {
            const auto name = entry.path().filename();

            if (isHiddenName (name))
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
                || text.compare (text.size() - wanted.size(), wanted.size(), wanted) != 0)
                continue;

            if (isLink)
            {
                const auto real = fs::canonical (entry.path(), error);

                if (error || ! isWithin (real, root))
                    continue;
            }

            const auto path = entry.path().string();
            result.add (juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())));
        }
    }

    return result;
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
