# Fails when a file includes a header of a layer it does not build on (cmake -P, run by the build
# before it compiles; the table comes from cmake/VeskLayers.cmake).
#
#   -D VESK_LAYER_TABLE=<file>  sets VESK_CHECKED_FOLDERS ("src/model", "tests/engine" ...) and, for
#                               each, VESK_REACH_<folder with / as _>: the layers it may include
#   -D VESK_ROOT=<source tree>
#   -D VESK_STAMP=<file>        touched when every file passes

cmake_minimum_required (VERSION 3.22)

include ("${VESK_LAYER_TABLE}")

set (failures 0)

foreach (folder IN LISTS VESK_CHECKED_FOLDERS)
    string (REPLACE "/" "_" key "${folder}")
    set (reach ${VESK_REACH_${key}})
    string (REPLACE ";" ", " reachText "${reach}")

    file (GLOB_RECURSE files "${VESK_ROOT}/${folder}/*.cpp" "${VESK_ROOT}/${folder}/*.h")

    foreach (file IN LISTS files)
        get_filename_component (dir "${file}" DIRECTORY)
        file (RELATIVE_PATH shown "${VESK_ROOT}" "${file}")
        file (STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")

        foreach (line IN LISTS lines)
            string (REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" included "${line}")

            # A path next to the file (or climbing out of its folder) names the folder it reaches;
            # any other path is found from src/ (or tests/), where its first part is the layer.
            if (EXISTS "${dir}/${included}")
                get_filename_component (target "${dir}/${included}" ABSOLUTE)
                file (RELATIVE_PATH target "${VESK_ROOT}" "${target}")
                string (REGEX REPLACE "^(src|tests)/" "" target "${target}")
            else()
                set (target "${included}")
            endif()

            string (REGEX MATCH "^[^/]+/" layer "${target}")
            string (REPLACE "/" "" layer "${layer}")

            if (layer IN_LIST VESK_LAYERS AND NOT layer IN_LIST reach)
                # The line number, for an editor to jump to.
                file (READ "${file}" text)
                string (FIND "${text}" "${line}" offset)
                string (SUBSTRING "${text}" 0 ${offset} before)
                string (REGEX MATCHALL "\n" breaks "${before}")
                list (LENGTH breaks lineNumber)
                math (EXPR lineNumber "${lineNumber} + 1")

                message ("${shown}:${lineNumber}: error: #include \"${included}\" goes up to the ${layer} layer; "
                         "${folder} builds on ${reachText} only")
                math (EXPR failures "${failures} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} include(s) go up a layer (the layers are listed in CMakeLists.txt)")
endif()

file (TOUCH "${VESK_STAMP}")
