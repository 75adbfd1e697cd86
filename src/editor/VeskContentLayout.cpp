// The main content's layout in the 1080 x 700 design space.

#include "VeskContent.h"

void VeskContent::resized()
{
    const int logoWidth = logoImage.isValid() && logoImage.getHeight() > 0
                              ? juce::roundToInt (34.0 * logoImage.getWidth() / logoImage.getHeight())
                              : 34;
    const int wordmarkWidth = wordmarkImage.isValid() && wordmarkImage.getHeight() > 0
                                  ? juce::roundToInt (32.0 * wordmarkImage.getWidth() / wordmarkImage.getHeight())
                                  : 138;

    brandRect = { 20, 10, 272, 36 };
    wordmarkRect = { 20, 12, wordmarkWidth, 32 };
    logoView.setBounds (1060 - logoWidth, 11, logoWidth, 34);
    helpScrim.setBounds (getLocalBounds());

    if (simpleView)
    {
        canvas.setBounds (30, 52, 1020, 484);
        inputMeter.setBounds (12, 56, 10, 476);
        outputMeter.setBounds (1058, 56, 10, 476);
        bottomPanelRect = { 8, 570, 1064, 122 };
    }
    else
    {
        canvas.setBounds (142, 52, 796, 418);
        inputMeter.setBounds (117, 56, 10, 384);
        outputMeter.setBounds (953, 56, 10, 384);
        bottomPanelRect = { 8, 502, 1064, 190 };
    }
}
