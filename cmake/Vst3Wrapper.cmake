# The framework's VST3 wrapper, compiled into Vesk_VST3 from a copy that lists MIDI-CC stand-in
# parameters only for the controllers the plug-in reads.
#
# VST3 has no controller events: a host turns each incoming controller into a change of the parameter
# the plug-in names for it (IMidiMapping), and the wrapper turns that change back into MIDI for the
# processor. The framework lists a stand-in for every controller, aftertouch and pitch bend of all 16
# channels (2,080 parameters), and hosts keep an entry for each of them: about 1.8 MiB an instance in
# the wrapper and 4.5 MiB in Ardour. The copy lists stand-ins for the controllers
# vesk::midiInputReadsController accepts (src/processor/MidiKeyInput.cpp) on every channel, with the
# framework's IDs, and one more (the ID of channel 1's controller 0) that every other controller maps
# to and whose changes are dropped, so a host that asks for each assignment still gets one.
#
# The copy is made at configure time from the installed framework and fails the configuration when the
# wrapper is not the one this replacement was written for.

set (vesk_wrapper_dir "${VESK_JUCE_MODULES_DIR}/juce_audio_plugin_client")
set (vesk_wrapper_source "${vesk_wrapper_dir}/VST3/juce_VST3_Wrapper.cpp")
file (READ "${vesk_wrapper_source}" vesk_wrapper_text)
string (REPLACE "\r\n" "\n" vesk_wrapper_text "${vesk_wrapper_text}") # the framework's files end lines with CRLF

set (vesk_wrapper_original [=[
    void initialiseMidiControllerMappings()
    {
        for (int c = 0, p = 0; c < numMIDIChannels; ++c)
        {
            for (int i = 0; i < Vst::kCountCtrlNumber; ++i, ++p)
            {
                midiControllerToParameter[c][i] = static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset;
]=])

set (vesk_wrapper_replacement [=[
    void initialiseMidiControllerMappings()
    {
        // Every controller the plug-in does not read maps to this one; its changes are dropped, since
        // parameterToMidiController[0] stays unassigned.
        const auto droppedControllerId = parameterToMidiControllerOffset;
        jassert (! vesk::midiInputReadsController (0));
        parameters.addParameter (new Vst::Parameter (toString (String ("MIDI CC unused")), droppedControllerId, nullptr, 0, 0,
                                                     0, Vst::kRootUnitId));

        for (int c = 0, p = 0; c < numMIDIChannels; ++c)
        {
            for (int i = 0; i < Vst::kCountCtrlNumber; ++i, ++p)
            {
                if (! vesk::midiInputReadsController (i))
                {
                    midiControllerToParameter[c][i] = droppedControllerId;
                    continue;
                }

                midiControllerToParameter[c][i] = static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset;
]=])

set (vesk_wrapper_anchor [=[
namespace juce
{

using namespace Steinberg;
]=])

set (vesk_wrapper_declaration [=[
namespace vesk
{
/** True for the MIDI controller numbers the processor reads (src/processor/MidiKeyInput.cpp). */
bool midiInputReadsController (int controllerNumber) noexcept;
}

namespace juce
{

using namespace Steinberg;
]=])

foreach (pair "original;replacement" "anchor;declaration")
    list (GET pair 0 from)
    list (GET pair 1 to)
    string (FIND "${vesk_wrapper_text}" "${vesk_wrapper_${from}}" at)

    if (at EQUAL -1)
        message (FATAL_ERROR "${vesk_wrapper_source} is not the VST3 wrapper cmake/Vst3Wrapper.cmake "
                             "was written for (JUCE 7.0.5): its ${from} text was not found")
    endif()

    string (REPLACE "${vesk_wrapper_${from}}" "${vesk_wrapper_${to}}" vesk_wrapper_text "${vesk_wrapper_text}")
endforeach()

# Named as the framework's file, so the module's sections keep their names; its relative includes
# ("../utility/...") resolve through the wrapper's own folder.
set (vesk_wrapper_copy "${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/juce_audio_plugin_client_VST3.cpp")
file (WRITE "${vesk_wrapper_copy}.new" "${vesk_wrapper_text}")
configure_file ("${vesk_wrapper_copy}.new" "${vesk_wrapper_copy}" COPYONLY) # rewritten only when it changes
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vesk_wrapper_source}")

set_source_files_properties ("${vesk_wrapper_dir}/juce_audio_plugin_client_VST3.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources (Vesk_VST3 PRIVATE "${vesk_wrapper_copy}")
set_source_files_properties ("${vesk_wrapper_copy}" PROPERTIES
    INCLUDE_DIRECTORIES "${vesk_wrapper_dir}/VST3"
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>")
