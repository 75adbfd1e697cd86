#include "processor/HeldProgramSelection.h"

namespace vesk
{

static_assert (std::atomic<std::thread::id>::is_always_lock_free, "the audio thread compares the applying thread without a lock");

void HeldProgramSelection::bind (const Parameters& ownerParameters)
{
    parameters = &ownerParameters;
    marks.resize (ownerParameters.size());
}

void HeldProgramSelection::hold (int index)
{
    marks.clear();

    if (! settling.load() && parameters != nullptr)
        for (int i = 0; i < parameters->size(); ++i)
            marks.setReference (i, (*parameters)[i]->getValue());

    held.store (index);
}

void HeldProgramSelection::restoreMarked()
{
    if (parameters == nullptr)
        return;

    const auto& params = *parameters;

    marks.take ([&params] (int index, float value)
                {
                    if (index < params.size())
                        params[index]->setValueNotifyingHost (value); });
}

void HeldProgramSelection::land (const std::function<void (int)>& applyProgram, bool audioRunning)
{
    const auto index = held.load();

    if (index < 0)
        return;

    // Applied away from the message thread before any block (the host saving an inactive plug-in),
    // the host hears the program's values only with the wrapper's next block, after it has re-sent
    // with that block what it restored before the selection: the first tick after a block settles it.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool settleLater = (mm == nullptr || ! mm->isThisTheMessageThread()) && ! audioRunning;

    // This thread's writes are the program's; changes other threads make meanwhile are still marked
    // until the hold ends, and taken after it.
    applier.store (std::this_thread::get_id());
    applyProgram (index);
    restoreMarked();
    settling.store (settleLater);
    held.store (-1);
    applier.store (std::thread::id());
    restoreMarked();

    if (settleLater && parameters != nullptr)
        for (int i = 0; i < parameters->size(); ++i)
            marks.setLanded (i, (*parameters)[i]->getValue());
}

void HeldProgramSelection::settle()
{
    if (! settling.exchange (false) || parameters == nullptr)
        return;

    // A value changed since the landing is kept and told to the host again (the wrapper's report of
    // the landing came after it); a value the host put back to what it held before the selection is
    // its re-sent copy, and the program's value returns.
    const auto& params = *parameters;

    for (int i = 0; i < params.size(); ++i)
    {
        float changed = 0.0f;

        if (marks.take (i, changed))
            params[i]->setValueNotifyingHost (changed);
        else if (params[i]->getValue() != marks.landed (i))
            params[i]->setValueNotifyingHost (marks.landed (i));
    }
}

void HeldProgramSelection::endSettling() noexcept
{
    if (settling.exchange (false))
        marks.clear();
}

bool HeldProgramSelection::drop() noexcept
{
    const bool wasHeld = held.exchange (-1) >= 0;
    settling.store (false);
    marks.clear();
    return wasHeld;
}

void HeldProgramSelection::noteChange (int parameterIndex, float normalisedValue) noexcept
{
    if ((held.load (std::memory_order_relaxed) >= 0 || settling.load (std::memory_order_relaxed))
        && applier.load() != std::this_thread::get_id())
        marks.note (parameterIndex, normalisedValue);
}

} // namespace vesk
