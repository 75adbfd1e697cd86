#pragma once

#include "model/Storyboard.h"
#include "processor/AudioControls.h"
#include "processor/DisplayFeed.h"
#include "processor/LaneServices.h"
#include "processor/LibraryServices.h"
#include "processor/ParameterServices.h"
#include "processor/StoryboardFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{

/** The processor as the user interface sees it: one reference for each service. The editor takes
    them all and hands each part only the services it uses; TavrinAudioProcessor gives its own
    (editorServices()), a test may give fakes. The display feed is read only. */
struct EditorServices
{
    /** The editor window's base class needs the processor itself. */
    juce::AudioProcessor& audioProcessor;
    ParameterServices& parameters;
    LibraryServices& library;
    Storyboard& storyboard;
    StoryboardFiles& storyFiles;
    LaneServices& lanes;
    AudioControls& audio;
    const DisplayFeed& display;
};

/** What hands out the editor's services (the processor), for a part that holds only the framework's
    processor (the standalone's window). */
class EditorServicesSource
{
public:
    virtual ~EditorServicesSource() = default;
    virtual EditorServices editorServices() noexcept = 0;
};

} // namespace vesk
