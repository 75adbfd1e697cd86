// The two entry points of every fuzzer, around the target's own check (Target in FuzzSupport.h).

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vesk::fuzz::initialiseProcess();

    if (vesk::fuzz::target.keepsProcessor)
        vesk::fuzz::processorAtBaseline();

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Inputs of the size limit of the reader and beyond (see ExpandedInput).
    const vesk::fuzz::ExpandedInput input (data, size, vesk::fuzz::target.inputLimit);
    return vesk::fuzz::target.fuzzOneInput (input.data, input.size);
}
