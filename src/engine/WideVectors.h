#pragma once

/** Marks a hot per-bin loop function to be built twice, for AVX2 and for the baseline, picked at load
    time by the processor. AVX2 without FMA keeps every rounding of the baseline build, so results
    are the same bit for bit. Left out where the toolchain or a sanitizer runtime does not support it. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VESK_WIDE_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define VESK_WIDE_CLONES
#endif

/** Marks a named step of a hot function (a hop stage or a VESK_WIDE_CLONES loop function): always
    inlined into its caller, so the step costs no call and runs in each of the caller's clones with
    that clone's instructions. A step takes its caller's __restrict arrays as plain pointers: the
    caller's __restrict then still holds for them against the object's own arrays (a step's own
    __restrict would hold only among its parameters, and the compiler checks for overlap at run time). */
#if defined(__GNUC__)
#define VESK_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
#define VESK_ALWAYS_INLINE inline
#endif
