# The framework's headers are most of what every source of ours compiles (about 260,000 lines after
# preprocessing, against a few thousand of our own), so they are precompiled once and shared:
#   - by the layers that include juce_audio_processors (one header for all of them), and
#   - by the test programs (the same, with GoogleTest).
# Layers that include less of the framework (engine, platform, lookandfeel, uicommon, resources)
# compile as before, so they cannot come to use a module they do not include. The bench and host
# programs keep theirs: they are few, and the host programs build the framework with other options.
option (VESK_PRECOMPILED_HEADERS "Precompile the framework's headers" ON)

function (vesk_precompile_headers)
    if (NOT VESK_PRECOMPILED_HEADERS)
        return()
    endif()

    set (layers model processor canvas panels editor plugin)
    list (POP_FRONT layers first)
    target_precompile_headers (vesk_${first} PRIVATE <juce_audio_processors/juce_audio_processors.h>)

    foreach (layer IN LISTS layers)
        target_precompile_headers (vesk_${layer} REUSE_FROM vesk_${first})
    endforeach()

    # The test programs share one (the helpers' own library builds position-independent code for
    # a library, the programs for an executable, which a precompiled header must match).
    get_property (tests GLOBAL PROPERTY VESK_TEST_PROGRAMS)

    if (tests)
        list (POP_FRONT tests firstTest)
        target_precompile_headers (${firstTest} PRIVATE
            <juce_audio_processors/juce_audio_processors.h>
            <gtest/gtest.h>)

        foreach (test IN LISTS tests)
            target_precompile_headers (${test} REUSE_FROM ${firstTest})
        endforeach()
    endif()
endfunction()
