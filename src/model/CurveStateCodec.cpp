/*
 * Stores and restores the lane half of the "CURVE" child of a state tree, and packs float arrays
 * into the framework's base-64 text. The writers set properties in a fixed order: writeDelayHead,
 * then the caller's storyboard keys, then writeLaneTail, with the per-lane keys taken from
 * laneKeys in its storage order. The readers mirror that pair: readDelayHead returns the split
 * flag that readLaneTail needs to switch off the Delay generator. isCurveStateKey builds its key
 * list once from the same table and lane count. decodeFloatBlock checks a whole block against an
 * expected size before writing anything.
 */
#include "CurveStateCodec.h"

#include "model/FiniteClamp.h"
#include "model/LaneModel.h"
#include "model/LaneTextCodec.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace vesk
{

namespace
{

// Pairs a lane slot with the text that starts its four property keys: the live table (no suffix),
// "b" for the morph target, "morpharmed" and "custom".
struct LaneKeys
{
    LaneSlot slot;
    const char* prefix;
};

// Written and read in the storage order of the lane records.
constexpr LaneKeys laneKeys[] = {
    { LaneSlot::feedback, "fb" },
    { LaneSlot::level, "lvl" },
    { LaneSlot::pan, "pan" },
    { LaneSlot::shimmer, "shim" },
    { LaneSlot::mod, "mod" },
    { LaneSlot::lr, "lr" },
    { LaneSlot::width, "width" },
    { LaneSlot::speed, "speed" },
};

// Joins prefix and suffix with nothing between, e.g. "shim" + "morpharmed" gives "shimmorpharmed".
juce::Identifier key (const char* prefix, const char* suffix)
{
    return juce::Identifier (juce::String (prefix) + suffix);
}

/** A lane table key that is present with a text the table reader takes; a longer text counts
    as absent. */
bool hasLaneTable (const juce::ValueTree& tree, const juce::Identifier& id)
{
    // An oversized text takes the same path as a missing key, so the caller falls back to its
    // default table.
    return tree.hasProperty (id) && tree[id].toString().getNumBytesAsUTF8() <= maxLaneTableTextBytes;
}

int flag (const juce::ValueTree& tree, const juce::Identifier& id)
{
    // Absent keys read as 0, and any text whose integer is not zero reads as 1, so "2" counts as
    // set.
    return tree.hasProperty (id) && parseInteger (tree[id].toString()) != 0 ? 1 : 0;
}

} // namespace

bool isCurveStateKey (const juce::Identifier& key)
{
    // Every key as a pooled name, held here; a lookup hashes the address of the name.
    struct KnownKeys
    {
        // Growing this vector moves the Identifier objects but not the pooled characters they
        // point to, so addresses already in the set stay valid.
        std::vector<juce::Identifier> names;
        std::unordered_set<const void*> addresses;

        void add (const juce::String& name)
        {
            names.emplace_back (name);
            addresses.insert (names.back().getCharPointer().getAddress());
        }

        KnownKeys()
        {
            for (auto* name : { "custom", "a", "b", "ar", "delaysplit", "gesture", "gesturebars", "gestureplay", "storysteps", "speedsteps", "storycount", "stepshapes", "speedstepshapes", "storyarmdelay", "storyarmspeed", "morpharmed", "speedloop" })
                add (name);

            for (const auto& k : laneKeys)
                for (auto* suffix : { "", "b", "morpharmed", "custom" })
                    add (juce::String (k.prefix) + suffix);

            // The last pass uses the suffix "R" for the right node curve, e.g. "nq0" … "nodesR";
            // "shp" keys exist only for the numbered lanes, since generators are per lane.
            for (int lane = 0; lane <= numCurveLanes; ++lane)
            {
                const auto suffix = lane < numCurveLanes ? juce::String (lane) : juce::String ("R");

                for (auto* prefix : { "nq", "nt", "nd", "nodes", "nodemode" })
                    add (prefix + suffix);

                if (lane < numCurveLanes)
                    add ("shp" + suffix);
            }
        }
    };

    // Built on the first call only; local static initialisation is thread-safe in C++11 and later.
    static const KnownKeys known;
    return known.addresses.count (key.getCharPointer().getAddress()) != 0;
}

void writeDelayHead (juce::ValueTree& curve, const LaneState& state)
{
    const auto& d = state.delay;
    // Flags are stored as the integers 0 and 1, which flag() reads back.
    curve.setProperty ("custom", d.drawn.load() != 0 ? 1 : 0, nullptr);
    curve.setProperty ("a", formatLaneTable (d.live.data()), nullptr);
    curve.setProperty ("b", formatLaneTable (d.morphTarget.data()), nullptr);
    curve.setProperty ("ar", formatLaneTable (d.right.data()), nullptr);
    curve.setProperty ("delaysplit", d.split != 0 ? 1 : 0, nullptr);
}

void writeLaneTail (juce::ValueTree& curve, const LaneState& state)
{
    curve.setProperty ("morpharmed", state.delay.hasMorphTarget != 0 ? 1 : 0, nullptr);

    for (const auto& k : laneKeys)
    {
        const auto& lane = state.curves (k.slot);
        curve.setProperty (key (k.prefix, ""), formatLaneTable (lane.live.data()), nullptr);
        curve.setProperty (key (k.prefix, "b"), formatLaneTable (lane.morphTarget.data()), nullptr);
        curve.setProperty (key (k.prefix, "morpharmed"), lane.hasMorphTarget != 0 ? 1 : 0, nullptr);
        curve.setProperty (key (k.prefix, "custom"), lane.drawn.load() != 0 ? 1 : 0, nullptr);
    }

    // Always written as 1, whatever the state holds.
    curve.setProperty ("speedloop", 1, nullptr);

    for (int lane = 0; lane < numCurveLanes; ++lane)
        writeNodeCurve (curve, state.nodeCurves[(size_t) lane], juce::String (lane));

    const auto& right = state.nodeCurves[(size_t) LaneState::rightNodeCurve];

    // With no right nodes no "R" keys are written, and readLaneTail then copies lane 0's curve
    // into the right side.
    if (right.validCount() > 0)
        writeNodeCurve (curve, right, "R");

    for (int lane = 0; lane < numCurveLanes; ++lane)
    {
        const auto& g = state.generators[(size_t) lane];

        // Only active generators get a key; the reader leaves a generator untouched when its key
        // is absent.
        if (g.active != 0)
            curve.setProperty ("shp" + juce::String (lane), formatLaneGenerator (g), nullptr);
    }
}

bool readDelayHead (const juce::ValueTree& curve, LaneState& state)
{
    auto& d = state.delay;
    parseLaneTable (curve["a"].toString(), d.live.data());
    parseLaneTable (curve["b"].toString(), d.morphTarget.data());

    // Without a usable "ar" the right side copies the live table, so both sides start equal.
    if (hasLaneTable (curve, "ar"))
        parseLaneTable (curve["ar"].toString(), d.right.data());
    else
        d.right = d.live;

    const auto split = flag (curve, "delaysplit") != 0;
    d.split = split ? 1 : 0;
    // Both side selectors are reset on every read, whatever the tree held.
    d.generatorSide = 0;
    d.editSide = 0;
    return split;
}

void readLaneTail (const juce::ValueTree& curve, LaneState& state, bool splitWasOn)
{
    auto& d = state.delay;
    d.hasMorphTarget = (uint8_t) flag (curve, "morpharmed");
    d.drawn.store ((uint8_t) flag (curve, "custom"));

    for (const auto& k : laneKeys)
    {
        auto& lane = state.curves (k.slot);
        const auto liveKey = key (k.prefix, "");

        // A missing or oversized live table fills the lane with its default value.
        if (hasLaneTable (curve, liveKey))
            parseLaneTable (curve[liveKey].toString(), lane.live.data());
        else
            lane.live.fill (laneDefaultValue (laneOfSlot (k.slot)));

        const auto morphKey = key (k.prefix, "b");
        // The morph target starts as a copy of the live table, so without a "b" key it matches
        // live.
        lane.morphTarget = lane.live;

        if (hasLaneTable (curve, morphKey))
            parseLaneTable (curve[morphKey].toString(), lane.morphTarget.data());

        lane.hasMorphTarget = (uint8_t) flag (curve, key (k.prefix, "morpharmed"));
        lane.drawn.store ((uint8_t) flag (curve, key (k.prefix, "custom")));
    }

    for (int lane = 0; lane < numCurveLanes; ++lane)
        readNodeCurve (curve, state.nodeCurves[(size_t) lane], juce::String (lane));

    auto& right = state.nodeCurves[(size_t) LaneState::rightNodeCurve];
    // Any one of the four right node keys counts as a stored right curve.
    const bool hasRight = curve.hasProperty ("nqR") || curve.hasProperty ("ntR")
                          || curve.hasProperty ("ndR") || curve.hasProperty ("nodesR");

    if (hasRight)
        readNodeCurve (curve, right, "R");
    else
        right = state.nodeCurves[0];

    // The right side follows lane 0's mode, but only a curve of two or more nodes can drive.
    right.nodesMode = (state.nodeCurves[0].nodesMode != 0 && right.validCount() >= 2) ? 1 : 0;

    for (int lane = 0; lane < numCurveLanes; ++lane)
    {
        const auto id = juce::Identifier ("shp" + juce::String (lane));

        if (curve.hasProperty (id))
            parseLaneGenerator (curve[id].toString(), state.generators[(size_t) lane]);
    }

    // While split is on, the Delay generator is switched off after the generators are read.
    if (splitWasOn)
        state.generator (Lane::delay).active = 0;
}

namespace
{
/** The value (0..63) of each character of the framework's base-64 alphabet, -1 for any other byte. */
struct Base64Values
{
    // Indexed directly by a byte, so a lookup needs no range check.
    int8_t value[256];

    Base64Values() noexcept
    {
        static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

        for (auto& v : value)
            v = -1;

        for (int i = 0; i < 64; ++i)
            value[(uint8_t) alphabet[i]] = (int8_t) i;
    }
};

const Base64Values base64Values;
} // namespace

bool decodeFloatBlock (const juce::String& text, float* destination, int expectedBytes)
{
    // The framework's base-64 text: the decimal byte count, a full stop, then (8n + 5) / 6
    // characters, character j holding the data bits 6j..6j+5, least significant first. The
    // declared size is checked before anything is decoded, so a hostile count allocates
    // nothing, and every character is checked before the destination is written.
    if (destination == nullptr || expectedBytes <= 0 || (expectedBytes % 4) != 0)
        return false;

    const auto* const bytes = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
    const auto length = text.getNumBytesAsUTF8();

    size_t dot = 0;
    int64_t declared = 0;

    // Reads the decimal count before the full stop; a tenth digit is refused, so the count stays
    // small.
    for (; dot < length && bytes[dot] != '.'; ++dot)
    {
        if (bytes[dot] < '0' || bytes[dot] > '9' || dot >= 9)
            return false;

        declared = declared * 10 + (bytes[dot] - '0');
    }

    // Refuses text with no digits, no full stop, or a count other than the one asked for.
    if (dot == 0 || dot == length || declared != expectedBytes)
        return false;

    const auto* const payload = bytes + dot + 1;
    const auto payloadLength = length - dot - 1;

    // E.g. expectedBytes 8 needs (64 + 5) / 6 = 11 characters, whose 66 bits cover the 64 data
    // bits.
    if (payloadLength != ((size_t) expectedBytes * 8 + 5) / 6)
        return false;

    for (size_t i = 0; i < payloadLength; ++i)
        if (base64Values.value[payload[i]] < 0)
            return false;

    uint32_t bits = 0, word = 0;
    int numBits = 0, wordBytes = 0, written = 0;
    const auto count = expectedBytes / 4;

    for (size_t i = 0; i < payloadLength && written < count; ++i)
    {
        // Each character's 6 bits go above the bits still waiting, so data comes out least
        // significant first.
        bits |= (uint32_t) base64Values.value[payload[i]] << numBits;
        numBits += 6;

        while (numBits >= 8 && written < count)
        {
            // Bytes fill the word from its low end, matching the little-endian order
            // encodeFloatBlock writes.
            word |= (bits & 0xffu) << (8 * wordBytes);
            bits >>= 8;
            numBits -= 8;

            if (++wordBytes == 4)
            {
                float v;
                std::memcpy (&v, &word, sizeof (v));
                // Decoded values are limited to 0..1 as they are stored.
                destination[written++] = clampUnit (v);
                word = 0;
                wordBytes = 0;
            }
        }
    }

    // Bits beyond the last full float (two, in the 8-byte example) are ignored.
    return written == count;
}

juce::String encodeFloatBlock (const float* source, int numFloats)
{
    // A negative count gives an empty block.
    juce::MemoryBlock block ((size_t) juce::jmax (0, numFloats) * 4);
    auto* bytes = static_cast<uint8_t*> (block.getData());

    for (int i = 0; i < numFloats; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, source + i, sizeof (bits));
        // Split into bytes by shifting, so the stored order is little-endian on any host.
        bytes[4 * i] = (uint8_t) bits;
        bytes[4 * i + 1] = (uint8_t) (bits >> 8);
        bytes[4 * i + 2] = (uint8_t) (bits >> 16);
        bytes[4 * i + 3] = (uint8_t) (bits >> 24);
    }

    // The framework writes the byte count, a full stop, then the characters, the form
    // decodeFloatBlock reads.
    return block.toBase64Encoding();
}

} // namespace vesk
