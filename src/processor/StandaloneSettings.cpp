#include "StandaloneSettings.h"

#include "model/OutsideXml.h"
#include "model/SafeFileWriter.h"

#include <filesystem>
#include <system_error>

namespace vesk::standalone
{

namespace
{
namespace fs = std::filesystem;

fs::path pathOf (const juce::File& file) { return fs::path (file.getFullPathName().toStdString()); }

/** Whether the settings text is of the form the application writes (or empty). */
bool isAcceptableSettingsText (const juce::String& text)
{
    if (text.trim().isEmpty())
        return true;

    const auto document = parseOutsideXml (text);
    return document != nullptr && document->hasTagName ("PROPERTIES");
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

SettingsFileCheck checkStandaloneSettingsFile (const juce::File& file, juce::File* movedTo)
{
    if (movedTo != nullptr)
        *movedTo = juce::File();

    if (file.getFullPathName().isEmpty())
        return SettingsFileCheck::missing;

    std::error_code error;
    const auto path = pathOf (file);
    if (fs::symlink_status (path, error).type() == fs::file_type::not_found)
        return SettingsFileCheck::missing;

    // The type of what the name leads to, without opening it (opening a pipe would wait for a writer).
    const auto target = fs::status (path, error);

    if (! error && fs::is_directory (target))
        return SettingsFileCheck::unusable;

    if (! error && fs::is_regular_file (target))
    {
        juce::String text;

        if (readTextFileCapped (file, maxStandaloneSettingsBytes, text) && isAcceptableSettingsText (text))
            return SettingsFileCheck::accepted;
    }

    const auto aside = refusedSettingsFile (file);

    if (aside == juce::File())
        return SettingsFileCheck::unusable;

    fs::rename (path, pathOf (aside), error);

    if (error)
        return SettingsFileCheck::unusable;

    if (movedTo != nullptr)
        *movedTo = aside;

    return SettingsFileCheck::movedAside;
}

} // namespace vesk::standalone
