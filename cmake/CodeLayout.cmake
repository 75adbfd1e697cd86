# How the code is laid out in the programs and the VST3 module (GCC or Clang, ELF linkers). The system
# maps a library's file pages around each one a program touches (64 KB runs), so where the functions an
# instance runs lie decides how much of the file becomes resident in every process that loads it:
# - each function and data object in a section of its own, so the linker drops those nothing reaches
#   (--gc-sections) and can place each function on its own;
# - the functions that run while a host loads the module, makes, prepares and plays an instance
#   (cmake/code-order.txt, written by scripts/code-order.sh) placed together in one output section
#   before the rest of the code, so those pages hold little else.
# None of it changes what the compiler makes of a function, only where the linker puts it.

# vesk_place_code (<target>...): the functions of the placement list go together in these programs or
# modules (those that ship or are measured; the test programs link without it, faster).
# The two whose runs scripts/code-order.sh profiles also write a link map (build/link-maps/<target>.map),
# from which it tells the input section that holds each function that ran.
function (vesk_place_code)
    if (VESK_CODE_ORDER_SCRIPT)
        foreach (target IN LISTS ARGN)
            target_link_options (${target} PRIVATE "LINKER:-T,${VESK_CODE_ORDER_SCRIPT}")
            set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VESK_CODE_ORDER_SCRIPT}")

            if (target STREQUAL "Vesk_VST3" OR target STREQUAL "speed_bench")
                target_link_options (${target} PRIVATE "LINKER:-Map=${VESK_LINK_MAPS}/${target}.map")
            endif()
        endforeach()
    endif()
endfunction()

if (NOT (CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang") OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

add_compile_options (-ffunction-sections -fdata-sections)
add_link_options ("LINKER:--gc-sections")

# The placement list becomes a linker script that adds one output section before .text (INSERT keeps
# the linker's default script). scripts/code-order.sh lists input sections: a section name
# (".text.<function>", -ffunction-sections) is placed from every file that has it; "<file>(<section>)"
# only from the files that match (code built without function sections, such as libgcc's, shares one
# section per file), with no folder, so that it holds on another machine. A line with a function's
# name places the section "-ffunction-sections" gives it. Whatever matches nothing places nothing.
# The functions of the 1024- and the 512-point engines (templates on the order or the bin count:
# "ILi10E", "ILi513E", "ILi9E", "ILi257E" in their names) go after the rest, each size's together: an
# instance maps only the code of the sizes it runs, and what preparing a size runs lies among what its
# blocks run, so the pages the system maps around it (64 KB runs) hold that code before the first block.
# The linker marks where each size's code begins and where the placed code ends (vesk_placed_code_1024,
# _512, _end), so preparing a size can map all of its code (src/platform/PageMapping.h).
# The resolvers of the functions cloned per instruction set (target_clones) all run while the module
# loads, as does libgcc's check of the processor's features that they call.
set (VESK_CODE_ORDER_LIST "${CMAKE_CURRENT_LIST_DIR}/code-order.txt")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VESK_CODE_ORDER_LIST}")
file (STRINGS "${VESK_CODE_ORDER_LIST}" vesk_placed_sections REGEX "^[A-Za-z0-9_.*+/:-]+(\\([A-Za-z0-9_.]+\\))?$")
set (vesk_placement "        *(.text.*.resolver)\n        *libgcc.a:cpuinfo.o(.text .text.*)\n")
set (vesk_placement_1024 "")
set (vesk_placement_512 "")

foreach (entry IN LISTS vesk_placed_sections)
    set (group vesk_placement)

    if (NOT entry MATCHES "\\.resolver$")
        if (entry MATCHES "ILi10E|ILi513E")
            set (group vesk_placement_1024)
        elseif (entry MATCHES "ILi9E|ILi257E")
            set (group vesk_placement_512)
        endif()
    endif()

    if (entry MATCHES "^\\.text")
        string (APPEND ${group} "        *(${entry})\n")
    elseif (entry MATCHES "\\(")
        string (APPEND ${group} "        *${entry}\n")
    elseif (entry MATCHES "^[A-Za-z_][A-Za-z0-9_.]*$")
        string (APPEND ${group} "        *(.text.${entry})\n")
    endif()
endforeach()

set (VESK_LINK_MAPS "${CMAKE_BINARY_DIR}/link-maps")
file (MAKE_DIRECTORY "${VESK_LINK_MAPS}")
set (VESK_CODE_ORDER_SCRIPT "${CMAKE_BINARY_DIR}/vesk-code-order.ld")
# Written only when its text changes, so a configure alone relinks nothing.
file (CONFIGURE OUTPUT "${VESK_CODE_ORDER_SCRIPT}" CONTENT
"/* Generated from cmake/code-order.txt by cmake/CodeLayout.cmake. */
SECTIONS
{
    .text.placed :
    {
${vesk_placement}        PROVIDE_HIDDEN (vesk_placed_code_1024 = .);
${vesk_placement_1024}        PROVIDE_HIDDEN (vesk_placed_code_512 = .);
${vesk_placement_512}        PROVIDE_HIDDEN (vesk_placed_code_end = .);
    }
}
INSERT BEFORE .text;
")
