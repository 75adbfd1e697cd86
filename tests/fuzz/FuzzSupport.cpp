/*
 * Shared machinery for the fuzz targets. It sets up a private temporary HOME with a sentinel file,
 * builds one processor lazily and reuses it for every input, resetting it to a captured baseline
 * state between inputs. It also expands compact recipe inputs into long documents, checks
 * invariants of parsed states, parameters, lanes, storyboard and audio output, and verifies that
 * only allowed files appear under HOME. initialiseProcess must run before anything touches the
 * home folder. Each target calls processorAtBaseline before using the processor and
 * processorUnchanged when it left the state untouched. Input hashes pick which inputs get the
 * processor and audio checks.
 */
#include "FuzzSupport.h"

#include "model/AppDataFolder.h"
#include "model/CurveStateCodec.h"
#include "model/LaneModel.h"
#include "model/LaneTextCodec.h"
#include "model/SafeFileWriter.h"
#include "model/Storyboard.h"
#include "model/TextFileLines.h"
#include "model/UserFileLock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <stdlib.h>

namespace vesk::fuzz
{

namespace
{
// The path stays empty until initialiseProcess fills it, and that emptiness is what makes
// initialiseProcess run only once.
juce::File& homeFolder()
{
    static juce::File folder;
    return folder;
}

// Null until processor() first builds the instance; deleteProcessor resets it to null at exit.
TavrinAudioProcessor*& processorInstance()
{
    static TavrinAudioProcessor* instance = nullptr;
    return instance;
}

// The text written to the sentinel file. checkHomeIsTidy expects to find it unchanged.
const char* const sentinelText = "outside the application-data folder";

// Registered with atexit by initialiseProcess; it removes the whole temporary home, including
// everything the run wrote.
void removeHome()
{
    homeFolder().deleteRecursively();
}

// Registered once the processor exists, so it runs before the destructors of the statics that
// the construction created (such as JUCE's list of objects deleted at shutdown).
void deleteProcessor()
{
    // The processor is deleted before the DeletedAtShutdown objects and the MessageManager it may
    // still use. The MessageManager goes last because initialiseProcess created it before any
    // processor existed.
    delete processorInstance();
    processorInstance() = nullptr;
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
}

// Bounds are inclusive. The isfinite test rejects NaN and infinities explicitly rather than
// relying on how they compare.
bool isFiniteIn (float v, float lo, float hi)
{
    return std::isfinite (v) && v >= lo && v <= hi;
}

void checkTable (const float* table, int count, const juce::String& what)
{
    for (int i = 0; i < count; ++i)
        VESK_FUZZ_CHECK (isFiniteIn (table[i], 0.0f, 1.0f), what + " [" + juce::String (i) + "] = " + juce::String (table[i]));
}

void checkGenerator (const LaneGenerator& g, const juce::String& what)
{
    // Shape must be 0..7, cycles 1..16, depth 0..1, and active a 0/1 flag.
    VESK_FUZZ_CHECK (g.shape >= 0 && g.shape <= 7, what + " shape");
    VESK_FUZZ_CHECK (g.cycles >= 1 && g.cycles <= 16, what + " cycles");
    VESK_FUZZ_CHECK (isFiniteIn (g.depth, 0.0f, 1.0f), what + " depth");
    VESK_FUZZ_CHECK (g.active <= 1, what + " active");
}

void checkNodeCurve (const NodeCurve& c, const juce::String& what)
{
    VESK_FUZZ_CHECK (c.count >= 0 && c.count <= maxCurveNodes, what + " count " + juce::String (c.count));
    VESK_FUZZ_CHECK (c.nodesMode <= 1, what + " nodesMode");
    // NODES mode (nodesMode 1) requires at least two nodes, so a curve with one node must have
    // mode 0.
    VESK_FUZZ_CHECK (c.nodesMode == 0 || c.count >= 2, what + " NODES mode with fewer than two nodes");

    for (int k = 0; k < c.count; ++k)
    {
        const auto& n = c.nodes[(size_t) k];
        const auto node = what + " node " + juce::String (k);
        VESK_FUZZ_CHECK (isFiniteIn (n.x, 0.0f, 1.0f) && isFiniteIn (n.y, 0.0f, 1.0f), node + " position");
        VESK_FUZZ_CHECK (isFiniteIn (n.bend, -1.0f, 1.0f) && isFiniteIn (n.curvature, -1.0f, 1.0f), node + " bend or curvature");
        VESK_FUZZ_CHECK (isFiniteIn (n.inSlope, -maxNodeSlope, maxNodeSlope) && isFiniteIn (n.outSlope, -maxNodeSlope, maxNodeSlope), node + " slopes");
    }

    // The curve is sampled at 64 evenly spaced x values from 0 to 1 inclusive: i / 63 gives 0,
    // 1/63, …, 1. Every sample must be finite.
    float samples[64];

    for (int i = 0; i < 64; ++i)
        samples[i] = c.evaluate ((float) i / 63.0f);

    for (int i = 0; i < 64; ++i)
        VESK_FUZZ_CHECK (std::isfinite (samples[i]), what + " evaluates to a non-finite value");
}
} // namespace

// Prints the broken invariant and aborts, so the fuzzer records the input as a crash.
void fail (const char* file, int line, const char* condition, const juce::String& what)
{
    std::fprintf (stderr, "\n*** invariant broken at %s:%d: %s\n    %s\n", file, line, condition, what.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

void initialiseProcess()
{
    auto& folder = homeFolder();

    // Later calls return at once, so only the first call creates the folder and registers cleanup.
    if (folder.getFullPathName().isNotEmpty())
        return;

    // mkdtemp picks and creates the name in one step, so fuzzers running in parallel never share it.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-fuzz-home-XXXXXX").getFullPathName().toStdString();

    // mkdtemp replaces the XXXXXX in place inside pattern's buffer; that rewritten buffer becomes
    // the folder path below. If it fails, the run aborts.
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();

    // HOME is pointed at the new folder and XDG_CONFIG_HOME is unset, so user folders are resolved
    // under the temporary home. checkHomeIsTidy verifies this for the application-data folder.
    folder = juce::File (juce::String (pattern));
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    sentinelFile().replaceWithText (sentinelText);
    // Creates the MessageManager for this thread before any processor is constructed;
    // deleteProcessor destroys it.
    juce::MessageManager::getInstance();
    std::atexit (removeHome);
}

juce::File home()
{
    return homeFolder();
}

juce::File sentinelFile()
{
    return homeFolder().getChildFile ("sentinel.txt");
}

TavrinAudioProcessor& processor()
{
    auto& instance = processorInstance();

    if (instance == nullptr)
    {
        instance = new TavrinAudioProcessor();
        // Prepared once at 44100 Hz with 512-sample blocks, the block size checkAudioIsFinite
        // uses.
        instance->prepareToPlay (44100.0, 512);
        // The message loop never runs here; the processor's timer work is called directly.
        instance->stopTimer();
        std::atexit (deleteProcessor);
    }

    return *instance;
}

namespace
{
// The state of the untouched processor, captured on the first processorAtBaseline call and
// reapplied before later inputs.
juce::MemoryBlock& baselineBlock()
{
    static juce::MemoryBlock block;
    return block;
}

/** What getStateInformation gives after the baseline was applied last (the instance keeps a
    few properties across loads, so this may differ from the baseline block itself). */
juce::MemoryBlock& stateAtBaseline()
{
    static juce::MemoryBlock block;
    return block;
}

// True when the last input declared that it left the processor at the baseline, so the next
// processorAtBaseline can skip reapplying it.
bool& leftAtBaseline()
{
    static bool unchanged = false;
    return unchanged;
}
} // namespace

TavrinAudioProcessor& processorAtBaseline()
{
    auto& p = processor();
    auto& baseline = baselineBlock();

    // The first call records the freshly constructed processor's state as the baseline.
    if (baseline.isEmpty())
        p.getStateInformation (baseline);

    // The baseline is reapplied, and the resulting state recorded, unless the previous input
    // called processorUnchanged. That recorded state is what baselineState returns for the
    // before-and-after comparisons.
    if (! leftAtBaseline())
    {
        p.setStateInformation (baseline.getData(), (int) baseline.getSize());
        stateAtBaseline().reset();
        p.getStateInformation (stateAtBaseline());
    }

    // The caller may change it; it says so when it did not (processorUnchanged).
    leftAtBaseline() = false;
    return p;
}

const juce::MemoryBlock& baselineState()
{
    return stateAtBaseline();
}

void processorUnchanged()
{
    leftAtBaseline() = true;
}

// An input of at least 3 bytes starting with 0xfe is treated as a recipe; anything else is used as
// is. Bytes 1 and 2 give a little-endian count, multiplied by 64 to get the repeat count. If the
// rest holds two 0xff marks, the part before the first mark is a head, the part between the marks
// is the repeated unit and the part after the second mark is a tail. Otherwise the whole rest is
// the unit. For example, fe 02 00 'a' ff 'b' ff 'c' gives "a", 128 copies of "b" and "c": 130
// bytes. The output never exceeds limit.
ExpandedInput::ExpandedInput (const uint8_t* d, size_t n, size_t limit)
    : data (d), size (n)
{
    if (n < 3 || d[0] != 0xfe)
        return;

    // A bounded run keeps its inputs small (run_fuzzer.sh).
    static const auto boundedLimit = []
    {
        const auto* text = std::getenv ("VESK_FUZZ_EXPAND_LIMIT");
        // When the variable is unset, the value is 0, meaning no extra cap.
        return text != nullptr ? (size_t) std::strtoull (text, nullptr, 10) : (size_t) 0;
    }();

    if (boundedLimit > 0)
        limit = juce::jmin (limit, boundedLimit);

    // For example, d[1] = 3 and d[2] = 1 give (3 | 256) × 64 = 16576 repeats.
    const auto repeats = (size_t) (d[1] | (d[2] << 8)) * 64;
    const auto* recipe = d + 3;
    const auto* end = d + n;
    const auto* firstMark = std::find (recipe, end, (uint8_t) 0xff);
    const auto* secondMark = firstMark < end ? std::find (firstMark + 1, end, (uint8_t) 0xff) : end;

    // The defaults cover the case of fewer than two marks: an empty head, a unit running from the
    // recipe to the end, and an empty tail.
    const uint8_t *head = recipe, *headEnd = recipe, *unit = recipe, *unitEnd = end, *tail = end;

    if (secondMark < end)
    {
        headEnd = firstMark;
        unit = firstMark + 1;
        unitEnd = secondMark;
        tail = secondMark + 1;
    }

    // The reservation is capped at limit, so a huge repeat count cannot reserve more than can ever
    // be stored.
    storage.reserve (juce::jmin (limit, (size_t) (headEnd - head) + repeats * (size_t) (unitEnd - unit) + (size_t) (end - tail)));
    const auto append = [this, limit] (const uint8_t* from, const uint8_t* to)
    {
        // storage never grows past limit, because each append inserts at most room bytes. Once
        // storage is full, room is 0 and the remaining appends, including the tail, add nothing.
        const auto room = limit - storage.size();
        storage.insert (storage.end(), from, from + juce::jmin (room, (size_t) (to - from)));
    };

    append (head, headEnd);

    if (unitEnd > unit)
        for (size_t i = 0; i < repeats && storage.size() < limit; ++i)
            append (unit, unitEnd);

    append (tail, end);
    // data then points into storage, so it stays valid only as long as this object does.
    data = storage.data();
    size = storage.size();
}

juce::String textOf (const uint8_t* data, size_t size)
{
    // As the libraries read files.
    juce::MemoryBlock block (data, size);
    return vesk::textFromFileBytes (block);
}

void writeBytes (const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    const auto ok = file.replaceWithData (data, size);
    VESK_FUZZ_CHECK (ok, "could not write the fuzz input to " + file.getFullPathName());
}

//==============================================================================
void checkCurveParse (const juce::ValueTree& state)
{
    VESK_FUZZ_CHECK (state.hasType ("PARAMS"), "a loaded state is not a PARAMS tree");

    // Any child that carries a value and is either a PARAM element or has an id must hold a finite
    // number.
    for (const auto& child : state)
        if (child.hasProperty ("value") && (child.hasType ("PARAM") || child.hasProperty ("id")))
            VESK_FUZZ_CHECK (std::isfinite (child["value"].toString().getDoubleValue()), "a non-finite parameter value was kept");

    const auto curve = state.getChildWithName ("CURVE");

    if (! curve.isValid())
        return;

    // As the processor's reader: lanes first, then the storyboard keys.
    static LaneState lanes;
    // The LaneState is static and reused across inputs. Resetting the defaults and clearing every
    // active flag makes each input start from the same state.
    lanes.setDefaults();

    for (auto& g : lanes.generators)
        g.active = 0;

    const auto split = readDelayHead (curve, lanes);
    readLaneTail (curve, lanes, split);
    checkLaneState (lanes);

    static StorySteps steps;
    // The step count is clamped to 0..maxStorySteps before it sizes the decode, so each step block
    // is expected to be exactly n × laneTableSize floats.
    const auto n = juce::jlimit (0, maxStorySteps, parseInteger (curve["storycount"].toString()));
    constexpr int stepBytes = laneTableSize * (int) sizeof (float);

    // Whether the Delay step block decodes decides whether the Speed block and the step generators
    // are read. The Speed decode's own result is not checked.
    if (n > 0 && decodeFloatBlock (curve["storysteps"].toString(), steps.delayCurves[0].data(), n * stepBytes))
    {
        decodeFloatBlock (curve["speedsteps"].toString(), steps.speedCurves[0].data(), n * stepBytes);
        parseStepGenerators (curve["stepshapes"].toString(), n, steps.delayGenerators.data());
        parseStepGenerators (curve["speedstepshapes"].toString(), n, steps.speedGenerators.data());

        for (int i = 0; i < n; ++i)
        {
            checkTable (steps.delayCurves[(size_t) i].data(), laneTableSize, "decoded story step");
            checkTable (steps.speedCurves[(size_t) i].data(), laneTableSize, "decoded story Speed step");
            checkGenerator (steps.delayGenerators[(size_t) i], "decoded step generator");
            checkGenerator (steps.speedGenerators[(size_t) i], "decoded Speed step generator");
        }
    }

    // Static and sized once to storyTableFloats; the gesture block must decode to exactly that
    // many floats to be checked.
    static std::vector<float> table ((size_t) storyTableFloats);

    if (decodeFloatBlock (curve["gesture"].toString(), table.data(), storyTableFloats * (int) sizeof (float)))
        checkTable (table.data(), storyTableFloats, "decoded story table");
}

void checkLaneState (const LaneState& lanes)
{
    checkTable (lanes.delay.live.data(), laneTableSize, "Delay live");
    checkTable (lanes.delay.morphTarget.data(), laneTableSize, "Delay morph target");
    checkTable (lanes.delay.right.data(), laneTableSize, "Delay right");
    VESK_FUZZ_CHECK (lanes.delay.split <= 1 && lanes.delay.hasMorphTarget <= 1, "Delay flags");
    VESK_FUZZ_CHECK (lanes.delay.editSide == 0 || lanes.delay.editSide == 1, "Delay edit side");
    VESK_FUZZ_CHECK (lanes.delay.generatorSide == 0 || lanes.delay.generatorSide == 1, "Delay generator side");

    // Each lane in slottedLanes has its own live and morph-target tables, all in 0..1, plus flags
    // that must be 0 or 1.
    for (auto lane : slottedLanes)
    {
        const auto& record = lanes.curves (lane);
        const auto name = "lane " + juce::String (toIndex (lane));
        checkTable (record.live.data(), laneTableSize, name + " live");
        checkTable (record.morphTarget.data(), laneTableSize, name + " morph target");
        VESK_FUZZ_CHECK (record.hasMorphTarget <= 1 && record.drawn.load() <= 1, name + " flags");
    }

    for (size_t c = 0; c < lanes.nodeCurves.size(); ++c)
        checkNodeCurve (lanes.nodeCurves[c], "node curve " + juce::String ((int) c));

    for (size_t g = 0; g < lanes.generators.size(); ++g)
        checkGenerator (lanes.generators[g], "generator " + juce::String ((int) g));
}

void checkProcessorInvariants (TavrinAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        // Every parameter must be a RangedAudioParameter, because its ID and range are needed for
        // the checks that follow.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        VESK_FUZZ_CHECK (ranged != nullptr, "a parameter without an ID");
        const auto value = parameter->getValue();
        VESK_FUZZ_CHECK (isFiniteIn (value, 0.0f, 1.0f), ranged->getParameterID() + " normalised " + juce::String (value));

        const auto* raw = p.getParameterTree().getRawParameterValue (ranged->getParameterID());
        VESK_FUZZ_CHECK (raw != nullptr && std::isfinite (raw->load()), ranged->getParameterID() + " plain value");

        const auto& range = ranged->getNormalisableRange();
        // Besides a finite normalised value in 0..1, the plain value must lie within the
        // parameter's own range, bounds included.
        VESK_FUZZ_CHECK (raw->load() >= range.start && raw->load() <= range.end, ranged->getParameterID() + " outside its range: " + juce::String (raw->load()));
    }

    checkLaneState (p.laneDocument().getLaneModel().getState());

    const auto& story = p.getStoryboard();
    const auto steps = story.stepCount.load();
    VESK_FUZZ_CHECK (steps >= 0 && steps <= maxStorySteps, "story step count " + juce::String (steps));
    VESK_FUZZ_CHECK (story.bars.load() >= 1 && story.bars.load() <= 8, "story bars " + juce::String (story.bars.load()));
    // editedStep is -1 for none, or otherwise below the step count. With zero steps, only -1
    // passes.
    VESK_FUZZ_CHECK (story.editedStep.load() >= -1 && story.editedStep.load() < juce::jmax (steps, 0), "edited step");
    VESK_FUZZ_CHECK (story.playing.load() <= 1 && story.armDelay.load() <= 1 && story.armSpeed.load() <= 1, "story flags");

    for (int s = 0; s < steps; ++s)
    {
        const auto name = "story step " + juce::String (s);
        checkTable (story.steps.delayCurves[(size_t) s].data(), laneTableSize, name + " Delay curve");
        checkTable (story.steps.speedCurves[(size_t) s].data(), laneTableSize, name + " Speed curve");
        checkGenerator (story.steps.delayGenerators[(size_t) s], name + " Delay generator");
        checkGenerator (story.steps.speedGenerators[(size_t) s], name + " Speed generator");
    }

    // The storyboard's current tables are checked only when it reports them valid. The Speed table
    // is checked only when there is at least one step.
    if (story.tablesValid.load() != 0)
    {
        checkTable (story.getTables()->delay.currentTable(), storyTableFloats, "story Delay table");

        if (steps > 0)
            checkTable (story.getTables()->speed.currentTable(), storyTableFloats, "story Speed table");
    }

    // Each lane is rendered into 385 points, and every rendered point must be finite.
    float rendered[385];

    for (auto lane : allLanes)
    {
        p.laneDocument().getLaneModel().renderLane (lane, rendered, 385);

        for (int i = 0; i < 385; ++i)
            VESK_FUZZ_CHECK (std::isfinite (rendered[i]), "rendered lane " + juce::String (toIndex (lane)) + " is not finite");
    }
}

// Builds a readable report of the first difference between two state blocks: the element path with
// any id in brackets, then the attribute and a window of up to 60 characters on each side of the
// first differing character.
juce::String describeDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto xa = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
    const auto xb = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());

    if (xa == nullptr || xb == nullptr)
        return "a block does not read back";

    const std::function<juce::String (const juce::XmlElement&, const juce::XmlElement&, const juce::String&)> compare =
        [&compare] (const juce::XmlElement& ea, const juce::XmlElement& eb, const juce::String& path) -> juce::String
    {
        const auto where = path + "/" + ea.getTagName() + (ea.hasAttribute ("id") ? "[" + ea.getStringAttribute ("id") + "]" : juce::String());

        if (ea.getTagName() != eb.getTagName())
            return where + ": element " + eb.getTagName();

        for (int i = 0; i < juce::jmax (ea.getNumAttributes(), eb.getNumAttributes()); ++i)
        {
            // The name comes from whichever element has an i-th attribute, so attributes present
            // on only one side are still visited.
            const auto name = i < ea.getNumAttributes() ? ea.getAttributeName (i) : eb.getAttributeName (i);

            const auto va = ea.getStringAttribute (name), vb = eb.getStringAttribute (name);

            // Both a differing value and an attribute missing on one side count as a difference,
            // even when the missing attribute reads as an empty string.
            if (va != vb || ea.hasAttribute (name) != eb.hasAttribute (name))
            {
                // at becomes the length of the common prefix. For example, "0.5" against "0.25"
                // gives at = 2.
                int at = 0;

                while (at < va.length() && at < vb.length() && va[at] == vb[at])
                    ++at;

                const auto from = juce::jmax (0, at - 60);
                return where + " @" + name + " from character " + juce::String (at) + ": '" + va.substring (from, at + 60) + "' -> '" + vb.substring (from, at + 60) + "'";
            }

            // Attributes with the same values but in a different order are reported too, because
            // the blocks are compared as bytes.
            if (i < ea.getNumAttributes() && i < eb.getNumAttributes() && ea.getAttributeName (i) != eb.getAttributeName (i))
                return where + ": attribute order " + ea.getAttributeName (i) + " / " + eb.getAttributeName (i);
        }

        if (ea.getNumChildElements() != eb.getNumChildElements())
            return where + ": " + juce::String (ea.getNumChildElements()) + " -> " + juce::String (eb.getNumChildElements()) + " children";

        for (int i = 0; i < ea.getNumChildElements(); ++i)
        {
            const auto d = compare (*ea.getChildElement (i), *eb.getChildElement (i), where);

            if (d.isNotEmpty())
                return d;
        }

        return {};
    };

    const auto d = compare (*xa, *xb, {});
    // When the walk finds nothing, the difference lies only in the bytes, for example in the
    // binary wrapper or in whitespace.
    return d.isNotEmpty() ? d : juce::String ("the XML is the same, the bytes are not");
}

void checkStateRoundTrip (TavrinAudioProcessor& p)
{
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    VESK_FUZZ_CHECK (first.getSize() > 8, "empty state block");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    VESK_FUZZ_CHECK (xml != nullptr && xml->hasTagName ("PARAMS"), "the state block does not read back");
    // The state block must contain a CURVE child, and it must be the last child.
    VESK_FUZZ_CHECK (xml->getChildByName ("CURVE") != nullptr && xml->getChildElement (xml->getNumChildElements() - 1)->hasTagName ("CURVE"),
                     "CURVE is not the last child");

    const auto kind = xml->getIntAttribute ("presetKind", -1);
    VESK_FUZZ_CHECK (kind == 0 || kind == 1, "presetKind " + juce::String (kind));
    // presetKind must be 0 or 1, and kind 1 must carry a non-empty presetUser.
    VESK_FUZZ_CHECK (kind == 0 || xml->getStringAttribute ("presetUser").isNotEmpty(), "user preset without a path");

    p.setStateInformation (first.getData(), (int) first.getSize());
    checkProcessorInvariants (p);
    VESK_FUZZ_CHECK (p.laneDocument().getUndoHistory().isUndoEmpty() && p.laneDocument().getUndoHistory().isRedoEmpty(), "a state load left undo entries");
    p.getStateInformation (second);

    // describeDifference runs only on a mismatch; fail reports it with this file and line.
    if (first != second)
        fail (__FILE__, __LINE__, "first == second", "a saved state does not load back to itself: " + describeDifference (first, second));
}

void checkAudioIsFinite (TavrinAudioProcessor& p)
{
    constexpr int blockSize = 512;
    // The buffer is static and resized with reallocation avoided, so repeated checks reuse the
    // same memory.
    static juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.setSize (2, blockSize, false, false, true);

    // The input is a sine of amplitude 0.3, advancing 0.05 radians per sample on channel 0 and
    // 0.031 on channel 1.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.3f * std::sin ((float) i * (c == 0 ? 0.05f : 0.031f)));

    // The timer work runs once before the block, since the processor's timer was stopped and no
    // message loop runs.
    p.timerCallback();
    p.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            VESK_FUZZ_CHECK (std::isfinite (buffer.getSample (c, i)), "non-finite output sample");
}

namespace
{
// FNV-1a over a sample of the input: the stride is 1 + size / 64, so at most about 64 bytes are
// hashed. For example, size 200 gives stride 4, hashing bytes 0, 4, …, 196. Empty input returns
// the offset basis.
uint32_t inputHash (const uint8_t* data, size_t size)
{
    uint32_t hash = 2166136261u;

    for (size_t i = 0; i < size; i += 1 + size / 64)
        hash = (hash ^ data[i]) * 16777619u;

    return hash;
}
} // namespace

bool wantsAudioCheck (const uint8_t* data, size_t size)
{
    // Selected when the low three bits are zero, about one input in eight.
    return (inputHash (data, size) & 7u) == 0;
}

bool wantsProcessorCheck (const uint8_t* data, size_t size)
{
    // Uses the bits above the audio check's three, so the two choices are independent. The mask
    // gives one input in processorCheckShare only when processorCheckShare is a power of two.
    return ((inputHash (data, size) >> 3) & (processorCheckShare - 1)) == 0;
}

void checkHomeIsTidy()
{
    const auto root = home();
    const auto appData = appDataFolder();
    // Everything under .local is skipped entirely.
    const auto trash = root.getChildFile (".local");

    VESK_FUZZ_CHECK (appData.isAChildOf (root), "the application-data folder lies outside HOME: " + appData.getFullPathName());
    VESK_FUZZ_CHECK (sentinelFile().loadFileAsString() == sentinelText, "the sentinel file was changed or removed");

    const juce::File allowedFolders[] = { appData.getChildFile ("Presets"), appData.getChildFile ("Stories"), appData.getChildFile ("Shapes") };

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();

        // Skips the sentinel, the .local tree, the application-data folder and its parent; these
        // may exist without being inside an allowed folder.
        if (f == sentinelFile() || f == trash || f.isAChildOf (trash) || f == appData || f == appData.getParentDirectory())
            continue;

        // These single files in the application-data folder, and the user-files lock file, are
        // allowed as well.
        if (f == appData.getChildFile ("ui.settings") || f == appData.getChildFile ("favourites.txt") || f == vesk::userFilesLockFile())
            continue;

        bool inside = false;

        for (const auto& folder : allowedFolders)
            inside = inside || f == folder || f.isAChildOf (folder);

        VESK_FUZZ_CHECK (inside, "unexpected file or folder: " + f.getFullPathName());
        // Even inside an allowed folder, no name may start with a dot, so leftover temporary or
        // hidden files fail the check.
        VESK_FUZZ_CHECK (! f.getFileName().startsWith ("."), "temporary or hidden file left behind: " + f.getFullPathName());
    }
}

// Splits bytes into lines at CR, LF or CRLF, recording for each line whether it is well-formed
// UTF-8. Input with a UTF-16 byte-order mark is refused, a UTF-8 mark is skipped, and empty input
// gives zero lines. For example, "a\r\nb\n" gives the three lines "a", "b" and "", because the
// final break leaves an empty last line.
bool fileLinesOf (const std::string& bytes, std::vector<FileLine>& lines)
{
    lines.clear();

    if (bytes.rfind ("\xff\xfe", 0) == 0 || bytes.rfind ("\xfe\xff", 0) == 0)
        return false;

    if (bytes.empty())
        return true;

    size_t start = bytes.rfind ("\xef\xbb\xbf", 0) == 0 ? 3 : 0;

    for (;;)
    {
        const auto end = bytes.find_first_of ("\r\n", start);
        const auto line = bytes.substr (start, end == std::string::npos ? std::string::npos : end - start);
        lines.push_back ({ vesk::isWellFormedUtf8Text (line.data(), line.size()), line });

        if (end == std::string::npos)
            return true;

        // CRLF counts as one break; a lone CR or LF is one break too.
        start = end + (bytes.compare (end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// Joins the lines with CRLF. If the result would start with any byte-order mark, a UTF-8 mark is
// put in front so that fileLinesOf skips it and returns the original first line rather than
// refusing or dropping it.
std::string fileBytesOf (const std::vector<FileLine>& lines)
{
    std::string bytes;

    for (size_t i = 0; i < lines.size(); ++i)
        bytes += (i > 0 ? "\r\n" : "") + lines[i].bytes;

    for (const auto* mark : { "\xef\xbb\xbf", "\xff\xfe", "\xfe\xff" })
        if (bytes.rfind (mark, 0) == 0)
            return "\xef\xbb\xbf" + bytes;

    return bytes;
}

std::string bytesOfFile (const juce::File& file)
{
    juce::MemoryBlock block;

    // A missing or unreadable file gives an empty string, the same as an empty file.
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return {};

    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

bool isDirectChildOf (const juce::File& file, const juce::File& folder)
{
    // True only for the immediate parent folder, not for deeper ancestors.
    return file.getParentDirectory() == folder;
}

} // namespace vesk::fuzz
