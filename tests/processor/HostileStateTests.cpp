// States and presets built to cost: many attributes, many elements, huge fields, long paths.
// What the limits refuse changes nothing; what they accept loads in time and memory in
// proportion to its size, and nothing a save would not write is carried into the next save.

#include "model/OutsideXml.h"
#include "model/StateBlob.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/StateDocuments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
using vesk::test::presetAround;
using vesk::test::stateBlockOf;
using vesk::test::stateOf;
using vesk::test::stateTextOf;
using vesk::test::stateWith;
using vesk::test::unknownAttributes;

// Each test builds its own processor, prepared at 48 kHz with 512-sample blocks, so no state from
// one test carries into another.
std::unique_ptr<TavrinAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TavrinAudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    return p;
}

// Hands the whole block to the processor as a host would restore a session; the size is narrowed
// to int for the framework's call.
void load (TavrinAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The parent folder is made first so the preset lands under the temporary home; the ASSERT inside
// this void helper ends only the helper, and the calling test goes on.
void writeFile (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
}

} // namespace

// Each oversized document is offered twice, as a host's state block and as a user preset file, and
// both times the saved state must equal the snapshot taken before.
TEST (HostileState, DocumentsBeyondTheLimitsChangeNothing)
{
    vesk::test::ScopedTempHome home;
    auto p = makeProcessor();
    const auto before = stateOf (*p);

    // Appending maxOutsideXmlBytes spaces makes the last text longer than that limit whatever size
    // the base state has; the other cases exceed the attribute and element counts.
    const std::pair<const char*, juce::String> cases[] = {
        { "100,000 attributes on the root", stateWith (*p, unknownAttributes (100000)) },
        { "300,000 attributes on the curve", stateWith (*p, {}, unknownAttributes (300000)) },
        { "20,000 elements", stateWith (*p, {}, {}, juce::String::repeatedString ("<PARAM id=\"x\"/>", 20000)) },
        { "more than 4 MB", stateWith (*p, {}) + juce::String::repeatedString (" ", (int) vesk::maxOutsideXmlBytes) },
    };

    for (const auto& [what, text] : cases)
    {
        load (*p, stateBlockOf (text));
        EXPECT_EQ (stateOf (*p), before) << what;

        writeFile (home.appDataFolder().getChildFile ("Presets/Hostile.xml"), presetAround (text));
        // A refused preset reports failure as well as leaving the state alone.
        EXPECT_FALSE (p->library().loadUserPreset ("Hostile")) << what;
        EXPECT_EQ (stateOf (*p), before) << what;
    }
}

TEST (HostileState, ASaveCarriesOnlyWhatTheReadersRead)
{
    vesk::test::ScopedTempHome home;
    auto p = makeProcessor();

    // A state as the writer makes it, and the same with everything nobody reads added: unknown
    // properties on the root, the curve and a parameter, a parameter's child, an unknown element,
    // a second curve.
    const auto clean = stateWith (*p, "uiView=\"2\"", {}, {});
    // The junk text carries unknown attributes on the root and the curve, an unknown element with
    // a child, and a second CURVE after the writer's own.
    auto junk = stateWith (*p, "uiView=\"2\" " + unknownAttributes (500), "zz=\"3\" " + unknownAttributes (500), "<EXTRA x=\"1\"><DEEP/></EXTRA><CURVE a=\"0,\" custom=\"0\"/>");
    // The unknown attribute goes before id, so a reader must find the id without relying on it
    // being first.
    junk = junk.replaceFirstOccurrenceOf ("<PARAM id=\"mix\"", "<PARAM colour=\"red\" id=\"mix\"");
    const auto timeAt = junk.indexOf ("<PARAM id=\"time\"");
    // The search starts at the time parameter, so this finds the "/>" that closes that element and
    // no earlier one.
    const auto timeEnd = junk.indexOf (timeAt, "/>");
    // If the writer's layout changes and the time parameter is missing or not self-closing, this
    // stops the test before the splice below corrupts the text.
    ASSERT_TRUE (timeAt > 0 && timeEnd > timeAt);
    // The two bytes "/>" become a NOTE child and a closing tag, turning the self-closing parameter
    // into one with content.
    junk = junk.replaceSection (timeEnd, 2, "><NOTE/></PARAM>");
    ASSERT_NE (junk, clean);

    // A second processor loaded from the clean text gives the state the junk text must reduce to.
    auto fresh = makeProcessor();
    load (*fresh, stateBlockOf (clean));
    const auto expected = stateOf (*fresh);

    load (*p, stateBlockOf (junk));
    const auto saved = stateOf (*p);
    const auto savedText = stateTextOf (saved);

    for (auto* unknown : { "u499=", "zz=", "colour=", "<EXTRA", "<DEEP", "<NOTE" })
        EXPECT_FALSE (savedText.contains (unknown)) << unknown;

    // Equal first and last positions mean the save holds at most one CURVE; the comparison two
    // lines down rules out none.
    EXPECT_EQ (savedText.indexOf ("<CURVE"), savedText.lastIndexOf ("<CURVE"));
    EXPECT_TRUE (savedText.contains ("uiView=\"2\""));
    EXPECT_EQ (saved, expected);

    // The same through a preset file.
    writeFile (home.appDataFolder().getChildFile ("Presets/Junk.xml"), presetAround (junk));
    writeFile (home.appDataFolder().getChildFile ("Presets/Clean.xml"), presetAround (clean));
    ASSERT_TRUE (fresh->library().loadUserPreset ("Clean"));
    ASSERT_TRUE (p->library().loadUserPreset ("Junk"));
    const auto fromPreset = stateTextOf (stateOf (*p));

    for (auto* unknown : { "u499=", "zz=", "colour=", "<EXTRA", "<DEEP", "<NOTE" })
        EXPECT_FALSE (fromPreset.contains (unknown)) << unknown;

    // The two states differ only where the preset's name appears, so the clean text with its name
    // swapped must match exactly.
    EXPECT_EQ (fromPreset, stateTextOf (stateOf (*fresh)).replace ("Clean", "Junk"));
}

// Ten times the input in under fifteen times the time allows near-linear cost: a quadratic reader
// would take about a hundred times as long.
TEST (HostileState, TenTimesTheAttributesCostLessThanFifteenTimesTheTime)
{
    vesk::test::ScopedTempHome home;
    auto p = makeProcessor();

    struct Case
    {
        const char* what;
        juce::String small, large;
    };

    // Accepted (unknown properties dropped) and refused sizes, on the root and the curve: the
    // load and the next save.
    const Case cases[] = {
        { "root, accepted", stateWith (*p, unknownAttributes (100)), stateWith (*p, unknownAttributes (1000)) },
        { "root, refused", stateWith (*p, unknownAttributes (10000)), stateWith (*p, unknownAttributes (100000)) },
        { "curve, refused", stateWith (*p, {}, unknownAttributes (30000)), stateWith (*p, {}, unknownAttributes (300000)) },
    };

    for (const auto& c : cases)
    {
        const auto small = stateBlockOf (c.small), large = stateBlockOf (c.large);
        const auto cost = [&p] (const juce::MemoryBlock& block)
        {
            return vesk::test::bestCpuSeconds ([&]
                                               {
                                                   // Each timing covers a load and the save that
                                                   // follows it, so a cost deferred to saving is
                                                   // measured too.
                                                   load (*p, block);
                                                   stateOf (*p); },
                                               3);
        };

        const auto smallCost = cost (small), largeCost = cost (large);
        // For example, a small cost of 2 ms lets the large one take at most 30 ms.
        EXPECT_LT (largeCost, 15.0 * smallCost) << c.what << ": " << smallCost << " s, " << largeCost << " s";
    }
}

TEST (HostileState, AUserPresetPathLongerThanAnyRealOneReadsAsNone)
{
    vesk::test::ScopedTempHome home;
    auto p = makeProcessor();

    struct Case
    {
        size_t bytes;
        bool kept;
    };

    const Case cases[] = { { 40, true }, { vesk::maxPresetUserPathBytes, true }, { vesk::maxPresetUserPathBytes + 1, false }, { 1024 * 1024, false } };

    for (const auto& c : cases)
    {
        // "Folder/" is seven bytes, so the path is exactly c.bytes long: 40 gives 33 letters after
        // the folder.
        const auto path = "Folder/" + juce::String::repeatedString ("n", (int) c.bytes - 7);
        load (*p, stateBlockOf (stateWith (*p, "presetKind=\"1\" presetUser=\"" + path + "\"")));
        // A path one byte past the limit clears the whole reference: kind returns to 0 and the
        // path is empty, not cut short.
        EXPECT_EQ (p->library().getPresetKind(), c.kept ? 1 : 0) << c.bytes;
        EXPECT_EQ (p->library().getPresetUser(), c.kept ? path : juce::String()) << c.bytes;
    }
}

TEST (HostileState, LoadingCostsAFewTimesTheInputInMemory)
{
    // Allocation counts are meaningless when a sanitizer replaces the heap, so the test skips
    // rather than fails.
    if (! vesk::test::cAllocationsCountable)
        GTEST_SKIP() << "the heap is not metered under a sanitizer";

    vesk::test::ScopedTempHome home;
    auto p = makeProcessor();

    // What an ordinary state costs to load: the fixed part.
    const auto ordinary = stateOf (*p);
    size_t fixedCost = 0;

    // The largest peak over three loads of an ordinary state stands as the fixed cost, so one-time
    // warm-up allocations are not charged to the large cases.
    for (int i = 0; i < 3; ++i)
    {
        vesk::test::HeapMeter meter;
        load (*p, ordinary);
        fixedCost = juce::jmax (fixedCost, meter.peakBytes());
    }

    // Fields as large as the limits let a document hold.
    const auto field = (int) vesk::maxOutsideXmlAttributeTextBytes - 200000;
    // 512 zero bytes, base64-encoded, give the step list one step that the step shapes can refer
    // to.
    const juce::MemoryBlock oneStep (512, true);

    const std::pair<const char*, juce::String> cases[] = {
        { "a lane table of commas", stateWith (*p, {}, "fb=\"" + juce::String::repeatedString (",", field) + "1\"") },
        { "a node list of commas", stateWith (*p, {}, "nq3=\"" + juce::String::repeatedString ("0,", field / 2) + "\"") },
        { "a step generator list of groups", stateWith (*p, {}, "storycount=\"1\" storysteps=\"" + oneStep.toBase64Encoding() + "\" stepshapes=\"" + juce::String::repeatedString ("0:1,2,3,4;", field / 10) + "\"") },
        { "a user preset path", stateWith (*p, "presetKind=\"1\" presetUser=\"" + juce::String::repeatedString ("a", field) + "\"") },
        { "white space", stateWith (*p, {}) + juce::String::repeatedString (" ", (int) vesk::maxOutsideXmlBytes - 200000) },
    };

    for (const auto& [what, text] : cases)
    {
        const auto block = stateBlockOf (text);
        ASSERT_TRUE (vesk::isAcceptableOutsideXml (text)) << what;

        vesk::test::HeapMeter meter;
        load (*p, block);
        const auto peak = meter.peakBytes();

        // Peak heap use may grow by at most six times the block size beyond the fixed cost: a 1 MB
        // block allows about 6 MB more.
        EXPECT_LT (peak, fixedCost + 6 * block.getSize()) << what << ": " << peak << " bytes for " << block.getSize();
    }
}

namespace
{
// Totalled by countBytes while parseCostOf has the observer installed, and reset before each
// parse.
std::atomic<long long> bytesAllocated { 0 };

void countBytes (vesk::test::AllocationKind kind, bool counted, std::size_t size)
{
    // Only counted allocations made through operator new or the C allocation functions add bytes.
    if (counted && (kind == vesk::test::AllocationKind::operatorNew || kind == vesk::test::AllocationKind::cAllocation))
        bytesAllocated += (long long) size;
}

/** What parsing a text costs: allocations and bytes allocated on this thread. */
struct ParseCost
{
    bool parsed = false;
    long allocations = 0;
    long long bytes = 0;
};

// The observer is installed only around one parse and removed before the total is read, so the
// test's own later allocations never add to it.
ParseCost parseCostOf (const juce::String& text)
{
    ParseCost cost;
    bytesAllocated = 0;
    vesk::test::setAllocationObserver (countBytes);
    {
        vesk::test::ScopedAllocationCount count;
        cost.parsed = vesk::parseOutsideXml (text) != nullptr;
        cost.allocations = count.allocations();
    }
    vesk::test::setAllocationObserver (nullptr);
    cost.bytes = bytesAllocated;
    return cost;
}
} // namespace

TEST (HostileState, ReferencesPastTheLimitsAreRefusedBeforeParsingOthersCostBoundedAllocations)
{
    vesk::test::ScopedTempHome home;
    auto p = makeProcessor();
    const auto repeated = [] (const char* unit, int times)
    { return juce::String::repeatedString (unit, times); };

    const auto plain = stateTextOf (stateOf (*p));
    // The plain document's cost is the baseline that the accepted cases are measured beyond.
    const auto plainCost = parseCostOf (plain);
    ASSERT_TRUE (plainCost.parsed);

    struct Case
    {
        const char* what;
        juce::String text;
        int references;
        bool accepted;
    };

    // The two refused texts hold 400,000 references each; the accepted ones each sit at one limit:
    // path length, references in one attribute, reference cost, and references in a document.
    const Case cases[] = {
        { "400,000 references in a path", stateWith (*p, "presetKind=\"1\" presetUser=\"" + repeated ("&amp;", 400000) + "\""), 400000, false },
        { "400,000 references in a preset's author", vesk::test::presetAround (plain).replace ("author=\"x\"", "author=\"" + repeated ("&amp;", 400000) + "\""), 400000, false },
        { "the longest path, of '&'", stateWith (*p, "presetKind=\"1\" presetUser=\"" + repeated ("&amp;", 4096) + "\""), 4096, true },
        { "the most references in one attribute", stateWith (*p, {}, "zz=\"" + repeated ("&#9;", vesk::maxOutsideXmlReferencesPerAttribute) + "\""), vesk::maxOutsideXmlReferencesPerAttribute, true },
        { "references at the cost limit in a long value", stateWith (*p, {}, "zz=\"" + repeated ("v", (int) (vesk::maxOutsideXmlReferenceCost / 256) - 1280) + repeated ("&amp;", 256) + "\""), 256, true },
        { "the most references in a document", stateWith (*p, {}, {}, "<T>" + repeated ("&amp;", vesk::maxOutsideXmlReferences) + "</T>"), vesk::maxOutsideXmlReferences, true },
    };

    for (const auto& c : cases)
    {
        const auto cost = parseCostOf (c.text);
        const auto costText = juce::String (cost.allocations) + " allocations, " + juce::String (cost.bytes) + " bytes";
        EXPECT_EQ (cost.parsed, c.accepted) << c.what;

        if (! c.accepted)
        {
            // The scan allocates for the names it has seen; the parser would allocate for nearly
            // every reference, copying the value read so far.
            EXPECT_LT (cost.allocations, 100) << c.what << ": " << costText;
            continue;
        }

        // Beyond what the same document without them costs: at most two allocations a reference,
        // and copies within the cost limit.
        EXPECT_LE (cost.allocations, plainCost.allocations + 2 * c.references + 64) << c.what << ": " << costText;
        // Bytes may reach the baseline plus four times the text's UTF-8 size, plus half the
        // reference cost limit for copies made while decoding.
        EXPECT_LE (cost.bytes, plainCost.bytes + 4 * (long long) c.text.getNumBytesAsUTF8() + vesk::maxOutsideXmlReferenceCost / 2) << c.what << ": " << costText;
    }
}
