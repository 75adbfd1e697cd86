#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** The folder holding every library and settings file: the user's application-data
    folder + "Vesk", or the legacy folder "Quorvel" beside it while only that one exists.
    Resolved anew at every call; nothing is created. An invalid File (empty path) when the
    user's application-data folder is unknown or there is no user folder (see
    platform::userFolderProblem): reads then find nothing, writes are dropped. */
juce::File appDataFolder();

/** Why nothing can be kept in the user folder, as one line for the user ("Nothing can be saved:
    HOME is not UTF-8 text, so there is no user folder."); empty when there is a user folder. */
juce::String noUserFolderMessage();

/** appDataFolder() + "ui.settings" / + "favourites.txt" (invalid when the folder is). */
juce::File uiSettingsFile();
juce::File favouritesFile();

/** Creates the application-data folder when it does not exist. False when it cannot. */
bool ensureAppDataFolder();

/** Cleans a typed name into a file name (without extension); empty when unusable. */
juce::String safePresetName (const juce::String& name);

/** The part before the last '/', or empty when there is none or it is the first character. */
juce::String folderPartOfPath (const juce::String& path);

/** "F:" + program index (browse key of a factory program). */
juce::String factoryFavouriteKey (int programIndex);

/** "U:" + relative path (favourite and browse key of a user preset). */
juce::String userFavouriteKey (const juce::String& relativePath);

} // namespace vesk
