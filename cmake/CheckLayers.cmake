# Fails when a file includes a header of a layer it does not build on (cmake -P, run by the build
# before it compiles; the table comes from cmake/VeskLayers.cmake).
#
#   -D VESK_LAYER_TABLE=<file>  sets VESK_CHECKED_FOLDERS ("src/model", "tests/engine" ...) and, for
#                               each, VESK_REACH_<folder with / as _>: the layers it may include;
#                               for a sealed folder also VESK_HIDES_<folder>: layers it may not reach
#                               even through the headers it includes, and VESK_FACE_<folder>: the
#                               headers of those layers it may reach all the same; for a folder kept
#                               from framework modules VESK_NO_MODULES_<folder>: the module name
#                               prefixes it may not include ("juce_gui_", "juce_opengl")
#   -D VESK_ROOT=<source tree>
#   -D VESK_STAMP=<file>        touched when every file passes
#
# It reads every include directive ("#include", "#include_next", "#import", with "%:" for "#" and
# comments anywhere in the line). One whose operand is not a path in quotes or angle brackets (a
# macro, a line continued) is refused, since the check cannot know what it names. The paths:
#   - a path of the project tree, found as the compiler finds it (next to the file, then from src/,
#     then, for a test, from tests/) and normalised ("engine/../model/X.h" is model/X.h): a header in
#     src/<layer> or tests/<layer> belongs to that layer; tests/support is open to tests; a header in
#     any other folder of the tree (src/standalone, a folder no layer registers) is refused;
#   - a framework module header, any path with a juce_<module>/ folder in it once ".." is resolved,
#     against the folder's forbidden modules.
# Anything else (system headers, generated headers in the build folder) is not the check's business.

cmake_minimum_required (VERSION 3.22)

include ("${VESK_LAYER_TABLE}")

set (failures 0)

# The white space a directive may hold, and the byte order mark a file may start with.
string (ASCII 9 11 12 32 blankBytes)
set (blank "[${blankBytes}]*")
string (ASCII 239 187 191 bom)
# Stands for a backslash in the lists of include lines.
string (ASCII 1 backslash)

# The project file an include names, as a path relative to the tree ("src/model/LaneModel.h"), or
# nothing when it names no file of the tree. Candidates in the compiler's order; ".." is resolved.
function (vesk_resolve_include dir included isTest out)
    set (candidates "${dir}/${included}" "${VESK_ROOT}/src/${included}")

    if (isTest)
        list (APPEND candidates "${VESK_ROOT}/tests/${included}")
    endif()

    foreach (candidate IN LISTS candidates)
        if (EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
            cmake_path (NORMAL_PATH candidate)
            cmake_path (IS_PREFIX VESK_ROOT "${candidate}" NORMALIZE inTree)

            if (inTree)
                file (RELATIVE_PATH relative "${VESK_ROOT}" "${candidate}")
                set (${out} "${relative}" PARENT_SCOPE)
            else()
                set (${out} "" PARENT_SCOPE)
            endif()

            return()
        endif()
    endforeach()

    set (${out} "" PARENT_SCOPE)
endfunction()

# The line number of an include line in a file (the first line that is exactly that), for an
# editor to jump to.
function (vesk_line_number file line out)
    file (READ "${file}" text)
    string (REPLACE "\r\n" "\n" text "\n${text}\n")
    string (REPLACE "${backslash}" "\\" line "${line}")
    string (FIND "${text}" "\n${line}\n" offset)

    if (offset LESS 0) # a line the reader of lines changed (a form feed taken out): a part of one
        string (FIND "${text}" "${line}\n" offset)
    endif()

    set (count 1)

    if (offset GREATER_EQUAL 0) # the line breaks up to the match, the one put in front included
        math (EXPR length "${offset} + 1")
        string (SUBSTRING "${text}" 0 ${length} before)
        string (REGEX MATCHALL "\n" breaks "${before}")
        list (LENGTH breaks count)
    endif()

    set (${out} ${count} PARENT_SCOPE)
endfunction()

# The include lines of a file and what each names: each entry of the list is "<path in the tree>|<include as written>|<line>", the path empty for a
# header outside the tree. Every file is read once.
function (vesk_includes_of file isTest out)
    string (MAKE_C_IDENTIFIER "${file}" key)
    get_property (known GLOBAL PROPERTY VESK_INCLUDES_${key} SET)

    if (known)
        get_property (found GLOBAL PROPERTY VESK_INCLUDES_${key})
    else()
        get_filename_component (dir "${file}" DIRECTORY)
        file (STRINGS "${file}" lines REGEX "^(${bom})?${blank}(#|%:)")
        set (found)

        foreach (line IN LISTS lines)
            # The directive with its comments taken out ("#/**/include" is an include too).
            string (REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " directive "${line}")
            string (REGEX REPLACE "//.*$" "" directive "${directive}")
            string (REGEX REPLACE "^(${bom})?${blank}(#|%:)${blank}" "" directive "${directive}")

            # A directive whose name goes on in the next line ("#\", "#inc\") may be an include.
            if (NOT directive MATCHES "^(include|include_next|import)([^A-Za-z0-9_]|$)"
                AND NOT directive MATCHES "^[A-Za-z_]*\\\\${blank}$")
                continue()
            endif()

            if (directive MATCHES "^[a-z_]+${blank}(<[^>]*>|\"[^\"]*\")${blank}$")
                string (REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" included "${CMAKE_MATCH_1}")
                vesk_resolve_include ("${dir}" "${included}" "${isTest}" path)
            else()
                # A macro, a line continued or anything else the check cannot read: refused.
                string (REGEX REPLACE "^(include|include_next|import)${blank}" "" included "${directive}")
                string (STRIP "${included}" included)
                set (path "?")
            endif()

            # "|" separates the entry's parts; a backslash would escape the list's separator.
            string (REPLACE "|" "" line "${line}")
            string (REPLACE "|" "" included "${included}")
            string (REPLACE "\\" "${backslash}" line "${line}")
            string (REPLACE "\\" "${backslash}" included "${included}")
            list (APPEND found "${path}|${included}|${line}")
        endforeach()

        set_property (GLOBAL PROPERTY VESK_INCLUDES_${key} "${found}")
    endif()

    set (${out} "${found}" PARENT_SCOPE)
endfunction()

# The layer a path of the tree belongs to ("src/model/X.h" and "tests/model/X.h": model), "support"
# for tests/support, or "" for a folder that is no layer.
function (vesk_layer_of path out)
    set (layer "")

    if (path MATCHES "^(src|tests)/([^/]+)/")
        set (top "${CMAKE_MATCH_1}")
        set (folder "${CMAKE_MATCH_2}")

        if (folder IN_LIST VESK_LAYERS)
            set (layer "${folder}")
        elseif (top STREQUAL "tests" AND folder STREQUAL "support")
            set (layer "support")
        endif()
    endif()

    set (${out} "${layer}" PARENT_SCOPE)
endfunction()

# A sealed folder's file fails when any header it reaches, through any chain of includes, lies in a
# hidden layer and is not one of the folder's allowed headers (its face).
function (vesk_check_sealed file hides face)
    file (RELATIVE_PATH shown "${VESK_ROOT}" "${file}")
    string (REPLACE ";" ", " faceText "${face}")
    vesk_includes_of ("${file}" FALSE direct)
    set (queue)
    set (seen)

    # Each entry: the header, then the file's own include line that leads to it.
    foreach (entry IN LISTS direct)
        string (REPLACE "|" ";" entry "${entry}")
        list (GET entry 0 header)
        list (GET entry 2 line)

        if (header AND NOT header STREQUAL "?")
            list (APPEND queue "${header}|${header}|${line}")
        endif()
    endforeach()

    set (failed 0)

    while (queue)
        list (POP_FRONT queue entry)
        string (REPLACE "|" ";" entry "${entry}")
        list (GET entry 0 header)
        list (GET entry 1 via)
        list (GET entry 2 viaLine)

        if (header IN_LIST seen)
            continue()
        endif()

        list (APPEND seen "${header}")
        string (REGEX REPLACE "^src/" "" relative "${header}")
        vesk_layer_of ("${header}" layer)

        if (layer IN_LIST hides AND NOT relative IN_LIST face)
            string (REGEX REPLACE "^src/" "" viaShown "${via}")
            vesk_line_number ("${file}" "${viaLine}" lineNumber)

            if (via STREQUAL header)
                message ("${shown}:${lineNumber}: error: #include \"${relative}\": the ${layer} layer is hidden from this folder (it may include ${faceText})")
            else()
                message ("${shown}:${lineNumber}: error: #include \"${viaShown}\" reaches \"${relative}\": the ${layer} layer is hidden from this folder (it may include ${faceText})")
            endif()

            math (EXPR failed "${failed} + 1")
            continue()
        endif()

        vesk_includes_of ("${VESK_ROOT}/${header}" FALSE next)

        foreach (nextEntry IN LISTS next)
            string (REPLACE "|" ";" nextEntry "${nextEntry}")
            list (GET nextEntry 0 nextHeader)

            if (nextHeader AND NOT nextHeader STREQUAL "?")
                list (APPEND queue "${nextHeader}|${via}|${viaLine}")
            endif()
        endforeach()
    endwhile()

    set (sealedFailures ${failed} PARENT_SCOPE)
endfunction()

foreach (folder IN LISTS VESK_CHECKED_FOLDERS)
    string (REPLACE "/" "_" key "${folder}")
    set (reach ${VESK_REACH_${key}})
    string (REPLACE ";" ", " reachText "${reach}")
    set (noModules ${VESK_NO_MODULES_${key}})
    string (REPLACE ";" ", " noModulesText "${noModules}")
    set (isTest FALSE)

    if (folder MATCHES "^tests/")
        set (isTest TRUE)
    endif()

    file (GLOB_RECURSE files "${VESK_ROOT}/${folder}/*.cpp" "${VESK_ROOT}/${folder}/*.h")

    if (VESK_HIDES_${key})
        foreach (file IN LISTS files)
            vesk_check_sealed ("${file}" "${VESK_HIDES_${key}}" "${VESK_FACE_${key}}")
            math (EXPR failures "${failures} + ${sealedFailures}")
        endforeach()
    endif()

    foreach (file IN LISTS files)
        file (RELATIVE_PATH shown "${VESK_ROOT}" "${file}")
        vesk_includes_of ("${file}" ${isTest} includes)

        foreach (entry IN LISTS includes)
            string (REPLACE "|" ";" entry "${entry}")
            list (GET entry 0 path)
            list (GET entry 1 included)
            list (GET entry 2 line)
            set (problem "")
            set (written "\"${included}\"")

            if (path STREQUAL "?")
                set (written "${included}")
                set (problem "is not a path in quotes or angle brackets; the check reads only those (no macro, no line continued)")
            elseif (path)
                vesk_layer_of ("${path}" layer)

                if (layer STREQUAL "support")
                    if (NOT isTest)
                        set (problem "reaches the tests' helpers (${path}), which are open to tests only")
                    endif()
                elseif (layer STREQUAL "")
                    get_filename_component (pathFolder "${path}" DIRECTORY)
                    set (problem "reaches ${pathFolder}, which is in no layer (a new folder is registered in CMakeLists.txt)")
                elseif (NOT layer IN_LIST reach)
                    set (problem "goes up to the ${layer} layer; ${folder} builds on ${reachText} only")
                endif()
            else()
                # A module's folder anywhere in the path, after ".." is resolved
                # ("juce_core/../juce_gui_basics/...", "/usr/share/juce/modules/juce_opengl/...").
                set (normal "${included}")
                cmake_path (NORMAL_PATH normal)

                if (normal MATCHES "(^|/)(juce_[a-z0-9_]+)/")
                    set (module "${CMAKE_MATCH_2}")

                    foreach (prefix IN LISTS noModules)
                        string (FIND "${module}" "${prefix}" at)

                        if (at EQUAL 0)
                            set (problem "is a ${module} header, a module ${folder} does not include directly (${noModulesText})")
                        endif()
                    endforeach()
                endif()
            endif()

            if (problem)
                vesk_line_number ("${file}" "${line}" lineNumber)
                string (REPLACE "${backslash}" "\\" written "${written}")
                message ("${shown}:${lineNumber}: error: #include ${written} ${problem}")
                math (EXPR failures "${failures} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} include(s) go up a layer, reach a hidden one or a folder in no layer (the layers are listed in CMakeLists.txt)")
endif()

file (TOUCH "${VESK_STAMP}")
