#pragma once

#include <atomic>
#include <memory>

namespace vesk
{

/** The processor's copy of every parameter's normalised value, kept by its parameter listener;
    written on any thread (host automation arrives on the audio thread). */
struct ParameterValueCache
{
    int count = 0;
    std::unique_ptr<std::atomic<float>[]> values;

    void resize (int size);
    float get (int index) const noexcept;
};

} // namespace vesk
