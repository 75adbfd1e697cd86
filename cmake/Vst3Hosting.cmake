# The framework built once as a VST3 host (vesk_vst3_hosting), for the programs that load the built
# Vesk.vst3 as a DAW does: the host tests and the host benches. They link it and compile only their
# own sources; the framework's options for hosting reach them through it.
add_library (vesk_vst3_hosting STATIC)
_juce_initialise_target (vesk_vst3_hosting)
target_compile_definitions (vesk_vst3_hosting PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    VESK_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Vesk_VST3>")
target_link_libraries (vesk_vst3_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)
# The modules' headers and definitions, for the programs that link it.
target_include_directories (vesk_vst3_hosting INTERFACE
    $<TARGET_PROPERTY:vesk_vst3_hosting,INCLUDE_DIRECTORIES>)
target_compile_definitions (vesk_vst3_hosting INTERFACE
    $<TARGET_PROPERTY:vesk_vst3_hosting,COMPILE_DEFINITIONS>)
add_dependencies (vesk_vst3_hosting Vesk_VST3)
vesk_compile_audio_devices_copy (vesk_vst3_hosting) # in place of the module's own unit (cmake/JackLatency.cmake)
