/*
 * Keeps stories and shapes as small text files in two folders under the application data folder.
 * libraryFolder finds, and on request creates, each folder; listLibrary lists the names;
 * fileToSave checks a cleaned name and resolves the target file inside its folder. Reads go
 * through a size-capped text read and then a parser. Story files are XML whose curves use the same
 * float-block codec as the state; shape files are one line of comma-separated values, optionally
 * followed by a "shaper" line with tilt and curve.
 */
#include "StoryShapeFiles.h"

#include "AppDataFolder.h"
#include "CurveStateCodec.h"
#include "FiniteClamp.h"
#include "LaneTextCodec.h"
#include "OutsideXml.h"
#include "PathGuard.h"
#include "SafeFileWriter.h"
#include "TextFields.h"

namespace vesk
{

namespace
{
bool isUsable (const juce::File& f)
{
    // An empty full path marks a default File, which the helpers here return on failure.
    return f.getFullPathName().isNotEmpty();
}

juce::File libraryFolder (const char* name, bool create)
{
    const auto base = appDataFolder();

    if (! isUsable (base))
        return {};

    const auto folder = base.getChildFile (name);

    // Created only when nothing exists at the path; if a file sits there, the later isDirectory
    // checks reject it.
    if (create && ! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::StringArray listLibrary (const char* folderName, const juce::String& extension)
{
    juce::StringArray names;
    const auto folder = libraryFolder (folderName, false);

    // Listing never creates the folder, so a missing folder gives an empty list.
    if (! isUsable (folder) || ! folder.isDirectory())
        return names;

    for (const auto& file : findFilesInside (folder, extension, false))
    {
        // The extension is stripped first, so the name checked below is the same one a later load
        // passes to resolveInside.
        const auto name = file.getFileNameWithoutExtension();

        // "Tale.story" and "Tale.STORY" name one story.
        if (isSafeRelativePath (name) && ! name.containsChar ('/'))
            names.addIfNotAlreadyThere (name);
    }

    names.sortNatural();
    return names;
}

/** The file a save of cleaned name writes into folder (created when missing), or an invalid
    File with the line to show in failureReason. */
juce::File fileToSave (const char* folderName, const juce::String& cleaned, const juce::String& extension, juce::String* failureReason)
{
    // Returning an invalid File lets each failure be one return; the reason is stored only when
    // the caller passed a place for it.
    const auto fail = [failureReason] (const juce::String& reason)
    {
        if (failureReason != nullptr)
            *failureReason = reason;

        return juce::File();
    };

    if (cleaned.isEmpty())
        return fail ("No usable characters in that name.");

    // The name is measured in UTF-8 bytes, not characters: ten two-byte letters count as 20
    // against the per-extension limit.
    if ((int) cleaned.getNumBytesAsUTF8() > maxSavedNameBytes (extension))
        return fail (couldNotWriteMessage (cleaned + extension, "file name too long"));

    // Saving is the one path here that creates the folder before resolving the file.
    const auto folder = libraryFolder (folderName, true);

    if (! isUsable (folder))
        return fail (noUserFolderMessage().isNotEmpty() ? noUserFolderMessage() : juce::String ("Could not save: there is no folder for the library."));

    if (! folder.isDirectory())
        return fail ("Could not create the folder \"" + folder.getFullPathName() + "\".");

    // resolveInside keeps the file inside folder; an unusable result means the name would lead out
    // of it.
    const auto file = resolveInside (folder, cleaned, extension);

    if (! isUsable (file))
        return fail (couldNotWriteMessage (cleaned + extension, "it would lie outside its folder"));

    return file;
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

bool storyFileExists (const juce::String& name)
{
    const auto folder = libraryFolder ("Stories", false);
    // The folder is not created, so asking whether a name exists never changes the disk.
    return isUsable (folder) && resolveInside (folder, name, ".story").existsAsFile();
}

bool shapeFileExists (const juce::String& name)
{
    const auto folder = libraryFolder ("Shapes", false);
    return isUsable (folder) && resolveInside (folder, name, ".shape").existsAsFile();
}

juce::StringArray listStories()
{
    return listLibrary ("Stories", ".story");
}

juce::StringArray listShapes()
{
    return listLibrary ("Shapes", ".shape");
}

bool parseStoryText (const juce::String& text, StoryFileData& result)
{
    const auto xml = parseOutsideXml (text);

    if (xml == nullptr)
        return false;

    const auto& tag = xml->getTagName();

    // Two root names are accepted, both compared ignoring letter case.
    if (! tag.equalsIgnoreCase ("VESKSTORY") && ! tag.equalsIgnoreCase ("QUORVELSTORY"))
        return false;

    // A missing or unreadable count reads as 0 and is refused; a count above 16 is cut to 16.
    const auto count = juce::jlimit (0, StoryFileData::maxSteps, xml->getIntAttribute ("count", 0));

    if (count < 1)
        return false;

    // The steps of a story are stored as the state stores them, and read by the same decoder.
    const auto stepBytes = count * StoryFileData::points * (int) sizeof (float);
    StoryFileData story;

    // stepBytes is count x 128 floats x 4 bytes, e.g. 3 steps need 1536 bytes; the block is
    // decoded as one run starting at step 0's first value.
    if (! decodeFloatBlock (xml->getStringAttribute ("steps"), story.delayCurves[0].data(), stepBytes))
        return false;

    story.count = count;
    // A missing or malformed "speedsteps" does not fail the read: the Speed curves fall back to
    // 0.75 and speedCurvesValid records that.
    story.speedCurvesValid = decodeFloatBlock (xml->getStringAttribute ("speedsteps"), story.speedCurves[0].data(), stepBytes);

    if (! story.speedCurvesValid)
        for (int step = 0; step < count; ++step)
            story.speedCurves[(size_t) step].fill (0.75f);

    // No glide attribute means full glide (1); a given value is parsed and clamped to 0..1.
    story.glide = xml->hasAttribute ("glide") ? clampUnit (parseNumber (xml->getStringAttribute ("glide"))) : 1.0f;

    // No bars attribute means 2, the struct's default; any value is then held to 1..8.
    const auto bars = xml->hasAttribute ("bars") ? xml->getIntAttribute ("bars") : 2;
    story.bars = juce::jlimit (1, 8, bars);

    story.stepShapes = xml->getStringAttribute ("stepshapes");
    story.speedStepShapes = xml->getStringAttribute ("speedstepshapes");
    // An absent arm attribute counts as armed, so a file without these attributes loads with both
    // lanes armed.
    story.armDelay = ! xml->hasAttribute ("armdelay") || xml->getIntAttribute ("armdelay") != 0;
    story.armSpeed = ! xml->hasAttribute ("armspeed") || xml->getIntAttribute ("armspeed") != 0;

    // result is assigned only at the end, so a failed parse leaves the caller's data as it was.
    result = story;
    return true;
}

bool readStoryFile (const juce::String& name, StoryFileData& result)
{
    // storiesFolder creates the Stories folder when it is missing, even for this read.
    const auto file = resolveInside (storiesFolder(), name, ".story");

    if (! isUsable (file) || ! file.existsAsFile())
        return false;

    juce::String text;

    // The size cap keeps an oversized file from being read whole into memory.
    if (! readTextFileCapped (file, maxLibraryFileBytes, text))
        return false;

    return parseStoryText (text, result);
}

bool writeStoryFile (const juce::String& name, const StoryFileData& story, juce::String* failureReason)
{
    const auto cleaned = safePresetName (name);

    // Checked before any folder is created or file opened, so an empty storyboard leaves the disk
    // unchanged.
    if (story.count < 1 || story.count > StoryFileData::maxSteps)
    {
        if (failureReason != nullptr)
            *failureReason = "Could not save: the storyboard has no steps.";

        return false;
    }

    const auto file = fileToSave ("Stories", cleaned, ".story", failureReason);

    if (! isUsable (file))
        return false;

    juce::XmlElement root ("VESKSTORY");
    root.setAttribute ("count", story.count);
    root.setAttribute ("bars", juce::jlimit (1, 8, story.bars));
    root.setAttribute ("glide", juce::var ((double) clampUnit (story.glide)).toString());
    // Only count x 128 floats per lane are written, the exact size parseStoryText asks the decoder
    // for.
    root.setAttribute ("steps", encodeFloatBlock (story.delayCurves[0].data(), story.count * StoryFileData::points));
    root.setAttribute ("speedsteps", encodeFloatBlock (story.speedCurves[0].data(), story.count * StoryFileData::points));

    // Empty generator lists are left out; the reader gets an empty string either way.
    if (story.stepShapes.isNotEmpty())
        root.setAttribute ("stepshapes", story.stepShapes);

    if (story.speedStepShapes.isNotEmpty())
        root.setAttribute ("speedstepshapes", story.speedStepShapes);

    // Both arms are always written, so a saved story never relies on the reader's armed-by-default
    // rule.
    root.setAttribute ("armdelay", story.armDelay ? 1 : 0);
    root.setAttribute ("armspeed", story.armSpeed ? 1 : 0);

    juce::String reason;

    if (writeTextFileAtomically (file, root.toString(), &reason))
        return true;

    // The writer's own reason is wrapped with the file name into the line shown to the user.
    if (failureReason != nullptr)
        *failureReason = couldNotWriteMessage (file.getFileName(), reason);

    return false;
}

bool parseShapeText (const juce::String& text, float* out, float* tilt, float* curve)
{
    // The outputs are reset first, so every failure below still leaves tilt at 0 and curve at 1.
    if (tilt != nullptr)
        *tilt = 0.0f;

    if (curve != nullptr)
        *curve = 1.0f;

    if (out == nullptr)
        return false;

    // The text is read in place, line by line and field by field.
    LineWalker lines (TextSpan::of (text));
    TextSpan values;

    // Only the first line holds the values; empty text, or a first line over the cap, fails.
    if (! lines.next (values) || values.size() > maxShapeValuesTextBytes)
        return false;

    UnitListForm form;
    // The writer ends every value with a comma, so "0.1,0.9," has an empty last field that must
    // not count as a value.
    form.blankFieldsAtEndDropped = true;
    form.fullListAsWritten = false;

    if (! readUnitList128 (values, out, form))
        return false;

    // Every "shaper" line is read, so when several appear the last well-formed one wins; lines
    // with fewer than two fields are skipped.
    for (TextSpan line; lines.next (line);)
    {
        if (! line.startsWith ("shaper"))
            continue;

        // from (6) skips the word "shaper"; the rest is split on spaces into the two amounts.
        FieldWalker shaper (line.from (6).trimmed(), ' ');
        TextSpan amounts[2];

        if (! shaper.next (amounts[0]) || ! shaper.next (amounts[1]))
            continue;

        if (tilt != nullptr)
            *tilt = clampFinite (parseNumberField (amounts[0]), -1.0f, 1.0f);

        if (curve != nullptr)
            *curve = clampFinite (parseNumberField (amounts[1]), 0.2f, 5.0f);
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

    // out is checked after the reset above, so even a null out leaves tilt and curve at their
    // defaults.
    if (out == nullptr || ! isUsable (file) || ! file.existsAsFile())
        return false;

    juce::String text;

    if (! readTextFileCapped (file, maxLibraryFileBytes, text))
        return false;

    return parseShapeText (text, out, tilt, curve);
}

bool saveShapeFile (const juce::String& name, const float* values, int count, float tilt, float curve, juce::String* failureReason)
{
    const auto cleaned = safePresetName (name);

    if (values == nullptr || count < 1)
    {
        if (failureReason != nullptr)
            *failureReason = "Could not save: the shape has no values.";

        return false;
    }

    const auto file = fileToSave ("Shapes", cleaned, ".shape", failureReason);

    if (! isUsable (file))
        return false;

    juce::String text;

    // Each value is followed by a comma, the last one too: two values give "0.1,0.9,".
    for (int i = 0; i < count; ++i)
        text << formatNumber (values[i]) << ",";

    // The "shaper" line follows on its own line, read back by the line walker of parseShapeText.
    text << "\r\nshaper " << formatNumber (tilt) << " " << formatNumber (curve);

    juce::String reason;

    if (writeTextFileAtomically (file, text, &reason))
        return true;

    if (failureReason != nullptr)
        *failureReason = couldNotWriteMessage (file.getFileName(), reason);

    return false;
}

} // namespace vesk
