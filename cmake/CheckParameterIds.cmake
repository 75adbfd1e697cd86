# Fails when code below src/ names a parameter by the text of its ID instead of its constant
# (vesk::ParamId::tilt, model/ParameterIds.h), where a mistyped ID would compile and silently do
# nothing:
#   - a quoted ID ("tilt") anywhere but in the strings below;
#   - a lookup in the parameter tree by text (getParameter (...), getRawParameterValue (...), with any
#     spacing) outside
#     the files that read IDs from states, hosts and files; everything else looks a parameter up by
#     its ParamId (model/ParameterLookup.h);
#   - a parameter tree attachment whose ID is not idText (ParamId::...).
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

# The files that look parameters up by the text of their ID: the lookups by ParamId, and the
# readers of states, whose IDs come from hosts and files (an unknown one is dropped there).
set (textLookupFiles "src/model/ParameterLookup.cpp" "src/model/ParameterWrites.cpp")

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

# White space between the parts of a call.
string (ASCII 9 10 11 12 13 32 spaceBytes)
set (space "[${spaceBytes}]*")

foreach (file IN LISTS files)
    file (RELATIVE_PATH shown "${VESK_ROOT}" "${file}")

    if (shown IN_LIST idFiles)
        continue()
    endif()

    file (READ "${file}" text)

    # Lookups by text and attachments, in the text without its comments (each comment keeps its
    # line breaks, so that line numbers stay).
    set (code "${text}")
    string (REPLACE ";" "#" code "${code}")
    string (REPLACE "[" "(" code "${code}")
    string (REPLACE "]" ")" code "${code}")
    string (REGEX MATCHALL "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/" comments "${code}")

    foreach (comment IN LISTS comments)
        string (REGEX REPLACE "[^\n]" " " blank "${comment}")
        string (REPLACE "${comment}" "${blank}" code "${code}")
    endforeach()

    set (byText)

    # Calls with any spacing, line breaks included, before and inside the parentheses; a call without
    # arguments (a gesture's getParameter()) names no parameter.
    if (NOT shown IN_LIST textLookupFiles)
        string (REGEX MATCHALL "(getParameter|getRawParameterValue)${space}\\(${space}[^)#${spaceBytes}][^#\n]*" lookups "${code}")
        list (APPEND byText ${lookups})
    endif()

    string (REGEX MATCHALL "(Slider|Button|ComboBox)Attachment>?${space}\\([^,#]+,[^,#]+" attachments "${code}")

    # An attachment made on a parameter object ("(*parameter, ...") looks nothing up.
    foreach (attachment IN LISTS attachments)
        if (NOT attachment MATCHES ",${space}(vesk${space}::${space})?idText${space}\\(" AND NOT attachment MATCHES ">?${space}\\(${space}\\*")
            list (APPEND byText "${attachment}")
        endif()
    endforeach()

    foreach (use IN LISTS byText)
        string (FIND "${code}" "${use}" at)
        string (SUBSTRING "${code}" 0 ${at} before)
        string (REGEX MATCHALL "\n" breaks "${before}")
        list (LENGTH breaks count)
        math (EXPR lineNumber "${count} + 1")
        message ("${shown}:${lineNumber}: error: ${use}: names a parameter by text; look it up by its ParamId "
                 "(findParameter, findRawValue: model/ParameterLookup.h; an attachment takes idText (ParamId::...))")
        math (EXPR failures "${failures} + 1")
    endforeach()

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
    message (FATAL_ERROR "${failures} parameter(s) named by text in src/; a string that only equals an ID goes "
                         "on the list in cmake/CheckParameterIds.cmake, with why")
endif()

file (TOUCH "${VESK_STAMP}")
