# How the code is laid out in the programs and the VST3 module (GCC or Clang, ELF linkers). The system
# maps a library's file pages around each one a program touches (64 KB runs), so where the functions an
# instance runs lie decides how much of the file becomes resident in every process that loads it:
# - each function and data object in a section of its own, so the linker drops those nothing reaches
#   (--gc-sections) and can place each function on its own;
# - the functions that run while a host loads the module, makes, prepares and plays an instance
#   (cmake/code-order.txt, written by scripts/code-order.sh) placed together in one output section
#   before the rest of the code, so those pages hold little else;
# - relative relocations packed (DT_RELR) where the linker can, so the loader reads a few kilobytes
#   instead of a table of them the size of half a megabyte.
# None of it changes what the compiler makes of a function, only where the linker puts it.

# vesk_place_code (<target>...): the functions of the placement list go together in these programs or
# modules (those that ship or are measured; the test programs link without it, faster).
function (vesk_place_code)
    if (VESK_CODE_ORDER_SCRIPT)
        foreach (target IN LISTS ARGN)
            target_link_options (${target} PRIVATE "LINKER:-T,${VESK_CODE_ORDER_SCRIPT}")
            set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VESK_CODE_ORDER_SCRIPT}")
        endforeach()
    endif()
endfunction()

if (NOT (CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang") OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

add_compile_options (-ffunction-sections -fdata-sections)
add_link_options ("LINKER:--gc-sections")

include (CheckLinkerFlag)
check_linker_flag (CXX "LINKER:-z,pack-relative-relocs" VESK_LINKER_PACKS_RELATIVE_RELOCS)

if (VESK_LINKER_PACKS_RELATIVE_RELOCS)
    add_link_options ("LINKER:-z,pack-relative-relocs")
endif()

# The placement list becomes a linker script that adds one output section before .text (INSERT keeps
# the linker's default script). A function's section is ".text.<name>" (-ffunction-sections); a
# static initialiser's ".text.startup.<name>"; the cold part of a function "<name>.cold" lies in
# ".text.unlikely.<name>"; a complete-object constructor or destructor (C1, D1) lies in the section of
# its base-object twin (C2, D2), and a this-adjusting thunk in the section of the function it
# enters. A name the program does not hold matches nothing.
set (VESK_CODE_ORDER_LIST "${CMAKE_CURRENT_LIST_DIR}/code-order.txt")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VESK_CODE_ORDER_LIST}")
file (STRINGS "${VESK_CODE_ORDER_LIST}" vesk_placed_functions REGEX "^[A-Za-z_][A-Za-z0-9_.]*$")
set (vesk_placement "")

foreach (name IN LISTS vesk_placed_functions)
    if (name MATCHES "^_GLOBAL__sub_I_")
        string (APPEND vesk_placement "        *(.text.startup.${name})\n")
    elseif (name MATCHES "^(.+)\\.cold$")
        string (APPEND vesk_placement "        *(.text.unlikely.${CMAKE_MATCH_1})\n")
    else()
        string (REGEX REPLACE "^_ZT[hv][0-9n_]*_" "_Z" entered "${name}")
        string (REGEX REPLACE "([0-9A-Za-z])([CD])1E" "\\1\\22E" entered "${entered}")
        string (APPEND vesk_placement "        *(.text.${name})\n")

        if (NOT entered STREQUAL name)
            string (APPEND vesk_placement "        *(.text.${entered})\n")
        endif()
    endif()
endforeach()

set (VESK_CODE_ORDER_SCRIPT "${CMAKE_BINARY_DIR}/vesk-code-order.ld")
# Written only when its text changes, so a configure alone relinks nothing.
file (CONFIGURE OUTPUT "${VESK_CODE_ORDER_SCRIPT}" CONTENT
"/* Generated from cmake/code-order.txt by cmake/CodeLayout.cmake. */
SECTIONS
{
    .text.placed :
    {
${vesk_placement}    }
}
INSERT BEFORE .text;
")

