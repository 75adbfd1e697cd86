#pragma once

#include "model/LaneModel.h"
#include "model/ParameterIds.h"
#include "model/StateBlob.h"
#include "model/Storyboard.h"
#include "model/UndoHistory.h"
#include "processor/OutputMeters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** What the editor, the canvas and the panels use of the processor: its parameters, the document
    model (lanes, storyboard, undo history), presets, stories and shapes, the freeze pads and the
    values the audio thread publishes for the display. TavrinAudioProcessor implements it; the
    user interface holds an EditorServices and includes no other processor header that reaches
    the engines.

    Every call comes from the message thread. The display values are read without a lock. */
class EditorServices
{
public:
    virtual ~EditorServices() = default;

    static constexpr int numFreezePads = 6;

    //==============================================================================
    // The plug-in as the host sees it

    virtual juce::AudioProcessor& getAudioProcessor() noexcept = 0;
    virtual juce::AudioProcessorValueTreeState& getParameterTree() noexcept = 0;
    virtual const juce::Array<juce::AudioProcessorParameter*>& getParameters() const = 0;
    /** Sets a parameter to a plain value with host notification and no gesture. */
    virtual void setParameterPlainValue (ParamId id, float plainValue) = 0;

    virtual double getSampleRate() const noexcept = 0;
    virtual int getLatencySamples() const noexcept = 0;
    virtual int getMainBusNumInputChannels() const noexcept = 0;
    /** The FFT order of the running engines. */
    virtual int getActiveOrder() const noexcept = 0;
    /** Sample rate (44100 when not prepared) divided by the running FFT size. */
    virtual double getBinWidthHz() const = 0;
    /** The delay in ms that a Delay-lane value x stands for; never below one hop. */
    virtual float delayMsAt (float x) const = 0;

    virtual int getNumPrograms() = 0;
    virtual int getCurrentProgram() = 0;
    /** Applies factory program index at once; nothing for an index outside the programs. */
    virtual void loadFactoryProgram (int index) = 0;
    virtual const juce::String getProgramName (int index) = 0;

    virtual void getStateInformation (juce::MemoryBlock& destData) = 0;
    /** Applies a state block in a StateLoadMode; a block that is not a "PARAMS" state changes nothing. */
    virtual void applyStateXml (const void* data, int sizeInBytes, StateLoadMode mode) = 0;

    //==============================================================================
    // State properties the editor keeps: the locks and the view settings

    virtual bool isMixLocked() const noexcept = 0;
    virtual bool isMotionLocked() const noexcept = 0;
    virtual void setMixLock (bool locked) = 0;
    virtual void setMotionLock (bool locked) = 0;
    /** "uiView": 1 simple view (also when absent), 0 advanced view. */
    virtual int getUiView() const noexcept = 0;
    /** "uiSkin" as an integer, 1 when absent or not a number. */
    virtual int getUiSkin() const noexcept = 0;
    virtual void setUiView (int view) = 0;
    virtual void setUiSkin (int skin) = 0;
    virtual bool hasUiViewProperty() const noexcept = 0;

    //==============================================================================
    // Presets, favourites, A/B compare

    /** 0 for a factory program, 1 for a user preset. */
    virtual int getPresetKind() const noexcept = 0;
    /** The relative path of the loaded user preset; empty for a factory program. */
    virtual const juce::String& getPresetUser() const noexcept = 0;
    virtual juce::String getCurrentPresetName() const = 0;
    virtual juce::String getCurrentPresetCategory() const = 0;
    /** Loads a user preset, keeping the instance-wide settings and the locks; false when nothing changed. */
    virtual bool loadUserPreset (const juce::String& relativePath) = 0;
    /** Saves the current state as a preset; returns the name saved under, or empty (then
        failureReason, when given, holds the line to show). */
    virtual juce::String saveUserPreset (const juce::String& name, juce::String* failureReason = nullptr) = 0;
    /** Moves a user preset to the recycle bin and forgets its favourite; false when nothing was removed. */
    virtual bool deleteUserPreset (const juce::String& relativePath, juce::String* failureReason = nullptr) = 0;

    /** Returns once the preset library is complete: the factory pack, installed on a thread of its
        own after the processor is made, is in place (or could not be installed). Call before reading
        the presets folder; may wait. */
    virtual void waitForPresetLibrary() = 0;

    virtual void loadFavourites() = 0;
    virtual bool isFavourite (bool isUser, const juce::String& name) = 0;
    virtual void toggleFavourite (bool isUser, const juce::String& name) = 0;

    /** Browse keys of the presets the preset browser listed last, in its order; never saved. */
    virtual const juce::StringArray& getPresetBrowseList() const noexcept = 0;
    virtual void setPresetBrowseList (const juce::StringArray& keys) = 0;
    virtual void clearPresetBrowseList() = 0;

    virtual void selectAbSlot (int slot) = 0;
    virtual void copyAbSlotToOther() = 0;
    virtual int getAbCurrentSlot() const noexcept = 0;
    /** Makes the next A/B use capture the current state into both slots. */
    virtual void resetAbComparison() noexcept = 0;

    //==============================================================================
    // Story and shape files

    /** Loads "Stories/<name>.story" into the storyboard; false when nothing changed. */
    virtual bool loadStory (const juce::String& name) = 0;
    /** Saves the storyboard as a story; false when nothing was saved (failureReason says why). */
    virtual bool saveStory (const juce::String& name, juce::String* failureReason = nullptr) = 0;
    /** Saves count values with the current "tilt" and "curve" as a shape; false when nothing was saved. */
    virtual bool saveShape (const juce::String& name, const float* values, int count, juce::String* failureReason = nullptr) = 0;

    //==============================================================================
    // Lanes

    virtual LaneModel& getLaneModel() noexcept = 0;
    virtual const LaneModel& getLaneModel() const noexcept = 0;
    virtual int getCurveVersion() const noexcept = 0;
    virtual bool isDelaySplit() const noexcept = 0;
    /** Copies the 128-band input display spectrum of the running engine; false (out untouched)
        when there is none. */
    virtual bool copyActiveInputSpectrum (float* out128) const = 0;
    /** The same for the output. */
    virtual bool copyActiveOutputSpectrum (float* out128) const = 0;

    //==============================================================================
    // Storyboard

    virtual Storyboard& getStoryboard() noexcept = 0;
    virtual const Storyboard& getStoryboard() const noexcept = 0;
    virtual int addStep() = 0;
    virtual void deleteStep (int i) = 0;
    virtual void moveStep (int from, int to) = 0;
    virtual void beginStepEdit (int i) = 0;
    virtual void endStepEdit (bool pushUndo) = 0;
    virtual void clearEditedStep() = 0;
    virtual void applyLaneToAllSteps (int lane) = 0;
    virtual void setStoryArm (int lane, bool on) = 0;
    virtual void setStoryBars (int bars) noexcept = 0;
    virtual void clearStoryboard() = 0;
    virtual void renderStepDelayCurve (int step, float* out, int count) const = 0;
    virtual void renderStepSpeedCurve (int step, float* out, int count) const = 0;
    virtual bool isStoryArmed (int lane) const noexcept = 0;
    virtual bool isAnyStoryArmed() const noexcept = 0;
    virtual int getStoryStepCount() const noexcept = 0;
    virtual int getStoryBars() const noexcept = 0;
    virtual int getEditedStoryStep() const noexcept = 0;
    virtual bool isStoryPlaying() const noexcept = 0;
    /** Starting needs built tables and an arm, and ends step editing with an undo entry first. */
    virtual void setStoryPlaying (bool shouldPlay) = 0;
    /** The playing story's position, published by the audio thread. */
    virtual float getStoryPosition() const noexcept = 0;

    //==============================================================================
    // Undo history

    virtual UndoHistory& getUndoHistory() noexcept = 0;
    virtual void pushUndoSnapshot() = 0;
    virtual void pushUndoSnapshot (const CurveSnapshot& before) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool isUndoEmpty() const noexcept = 0;
    virtual bool isRedoEmpty() const noexcept = 0;
    virtual void captureCurveSnapshot (CurveSnapshot& snapshot) const = 0;
    virtual void restoreCurveSnapshot (const CurveSnapshot& snapshot) = 0;
    /** "RESET LANE": the lane as last loaded (or its default); the caller pushes undo first. */
    virtual void resetLane (int lane) = 0;

    //==============================================================================
    // Freeze pads and the key

    virtual void captureFreezePad (int pad) = 0;
    virtual void clearFreezePad (int pad) = 0;
    virtual void clearAllFreezePads() = 0;
    virtual bool isFreezePadFilled (int pad) const noexcept = 0;
    /** A pad held down in the editor sounds as if its MIDI note were held. */
    virtual void setPadAuditioned (int pad, bool held) noexcept = 0;

    /** The detected key (0..11 minor, 12..23 major, -1 none) and how sure the detector is (0..1). */
    virtual int getDetectedKey() const noexcept = 0;
    virtual float getKeyConfidence() const noexcept = 0;
    /** The key root and scale the engines use now. */
    virtual int getEffectiveKeyRoot() const noexcept = 0;
    virtual int getEffectiveScaleIndex() const noexcept = 0;
    /** The pitch class of the last MIDI note held, -1 when none is held. */
    virtual int getLastMidiPitchClass() const noexcept = 0;

    //==============================================================================
    // Display values published by the audio thread

    /** Level meters, correlation, scope rings and DSP load (the editor may zero dspPeak). */
    virtual OutputMeters& getOutputMeters() noexcept = 0;
    virtual float getLfo1RateHz() const noexcept = 0;
    /** The live value of a modulation source: 0 LFO 1, 1 LFO 2, any other the envelope. */
    virtual float getModulationSourceValue (int source) const noexcept = 0;

    /** An editor opened or closed; the audio thread computes display values only while one is open. */
    virtual void editorOpened() noexcept = 0;
    virtual void editorClosed() noexcept = 0;
    /** Asks the audio thread to reset the engines (PANIC). */
    virtual void requestEngineReset() noexcept = 0;
};

} // namespace vesk
