/*
 * Tests the guard for XML from outside the program: host state, preset files and story files.
 * isAcceptableOutsideXml pre-scans text for document types, nesting depth, element, attribute and
 * name counts, attribute text bytes, references and total size; parseOutsideXml must return null
 * for every text the scan refuses. Later tests run whole processors in a temporary home folder.
 * They check that the longest text fields the program writes load back, that refused states,
 * presets and stories leave the processor state unchanged, and that markup characters in names and
 * authors round-trip. The helpers build the texts: a self-referencing entity, an entity chain,
 * deep nesting and a framed state block.
 */
#include "model/OutsideXml.h"
#include "model/PresetLibrary.h"
#include "model/StateBlob.h"
#include "model/StoryShapeFiles.h"
#include "model/UserSettings.h"
#include "processor/TavrinAudioProcessor.h"
#include "support/StateDocuments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace
{
// A self-referencing entity: the framework's parser recurses until the stack runs out.
const juce::String selfReferencingEntity = "<!DOCTYPE PARAMS [ <!ENTITY a \"xx&a;\"> ]><PARAMS program=\"&a;\"/>";

// Entities that double at every level (10^9 characters when expanded).
juce::String entityChain (const juce::String& root)
{
    // Each further level repeats the previous reference ten times, and the root's attribute
    // references the top level, e9.
    juce::String dtd = "<!ENTITY e0 \"lollollol\">";

    for (int i = 1; i < 10; ++i)
        dtd << "<!ENTITY e" << i << " \"" << juce::String::repeatedString ("&e" + juce::String (i - 1) + ";", 10) << "\">";

    return "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [" + dtd + "]><" + root + " program=\"&e9;\"/>";
}

juce::String nested (const juce::String& root, int levels)
{
    // Places levels nested "<a>" elements inside the root, so the depth is levels + 1, counting
    // the root.
    return "<" + root + ">" + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels) + "</" + root + ">";
}

// Frames the text as a binary state: a fixed int marker, the byte length including the terminating
// zero, then the UTF-8 bytes and that zero.
juce::MemoryBlock stateBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return block;
}

using vesk::test::stateOf;

// An ASSERT failure in this void helper returns from the helper only; the calling test carries on.
void writeFile (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
}
} // namespace

TEST (OutsideXml, DocumentTypesAndDeepNestingAreRefusedBeforeParsing)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    const Case cases[] = {
        { "a plain element", "<PARAMS a=\"1\"/>", true },
        { "predefined and numeric references", "<META author=\"Tom &amp; Jerry &lt;TJ&gt; &quot;x&quot; &apos;y&apos;&#10;&#x41;\"/>", true },
        { "a self-referencing entity", selfReferencingEntity, false },
        { "an entity chain", entityChain ("PARAMS"), false },
        { "a document type in lower case", "<!doctype x><PARAMS/>", false },
        { "a document type after the declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE PARAMS><PARAMS/>", false },
        { "the deepest nesting allowed", nested ("R", maxOutsideXmlDepth - 1), true },
        { "one level deeper", nested ("R", maxOutsideXmlDepth), false },
        { "40000 levels", nested ("R", 40000), false },
        { "many siblings", "<R>" + juce::String::repeatedString ("<PARAM id=\"x\" value=\"1\"/>", 5000) + "</R>", true },
        { "\"/>\" and \">\" inside quotes do not close a level", juce::String::repeatedString ("<a b=\"/>\" c='>'>", 40) + juce::String::repeatedString ("</a>", 40), false },
        { "tags inside comments and character data", "<R><!-- " + juce::String::repeatedString ("<a>", 100) + " --><![CDATA[" + juce::String::repeatedString ("<a>", 100) + "]]></R>", true },
        { "an unterminated element", "<R><a b=\"1\"/>", false },
        { "an unterminated attribute", "<R><a b=\"", false },
        // The parser carries on after an error in a tag, from wherever it stopped: here the
        // quotes pair up differently for it, and it nests the elements that follow.
        { "a broken attribute", "<R><P id=\"<X v=\"2\"><Q a=\"x\"/><S>" + juce::String::repeatedString ("<a>", 40) + "</S></R>", false },
        // An unknown reference makes the parser jump to the next ';', wherever it is.
        { "an unknown reference", "<R a=\"&x;\"/>", false },
        { "a bare ampersand", "<R a=\"Tom & Jerry\"/>", false },
        { "character number 0", "<R a=\"&#0;\"/>", false },
        { "an unterminated character number", "<R a=\"&#x41\"/>", false },
        { "a space before the element name", "< R/>", false },
        { "text and markup the writer does not produce are fine", "<?xml version=\"1.0\"?>\r\n<!-- x -->\n<R\n  a = 'q\"<' b=\"\xc3\xa9\">t&#233;xt<![CDATA[<<]]><!-- y --></R> trailing", true },
        // The parser never returns from text, a processing instruction and text again.
        { "a processing instruction between text", "<R>t<?pi?>u</R>", false },
        { "a processing instruction inside an element", "<R><?pi?></R>", false },
    };

    for (const auto& c : cases)
    {
        // Every refused text must also yield null from parseOutsideXml, so the parser never sees
        // it.
        EXPECT_EQ (isAcceptableOutsideXml (c.text), c.accepted) << c.what;

        if (! c.accepted)
        {
            EXPECT_TRUE (parseOutsideXml (c.text) == nullptr) << c.what;
        }
    }

    // An accepted text is decoded: &amp; becomes '&' and &#10; becomes a newline.
    const auto xml = parseOutsideXml ("<META author=\"Tom &amp; Jerry&#10;\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("author"), "Tom & Jerry\n");
}

namespace
{
/** An element with count attributes named prefix0, prefix1 ... (values "1"). */
juce::String withAttributes (const juce::String& tag, int count, const juce::String& prefix = "u", int firstName = 0)
{
    // (Appending to a juce::String measures it each time; a std::string does not.)
    std::string text = "<" + tag.toStdString();

    // Names run from firstName upward, so separate calls can continue one numbering.
    for (int i = 0; i < count; ++i)
        text += " " + prefix.toStdString() + std::to_string (firstName + i) + "=\"1\"";

    return juce::String (text + "/>");
}

/** count elements, each holding attributesEach attributes named a0, a1 ... */
juce::String elements (int count, int attributesEach = 0)
{
    const auto one = withAttributes ("P", attributesEach, "a");
    return juce::String::repeatedString (one, count);
}

/** Elements "P" holding count different attribute names n0, n1 ... in all. */
juce::String differentNames (int count)
{
    juce::StringArray elements;

    // At most 1000 names per element, a count the accepted cases show is within the per-element
    // attribute limit.
    for (int first = 0; first < count; first += 1000)
        elements.add (withAttributes ("P", juce::jmin (1000, count - first), "n", first));

    return elements.joinIntoString ({});
}
} // namespace

TEST (OutsideXml, DocumentsBeyondTheSizeLimitsAreRefusedBeforeParsing)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    const auto value = [] (size_t bytes)
    { return juce::String::repeatedString ("v", (int) bytes); };

    // Each limit is tried at its edge and one past it. The root plus count - 1 children reach the
    // element limit. "R" and "P" plus the "n" names make up the name count. Two halves of the
    // attribute text sum to its limit. "<R/>" is 4 bytes, so 4 + (max - 4) spaces is exactly
    // maxOutsideXmlBytes.
    const Case cases[] = {
        { "attributes on one element up to the limit", withAttributes ("R", maxOutsideXmlAttributesPerElement), true },
        { "one attribute more", withAttributes ("R", maxOutsideXmlAttributesPerElement + 1), false },
        { "100,000 attributes on one element", withAttributes ("R", 100000), false },
        { "elements up to the limit", "<R>" + elements (maxOutsideXmlElements - 1) + "</R>", true },
        { "one element more", "<R>" + elements (maxOutsideXmlElements) + "</R>", false },
        { "runs of text count as elements", "<R>" + juce::String::repeatedString ("x<P/>", maxOutsideXmlElements / 2) + "</R>", false },
        { "attributes up to the limit in all", "<R>" + elements (maxOutsideXmlAttributes / 1000, 1000) + "</R>", true },
        { "more attributes than the limit in all", "<R>" + elements (maxOutsideXmlAttributes / 1000 + 1, 1000) + "</R>", false },
        // Element names count too: "R" and "P" beside the attribute names.
        { "different names up to the limit", "<R>" + differentNames (maxOutsideXmlNames - 2) + "</R>", true },
        { "one name more", "<R>" + differentNames (maxOutsideXmlNames - 1) + "</R>", false },
        { "attribute text up to the limit", "<R a=\"" + value (maxOutsideXmlAttributeTextBytes / 2) + "\" b=\"" + value (maxOutsideXmlAttributeTextBytes / 2) + "\"/>", true },
        { "attribute text beyond the limit", "<R a=\"" + value (maxOutsideXmlAttributeTextBytes / 2) + "\" b=\"" + value (maxOutsideXmlAttributeTextBytes / 2 + 1) + "\"/>", false },
        { "a document of the largest size", "<R/>" + juce::String::repeatedString (" ", (int) maxOutsideXmlBytes - 4), true },
        { "one byte more", "<R/>" + juce::String::repeatedString (" ", (int) maxOutsideXmlBytes - 3), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isAcceptableOutsideXml (c.text), c.accepted) << c.what;

        if (! c.accepted)
        {
            EXPECT_TRUE (parseOutsideXml (c.text) == nullptr) << c.what;
        }
    }
}

namespace
{
/** count elements "P" each holding attributesEach attributes a0, a1 ... whose values are value. */
juce::String elementsWithValues (int count, int attributesEach, const juce::String& value)
{
    std::string one = "<P";

    for (int i = 0; i < attributesEach; ++i)
        one += " a" + std::to_string (i) + "=\"" + value.toStdString() + "\"";

    one += "/>";
    std::string text;
    // Reserves the full size once, because the count can run into thousands.
    text.reserve (one.size() * (size_t) count);

    for (int i = 0; i < count; ++i)
        text += one;

    return juce::String (text);
}
} // namespace

TEST (OutsideXml, ReferencesAreBoundedPerAttributeAndPerDocumentBeforeParsing)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    const auto repeated = [] (const char* unit, int times)
    { return juce::String::repeatedString (unit, times); };
    const auto attribute = [] (const juce::String& value)
    { return "<R a=\"" + value + "\"/>"; };

    // The cost of an attribute's references is their number times the value's bytes.
    const auto costBoundRefs = 256;
    // With 256 references, the value may take this many bytes. 256 "&amp;" use 5 * 256 of them,
    // 'v' fills the rest, and one more byte goes over the cost limit.
    const auto costBoundBytes = (int) (maxOutsideXmlReferenceCost / costBoundRefs);

    // The longest user path written as one "&amp;" per byte must stay acceptable. In the
    // 4096-reference value, 5 * 4096 + 12289 = 32769 bytes, and costs add across attributes. One
    // "&lt;" in an attribute plus the full count in text goes past the limit, so both places share
    // one reference count.
    const Case cases[] = {
        { "the longest path, written entirely of '&'", attribute (repeated ("&amp;", (int) maxPresetUserPathBytes)), true },
        { "the same of '<' and characters outside ASCII", attribute (repeated ("&lt;&#233;", (int) maxPresetUserPathBytes / 2)), true },
        { "references up to the limit of one attribute", attribute (repeated ("&#9;", maxOutsideXmlReferencesPerAttribute)), true },
        { "one reference more", attribute (repeated ("&#9;", maxOutsideXmlReferencesPerAttribute + 1)), false },
        { "400,000 references in one attribute", attribute (repeated ("&amp;", 400000)), false },
        { "a long value with references up to the cost limit", attribute (repeated ("&amp;", costBoundRefs) + repeated ("v", costBoundBytes - 5 * costBoundRefs)), true },
        { "one byte more", attribute (repeated ("&amp;", costBoundRefs) + repeated ("v", costBoundBytes - 5 * costBoundRefs + 1)), false },
        { "half the cost limit and a little more, once", "<R>" + elementsWithValues (1, 1, repeated ("&amp;", 4096) + repeated ("v", 12289)) + "</R>", true },
        { "the same twice: the cost adds up over attributes", "<R>" + elementsWithValues (2, 1, repeated ("&amp;", 4096) + repeated ("v", 12289)) + "</R>", false },
        { "references up to the limit of the document, in attributes", "<R>" + elementsWithValues (maxOutsideXmlReferences / 1024, 1024, "&amp;") + "</R>", true },
        { "references up to the limit of the document, in text", "<R>" + repeated ("&amp;", maxOutsideXmlReferences) + "</R>", true },
        { "one reference more, in text", "<R>" + repeated ("&amp;", maxOutsideXmlReferences + 1) + "</R>", false },
        { "one reference more, in an attribute", "<R b=\"&lt;\">" + repeated ("&amp;", maxOutsideXmlReferences) + "</R>", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isAcceptableOutsideXml (c.text), c.accepted) << c.what;

        if (! c.accepted)
        {
            EXPECT_TRUE (parseOutsideXml (c.text) == nullptr) << c.what;
        }
    }
}

TEST (OutsideXml, TheLargestTextFieldsTheProgramWritesLoadBack)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;

    // A state naming a user preset by the longest path it keeps, written entirely of characters
    // the writer escapes, as the framework's writer writes it.
    juce::String path;

    // Every character is one byte, so the loop stops exactly at the limit. The writer escapes each
    // one as a reference.
    for (size_t i = 0; path.getNumBytesAsUTF8() < maxPresetUserPathBytes; ++i)
        path << (i % 2 == 0 ? "&" : "<");

    ASSERT_TRUE (p.library().loadUserPreset ("VESK SPEED/Tape Halt"));
    // Reads the processor's saved state as a ValueTree to change two properties, then rewrites it
    // in the framework's binary form.
    auto state = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize()));
    state.setProperty ("presetKind", 1, nullptr);
    state.setProperty ("presetUser", path, nullptr);
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), written);
    p.setStateInformation (written.getData(), (int) written.getSize());
    ASSERT_EQ (p.library().getPresetUser(), path);

    // The processor's own save of it loads into another instance.
    auto otherOwner = std::make_unique<TavrinAudioProcessor>();
    const auto saved = stateOf (p);
    // A second instance must load the saved bytes and save them back identically.
    otherOwner->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (otherOwner->library().getPresetUser(), path);
    EXPECT_EQ (stateOf (*otherOwner), saved);

    // A preset by the longest author name, of the same characters and of characters outside ASCII.
    for (const auto& author : { juce::String::repeatedString ("&<", 32), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"), 64) })
    {
        setDefaultAuthor (author);
        ASSERT_EQ (getDefaultAuthor(), author);
        ASSERT_EQ (p.library().saveUserPreset ("Long Author"), "Long Author");
        EXPECT_EQ (readPresetMeta ("Long Author").author, author);
        EXPECT_TRUE (otherOwner->library().loadUserPreset ("Long Author"));
    }

    // An author written into the settings by hand, far longer than any the editor stores: the
    // preset carries it cut as the editor would, and loads.
    ASSERT_TRUE (writeUiSetting ("author", juce::String::repeatedString ("&<", 20000)));
    ASSERT_EQ (p.library().saveUserPreset ("Hand Author"), "Hand Author");
    EXPECT_EQ (readPresetMeta ("Hand Author").author, juce::String::repeatedString ("&<", 32));
    EXPECT_TRUE (otherOwner->library().loadUserPreset ("Hand Author"));
}

TEST (OutsideXml, HostileStatesChangeNothing)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto before = stateOf (p);

    // Each text is framed as a state block. parseStateBlob must return null, and
    // setStateInformation must leave the saved state byte-identical.
    for (const auto& text : { selfReferencingEntity, entityChain ("PARAMS"), nested ("PARAMS", 40000) })
    {
        const auto block = stateBlock (text);
        EXPECT_TRUE (parseStateBlob (block.getData(), (int) block.getSize()) == nullptr);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (stateOf (p), before) << text.substring (0, 60);
    }

    // What the writer produces for names with markup characters loads back.
    ASSERT_TRUE (p.library().loadUserPreset ("VESK SPEED/Tape Halt"));
    auto state = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize()));
    // As the checks below show, the text before the '/' comes back as the category and the rest,
    // markup and newline included, as the name.
    state.setProperty ("presetUser", "Tom & Jerry/<\"Best\"> 'one'\n", nullptr);
    juce::MemoryBlock named;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), named);
    p.setStateInformation (named.getData(), (int) named.getSize());
    EXPECT_EQ (p.library().getCurrentPresetName(), "<\"Best\"> 'one'\n");
    EXPECT_EQ (p.library().getCurrentPresetCategory(), "Tom & Jerry");
}

TEST (OutsideXml, HostilePresetAndStoryFilesAreRefused)
{
    test::ScopedTempHome home;
    auto pOwner = std::make_unique<TavrinAudioProcessor>();
    auto& p = *pOwner;
    const auto presets = home.appDataFolder().getChildFile ("Presets");
    const auto stories = home.appDataFolder().getChildFile ("Stories");

    // The chain preset replaces the root's "/>" with a version attribute, a META whose author
    // references e9, and an empty PARAMS.
    const std::pair<const char*, juce::String> presetCases[] = {
        { "entity", selfReferencingEntity },
        { "chain", entityChain ("VESKPRESET").replace ("/>", " version=\"2\"><META author=\"&e9;\"/><PARAMS/></VESKPRESET>") },
        { "deep", "<VESKPRESET version=\"2\">" + nested ("PARAMS", 40000) + "</VESKPRESET>" },
    };

    for (const auto& [name, text] : presetCases)
        writeFile (presets.getChildFile (juce::String (name) + ".xml"), text);

    writeFile (stories.getChildFile ("entity.story"), selfReferencingEntity.replace ("PARAMS", "VESKSTORY"));
    writeFile (stories.getChildFile ("chain.story"), entityChain ("VESKSTORY"));
    writeFile (stories.getChildFile ("deep.story"), nested ("VESKSTORY", 40000));

    // Taken after the files are written and before any load, so each refused load must leave the
    // state as it was.
    const auto before = stateOf (p);

    for (const auto& [name, text] : presetCases)
    {
        // A refused preset also yields an empty author from its metadata.
        EXPECT_FALSE (p.library().loadUserPreset (name)) << name;
        EXPECT_EQ (readPresetMeta (name).author, "") << name;
    }

    for (auto* name : { "entity", "chain", "deep" })
        EXPECT_FALSE (p.storyFiles().loadStory (name)) << name;

    EXPECT_EQ (stateOf (p), before);

    // A preset by "Tom & Jerry" keeps loading, META included.
    writeUiSetting ("author", "Tom & Jerry <TJ>");
    ASSERT_EQ (p.library().saveUserPreset ("Cartoon"), "Cartoon");
    EXPECT_EQ (readPresetMeta ("Cartoon").author, "Tom & Jerry <TJ>");
    EXPECT_TRUE (p.library().loadUserPreset ("Cartoon"));
}
