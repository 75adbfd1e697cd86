#include "LiveAudioControls.h"

namespace vesk
{

void LiveAudioControls::captureFreezePad (int pad)
{
    if (pad < 0 || pad >= numFreezePads)
        return;

    // The slots' storage is made before the lock, so nothing is allocated under it.
    engines.forEachRunning ([] (auto& e)
                            { e.makeFreezeSpectra(); });
    const juce::ScopedLock blockLock (host.getCallbackLock());
    engines.forEachRunning ([pad] (auto& e)
                            { e.captureFreezeSlot (pad); });

    midiKey.setPadFilled (pad, true);
}

void LiveAudioControls::clearFreezePad (int pad)
{
    if (pad < 0 || pad >= numFreezePads)
        return;

    const juce::ScopedLock blockLock (host.getCallbackLock());
    clearFreezeSlotInEngines (pad);
    // Clearing a pad also releases whatever note still plays it.
    midiKey.setPadFilled (pad, false);
}

void LiveAudioControls::clearAllFreezePads()
{
    const juce::ScopedLock blockLock (host.getCallbackLock());
    engines.forEach ([] (auto& e)
                     { e.clearFreezeSlots(); });

    for (int pad = 0; pad < numFreezePads; ++pad)
        midiKey.setPadFilled (pad, false);
}

void LiveAudioControls::editorClosed() noexcept
{
    // A close without an open must not leave the count below 0, where the next editor would see no
    // display values.
    auto open = display.openEditorCount.load();

    while (open > 0 && ! display.openEditorCount.compare_exchange_weak (open, open - 1))
    {
    }
}

void LiveAudioControls::clearFreezeSlotInEngines (int slot) noexcept
{
    if (slot < 0 || slot >= numFreezePads)
        return;

    engines.forEach ([slot] (auto& e)
                     { e.clearFreezeSlot (slot); });
}

} // namespace vesk
