#pragma once

class TavrinAudioProcessor;

namespace vesk
{

/** What the editor, the canvas and the panels use of the processor. */
using EditorServices = ::TavrinAudioProcessor;

} // namespace vesk
