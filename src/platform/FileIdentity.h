#pragma once

#include <juce_core/juce_core.h>

namespace vesk::platform
{

/** What is at a path, as far as telling a change goes: the entry itself (a link is not followed)
    and what it leads to. Two equal identities mean the same file, unchanged: a replace gives
    another file, a write in place another size or time. */
struct FileIdentity
{
    struct Part
    {
        bool exists = false;
        juce::uint64 device = 0, inode = 0, size = 0;
        juce::int64 modifiedNanoseconds = 0;
        int type = 0;

        bool operator== (const Part& other) const noexcept
        {
            return exists == other.exists
                   && (! exists
                       || (device == other.device && inode == other.inode && size == other.size
                           && modifiedNanoseconds == other.modifiedNanoseconds && type == other.type));
        }

        bool operator!= (const Part& other) const noexcept { return ! operator== (other); }
    };

    Part entry, target;

    bool operator== (const FileIdentity& other) const noexcept { return entry == other.entry && target == other.target; }
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

/** The identity of what is at the file's path now (nothing exists for an empty path). */
FileIdentity fileIdentityOf (const juce::File& file);

/** Moves from to the name to, but only while nothing (not even a dangling link) is at to: false,
    with both left as they were, when something is, or when the move fails. */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

} // namespace vesk::platform
