# One static library per folder of src/, in layers: a layer links the layers below it and nothing
# above. Headers are included from src/ ("model/LaneModel.h"), so the build also checks that a
# folder includes only its own layer and those below (cmake/CheckLayers.cmake).

# Our code compiles as the shared code's own sources would: JUCE's headers, the plug-in's defines
# and options, and the JUCE modules' objects from the shared code (Vesk) at link time.
add_library (vesk_juce INTERFACE)
target_include_directories (vesk_juce INTERFACE
    "${PROJECT_SOURCE_DIR}/src"
    "$<TARGET_PROPERTY:Vesk,INCLUDE_DIRECTORIES>")
# The format wrappers (Vesk_VST3, Vesk_Standalone) link our code too, but take the shared code's
# definitions from the framework, filtered of JucePlugin_Build_* and JUCE_SHARED_CODE: from here they
# would get every format's flags, and each deliverable would compile the other's wrapper.
set (vesk_is_wrapper "$<IN_LIST:$<TARGET_PROPERTY:NAME>,Vesk_VST3;Vesk_Standalone>")
target_compile_definitions (vesk_juce INTERFACE
    "$<$<NOT:${vesk_is_wrapper}>:$<TARGET_PROPERTY:Vesk,COMPILE_DEFINITIONS>>")
target_compile_options (vesk_juce INTERFACE "$<TARGET_PROPERTY:Vesk,COMPILE_OPTIONS>")
target_link_libraries (vesk_juce INTERFACE "$<LINK_ONLY:Vesk>")
set_target_properties (vesk_juce PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)

# vesk_add_layer (<folder> [OBJECT] [LINKS <layer>...])
# Builds src/<folder> (subfolders too) into vesk_<folder>, a static library (or, with OBJECT, object
# files every program links in full) that links the layers given and, through them, the ones below.
function (vesk_add_layer folder)
    cmake_parse_arguments (PARSE_ARGV 1 layer "OBJECT" "" "LINKS")

    file (GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp"
        "${PROJECT_SOURCE_DIR}/src/${folder}/*.h")

    set (target vesk_${folder})

    if (layer_OBJECT)
        add_library (${target} OBJECT ${sources})
    else()
        add_library (${target} STATIC ${sources})
    endif()

    set_target_properties (${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    target_link_libraries (${target} PUBLIC vesk_juce)

    # What the folder may include: itself and every layer it reaches through its links.
    set (reach ${folder})

    foreach (lower IN LISTS layer_LINKS)
        if (NOT TARGET vesk_${lower})
            message (FATAL_ERROR "Layer ${folder} links ${lower}, which is not a layer below it")
        endif()

        target_link_libraries (${target} PUBLIC vesk_${lower})
        get_property (lowerReach GLOBAL PROPERTY VESK_LAYER_REACH_${lower})
        list (APPEND reach ${lowerReach})
    endforeach()

    list (REMOVE_DUPLICATES reach)
    set_property (GLOBAL PROPERTY VESK_LAYER_REACH_${folder} ${reach})
    set_property (GLOBAL APPEND PROPERTY VESK_LAYERS ${folder})
endfunction()

# vesk_check_test_layers (<test folder> <layer>)
# The tests in tests/<test folder> may include what the layer their program links may include.
function (vesk_check_test_layers folder layer)
    set_property (GLOBAL APPEND PROPERTY VESK_CHECKED_TESTS "${folder}|${layer}")
endfunction()

# vesk_seal_layers (<folder>... HIDES <layer>... EXCEPT <header>...)
# The folders reach no header of the hidden layers, neither by an include of their own nor through
# the headers they include, except the headers listed ("processor/EditorServices.h"): the user
# interface sees the processor through its face only and never sees an engine.
function (vesk_seal_layers)
    cmake_parse_arguments (PARSE_ARGV 0 seal "" "" "HIDES;EXCEPT")

    foreach (folder IN LISTS seal_UNPARSED_ARGUMENTS)
        set_property (GLOBAL PROPERTY VESK_LAYER_HIDES_${folder} ${seal_HIDES})
        set_property (GLOBAL PROPERTY VESK_LAYER_FACE_${folder} ${seal_EXCEPT})
    endforeach()
endfunction()

# vesk_forbid_modules (<folder>... MODULES <prefix>...)
# The folders include no header of a framework module whose name starts with a prefix given
# ("juce_gui_", "juce_opengl"), directly; what a module they may include pulls in is not theirs to
# choose.
function (vesk_forbid_modules)
    cmake_parse_arguments (PARSE_ARGV 0 forbid "" "" "MODULES")

    foreach (folder IN LISTS forbid_UNPARSED_ARGUMENTS)
        set_property (GLOBAL PROPERTY VESK_LAYER_NO_MODULES_${folder} ${forbid_MODULES})
    endforeach()
endfunction()

# After every layer and test program is known: the build checks, before it compiles anything of
# ours, that each folder of src/ includes only its own layer and those below, and each test folder
# only what its program links (cmake/CheckLayers.cmake; it runs again whenever a source changes).
function (vesk_add_layer_check)
    get_property (layers GLOBAL PROPERTY VESK_LAYERS)
    get_property (tests GLOBAL PROPERTY VESK_CHECKED_TESTS)
    set (table "${PROJECT_BINARY_DIR}/vesk_layers.cmake")
    set (text "set (VESK_LAYERS ${layers})\n")
    set (folders)
    set (sources)

    foreach (layer IN LISTS layers)
        get_property (reach GLOBAL PROPERTY VESK_LAYER_REACH_${layer})
        string (APPEND text "set (VESK_REACH_src_${layer} ${reach})\n")
        get_property (hides GLOBAL PROPERTY VESK_LAYER_HIDES_${layer})
        get_property (face GLOBAL PROPERTY VESK_LAYER_FACE_${layer})
        string (APPEND text "set (VESK_HIDES_src_${layer} ${hides})\nset (VESK_FACE_src_${layer} ${face})\n")
        get_property (noModules GLOBAL PROPERTY VESK_LAYER_NO_MODULES_${layer})
        string (APPEND text "set (VESK_NO_MODULES_src_${layer} ${noModules})\n")
        list (APPEND folders "src/${layer}")
        get_target_property (layerSources vesk_${layer} SOURCES)
        list (APPEND sources ${layerSources})
    endforeach()

    foreach (entry IN LISTS tests)
        string (REPLACE "|" ";" entry "${entry}")
        list (GET entry 0 folder)
        list (GET entry 1 layer)
        get_property (reach GLOBAL PROPERTY VESK_LAYER_REACH_${layer})
        string (APPEND text "set (VESK_REACH_tests_${folder} ${reach})\n")
        list (APPEND folders "tests/${folder}")
        file (GLOB_RECURSE testSources CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp"
            "${PROJECT_SOURCE_DIR}/tests/${folder}/*.h")
        list (APPEND sources ${testSources})
    endforeach()

    string (APPEND text "set (VESK_CHECKED_FOLDERS ${folders})\n")
    file (CONFIGURE OUTPUT "${table}" CONTENT "${text}" @ONLY)

    set (stamp "${PROJECT_BINARY_DIR}/vesk_layers.checked")
    add_custom_command (
        OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DVESK_LAYER_TABLE=${table}" "-DVESK_ROOT=${PROJECT_SOURCE_DIR}"
                "-DVESK_STAMP=${stamp}" -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake"
        DEPENDS "${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake" "${table}" ${sources}
        COMMENT "Checking that no include goes up a layer"
        VERBATIM)
    add_custom_target (vesk_layer_check DEPENDS "${stamp}")

    foreach (layer IN LISTS layers)
        add_dependencies (vesk_${layer} vesk_layer_check)
    endforeach()
endfunction()
