#include "VeskContent.h"

#include "processor/TavrinAudioProcessor.h"

VeskContent::VeskContent (TavrinAudioProcessor& p)
    : processor (&p)
{
    processor->openEditorCount.fetch_add (1);
    setOpaque (true);
}

VeskContent::~VeskContent()
{
    processor->openEditorCount.fetch_sub (1);
}

void VeskContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171a));
}
