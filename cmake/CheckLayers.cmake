# Fails when a file includes a header of a layer it does not build on (cmake -P, run by the build
# before it compiles; the table comes from cmake/VeskLayers.cmake).
#
#   -D VESK_LAYER_TABLE=<file>  sets VESK_CHECKED_FOLDERS ("src/model", "tests/engine" ...) and, for
#                               each, VESK_REACH_<folder with / as _>: the layers it may include;
#                               for a sealed folder also VESK_HIDES_<folder>: layers it may not reach
#                               even through the headers it includes, and VESK_FACE_<folder>: the
#                               headers of those layers it may reach all the same
#   -D VESK_ROOT=<source tree>
#   -D VESK_STAMP=<file>        touched when every file passes

cmake_minimum_required (VERSION 3.22)

include ("${VESK_LAYER_TABLE}")

set (failures 0)

# The files of our tree that a file includes, found as the compiler finds them (next to the file,
# then from src/); every file is read once.
function (vesk_included_files file out)
    string (MAKE_C_IDENTIFIER "${file}" key)
    get_property (known GLOBAL PROPERTY VESK_INCLUDES_${key} SET)

    if (known)
        get_property (found GLOBAL PROPERTY VESK_INCLUDES_${key})
    else()
        get_filename_component (dir "${file}" DIRECTORY)
        file (STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        set (found)

        foreach (line IN LISTS lines)
            string (REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" included "${line}")

            if (EXISTS "${dir}/${included}" AND NOT IS_DIRECTORY "${dir}/${included}")
                get_filename_component (target "${dir}/${included}" ABSOLUTE)
                list (APPEND found "${target}")
            elseif (EXISTS "${VESK_ROOT}/src/${included}" AND NOT IS_DIRECTORY "${VESK_ROOT}/src/${included}")
                list (APPEND found "${VESK_ROOT}/src/${included}")
            endif()
        endforeach()

        set_property (GLOBAL PROPERTY VESK_INCLUDES_${key} "${found}")
    endif()

    set (${out} "${found}" PARENT_SCOPE)
endfunction()

# A sealed folder's file fails when any header it reaches, through any chain of includes, lies in a
# hidden layer and is not one of the folder's allowed headers (its face).
function (vesk_check_sealed file hides face)
    file (RELATIVE_PATH shown "${VESK_ROOT}" "${file}")
    string (REPLACE ";" ", " faceText "${face}")
    vesk_included_files ("${file}" direct)
    set (queue)
    set (seen)

    # Each entry: the header, then the file's own include that leads to it.
    foreach (header IN LISTS direct)
        list (APPEND queue "${header}|${header}")
    endforeach()

    set (failed 0)

    while (queue)
        list (POP_FRONT queue entry)
        string (REPLACE "|" ";" entry "${entry}")
        list (GET entry 0 header)
        list (GET entry 1 via)

        if (header IN_LIST seen)
            continue()
        endif()

        list (APPEND seen "${header}")
        file (RELATIVE_PATH relative "${VESK_ROOT}/src" "${header}")
        string (REGEX MATCH "^[^/]+" layer "${relative}")

        if (layer IN_LIST hides AND NOT relative IN_LIST face)
            file (RELATIVE_PATH viaShown "${VESK_ROOT}/src" "${via}")

            if (via STREQUAL header)
                message ("${shown}: error: #include \"${relative}\": the ${layer} layer is hidden from this folder (it may include ${faceText})")
            else()
                message ("${shown}: error: #include \"${viaShown}\" reaches \"${relative}\": the ${layer} layer is hidden from this folder (it may include ${faceText})")
            endif()

            math (EXPR failed "${failed} + 1")
            continue()
        endif()

        vesk_included_files ("${header}" next)

        foreach (nextHeader IN LISTS next)
            list (APPEND queue "${nextHeader}|${via}")
        endforeach()
    endwhile()

    set (sealedFailures ${failed} PARENT_SCOPE)
endfunction()

foreach (folder IN LISTS VESK_CHECKED_FOLDERS)
    string (REPLACE "/" "_" key "${folder}")
    set (reach ${VESK_REACH_${key}})
    string (REPLACE ";" ", " reachText "${reach}")

    file (GLOB_RECURSE files "${VESK_ROOT}/${folder}/*.cpp" "${VESK_ROOT}/${folder}/*.h")

    if (VESK_HIDES_${key})
        foreach (file IN LISTS files)
            vesk_check_sealed ("${file}" "${VESK_HIDES_${key}}" "${VESK_FACE_${key}}")
            math (EXPR failures "${failures} + ${sealedFailures}")
        endforeach()
    endif()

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
    message (FATAL_ERROR "${failures} include(s) go up a layer or reach a hidden one (the layers are listed in CMakeLists.txt)")
endif()

file (TOUCH "${VESK_STAMP}")
