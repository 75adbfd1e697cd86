# Fails when code below src/ quotes a parameter ID ("tilt") instead of naming its constant
# (vesk::ParamId::tilt, model/ParameterIds.h): a mistyped ID compiles and silently does nothing.
# Comments are not checked. The IDs are the rows of src/model/ParameterIds.def. (cmake -P, run by
# the build before it compiles anything of ours, and again whenever a source changes.)
#
#   -D VESK_ROOT=<source tree>
#   -D VESK_STAMP=<file>        touched when every file passes

cmake_minimum_required (VERSION 3.22)

# Strings that equal an ID but are not the parameter, as "<file>|<string>" (one line each, with why).
set (allowed
    # The "CURVE" element's attribute that holds the Width lane's table.
    "src/model/CurveStateCodec.cpp|width"
    # The Width lane's tag in a preset's "covers" list.
    "src/model/PresetLibrary.cpp|width"
    # A story file's "glide" attribute.
    "src/model/StoryShapeFiles.cpp|glide")

# The files that hold the IDs themselves.
set (idFiles "src/model/ParameterIds.h")

file (STRINGS "${VESK_ROOT}/src/model/ParameterIds.def" rows REGEX "^VESK_PARAMETER ")
set (ids)

foreach (row IN LISTS rows)
    # VESK_PARAMETER (constant, "id", default, "Name", kind)
    if (NOT row MATCHES "^VESK_PARAMETER \\(([A-Za-z0-9_]+), \"([A-Za-z0-9_]+)\", [-+0-9.eE]+, \"[^\"]+\", .+\\)$")
        message (FATAL_ERROR "src/model/ParameterIds.def: not a table row: ${row}")
    endif()

    set (constant_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
    list (APPEND ids "${CMAKE_MATCH_2}")
endforeach()

list (JOIN ids "|" idAlternatives)
set (quotedId "^\"(${idAlternatives})\"$")

# Comments, string literals and character literals, in the order they appear.
set (token "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/|\"([^\"\\\\\n]|\\\\.)*\"|'([^'\\\\\n]|\\\\.)*'")

file (GLOB_RECURSE files "${VESK_ROOT}/src/*.cpp" "${VESK_ROOT}/src/*.h")
set (failures 0)

foreach (file IN LISTS files)
    file (RELATIVE_PATH shown "${VESK_ROOT}" "${file}")

    if (shown IN_LIST idFiles)
        continue()
    endif()

    file (READ "${file}" text)

    if (NOT text MATCHES "\"(${idAlternatives})\"")
        continue()
    endif()

    # Characters that would split or join CMake list items; no ID holds them.
    string (REPLACE ";" "#" text "${text}")
    string (REPLACE "[" "(" text "${text}")
    string (REPLACE "]" ")" text "${text}")

    string (REGEX MATCHALL "${token}" tokens "${text}")
    set (found ${tokens})
    list (FILTER found INCLUDE REGEX "${quotedId}")
    set (wrong)

    foreach (quoted IN LISTS found)
        string (REGEX REPLACE "^\"(.*)\"$" "\\1" id "${quoted}")

        if (NOT "${shown}|${id}" IN_LIST allowed)
            list (APPEND wrong "${quoted}")
        endif()
    endforeach()

    if (NOT wrong)
        continue()
    endif()

    # Walk the tokens in order for the line of each wrong one, for an editor to jump to.
    set (lineNumber 1)

    foreach (item IN LISTS tokens)
        string (FIND "${text}" "${item}" at)
        string (LENGTH "${item}" length)
        math (EXPR end "${at} + ${length}")
        string (SUBSTRING "${text}" 0 ${end} before)
        string (SUBSTRING "${text}" ${end} -1 text)
        string (REGEX MATCHALL "\n" breaks "${before}")
        list (LENGTH breaks count)
        math (EXPR lineNumber "${lineNumber} + ${count}")

        if (item IN_LIST wrong)
            string (REGEX REPLACE "^\"(.*)\"$" "\\1" id "${item}")
            message ("${shown}:${lineNumber}: error: ${item} is a parameter ID: name it ParamId::${constant_${id}} "
                     "(model/ParameterIds.h)")
            math (EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} quoted parameter ID(s) in src/; a string that only equals an ID goes "
                         "on the list in cmake/CheckParameterIds.cmake, with why")
endif()

file (TOUCH "${VESK_STAMP}")
