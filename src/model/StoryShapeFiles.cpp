#include "StoryShapeFiles.h"

#include "AppDataFolder.h"
#include "PathGuard.h"
#include "SafeFileWriter.h"

#include <cmath>
#include <cstring>

namespace vesk
{

namespace
{
bool isUsable (const juce::File& f)
{
    return f.getFullPathName().isNotEmpty();
}

juce::File libraryFolder (const char* name, bool create)
{
    const auto base = appDataFolder();

    if (! isUsable (base))
        return {};

    const auto folder = base.getChildFile (name);

    if (create && ! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::StringArray listLibrary (const char* folderName, const juce::String& pattern)
{
    juce::StringArray names;
    const auto folder = libraryFolder (folderName, false);

    if (! isUsable (folder) || ! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
    {
        const auto name = file.getFileNameWithoutExtension();

        if (isSafeRelativePath (name) && ! name.containsChar ('/'))
            names.add (name);
    }

    names.sortNatural();
    return names;
}

float clampField (float v, float lo, float hi)
{
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : juce::jlimit (lo, hi, 0.0f);
}

/** Splits at every occurrence of separator, keeping empty fields. */
juce::StringArray splitFields (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray fields;
    int start = 0;

    for (;;)
    {
        const auto next = text.indexOfChar (start, separator);

        if (next < 0)
        {
            fields.add (text.substring (start));
            break;
        }

        fields.add (text.substring (start, next));
        start = next + 1;
    }

    return fields;
}

void decodeCurves (const juce::MemoryBlock& block, int count, std::array<std::array<float, 128>, 16>& curves)
{
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    for (int step = 0; step < count; ++step)
    {
        for (int i = 0; i < 128; ++i)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (bytes + ((size_t) step * 128 + (size_t) i) * 4);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            curves[(size_t) step][(size_t) i] = clampField (value, 0.0f, 1.0f);
        }
    }
}

juce::String encodeCurves (int count, const std::array<std::array<float, 128>, 16>& curves)
{
    juce::MemoryBlock block ((size_t) count * 512, true);
    auto* bytes = static_cast<char*> (block.getData());

    for (int step = 0; step < count; ++step)
    {
        for (int i = 0; i < 128; ++i)
        {
            juce::uint32 bits;
            const auto value = curves[(size_t) step][(size_t) i];
            std::memcpy (&bits, &value, sizeof (bits));
            auto* dest = bytes + ((size_t) step * 128 + (size_t) i) * 4;

            for (int b = 0; b < 4; ++b)
                dest[b] = (char) ((bits >> (8 * b)) & 0xffu);
        }
    }

    return block.toBase64Encoding();
}
} // namespace

juce::File storiesFolder()
{
    return libraryFolder ("Stories", true);
}

juce::File shapesFolder()
{
    return libraryFolder ("Shapes", true);
}

juce::StringArray listStories()
{
    return listLibrary ("Stories", "*.story");
}

juce::StringArray listShapes()
{
    return listLibrary ("Shapes", "*.shape");
}

float readNumberField (const juce::String& field)
{
    const auto v = field.getFloatValue();
    return std::isfinite (v) ? v : 0.0f;
}

juce::String numberText (float value)
{
    return juce::String (std::isfinite (value) ? value : 0.0f, 4);
}

bool decodeBase64Block (const juce::String& text, size_t expectedBytes, juce::MemoryBlock& out)
{
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10)
        return false;

    const auto prefix = text.substring (0, dot);

    if (! prefix.containsOnly ("0123456789") || (juce::uint64) prefix.getLargeIntValue() != (juce::uint64) expectedBytes)
        return false;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (text) || block.getSize() != expectedBytes)
        return false;

    out = std::move (block);
    return true;
}

bool parseStoryText (const juce::String& text, StoryFileData& result)
{
    const auto xml = juce::XmlDocument::parse (text);

    if (xml == nullptr)
        return false;

    const auto& tag = xml->getTagName();

    if (! tag.equalsIgnoreCase ("VESKSTORY") && ! tag.equalsIgnoreCase ("QUORVELSTORY"))
        return false;

    const auto count = juce::jlimit (0, StoryFileData::maxSteps, xml->getIntAttribute ("count", 0));

    if (count < 1)
        return false;

    juce::MemoryBlock steps;

    if (! decodeBase64Block (xml->getStringAttribute ("steps"), (size_t) count * 512, steps))
        return false;

    StoryFileData story;
    story.count = count;
    decodeCurves (steps, count, story.delayCurves);

    juce::MemoryBlock speedSteps;
    story.speedCurvesValid = decodeBase64Block (xml->getStringAttribute ("speedsteps"), (size_t) count * 512, speedSteps);

    if (story.speedCurvesValid)
        decodeCurves (speedSteps, count, story.speedCurves);
    else
        for (int step = 0; step < count; ++step)
            story.speedCurves[(size_t) step].fill (0.75f);

    const auto glide = xml->hasAttribute ("glide") ? (float) xml->getDoubleAttribute ("glide") : 1.0f;
    story.glide = clampField (glide, 0.0f, 1.0f);

    const auto bars = xml->hasAttribute ("bars") ? xml->getIntAttribute ("bars") : 2;
    story.bars = juce::jlimit (1, 8, bars);

    story.stepShapes = xml->getStringAttribute ("stepshapes");
    story.speedStepShapes = xml->getStringAttribute ("speedstepshapes");
    story.armDelay = ! xml->hasAttribute ("armdelay") || xml->getIntAttribute ("armdelay") != 0;
    story.armSpeed = ! xml->hasAttribute ("armspeed") || xml->getIntAttribute ("armspeed") != 0;

    result = story;
    return true;
}

bool readStoryFile (const juce::String& name, StoryFileData& result)
{
    const auto file = resolveInside (storiesFolder(), name, ".story");

    if (! isUsable (file) || ! file.existsAsFile())
        return false;

    juce::String text;

    if (! readTextFileCapped (file, maxLibraryFileBytes, text))
        return false;

    return parseStoryText (text, result);
}

bool writeStoryFile (const juce::String& name, const StoryFileData& story)
{
    const auto cleaned = safePresetName (name);

    if (cleaned.isEmpty() || story.count < 1 || story.count > StoryFileData::maxSteps)
        return false;

    const auto folder = storiesFolder();

    if (! isUsable (folder) || ! folder.isDirectory())
        return false;

    const auto file = resolveInside (folder, cleaned, ".story");

    if (! isUsable (file))
        return false;

    juce::XmlElement root ("VESKSTORY");
    root.setAttribute ("count", story.count);
    root.setAttribute ("bars", juce::jlimit (1, 8, story.bars));
    root.setAttribute ("glide", juce::var ((double) clampField (story.glide, 0.0f, 1.0f)).toString());
    root.setAttribute ("steps", encodeCurves (story.count, story.delayCurves));
    root.setAttribute ("speedsteps", encodeCurves (story.count, story.speedCurves));

    if (story.stepShapes.isNotEmpty())
        root.setAttribute ("stepshapes", story.stepShapes);

    if (story.speedStepShapes.isNotEmpty())
        root.setAttribute ("speedstepshapes", story.speedStepShapes);

    root.setAttribute ("armdelay", story.armDelay ? 1 : 0);
    root.setAttribute ("armspeed", story.armSpeed ? 1 : 0);

    return writeTextFileAtomically (file, root.toString());
}

bool parseShapeText (const juce::String& text, float* out, float* tilt, float* curve)
{
    if (tilt != nullptr)
        *tilt = 0.0f;

    if (curve != nullptr)
        *curve = 1.0f;

    if (out == nullptr)
        return false;

    const auto lines = splitLines (text);

    if (lines.isEmpty())
        return false;

    auto fields = splitFields (lines[0], ',');

    while (! fields.isEmpty() && fields[fields.size() - 1].trim().isEmpty())
        fields.remove (fields.size() - 1);

    const auto n = fields.size();

    if (n == 0)
        return false;

    for (int i = 0; i < 128; ++i)
    {
        const auto pos = ((float) i / 127.0f) * (float) (n - 1);
        const auto i0 = juce::jlimit (0, n - 1, (int) pos);
        const auto i1 = juce::jmin (i0 + 1, n - 1);
        const auto a = clampField (readNumberField (fields[i0]), 0.0f, 1.0f);
        const auto b = clampField (readNumberField (fields[i1]), 0.0f, 1.0f);
        out[i] = a + (pos - (float) i0) * (b - a);
    }

    for (int line = 1; line < lines.size(); ++line)
    {
        if (! lines[line].startsWith ("shaper"))
            continue;

        const auto values = splitFields (lines[line].substring (6).trim(), ' ');

        if (values.size() < 2)
            continue;

        if (tilt != nullptr)
            *tilt = clampField (readNumberField (values[0]), -1.0f, 1.0f);

        if (curve != nullptr)
            *curve = clampField (readNumberField (values[1]), 0.2f, 5.0f);
    }

    return true;
}

bool loadShape (const juce::String& name, float* out, float* tilt, float* curve)
{
    if (tilt != nullptr)
        *tilt = 0.0f;

    if (curve != nullptr)
        *curve = 1.0f;

    const auto file = resolveInside (shapesFolder(), name, ".shape");

    if (out == nullptr || ! isUsable (file) || ! file.existsAsFile())
        return false;

    juce::String text;

    if (! readTextFileCapped (file, maxLibraryFileBytes, text))
        return false;

    return parseShapeText (text, out, tilt, curve);
}

bool saveShapeFile (const juce::String& name, const float* values, int count, float tilt, float curve)
{
    const auto cleaned = safePresetName (name);

    if (cleaned.isEmpty() || values == nullptr || count < 1)
        return false;

    const auto folder = shapesFolder();

    if (! isUsable (folder) || ! folder.isDirectory())
        return false;

    const auto file = resolveInside (folder, cleaned, ".shape");

    if (! isUsable (file))
        return false;

    juce::String text;

    for (int i = 0; i < count; ++i)
        text << numberText (values[i]) << ",";

    text << "\r\nshaper " << numberText (tilt) << " " << numberText (curve);
    return writeTextFileAtomically (file, text);
}

} // namespace vesk
