#include "StandaloneSettings.h"

#include "model/OutsideXml.h"
#include "model/SafeFileWriter.h"
#include "platform/FileIdentity.h"
#include "platform/Utf8Text.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace vesk::standalone
{

namespace
{
namespace fs = std::filesystem;

fs::path pathOf (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

/** The file's bytes as the framework's XML reader takes them (up to the first zero byte, after a
    UTF-8 byte-order mark), or false when they are not UTF-8 (the application writes ASCII only):
    the check must see the text that reader parses. */
bool settingsText (const juce::MemoryBlock& bytes, juce::String& text)
{
    auto* start = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size == 0)
    {
        text = {};
        return true;
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (start, 0, size)))
        size = (size_t) (zero - start);

    if (! vesk::platform::isWellFormedUtf8Text (start, size))
        return false;

    text = juce::String::fromUTF8 (start, (int) size);
    return true;
}

/** Whether the framework's XML reader, given the value, reads markup from it: it skips white
    space (which may include characters outside ASCII, depending on the locale) and reads
    elements, comments or a declaration only when '<' comes next. */
bool isReadAsXml (const juce::String& value)
{
    for (auto c = value.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto character = *c;

        if (character == '<')
            return true;

        if (character < 0x80 && ! juce::CharacterFunctions::isWhitespace ((char) character))
            return false;
    }

    return false;
}

/** Whether the framework's base-64 reader can take the plug-in state: it makes a block of the
    size given before the '.' first, so that must be a size the characters after it can fill. */
bool isReadableBase64Block (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');

    if (dot < 0)
        return true; // read as no state

    const auto declared = value.substring (0, dot).getIntValue();
    const auto characters = (juce::int64) value.length() - dot - 1;
    return declared >= 0 && (juce::int64) declared <= characters * 6 / 8 + 1;
}

/** Whether each value the framework takes from the file is safe for what it does with it: every
    value that holds XML ("audioSetup", and whatever else the file holds, which the framework
    parses again when it saves) passes the same guard as the document, and the plug-in state
    has a size its base-64 reader can take. Each value is taken as the framework takes it: an
    element inside a "VALUE" becomes its text, the "val" attribute otherwise. */
bool areValuesAcceptable (const juce::XmlElement& document)
{
    for (auto* e : document.getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");

        if (name.isEmpty())
            continue;

        const auto value = e->getFirstChildElement() != nullptr
                               ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : e->getStringAttribute ("val");

        if (isReadAsXml (value) && ! isAcceptableOutsideXml (value))
            return false;

        if (name == "filterState" && ! isReadableBase64Block (value))
            return false;
    }

    return true;
}

/** Whether the settings file is of the form the application writes (or empty). */
bool isAcceptableSettingsFile (const juce::MemoryBlock& bytes)
{
    juce::String text;

    if (! settingsText (bytes, text))
        return false;

    if (text.trim().isEmpty())
        return true;

    const auto document = parseOutsideXml (text);
    return document != nullptr && document->hasTagName ("PROPERTIES") && areValuesAcceptable (*document);
}
} // namespace

juce::File refusedSettingsFile (const juce::File& file)
{
    for (int n = 1; n < 100; ++n)
    {
        const auto candidate = file.getSiblingFile (file.getFileName() + ".refused" + (n == 1 ? juce::String() : "-" + juce::String (n)));
        std::error_code error;

        // A dangling link counts as taken: the name must be free, not merely lead nowhere.
        if (fs::symlink_status (pathOf (candidate), error).type() == fs::file_type::not_found)
            return candidate;
    }

    return {};
}

namespace
{
/** How many times the check looks again at a file that changed while it was being looked at. */
constexpr int maxSettingsLooks = 8;
} // namespace

SettingsFileCheck checkStandaloneSettingsFile (const juce::File& file, juce::File* movedTo)
{
    if (movedTo != nullptr)
        *movedTo = juce::File();

    if (file.getFullPathName().isEmpty())
        return SettingsFileCheck::missing;

    const auto path = pathOf (file);

    // Another instance may be saving the file (a new file renamed over it) while it is looked at:
    // a refusal counts only for a file that stayed the same from before it was read until it is
    // moved, else the file is looked at again. Only the file that was refused is moved aside.
    for (int look = 0; look < maxSettingsLooks; ++look)
    {
        std::error_code error;

        if (fs::symlink_status (path, error).type() == fs::file_type::not_found)
            return SettingsFileCheck::missing;

        const auto before = platform::fileIdentityOf (file);

        // The type of what the name leads to, without opening it (opening a pipe would wait for a writer).
        const auto target = fs::status (path, error);

        if (! error && fs::is_directory (target))
            return SettingsFileCheck::unusable;

        if (! error && fs::is_regular_file (target))
        {
            juce::MemoryBlock bytes;

            if (readFileCapped (file, maxStandaloneSettingsBytes, bytes) && isAcceptableSettingsFile (bytes))
                return SettingsFileCheck::accepted;
        }

        if (platform::fileIdentityOf (file) != before)
            continue;

        const auto aside = refusedSettingsFile (file);

        if (aside == juce::File())
            return SettingsFileCheck::unusable;

        fs::rename (path, pathOf (aside), error);

        if (error)
        {
            // Gone meanwhile: look again.
            if (error == std::errc::no_such_file_or_directory)
                continue;

            return SettingsFileCheck::unusable;
        }

        // A file saved over the refused one just before the move went aside instead: it goes back
        // (unless yet another took its place, which is then looked at) and is looked at again.
        if (platform::fileIdentityOf (aside).entry != before.entry)
        {
            platform::moveWithoutReplacing (aside, file);
            continue;
        }

        if (movedTo != nullptr)
            *movedTo = aside;

        return SettingsFileCheck::movedAside;
    }

    // Changing all the time: left as it is, and the application keeps its own settings in memory.
    return SettingsFileCheck::unusable;
}

} // namespace vesk::standalone
