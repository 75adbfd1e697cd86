#include "PathGuard.h"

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

    return file;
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
