#pragma once

// The way tests and benchmark programs reach the processor's internals: its engines and their
// arrangement, and its locks. The processor names this struct its friend; nothing else does.

#include "processor/TavrinAudioProcessor.h"

namespace vesk::test
{

struct ProcessorAccess
{
    static EngineSet& engines (TavrinAudioProcessor& processor) noexcept { return processor.engines; }

    static SpinLock& reconfigurationLock (TavrinAudioProcessor& processor) noexcept { return processor.reconfigurationLock; }
    static SpinLock& engineSettingsLock (TavrinAudioProcessor& processor) noexcept { return processor.engineSettingsLock; }
    static SpinLock& laneLock (TavrinAudioProcessor& processor) noexcept { return processor.laneLock; }
    static SpinLock& storyLock (TavrinAudioProcessor& processor) noexcept { return processor.storyLock; }
};

} // namespace vesk::test
