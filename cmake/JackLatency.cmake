# The framework's audio device module, compiled from a copy whose JACK device reports the latency
# of the signal path through the standalone application to JACK.
#
# JACK clients that delay their output say so in a latency callback: each output port's capture
# latency is what feeds the inputs plus the delay, each input port's playback latency what the outputs
# feed plus the delay, so that a recorder downstream can compensate. The framework's JACK device
# registers no latency callback, keeps its client and ports to itself, and compiles inside the
# module's single unit, so the copy adds to it:
#   - the latency functions to the symbols it loads from libjack at run time;
#   - a latency callback, registered before the client is activated, that adds the latency last
#     given to vesk::standalone::reportJackLatency (src/standalone/JackLatencyReport.h) to what
#     connected ports report, and has JACK recompute its graph when that latency changes.
#
# The copies are made at configure time from the installed framework, and the configuration fails when
# the framework is not the one this change was written for.

if (NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
    message (FATAL_ERROR "cmake/JackLatency.cmake patches the JACK device of JUCE 7.0.5, not of JUCE ${JUCE_VERSION}")
endif()

set (vesk_devices_dir "${VESK_JUCE_MODULES_DIR}/juce_audio_devices")
set (vesk_devices_unit "${vesk_devices_dir}/juce_audio_devices.cpp")
set (vesk_jack_source "${vesk_devices_dir}/native/juce_linux_JackAudio.cpp")
file (READ "${vesk_devices_unit}" vesk_devices_unit_text)
file (READ "${vesk_jack_source}" vesk_jack_text)
string (REPLACE "\r\n" "\n" vesk_devices_unit_text "${vesk_devices_unit_text}") # the framework's files end lines with CRLF
string (REPLACE "\r\n" "\n" vesk_jack_text "${vesk_jack_text}")

# Each change: the framework's text, what replaces it, and the file it is in.
set (vesk_jack_include_from [=[
  #include "native/juce_linux_JackAudio.cpp"
]=])
set (vesk_jack_include_to [=[
  #include "juce_linux_JackAudio.cpp" // the copy beside this one
]=])

set (vesk_jack_symbols_from [=[
JUCE_DECL_VOID_JACK_FUNCTION (jack_free, (void* ptr), (ptr))
]=])
set (vesk_jack_symbols_to [=[
JUCE_DECL_VOID_JACK_FUNCTION (jack_free, (void* ptr), (ptr))
JUCE_DECL_JACK_FUNCTION (int, jack_set_latency_callback, (jack_client_t* client, JackLatencyCallback latency_callback, void* arg), (client, latency_callback, arg))
JUCE_DECL_VOID_JACK_FUNCTION (jack_port_get_latency_range, (jack_port_t* port, jack_latency_callback_mode_t mode, jack_latency_range_t* range), (port, mode, range))
JUCE_DECL_VOID_JACK_FUNCTION (jack_port_set_latency_range, (jack_port_t* port, jack_latency_callback_mode_t mode, jack_latency_range_t* range), (port, mode, range))
JUCE_DECL_JACK_FUNCTION (int, jack_recompute_total_latencies, (jack_client_t* client), (client))
]=])

set (vesk_jack_open_from [=[
        juce::jack_set_xrun_callback (client, xrunCallback, this);
        juce::jack_activate (client);
        deviceIsOpen = true;
]=])
set (vesk_jack_open_to [=[
        juce::jack_set_xrun_callback (client, xrunCallback, this);
        juce::jack_set_latency_callback (client, latencyCallback, this);
        juce::jack_activate (client);
        deviceIsOpen = true;
        addToLatencyReport();
]=])

set (vesk_jack_close_from [=[
    void close() override
    {
        stop();

        if (client != nullptr)
        {
            const auto result = juce::jack_deactivate (client);
            jassertquiet (result == 0);

]=])
set (vesk_jack_close_to [=[
    void close() override
    {
        stop();
        removeFromLatencyReport();

        if (client != nullptr)
        {
            const auto result = juce::jack_deactivate (client);
            jassertquiet (result == 0);

            juce::jack_set_latency_callback (client, latencyCallback, nullptr);
]=])

set (vesk_jack_callback_from [=[
    static int xrunCallback (void* callbackArgument)
]=])
set (vesk_jack_callback_to [=[
    //==============================================================================
    /** The latency added to the signal between the device's inputs and outputs, and the devices
        open to report it (the message thread opens, closes and reports; JACK's shutdown callback
        closes too). */
    struct LatencyReport
    {
        std::atomic<int> addedSamples { 0 };
        CriticalSection lock;
        Array<JackAudioIODevice*> openDevices;
    };

    static LatencyReport& latencyReport()
    {
        static LatencyReport report;
        return report;
    }

    void addToLatencyReport()
    {
        auto& report = latencyReport();
        const ScopedLock sl (report.lock);
        report.openDevices.addIfNotAlreadyThere (this);
    }

    void removeFromLatencyReport()
    {
        auto& report = latencyReport();
        const ScopedLock sl (report.lock);
        report.openDevices.removeFirstMatchingValue (this);
    }

public:
    /** Reports the latency, and has JACK ask every open device for its ports' latencies again. */
    static void setAddedLatency (int samples)
    {
        auto& report = latencyReport();

        if (report.addedSamples.exchange (jmax (0, samples)) == jmax (0, samples))
            return;

        const ScopedLock sl (report.lock);

        for (auto* device : report.openDevices)
            if (auto* c = device->client)
                juce::jack_recompute_total_latencies (c);
    }

private:
    /** JACK's latency callback (its notification thread): the latency range of the connected ports
        on one side, plus the added latency, on every port of the other side. */
    static void latencyCallback (jack_latency_callback_mode_t mode, void* callbackArgument)
    {
        auto* device = static_cast<JackAudioIODevice*> (callbackArgument);

        if (device == nullptr)
            return;

        const auto capture = mode == JackCaptureLatency;
        const auto& from = capture ? device->inputPorts : device->outputPorts;
        const auto& to = capture ? device->outputPorts : device->inputPorts;
        jack_latency_range_t range { std::numeric_limits<jack_nframes_t>::max(), 0 };

        for (auto* port : from)
        {
            if (juce::jack_port_connected (port) <= 0)
                continue;

            jack_latency_range_t portRange { 0, 0 };
            juce::jack_port_get_latency_range (port, mode, &portRange);
            range.min = jmin (range.min, portRange.min);
            range.max = jmax (range.max, portRange.max);
        }

        if (range.min > range.max) // nothing connected
            range = { 0, 0 };

        const auto added = (jack_nframes_t) latencyReport().addedSamples.load();
        range.min += added;
        range.max += added;

        for (auto* port : to)
            juce::jack_port_set_latency_range (port, mode, &range);
    }

    static int xrunCallback (void* callbackArgument)
]=])

set (vesk_jack_end_from [=[
} // namespace juce
]=])
set (vesk_jack_end_to [=[
} // namespace juce

namespace vesk::standalone
{
void reportJackLatency (int samples)
{
    juce::JackAudioIODevice::setAddedLatency (samples);
}
} // namespace vesk::standalone
]=])

foreach (change "devices_unit;jack_include" "jack;jack_symbols" "jack;jack_open" "jack;jack_close" "jack;jack_callback" "jack;jack_end")
    list (GET change 0 file)
    list (GET change 1 name)
    string (FIND "${vesk_${file}_text}" "${vesk_${name}_from}" first)
    string (FIND "${vesk_${file}_text}" "${vesk_${name}_from}" last REVERSE)

    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "The framework's audio device module is not the one cmake/JackLatency.cmake was "
                             "written for (JUCE 7.0.5): the text it changes for ${name} was not found once")
    endif()

    string (REPLACE "${vesk_${name}_from}" "${vesk_${name}_to}" vesk_${file}_text "${vesk_${file}_text}")
endforeach()

# Named as the framework's file, so the module's sections keep their names; its relative includes
# ("native/...", "audio_io/...") resolve through the module's own folder.
set (vesk_devices_copy_dir "${CMAKE_CURRENT_BINARY_DIR}/audio-devices")
set (vesk_devices_copy "${vesk_devices_copy_dir}/juce_audio_devices.cpp")

foreach (pair "devices_unit;juce_audio_devices.cpp" "jack;juce_linux_JackAudio.cpp")
    list (GET pair 0 file)
    list (GET pair 1 name)
    file (WRITE "${vesk_devices_copy_dir}/${name}.new" "${vesk_${file}_text}")
    configure_file ("${vesk_devices_copy_dir}/${name}.new" "${vesk_devices_copy_dir}/${name}" COPYONLY) # rewritten only when it changes
endforeach()

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vesk_devices_unit}" "${vesk_jack_source}")

# Every program that compiles the module compiles the copy instead (the plug-in's shared code and the
# VST3 host of the tests and benches). The framework's JACK file defines the libjack functions it loads
# at run time without prototypes, which Clang would warn about in the copy.
set_source_files_properties ("${vesk_devices_unit}" PROPERTIES HEADER_FILE_ONLY TRUE)
set_source_files_properties ("${vesk_devices_copy}" PROPERTIES
    INCLUDE_DIRECTORIES "${vesk_devices_dir}"
    COMPILE_DEFINITIONS JUCE_JACK=1
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>;$<$<CXX_COMPILER_ID:Clang>:-Wno-missing-prototypes>")

function (vesk_compile_audio_devices_copy target)
    target_sources (${target} PRIVATE "${vesk_devices_copy}")
endfunction()

vesk_compile_audio_devices_copy (Vesk)
