# One static library per folder of src/, in layers: a layer links the layers below it and nothing
# above. Headers are included from src/ ("model/LaneModel.h").

# Our code compiles as the shared code's own sources would: JUCE's headers, the plug-in's defines
# and options, and the JUCE modules' objects from the shared code (Vesk) at link time.
add_library (vesk_juce INTERFACE)
target_include_directories (vesk_juce INTERFACE
    "${PROJECT_SOURCE_DIR}/src"
    "$<TARGET_PROPERTY:Vesk,INCLUDE_DIRECTORIES>")
target_compile_definitions (vesk_juce INTERFACE "$<TARGET_PROPERTY:Vesk,COMPILE_DEFINITIONS>")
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

