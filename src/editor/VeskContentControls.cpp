// The main content's controls and their parameter bindings.

#include "VeskContent.h"

#include "processor/TavrinAudioProcessor.h"

void VeskContent::createControls()
{
}

void VeskContent::createSkinButton()
{
}

void VeskContent::createRemainingControls()
{
}

void VeskContent::appendKnobHints()
{
}

void VeskContent::buildIcons()
{
}
