// What the editor reads from the processor: the preset identity, the output display spectrum and the
// atomic copies of the state properties its display timer polls.

#include "ProcessorTestHelpers.h"

#include "support/ProcessorAccess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using vesk::test::ProcessorAccess;

namespace
{
using vesk::test::blobFromXml;

void loadState (TavrinAudioProcessor& p, const juce::String& rootAttributes)
{
    const auto blob = blobFromXml ("<PARAMS " + rootAttributes + "/>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

} // namespace

TEST (EditorServices, PresetKindAndUserPathFollowProgramsAndUserPresets)
{
    vesk::test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    EXPECT_EQ (p.library().getPresetKind(), 0);
    EXPECT_TRUE (p.library().getPresetUser().isEmpty());

    ASSERT_EQ (p.library().saveUserPreset ("Wide"), "Wide");
    EXPECT_EQ (p.library().getPresetKind(), 1);
    EXPECT_EQ (p.library().getPresetUser(), "Wide");

    p.setCurrentProgram (3);
    EXPECT_EQ (p.library().getPresetKind(), 0);
    EXPECT_TRUE (p.library().getPresetUser().isEmpty());

    ASSERT_TRUE (p.library().loadUserPreset ("Wide"));
    EXPECT_EQ (p.library().getPresetKind(), 1);
    EXPECT_EQ (p.library().getPresetUser(), "Wide");

    loadState (p, "presetKind=\"1\" presetUser=\"Folder/Name\"");
    EXPECT_EQ (p.library().getPresetKind(), 1);
    EXPECT_EQ (p.library().getPresetUser(), "Folder/Name");

    loadState (p, "presetKind=\"1\""); // a user kind without a path is a factory program
    EXPECT_EQ (p.library().getPresetKind(), 0);
    EXPECT_TRUE (p.library().getPresetUser().isEmpty());
}

TEST (EditorServices, OutputSpectrumIsCopiedFromTheRunningEngine)
{
    auto p = vesk::test::makePrepared();
    p->audioControls().editorOpened();

    float out[128];
    std::fill (std::begin (out), std::end (out), -1.0f);
    EXPECT_FALSE (p->displayFeed().copyActiveOutputSpectrum (nullptr));
    ASSERT_TRUE (p->displayFeed().copyActiveOutputSpectrum (out));

    for (auto v : out)
        EXPECT_EQ (v, 0.0f); // silent before any audio

    vesk::test::setPlain (*p, "mix", 1.0f);
    std::vector<float> l, r;
    vesk::test::runSignal (*p, 44100, 512, l, r);

    ASSERT_TRUE (p->displayFeed().copyActiveOutputSpectrum (out));
    float largest = 0.0f;

    for (auto v : out)
    {
        EXPECT_TRUE (std::isfinite (v));
        largest = std::max (largest, v);
    }

    EXPECT_GT (largest, 0.0f);
}

TEST (EditorServices, UnderMultiResTheOutputSpectrumCoversTheBandThe2048PointEnginesLeaveOut)
{
    // Above about eight times the crossover the 2048-point engines run no wet output; the display
    // takes that band from the 512-point engine, at the same scale for noise.
    auto p = vesk::test::makePrepared (48000.0);
    p->audioControls().editorOpened();
    vesk::test::setPlain (*p, "fftSize", 3.0f);
    vesk::test::setPlain (*p, "mix", 1.0f);
    vesk::test::tickUntilReconfigured (*p);
    ASSERT_TRUE (ProcessorAccess::arrangement (*p).isMultiResRunning());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    uint32_t seed = 99u;

    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 512; ++j)
                buffer.setSample (c, j, 0.25f * vesk::lcgBipolar (seed));

        p->processBlock (buffer, midi);
    }

    const int from = ProcessorAccess::arrangement (*p).engines.pair2048[0].getFirstSkippedDisplayPoint();
    ASSERT_GT (from, 100);
    ASSERT_LT (from, 120);

    float out[128];
    ASSERT_TRUE (p->displayFeed().copyActiveOutputSpectrum (out));

    for (int i = from; i < 128; ++i)
        EXPECT_GT (out[i], 0.0f) << i;

    const double below = (out[from - 3] + out[from - 2] + out[from - 1]) / 3.0;
    const double above = (out[from] + out[from + 1] + out[from + 2]) / 3.0;
    EXPECT_NEAR (std::log2 (above / below), 0.0, 1.0) << below << " " << above;
}

TEST (EditorServices, LockMirrorsFollowEveryWriteOfTheStateProperties)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    auto& state = p.getParameterTree().state;
    EXPECT_FALSE (p.parameterServices().isMixLocked());
    EXPECT_FALSE (p.parameterServices().isMotionLocked());

    p.parameterServices().setMixLock (true);
    p.parameterServices().setMotionLock (true);
    EXPECT_TRUE (p.parameterServices().isMixLocked());
    EXPECT_TRUE (p.parameterServices().isMotionLocked());
    EXPECT_EQ ((int) state["mixLock"], 1);

    state.setProperty ("mixLock", 0, nullptr); // a direct write of the property
    EXPECT_FALSE (p.parameterServices().isMixLocked());

    // A host state keeps the running instance's locks...
    loadState (p, "mixLock=\"1\" motionLock=\"0\"");
    EXPECT_FALSE (p.parameterServices().isMixLocked());
    EXPECT_TRUE (p.parameterServices().isMotionLocked());

    // ...and a replaced tree without them (the instance had none) reads as unlocked.
    p.getParameterTree().replaceState (juce::ValueTree ("PARAMS"));
    EXPECT_FALSE (p.parameterServices().isMixLocked());
    EXPECT_FALSE (p.parameterServices().isMotionLocked());
}

TEST (EditorServices, ViewAndSkinMirrors)
{
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    auto& state = p.getParameterTree().state;

    // Absent: both read 1.
    EXPECT_FALSE (p.parameterServices().hasUiViewProperty());
    EXPECT_FALSE (state.hasProperty ("uiSkin"));
    EXPECT_EQ (p.parameterServices().getUiView(), 1);
    EXPECT_EQ (p.parameterServices().getUiSkin(), 1);

    p.parameterServices().setUiView (0);
    p.parameterServices().setUiSkin (3);
    EXPECT_EQ ((int) state["uiView"], 0);
    EXPECT_EQ ((int) state["uiSkin"], 3);
    EXPECT_EQ (p.parameterServices().getUiView(), 0);
    EXPECT_EQ (p.parameterServices().getUiSkin(), 3);
    EXPECT_TRUE (p.parameterServices().hasUiViewProperty());

    // A loaded state keeps the instance's values; one the instance lacks comes from the state.
    state.removeProperty ("uiSkin", nullptr);
    EXPECT_EQ (p.parameterServices().getUiSkin(), 1);
    loadState (p, "uiView=\"1\" uiSkin=\"4\"");
    EXPECT_EQ (p.parameterServices().getUiView(), 0);
    EXPECT_EQ (p.parameterServices().getUiSkin(), 4);

    struct Case
    {
        juce::var stored;
        int expected;
    };

    const Case cases[] = { { "2", 2 }, { " 0 ", 0 }, { "-1", -1 }, { "abc", 1 }, { "", 1 }, { "3x", 1 }, { 2.0, 2 }, { 7, 7 }, { "99999999999", 1 } };

    for (const auto& c : cases)
    {
        state.setProperty ("uiSkin", c.stored, nullptr);
        EXPECT_EQ (p.parameterServices().getUiSkin(), c.expected) << c.stored.toString();
    }
}

TEST (EditorServices, AudioControlsReachTheAudioSide)
{
    // What the editor asks through AudioControls shows in what the audio side does next.
    auto p = vesk::test::makePrepared();
    vesk::AudioControls& audio = p->editorServices().audio;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] (float level)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, buffer.getNumSamples());

        p->processBlock (buffer, midi);
    };

    ProcessorAccess::outputStage (*p).meters.dspPeak.store (55.0f);
    audio.resetDspPeak();
    EXPECT_EQ (p->displayFeed().getOutputMeters().dspPeak.load(), 0.0f);

    // The input is measured only while an editor is open.
    play (0.5f);
    EXPECT_EQ (p->displayFeed().getOutputMeters().inputPeak.load(), 0.0f);
    audio.editorOpened();
    audio.editorOpened();
    audio.editorClosed();
    play (0.5f);
    EXPECT_FLOAT_EQ (p->displayFeed().getOutputMeters().inputPeak.load(), 0.5f);
    audio.editorClosed();
    play (0.25f);
    EXPECT_FLOAT_EQ (p->displayFeed().getOutputMeters().inputPeak.load(), 0.5f);

    // The next block takes a reset request up.
    EXPECT_EQ (ProcessorAccess::arrangement (*p).stagedResetState, 0);
    audio.requestEngineReset();
    play (0.0f);
    EXPECT_EQ (ProcessorAccess::arrangement (*p).stagedResetState, 2);
}
