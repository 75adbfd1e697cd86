# Sanitizer and fuzzing configurations. Each one lives in a build folder of its own
# (scripts/sanitize.sh, scripts/fuzz.sh); a normal build sets none of these options.
#
#   VESK_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer on every target
#   VESK_SANITIZE=thread   ThreadSanitizer on every target, plus the stress program
#   VESK_FUZZ=ON           libFuzzer targets (clang only), with ASan + UBSan

set (VESK_SANITIZE "" CACHE STRING "Sanitizer configuration: empty, address or thread")
set_property (CACHE VESK_SANITIZE PROPERTY STRINGS "" address thread)
option (VESK_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if (VESK_FUZZ AND NOT VESK_SANITIZE STREQUAL "")
    message (FATAL_ERROR "VESK_FUZZ brings its own sanitizers; leave VESK_SANITIZE empty")
endif()

set (VESK_SANITIZER_FLAGS)

if (VESK_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message (FATAL_ERROR "VESK_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
    endif()

    # Coverage for the fuzzer on every translation unit; each fuzz target links libFuzzer itself.
    set (VESK_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
         "-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/ubsan-ignore.txt")
    add_compile_options (${VESK_SANITIZER_FLAGS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g)
    add_link_options (${VESK_SANITIZER_FLAGS})
elseif (VESK_SANITIZE STREQUAL "address")
    set (VESK_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow)
    add_compile_options (${VESK_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
    add_link_options (${VESK_SANITIZER_FLAGS})
elseif (VESK_SANITIZE STREQUAL "thread")
    set (VESK_SANITIZER_FLAGS -fsanitize=thread)
    add_compile_options (${VESK_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
    add_link_options (${VESK_SANITIZER_FLAGS})
elseif (NOT VESK_SANITIZE STREQUAL "")
    message (FATAL_ERROR "VESK_SANITIZE must be empty, address or thread (not '${VESK_SANITIZE}')")
endif()

# The fuzz and stress programs register their own CTest entries from the top level.
if (VESK_FUZZ OR VESK_SANITIZE STREQUAL "thread")
    enable_testing()
endif()
