/*
 * Drives a processor's library, parameter-lock, story and shape services the way the editor would,
 * then checks the files they leave and the parameters they restore. Each test builds its own
 * processor after creating a test::ScopedTempHome, whose appDataFolder is where presets,
 * favourites, stories and shapes are read and written. Presets and host states are applied over
 * the current parameters, so parameters a preset omits, instance-only ones and locked ones keep
 * their values. A refused name or an unsupported preset version leaves the processor state and the
 * current preset unchanged.
 */
#include "model/LaneTextCodec.h"
#include "model/ParameterWrites.h"
#include "model/PresetLibrary.h"
#include "model/StoryShapeFiles.h"
#include "processor/FactoryPrograms.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/Parameters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace
{
using test::plainValue;

/** The covers tags a preset saved now would carry. */
juce::String coversTagsOf (TavrinAudioProcessor& p)
{
    // capturePresetState also fills a state tree and a speed-authored flag, which are thrown away;
    // a refused capture is recorded as a test failure, and whatever tags were set are still
    // returned.
    juce::ValueTree state;
    juce::String tags;
    bool speedAuthored = false;
    EXPECT_TRUE (p.capturePresetState (state, tags, speedAuthored));
    return tags;
}
} // namespace

TEST (ProcessorLibrary, ReleasingTheMixLockRestoresTheReferenceMix)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto startMix = plainValue (p, "mix");

    // Locking records the current mix, startMix here, as the reference; an edit made while locked
    // still moves the parameter, as the next check shows.
    p.parameterServices().setMixLock (true);
    EXPECT_TRUE (p.parameterServices().isMixLocked());
    setParameterPlainValue (p.getParameterTree(), ParamId::mix, 0.9f);
    p.parameterServices().setMixLock (true); // no change: nothing happens
    EXPECT_FLOAT_EQ (plainValue (p, "mix"), 0.9f);

    // Releasing sets mix back from 0.9 to the reference taken when the lock was first set,
    // discarding the edit made while locked.
    p.parameterServices().setMixLock (false);
    EXPECT_FALSE (p.parameterServices().isMixLocked());
    EXPECT_FLOAT_EQ (plainValue (p, "mix"), startMix);

    p.parameterServices().setMotionLock (true);
    EXPECT_TRUE (p.parameterServices().isMotionLocked());
    // The motion lock is also kept as a motionLock property of the parameter tree's state, read
    // here as 1.
    EXPECT_EQ ((int) p.getParameterTree().state["motionLock"], 1);
    p.parameterServices().setMotionLock (false);
    EXPECT_FALSE (p.parameterServices().isMotionLocked());
}

TEST (ProcessorLibrary, CurrentPresetNameAndCategory)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // A new processor starts on the factory program named Synced Throw, in a non-empty category
    // other than User Presets.
    EXPECT_EQ (p.library().getCurrentPresetName(), "Synced Throw");
    EXPECT_NE (p.library().getCurrentPresetCategory(), "");
    EXPECT_NE (p.library().getCurrentPresetCategory(), "User Presets");

    // Selecting a host program switches the current name and category to that factory program's.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.library().getCurrentPresetName(), getFactoryProgramName (3));
    EXPECT_EQ (p.library().getCurrentPresetCategory(), getFactoryProgramCategory (3));
}

TEST (ProcessorLibrary, FavouritesAndDeletingTheCurrentPreset)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto presets = home.appDataFolder().getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory());
    // A user preset whose body is only an empty PARAMS element is enough for favourites and
    // deletion to work on.
    ASSERT_TRUE (presets.getChildFile ("Warm.xml").replaceWithText ("<PARAMS/>"));

    // The first argument picks the list: true for user presets, false for factory ones, written as
    // U: and F: lines in favourites.txt.
    EXPECT_FALSE (p.library().isFavourite (true, "Warm"));
    p.library().toggleFavourite (true, "Warm");
    p.library().toggleFavourite (false, "Synced Throw");
    EXPECT_TRUE (p.library().isFavourite (true, "Warm"));
    // The file is read only after pending user-file writes finish; its lines keep toggle order and
    // are joined by CRLF.
    p.library().waitForUserFileChanges();
    EXPECT_EQ (home.appDataFolder().getChildFile ("favourites.txt").loadFileAsString(), "U:Warm\r\nF:Synced Throw");

    // The first delete removes the file and reports true; the second finds nothing and reports
    // false.
    EXPECT_TRUE (p.library().deleteUserPreset ("Warm"));
    EXPECT_FALSE (p.library().deleteUserPreset ("Warm"));
    // Deleting a user preset also drops its favourite and leaves the factory favourite in place.
    EXPECT_FALSE (p.library().isFavourite (true, "Warm"));
    EXPECT_TRUE (p.library().isFavourite (false, "Synced Throw"));
    p.library().waitForUserFileChanges();
    EXPECT_EQ (home.appDataFolder().getChildFile ("favourites.txt").loadFileAsString(), "F:Synced Throw");
    // scanPresets lists presets by path relative to the presets folder without extension, pack
    // subfolders included.
    EXPECT_FALSE (p.library().userFiles().scanPresets().contains ("Warm"));
    EXPECT_TRUE (p.library().userFiles().scanPresets().contains ("VESK SPEED/Tape Halt"));

    p.library().setPresetBrowseList (juce::StringArray ("U:Warm"));
    p.library().clearPresetBrowseList();
    EXPECT_TRUE (p.library().getPresetBrowseList().isEmpty());
}

TEST (ProcessorLibrary, StoriesSaveAndLoadThroughTheStoryboard)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto stories = home.appDataFolder().getChildFile ("Stories");

    // With no steps, saving writes no file at all.
    p.storyFiles().saveStory ("Empty");
    EXPECT_FALSE (stories.getChildFile ("Empty.story").exists());

    for (int i = 0; i < 3; ++i)
        ASSERT_GE (p.getStoryboard().addStep(), 0);

    p.getStoryboard().setStoryBars (4);
    setParameterPlainValue (p.getParameterTree(), ParamId::glide, 0.3f);
    const auto savedCurve = p.getStoryboard().steps.delayCurves[1];
    // The name is trimmed and the slash dropped, so the file is ThreeSteps.story rather than a
    // file in a subfolder.
    p.storyFiles().saveStory ("  Three/Steps ");
    ASSERT_TRUE (stories.getChildFile ("ThreeSteps.story").existsAsFile());

    // Clearing the steps and moving glide to 1.0 make sure the values checked below come from the
    // load.
    p.getStoryboard().clearStoryboard();
    setParameterPlainValue (p.getParameterTree(), ParamId::glide, 1.0f);
    ASSERT_EQ (p.getStoryboard().getStoryStepCount(), 0);

    // A name leading out of the Stories folder and a name with no file both fail without touching
    // the empty storyboard.
    EXPECT_FALSE (p.storyFiles().loadStory ("../ThreeSteps"));
    EXPECT_FALSE (p.storyFiles().loadStory ("Missing"));
    EXPECT_EQ (p.getStoryboard().getStoryStepCount(), 0);

    // A load restores the step count, bars, the glide parameter and each step's delay curve, and
    // starts the storyboard playing.
    ASSERT_TRUE (p.storyFiles().loadStory ("ThreeSteps"));
    EXPECT_EQ (p.getStoryboard().getStoryStepCount(), 3);
    EXPECT_EQ (p.getStoryboard().getStoryBars(), 4);
    EXPECT_TRUE (p.getStoryboard().isPlaying());
    EXPECT_NEAR (plainValue (p, "glide"), 0.3f, 1e-6);
    EXPECT_EQ (p.getStoryboard().steps.delayCurves[1], savedCurve);
}

TEST (ProcessorLibrary, ShapesCarryTheCurrentTiltAndCurve)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    setParameterPlainValue (p.getParameterTree(), ParamId::tilt, 0.5f);
    setParameterPlainValue (p.getParameterTree(), ParamId::curve, 2.0f);

    // The amounts as the parameters hold them (snapping to the step leaves 0.5000001).
    const auto heldTilt = p.getParameterTree().getRawParameterValue ("tilt")->load();
    const auto heldCurve = p.getParameterTree().getRawParameterValue ("curve")->load();

    const float values[3] = { 0.0f, 0.5f, 1.0f };
    // The file holds each value followed by a comma, then a CRLF, then a shaper line with the tilt
    // and curve as the parameters hold them.
    p.storyFiles().saveShape ("Ramp", values, 3);
    EXPECT_EQ (home.appDataFolder().getChildFile ("Shapes/Ramp.shape").loadFileAsString(),
               "0,0.5,1,\r\nshaper " + formatNumber (heldTilt) + " " + formatNumber (heldCurve));

    float out[128], tilt = 0.0f, curve = 0.0f;
    // loadShape fills a 128-entry table from the three saved points, its last entry matching the
    // last point, 1.0; tilt and curve compare exactly, so the written numbers must parse back to
    // the same floats.
    ASSERT_TRUE (loadShape ("Ramp", out, &tilt, &curve));
    EXPECT_FLOAT_EQ (out[127], 1.0f);
    EXPECT_EQ (tilt, heldTilt);
    EXPECT_EQ (curve, heldCurve);
}

TEST (ProcessorLibrary, UserPresetsSaveAndLoadKeepingInstanceSettings)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    auto& tree = p.getParameterTree();

    // time is what the preset will carry; fftSize and speedGears are set to show which values a
    // later load keeps.
    setParameterPlainValue (tree, ParamId::time, 777.0f);
    setParameterPlainValue (tree, ParamId::fftSize, 0.0f);
    setParameterPlainValue (tree, ParamId::speedGears, 0.0f);
    // The name is trimmed and its ~, / and : removed, giving MyPreset, which becomes the current
    // preset in User Presets.
    EXPECT_EQ (p.library().saveUserPreset ("  ~My/Pre:set  "), "MyPreset");
    EXPECT_EQ (p.library().getCurrentPresetName(), "MyPreset");
    EXPECT_EQ (p.library().getCurrentPresetCategory(), "User Presets");

    // The covers tags in the saved file's metadata match what a capture of the same state reports.
    const auto meta = readPresetMeta ("MyPreset");
    EXPECT_EQ (meta.covers, coversTagsOf (p));
    // A name that reduces to nothing usable returns an empty string.
    EXPECT_EQ (p.library().saveUserPreset ("..."), "");

    // Change what the preset holds and what an instance keeps, then load.
    setParameterPlainValue (tree, ParamId::time, 100.0f);
    setParameterPlainValue (tree, ParamId::fftSize, 2.0f);
    setParameterPlainValue (tree, ParamId::speedGears, 2.0f);
    // A/B slots are set up so the check below can show that a load resets them.
    p.library().abSlots().ensureInitialised();
    ASSERT_TRUE (p.library().abSlots().isInitialised());

    // Another program is selected first so the name must switch back to MyPreset on load.
    p.setCurrentProgram (5);
    ASSERT_TRUE (p.library().loadUserPreset ("MyPreset"));
    EXPECT_FLOAT_EQ (plainValue (p, "time"), 777.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "fftSize"), 2.0f); // always kept
    EXPECT_FLOAT_EQ (plainValue (p, "speedGears"), 2.0f); // not authored by this preset
    EXPECT_EQ (p.library().getCurrentPresetName(), "MyPreset");
    EXPECT_FALSE (p.library().abSlots().isInitialised());
    // A load leaves the lane document's undo history empty.
    EXPECT_TRUE (p.laneDocument().getUndoHistory().isUndoEmpty());
}

TEST (ProcessorLibrary, APresetLoadKeepsTheParametersThePresetOmits)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    setParameterPlainValue (p.getParameterTree(), ParamId::feedback, 0.7f);
    setParameterPlainValue (p.getParameterTree(), ParamId::mix, 0.2f);

    const auto file = home.appDataFolder().getChildFile ("Presets/Sparse.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A version 2 preset with empty META that holds only mix, while feedback was just set to 0.7.
    ASSERT_TRUE (file.replaceWithText ("<VESKPRESET version=\"2\"><META/><PARAMS><PARAM id=\"mix\" value=\"0.9\"/></PARAMS></VESKPRESET>"));
    ASSERT_TRUE (p.library().loadUserPreset ("Sparse"));

    EXPECT_NEAR (plainValue (p, "mix"), 0.9f, 1e-5f);
    EXPECT_NEAR (plainValue (p, "feedback"), 0.7f, 1e-5f);

    // A host state does the same.
    juce::MemoryBlock sparse;
    // A host state holding only mix is applied the same way: mix becomes 0.4 and feedback keeps
    // the 0.6 set just before.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<PARAMS><PARAM id=\"mix\" value=\"0.4\"/></PARAMS>"), sparse);
    setParameterPlainValue (p.getParameterTree(), ParamId::feedback, 0.6f);
    p.setStateInformation (sparse.getData(), (int) sparse.getSize());
    EXPECT_NEAR (plainValue (p, "mix"), 0.4f, 1e-5f);
    EXPECT_NEAR (plainValue (p, "feedback"), 0.6f, 1e-5f);
}

TEST (ProcessorLibrary, LocksSurviveAPresetLoad)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    auto& tree = p.getParameterTree();

    setParameterPlainValue (tree, ParamId::mix, 0.8f);
    setParameterPlainValue (tree, ParamId::glide, 0.25f);
    ASSERT_EQ (p.library().saveUserPreset ("Wet"), "Wet");

    setParameterPlainValue (tree, ParamId::mix, 0.2f);
    setParameterPlainValue (tree, ParamId::glide, 0.9f);
    // Locks are taken while mix is 0.2 and glide 0.9, the values the load must leave in place over
    // the preset's 0.8 and 0.25.
    p.parameterServices().setMixLock (true);
    p.parameterServices().setMotionLock (true);

    ASSERT_TRUE (p.library().loadUserPreset ("Wet"));
    EXPECT_TRUE (p.parameterServices().isMixLocked());
    EXPECT_TRUE (p.parameterServices().isMotionLocked());
    EXPECT_FLOAT_EQ (plainValue (p, "mix"), 0.2f);
    EXPECT_FLOAT_EQ (plainValue (p, "glide"), 0.9f);

    // The load replaced the lock's reference with the preset's mix, so releasing gives 0.8, not
    // the 0.2 held when the lock was taken.
    p.parameterServices().setMixLock (false);
    EXPECT_FLOAT_EQ (plainValue (p, "mix"), 0.8f); // the loaded preset's own mix
}

TEST (ProcessorLibrary, PackPresetsLoadWithTheirSpeedLane)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // speedMode starts at 0 so a 1.0 after the load shows the pack preset sets it.
    setParameterPlainValue (p.getParameterTree(), ParamId::speedMode, 0.0f);

    // A pack preset is loaded by its folder-relative path; its folder becomes the category and its
    // last segment the name.
    ASSERT_TRUE (p.library().loadUserPreset ("VESK SPEED/Tape Halt"));
    EXPECT_EQ (p.library().getCurrentPresetName(), "Tape Halt");
    EXPECT_EQ (p.library().getCurrentPresetCategory(), "VESK SPEED");
    EXPECT_FLOAT_EQ (plainValue (p, "speedMode"), 1.0f); // authored
    EXPECT_FLOAT_EQ (plainValue (p, "speedRange"), 4000.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "time"), 900.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "tilt"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "curve"), 1.0f);
    EXPECT_EQ (coversTagsOf (p), "delay,speed");

    // Saving it again marks the Speed lane's parameters as authored.
    ASSERT_EQ (p.library().saveUserPreset ("Copy"), "Copy");
    const auto xml = juce::parseXML (home.appDataFolder().getChildFile ("Presets/Copy.xml"));
    ASSERT_NE (xml, nullptr);
    // The first child element of the saved file lists the Speed lane's parameters, space
    // separated, in its authored attribute.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("authored"),
               "speedRange speedRangeSync speedRangeDiv speedMode speedGears speedPhysics");
}

TEST (ProcessorLibrary, RefusedPresetsLeaveTheProcessorUnchanged)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto presets = home.appDataFolder().getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory());
    ASSERT_TRUE (presets.getChildFile ("v3.xml").replaceWithText ("<VESKPRESET version=\"3\"><PARAMS/></VESKPRESET>"));
    // A valid parameter file beside the Presets folder, reachable only by a path that leaves it.
    ASSERT_TRUE (home.appDataFolder().getChildFile ("outside.xml").replaceWithText ("<PARAMS><PARAM id=\"time\" value=\"5\"/></PARAMS>"));

    juce::MemoryBlock before, after;
    p.getStateInformation (before);

    // Refused in turn: an unsupported version, a missing file, a parent path, an absolute path, a
    // home path and a hidden name; the state blobs taken before and after must match byte for
    // byte.
    for (auto* path : { "v3", "missing", "../outside", "/etc/passwd", "~/x", ".hidden" })
        EXPECT_FALSE (p.library().loadUserPreset (path)) << path;

    p.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (p.library().getCurrentPresetName(), "Synced Throw");
}

TEST (ProcessorLibrary, EveryPackPresetProducesAFiniteWetSignal)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    // The seed 7 makes the noise the same on every run.
    p.prepareToPlay (44100.0, 512);
    juce::Random random (7);

    // Each scanned preset gets 40 blocks of noise in ±0.25, 20480 samples or about 0.46 s at 44.1
    // kHz, then 80 silent blocks, about 0.93 s of tail.
    for (const auto& path : p.library().userFiles().scanPresets())
    {
        ASSERT_TRUE (p.library().loadUserPreset (path)) << path;
        double energy = 0.0;
        bool finite = true;

        for (int block = 0; block < 120; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, block < 40 ? random.nextFloat() * 0.5f - 0.25f : 0.0f);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (v);

                    if (block >= 40)
                        energy += (double) v * v; // the tail after the input stopped
                }
        }

        EXPECT_TRUE (finite) << path;
        // Only the tail's summed squared output counts, so a preset whose output falls silent once
        // the input stops fails the check.
        EXPECT_GT (energy, 1.0e-3) << path;
        // The processor is released and prepared again before the next preset is loaded.
        p.releaseResources();
        p.prepareToPlay (44100.0, 512);
    }
}
