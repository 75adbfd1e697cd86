#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{

/** An image component that keeps a copy of its image at the size in device pixels it was last drawn
    at: a paint at a new size (or of a new image or placement) draws as the image component does and
    makes the copy, and the next paints at that size only draw the copy. For a large image drawn
    small, such as the maker's logo. */
class LogoView : public juce::ImageComponent
{
public:
    LogoView();
    ~LogoView() override;

    void paint (juce::Graphics&) override;

private:
    juce::Image atDeviceSize;
    juce::Image madeFrom; // the image and placement atDeviceSize was made with
    juce::RectanglePlacement madeWith;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoView)
};

} // namespace vesk::ui
