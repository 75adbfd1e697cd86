#pragma once

#include "BackgroundImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{

/** The maker's logo, drawn from its embedded PNG file centred in the component. The file is decoded
    only to draw the logo at a new device size; a copy at that size is kept for the next paints and
    the decoded logo is let go (it is large and the view is small). For the first paint the file is
    decoded ahead, on a thread of its own, as soon as it is set. */
class LogoView : public juce::ImageComponent
{
public:
    LogoView();
    ~LogoView() override;

    /** The embedded PNG file (kept by the caller for the view's life); null for none. It is decoded
        ahead for the first paint on a thread of its own, or by decodedAhead when that job is pending
        (it must decode this same file). */
    void setSource (const void* pngData, int pngSize, vesk::BackgroundImage decodedAhead = {});

    /** The logo's size in pixels, read from the file's header; (0, 0) without a valid file. */
    juce::Point<int> getSourceSize() const noexcept { return sourceSize; }

    void paint (juce::Graphics&) override;

    /** Width and height of a PNG file, from its header; (0, 0) when it is not a PNG file. */
    static juce::Point<int> pngSize (const void* data, int size) noexcept;

private:
    const void* data = nullptr;
    int dataSize = 0;
    juce::Point<int> sourceSize;
    juce::Image atDeviceSize;
    vesk::BackgroundImage decoded; // the file decoded ahead for the next paint, until that paint takes it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoView)
};

} // namespace vesk::ui
