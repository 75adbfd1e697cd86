// The plug-in state: writing and reading the "PARAMS" tree with its "CURVE" child, the
// migrations of older states, and the A/B compare slots.

#include "TavrinAudioProcessor.h"

#include "FactoryPrograms.h"
#include "model/CurveStateCodec.h"
#include "model/DelayLane.h"
#include "model/LaneTextCodec.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/StateBlob.h"

#include <cfenv>
#include <cmath>

namespace
{

// Root tag a loaded blob must carry: applyStateXml drops any blob whose root element has another
// name; "CURVE" names the child that holds the lanes and the storyboard.
const juce::Identifier paramsType ("PARAMS");
const juce::Identifier curveType ("CURVE");
// Properties of the running instance that a state load copies back over whatever the loaded tree
// holds for them.
const char* const carriedOverProperties[] = { "uiView", "uiSkin", "motionLock", "mixLock" };

// Byte counts handed to decodeFloatBlock: n story steps decode n * storyStepBytes, and a single
// gesture table decodes storyTableBytes.
constexpr int storyStepBytes = vesk::laneTableSize * (int) sizeof (float);
constexpr int storyTableBytes = vesk::storyTableFloats * (int) sizeof (float);

// Any nonzero parsed integer gives 1 and zero gives 0; the fallback is used only when the property
// is absent, so "3" reads as 1.
int flagOf (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    return tree.hasProperty (id) ? (vesk::parseInteger (tree[id].toString()) != 0 ? 1 : 0) : fallback;
}

} // namespace

namespace vesk
{

// Gives -1 for an invalid tree, for a tree that already holds a PARAM with the shimSemis id
// (wherever it sits among the children), or for one with no "shimmerPitch" PARAM; otherwise an
// index 0..3 from that PARAM's value.
int findLegacyShimmerIndex (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return -1;

    juce::ValueTree pitch;

    for (const auto& child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;

        const auto id = child["id"].toString();

        if (id == idText (ParamId::shimSemis))
            return -1;

        // Only the first "shimmerPitch" child counts; later duplicates are ignored.
        if (id == "shimmerPitch" && ! pitch.isValid())
            pitch = child;
    }

    if (! pitch.isValid())
        return -1;

    // A pitch child without a value reads as 2.0, so it maps to index 2, the same as a non-finite
    // value.
    const auto value = pitch.hasProperty ("value") ? pitch["value"].toString().getDoubleValue() : 2.0;

    if (! std::isfinite (value))
        return 2;

    // Half-way values go to the even neighbour.
    const auto previousMode = std::fegetround();
    // The value is clamped to ±1e6 so the int cast cannot overflow, then rounded with ties to
    // even: 2.5 gives 2, 1.5 gives 2 and 7.0 clamps to 3. The previous rounding mode is restored
    // before returning.
    std::fesetround (FE_TONEAREST);
    const auto rounded = std::nearbyint (juce::jlimit (-1.0e6, 1.0e6, value));
    std::fesetround (previousMode);
    return juce::jlimit (0, 3, (int) rounded);
}

} // namespace vesk

//==============================================================================
void TavrinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A state taken while the host's program selection is held carries that program.
    const juce::ScopedLock programGuard (programs.lock());
    // The held program is applied before the tree is copied, so the saved values already include
    // it.
    programs.applyHeldNow();
    startTimerForLandingReport();

    // The held program is settled only while audio runs.
    if (audioRunning.load())
        programs.held().settle();

    auto state = parameters.copyState();

    if (! state.isValid())
        return;

    // Program and preset fields go onto the copy only, not onto parameters.state; presetKind is
    // always stored as 0 or 1.
    state.setProperty ("program", programs.current(), nullptr);
    state.setProperty ("presetKind", programLibrary.storedPresetKind() == 1 ? 1 : 0, nullptr);
    state.setProperty ("presetUser", programLibrary.storedPresetUser(), nullptr);
    writeLaneCurves (state);

    // If createXml yields nothing, destData is left as it was.
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TavrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    applyStateXml (data, sizeInBytes, vesk::StateLoadMode::host); // takes the program lock
}

void TavrinAudioProcessor::writeLaneCurves (juce::ValueTree& tree)
{
    // A stored state may carry more than one "CURVE" child; the reader takes the first, so
    // every one of them must go, or a later load would bring back a stale one.
    for (auto old = tree.getChildWithName (curveType); old.isValid(); old = tree.getChildWithName (curveType))
        tree.removeChild (old, nullptr);

    juce::ValueTree curve (curveType);
    const auto& lanes = document.laneModel.getState();
    vesk::writeDelayHead (curve, lanes);

    // storyLock is held while the tables, bar count, play flag and steps are read, so they come
    // from one consistent storyboard.
    const vesk::SpinLock::ScopedLock story (storyLock);

    if (document.storyboard.tablesValid.load() != 0)
    {
        curve.setProperty ("gesture", vesk::encodeFloatBlock (document.storyboard.currentDelayTable(), vesk::storyTableFloats), nullptr);
        curve.setProperty ("gesturebars", document.storyboard.bars.load(), nullptr);
        curve.setProperty ("gestureplay", document.storyboard.playing.load() != 0 ? 1 : 0, nullptr);
    }

    // The count is clamped to 0..maxStorySteps; each block is n * laneTableSize floats read as one
    // run starting at the first step's curve.
    const auto n = juce::jlimit (0, vesk::maxStorySteps, document.storyboard.stepCount.load());

    if (n > 0)
    {
        const auto& steps = document.storyboard.steps;
        curve.setProperty ("storysteps", vesk::encodeFloatBlock (steps.delayCurves[0].data(), n * vesk::laneTableSize), nullptr);
        curve.setProperty ("speedsteps", vesk::encodeFloatBlock (steps.speedCurves[0].data(), n * vesk::laneTableSize), nullptr);
        curve.setProperty ("storycount", n, nullptr);

        const auto delayShapes = vesk::formatStepGenerators (steps.delayGenerators.data(), n);
        const auto speedShapes = vesk::formatStepGenerators (steps.speedGenerators.data(), n);

        // Empty shape strings are not written; on reading, an absent property gives an empty
        // string to parseStepGenerators.
        if (delayShapes.isNotEmpty())
            curve.setProperty ("stepshapes", delayShapes, nullptr);

        if (speedShapes.isNotEmpty())
            curve.setProperty ("speedstepshapes", speedShapes, nullptr);

        curve.setProperty ("storyarmdelay", document.storyboard.armDelay.load() != 0 ? 1 : 0, nullptr);
        curve.setProperty ("storyarmspeed", document.storyboard.armSpeed.load() != 0 ? 1 : 0, nullptr);
    }

    vesk::writeLaneTail (curve, lanes);
    tree.appendChild (curve, nullptr);
}

void TavrinAudioProcessor::applyStateXml (const void* data, int sizeInBytes, vesk::StateLoadMode mode)
{
    // Blobs of 8 bytes or fewer are rejected before any parsing.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto xml = vesk::parseStateBlob (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (paramsType.toString()))
        return;

    const auto tree = vesk::normaliseLoadedState (juce::ValueTree::fromXml (*xml));

    if (! tree.isValid())
        return;

    // Same program lock as getStateInformation, held for the whole load so a save cannot
    // interleave with it.
    const juce::ScopedLock programGuard (programs.lock());

    // A state load drops the host's program selection that waited for the first block, and what
    // was changed since: the state's own values and program win.
    programs.drop();

    const auto previousProgram = programs.current();
    const auto numPrograms = vesk::getNumFactoryPrograms();
    // A missing program keeps the current one; out-of-range values are clamped, so 12 with ten
    // factory programs becomes 9.
    auto program = tree.hasProperty ("program") ? tree["program"].toString().getIntValue() : programs.current();
    program = juce::jlimit (0, numPrograms - 1, program);
    programs.setCurrent (program);

    const auto path = tree.getProperty ("presetUser", juce::String()).toString();
    // Only presetKind 1 together with a non-empty path counts as a user preset; anything else is
    // treated as factory.
    const auto kind = ((int) tree.getProperty ("presetKind", 0) == 1 && path.isNotEmpty()) ? 1 : 0;
    programLibrary.restoreLoaded (kind, path);

    // What the running instance keeps.
    juce::NamedValueSet kept;

    // Captured before replaceStateExactly and written back at the loop after it.
    for (auto* name : carriedOverProperties)
        if (parameters.state.hasProperty (name))
            kept.set (name, parameters.state[name]);

    // Mix lock state, mix and glide are taken before the replace; 0.5 and 1.0 stand in when the
    // raw values are absent.
    const auto mixWasLocked = treeParameters.isMixLocked();
    auto* mixValue = vesk::findRawValue (parameters, vesk::ParamId::mix);
    auto* glideValue = vesk::findRawValue (parameters, vesk::ParamId::glide);
    const auto keptMix = mixValue != nullptr ? mixValue->load() : 0.5f;
    const auto keptGlide = glideValue != nullptr ? glideValue->load() : 1.0f;

    // Computed from the loaded tree before the replace and applied after it, so it overrides the
    // shimSemis value the replace set; a tree that has shimSemis gives -1 and nothing is applied.
    const auto legacy = vesk::findLegacyShimmerIndex (tree);

    auto loaded = tree;
    vesk::replaceStateExactly (parameters, loaded);

    applyLegacyShimmerIndex (legacy);

    for (const auto& property : kept)
        parameters.state.setProperty (property.name, property.value, nullptr);

    // Read after the replace but before the locked mix is restored, so a user preset's reference
    // mix is the state's own mix even when the kept mix wins.
    const auto candidate = mixValue != nullptr ? mixValue->load() : treeParameters.getReferenceMix();

    // A non-finite kept mix becomes 0.5, and the result is clamped to 0..1.
    if (mixWasLocked && mixValue != nullptr)
        treeParameters.setParameterPlainValue (vesk::ParamId::mix, juce::jlimit (0.0f, 1.0f, std::isfinite (keptMix) ? keptMix : 0.5f));

    if (kind == 0)
    {
        // If the factory program cannot be found, the reference mix is left unchanged.
        if (const auto* p = vesk::getFactoryProgram (program))
            treeParameters.setReferenceMix (p->mix);
    }
    else
    {
        treeParameters.setReferenceMix (candidate);
    }

    // Snapping runs before the curves are read, since readLaneCurves reads tilt and curve
    // parameter values.
    snapDiscreteParameters();
    readLaneCurves (parameters.state, mode);

    if (mode == vesk::StateLoadMode::motionLocked && glideValue != nullptr)
        treeParameters.setParameterPlainValue (vesk::ParamId::glide, keptGlide);

    // The undo snapshot is taken after all parameters and curves are loaded, so it holds the
    // loaded state.
    document.undoHistory.storeLoadedSnapshot();
    programs.noteChange();

    // The host is told only when the program index actually changed.
    if (programs.current() != previousProgram)
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

// For discrete or boolean ranged parameters, maps the value to plain, snaps it and maps it back;
// with a 0..3 step-1 range, 0.4 becomes plain 1.2, snaps to 1 and is written as 0.333.
void TavrinAudioProcessor::snapDiscreteParameters()
{
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr || ! (p->isDiscrete() || p->isBoolean()))
            continue;

        const auto normalised = juce::jlimit (0.0f, 1.0f, p->getValue());
        const auto& range = ranged->getNormalisableRange();
        const auto snapped = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
        const auto difference = std::abs (snapped - normalised);

        // Differences below both the smallest normal float and a relative epsilon are ignored, so
        // values that are already legal send no host notification.
        if (difference > std::numeric_limits<float>::min()
            && difference > std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (snapped), std::abs (normalised)))
            p->setValueNotifyingHost (snapped);
    }
}

void TavrinAudioProcessor::applyLegacyShimmerIndex (int index)
{
    if (index < 0 || vesk::findParameter (parameters, vesk::ParamId::shimSemis) == nullptr)
        return;

    // Index 0 gives -12 semitones, 1 gives 7, and 2 and 3 give 12.
    static constexpr float semitones[] = { -12.0f, 7.0f, 12.0f, 12.0f };
    treeParameters.setParameterPlainValue (vesk::ParamId::shimSemis, semitones[juce::jmin (index, 3)]);
}

void TavrinAudioProcessor::readLaneCurves (const juce::ValueTree& tree, vesk::StateLoadMode mode)
{
    auto& lanes = document.laneModel.getState();

    {
        // Generators and morph targets are cleared first, so nothing from the previous state
        // survives into either branch.
        const vesk::SpinLock::ScopedLock laneGuard (laneLock);

        for (auto& g : lanes.generators)
            g.active = 0;

        lanes.delay.hasMorphTarget = 0;

        for (auto& lane : lanes.lanes)
            lane.hasMorphTarget = 0;

        const auto curve = tree.getChildWithName (curveType);

        if (curve.isValid())
        {
            // Head, storyboard and tail are read in that order; the split flag from the head
            // decides whether a story may come back playing.
            const auto split = vesk::readDelayHead (curve, lanes);
            readStoryboardFromCurve (curve, mode, split);
            vesk::readLaneTail (curve, lanes, split);

            // The tail reader does not touch the Speed lane's mode parameter: a host state from
            // before the looping Speed lane plays its drawn Speed lane freely.
            if (mode == vesk::StateLoadMode::host && lanes.curves (vesk::Lane::speed).drawn.load() != 0 && ! curve.hasProperty ("speedloop"))
                if (auto* speedMode = vesk::findParameter (parameters, vesk::ParamId::speedMode))
                    speedMode->setValueNotifyingHost (1.0f);

            // Version bump after the curve data is read so readers of the lane model see the new
            // curves.
            document.laneModel.bumpCurveVersion();
        }
        else
        {
            // Without a CURVE child, the delay lane is rebuilt from the parameters; its morph
            // target and right side copy the live table.
            lanes.delay.drawn.store (0);
            document.laneModel.fillDefaultDelayCurveFromParameters (lanes.delay.live.data());
            lanes.delay.morphTarget = lanes.delay.live;
            lanes.delay.right = lanes.delay.live;
            lanes.delay.split = 0;
            lanes.delay.editSide = 0;

            // A motion-locked load keeps the storyboard and only clears the edited step.
            if (mode == vesk::StateLoadMode::motionLocked)
                document.storyboard.clearEditedStep();
            else
                document.storyboard.clearStoryboard();

            for (auto lane : vesk::slottedLanes)
            {
                auto& record = lanes.curves (lane);
                record.live.fill (vesk::laneDefaultValue (lane));
                record.drawn.store (0);
            }

            for (int lane = 0; lane < vesk::numCurveLanes; ++lane)
                lanes.nodeCurves[(size_t) lane].clear();
        }
    }

    // A Delay lane shaped only by "tilt" and "curve" becomes a drawn table.
    if (lanes.delay.drawn.load() == 0)
    {
        {
            // The lock covers only the table fill; the tilt and curve parameters are set after it
            // is released. The -1 and 0.2 fallbacks apply when those raw values are missing.
            const vesk::SpinLock::ScopedLock laneGuard (laneLock);
            auto* tilt = vesk::findRawValue (parameters, vesk::ParamId::tilt);
            auto* curveAmount = vesk::findRawValue (parameters, vesk::ParamId::curve);
            vesk::fillDefaultDelayCurve (lanes.delay.live.data(),
                                         tilt != nullptr ? tilt->load() : -1.0f,
                                         curveAmount != nullptr ? curveAmount->load() : 0.2f);
            lanes.delay.morphTarget = lanes.delay.live;
            lanes.delay.right = lanes.delay.live;
            lanes.delay.hasMorphTarget = 0;
            lanes.delay.drawn.store (1);
        }

        // Tilt and curve are set to 0 and 1 once their shape has been moved into the drawn table.
        treeParameters.setParameterPlainValue (vesk::ParamId::tilt, 0.0f);
        treeParameters.setParameterPlainValue (vesk::ParamId::curve, 1.0f);
    }

    // This lock is held through all uploads; any lane that is not drawn has its engine curve
    // cleared, and Speed also requests a reset.
    const vesk::SpinLock::ScopedLock laneGuard (laneLock);
    document.laneModel.uploadDelayLane();

    for (const auto slot : vesk::allLaneSlots)
    {
        const auto lane = vesk::laneOfSlot (slot);

        if (lanes.curves (slot).drawn.load() != 0)
        {
            document.laneModel.uploadLane (lane);
        }
        else
        {
            engineUploads.clearLaneCurve (lane);

            if (lane == vesk::Lane::speed)
                engineUploads.requestSpeedReset();
        }
    }

    // The loaded curves are marked clean and the undo stacks emptied, so the load cannot be undone
    // as an edit.
    lanes.delay.dirty.store (0);
    document.undoHistory.clearStacks();
}

void TavrinAudioProcessor::readStoryboardFromCurve (const juce::ValueTree& curve, vesk::StateLoadMode mode, bool splitRead)
{
    auto& lanes = document.laneModel.getState();

    // A motion-locked load leaves the stored story untouched; a playing story forces the split
    // off.
    if (mode == vesk::StateLoadMode::motionLocked)
    {
        if (document.storyboard.isPlaying())
            lanes.delay.split = 0;

        document.storyboard.clearEditedStep();
        return;
    }

    // Both arms default to on and are overwritten only when the steps decode.
    document.storyboard.armDelay.store (1);
    document.storyboard.armSpeed.store (1);

    const auto n = juce::jlimit (0, vesk::maxStorySteps, curve.hasProperty ("storycount") ? vesk::parseInteger (curve["storycount"].toString()) : 0);
    // Bars default to 2 and are clamped to 1..8, so "12" reads as 8.
    const auto bars = juce::jlimit (1, 8, curve.hasProperty ("gesturebars") ? vesk::parseInteger (curve["gesturebars"].toString()) : 2);
    const auto play = flagOf (curve, "gestureplay", 0) != 0;

    if (n > 0)
    {
        // Decode outside the story lock, into scratch steps; only a complete block is used.
        auto decoded = std::make_unique<vesk::StorySteps>();

        // The delay block must decode in full; if the speed block fails, each speed curve is
        // filled with 0.75.
        if (vesk::decodeFloatBlock (curve["storysteps"].toString(), decoded->delayCurves[0].data(), n * storyStepBytes))
        {
            if (! vesk::decodeFloatBlock (curve["speedsteps"].toString(), decoded->speedCurves[0].data(), n * storyStepBytes))
                for (int i = 0; i < n; ++i)
                    decoded->speedCurves[(size_t) i].fill (0.75f);

            vesk::parseStepGenerators (curve["stepshapes"].toString(), n, decoded->delayGenerators.data());
            vesk::parseStepGenerators (curve["speedstepshapes"].toString(), n, decoded->speedGenerators.data());

            // Only the first n curves are copied, and later slots keep their old contents; the
            // generator arrays are copied whole from the scratch steps.
            const vesk::SpinLock::ScopedLock story (storyLock);
            auto& steps = document.storyboard.steps;

            for (int i = 0; i < n; ++i)
            {
                steps.delayCurves[(size_t) i] = decoded->delayCurves[(size_t) i];
                steps.speedCurves[(size_t) i] = decoded->speedCurves[(size_t) i];
            }

            steps.delayGenerators = decoded->delayGenerators;
            steps.speedGenerators = decoded->speedGenerators;
            document.storyboard.stepCount.store (n);
            document.storyboard.editedStep.store (-1);
            document.storyboard.armDelay.store ((uint8_t) flagOf (curve, "storyarmdelay", 1));
            document.storyboard.armSpeed.store ((uint8_t) flagOf (curve, "storyarmspeed", 1));
            document.storyboard.bars.store (bars);
            // The tables are built under storyLock, after the count, arms and bars have been
            // stored.
            document.storyboard.buildStoryTables();
            // A story of one step plays too (its one curve, not the lane), so it comes back playing.
            document.storyboard.playing.store (! splitRead && (document.storyboard.armDelay.load() != 0 || document.storyboard.armSpeed.load() != 0) && play ? 1 : 0);
            return;
        }
    }

    // Used when there are no steps or the step block fails to decode: a single gesture table with
    // a step count of 0.
    std::vector<float> table ((size_t) vesk::storyTableFloats);

    if (vesk::decodeFloatBlock (curve["gesture"].toString(), table.data(), storyTableBytes))
    {
        const vesk::SpinLock::ScopedLock story (storyLock);
        document.storyboard.stepCount.store (0);
        document.storyboard.editedStep.store (-1);
        document.storyboard.installDelayStoryTable (table.data());
        document.storyboard.bars.store (bars);
        // Plays only if the gesture was playing and no split was read.
        document.storyboard.playing.store (play && ! splitRead ? 1 : 0);
        return;
    }

    // Neither steps nor gesture decoded, so the storyboard is cleared.
    document.storyboard.clearStoryboard();
}
