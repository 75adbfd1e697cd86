// Writes seed inputs for the state, preset and story fuzzers from a running processor:
// vesk_fuzz_seeds <folder> creates <folder>/state, <folder>/preset and <folder>/story.

#include "FuzzSupport.h"

#include "model/LaneModel.h"
#include "model/StoryShapeFiles.h"

#include <cstdio>

namespace
{
// Set once in main before any seed is written, because every writer below resolves its output path
// from it.
juce::File outputRoot;

void writeState (TavrinAudioProcessor& p, const juce::String& name)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    outputRoot.getChildFile ("state").getChildFile (name + ".bin").replaceWithData (block.getData(), block.getSize());
}

void writeStateXml (const juce::XmlElement& xml, const juce::String& name)
{
    juce::MemoryBlock block;
    // Wraps edited XML in the same binary form that currentStateXml unwraps, so these seeds parse
    // like real state blocks.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    outputRoot.getChildFile ("state").getChildFile (name + ".bin").replaceWithData (block.getData(), block.getSize());
}

std::unique_ptr<juce::XmlElement> currentStateXml (TavrinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // Returns nullptr when the block is not XML in JUCE's binary wrapping.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void shapeTheLanes (TavrinAudioProcessor& p)
{
    auto& lanes = p.laneDocument().getLaneModel();
    lanes.generateLane (vesk::Lane::feedback, 3);
    lanes.generateLane (vesk::Lane::speed, 5);
    lanes.setLaneGenerator (vesk::Lane::pan, 4, 0.6f);
    lanes.captureMorphTarget (vesk::Lane::level);
    lanes.brushLane (vesk::Lane::level, 40, 0.2f, 1.0f);

    lanes.insertNode (vesk::Lane::width, 0.1f, 0.3f);
    lanes.insertNode (vesk::Lane::width, 0.5f, 0.9f);
    lanes.insertNode (vesk::Lane::width, 0.9f, 0.4f);
    lanes.setNodesMode (vesk::Lane::width, true);
    lanes.setNodeTangents (vesk::Lane::width, 1, -2.5f, 3.0f);
    // Flushes the lane edits above before the caller reads the state.
    lanes.flushDirtyLanes();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vesk_fuzz_seeds <folder>\n");
        return 2;
    }

    // Called first so that HOME is a temporary folder and saved stories land there, not in the
    // user's real data.
    vesk::fuzz::initialiseProcess();
    outputRoot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // The three seed subfolders are created before anything is written into them.
    for (const auto* sub : { "state", "preset", "story" })
        outputRoot.getChildFile (sub).createDirectory();

    auto& p = vesk::fuzz::processor();
    writeState (p, "program-0");

    p.setCurrentProgram (37);
    writeState (p, "program-37");

    // Drawn lanes, generators, a morph target, nodes with manual slopes and a storyboard.
    p.setCurrentProgram (90);
    shapeTheLanes (p);
    p.getStoryboard().addStep();
    p.laneDocument().getLaneModel().generateLane (vesk::Lane::delay, 2);
    p.getStoryboard().addStep();
    p.laneDocument().getLaneModel().generateLane (vesk::Lane::speed, 6);
    p.getStoryboard().addStep();
    p.getStoryboard().setStoryBars (4);
    p.getStoryboard().setStoryPlaying (true);
    writeState (p, "lanes-and-story");
    // Three steps were added above, and the story is saved under that name so it can be copied as
    // a story seed at the end.
    p.storyFiles().saveStory ("three-steps");

    // A split Delay lane with nodes on the right side.
    p.getStoryboard().setStoryPlaying (false);
    p.getStoryboard().clearStoryboard();
    p.laneDocument().getLaneModel().setDelaySplit (true);
    p.laneDocument().getLaneModel().setDelayEditSide (1);
    p.laneDocument().getLaneModel().insertNode (vesk::Lane::delay, 0.2f, 0.7f);
    p.laneDocument().getLaneModel().insertNode (vesk::Lane::delay, 0.8f, 0.1f);
    p.laneDocument().getLaneModel().flushDirtyLanes();
    writeState (p, "split-delay");

    // Older forms: a stored story table without steps, "shimmerPitch" without "shimSemis",
    // no "speedloop", older node lists, and a state without "CURVE".
    p.setCurrentProgram (12);
    shapeTheLanes (p);
    p.getStoryboard().addStep();
    p.getStoryboard().addStep();
    {
        auto xml = currentStateXml (p);
        auto* curve = xml->getChildByName ("CURVE");

        for (const auto* key : { "storysteps", "speedsteps", "storycount", "stepshapes", "speedstepshapes", "storyarmdelay", "storyarmspeed", "speedloop" })
            curve->removeAttribute (key);

        // Replaces the current node data of lanes 3 and 4 with older-style node lists.
        curve->setAttribute ("nd3", "0.1000,0.2000,0.5000,0.6000,0.7000,-0.5000,");
        curve->setAttribute ("nodes4", "0.0000,1.0000,1.0000,0.0000,");
        curve->setAttribute ("nodemode4", 1);

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            // Renames only the first "shimSemis" parameter, to its older id with the value 1.
            if (param->getStringAttribute ("id") == "shimSemis")
            {
                param->setAttribute ("id", "shimmerPitch");
                param->setAttribute ("value", 1);
                break;
            }
        }

        writeStateXml (*xml, "legacy-gesture-shimmer");

        // Deletes the CURVE child, so "no-curve" still carries the renamed shimmer parameter.
        xml->removeChildElement (xml->getChildByName ("CURVE"), true);
        writeStateXml (*xml, "no-curve");
    }

    // A one-step story and a bare "PARAMS" preset and a version-1 preset.
    p.setCurrentProgram (3);
    p.getStoryboard().addStep();
    p.storyFiles().saveStory ("one-step");
    {
        auto xml = currentStateXml (p);
        // Written before the XML is released below, because the release hands the element over to
        // root.
        outputRoot.getChildFile ("preset").getChildFile ("bare-params.xml").replaceWithText (xml->toString());

        juce::XmlElement root ("VESKPRESET");
        root.setAttribute ("version", 1);
        // Ownership moves to root, which deletes the element when it goes out of scope.
        root.addChildElement (xml.release());
        outputRoot.getChildFile ("preset").getChildFile ("version-1.xml").replaceWithText (root.toString());
    }

    // Copies every .story file directly inside the stories folder, not its subfolders, before the
    // temporary HOME is removed at exit.
    for (const auto& story : vesk::storiesFolder().findChildFiles (juce::File::findFiles, false, "*.story"))
        story.copyFileTo (outputRoot.getChildFile ("story").getChildFile (story.getFileName()));

    std::printf ("seeds written to %s\n", outputRoot.getFullPathName().toRawUTF8());
    return 0;
}
