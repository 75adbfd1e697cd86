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
    // A new selection ends the settling of an earlier landing, whose values the host is told
    // (reportLanding): what the parameters hold now is what a host re-sends.
    settling.store (false);
    marks.clear();

    if (parameters != nullptr)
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
    // the program's values wait in the wrapper for its next block, with which the host re-sends what
    // it restored before the selection: the message thread tells the host what the landing changed
    // (reportLanding), and the first tick after a block settles it.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool settleLater = (mm == nullptr || ! mm->isThisTheMessageThread()) && ! audioRunning;

    // The values before the landing, to find what it changed.
    if (settleLater && parameters != nullptr)
        for (int i = 0; i < parameters->size(); ++i)
            marks.setLanded (i, (*parameters)[i]->getValue());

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
    {
        for (int i = 0; i < parameters->size(); ++i)
        {
            const auto value = (*parameters)[i]->getValue();

            if (value != marks.landed (i))
                marks.setUnreported (i);

            marks.setLanded (i, value);
        }

        reportPending.store (true);
    }
}

bool HeldProgramSelection::reportLanding()
{
    if (! reportPending.exchange (false) || parameters == nullptr)
        return false;

    // Sent from this thread, where the wrapper tells the host at once, each as a gesture of its own;
    // the host's copy made current is no change of its user's, so none is marked.
    const auto& params = *parameters;
    applier.store (std::this_thread::get_id());

    for (int i = 0; i < params.size(); ++i)
    {
        if (! marks.takeUnreported (i))
            continue;

        auto* param = params[i];
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getValue());
        param->endChangeGesture();
    }

    applier.store (std::thread::id());

    // What the host holds now is what it was told, and what it may echo back with the first block
    // (the wrapper passes the landing's values on once more with it, over any change made since);
    // a held selection took these values as its references already.
    if (settling.load())
        for (int i = 0; i < params.size(); ++i)
            marks.setReference (i, params[i]->getValue());

    return true;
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
    // The state's values reach the host with the state.
    reportPending.store (false);
    marks.clearUnreported();
    return wasHeld;
}

void HeldProgramSelection::noteChange (int parameterIndex, float normalisedValue) noexcept
{
    if (applier.load() == std::this_thread::get_id())
        return;

    // While held, a value put back to the reference is the user's last word; while a landing
    // settles, it is the host's copy coming back, and a change made before it stays.
    if (held.load (std::memory_order_relaxed) >= 0)
        marks.note (parameterIndex, normalisedValue);
    else if (settling.load (std::memory_order_relaxed))
        marks.noteUnlessReference (parameterIndex, normalisedValue);
}

} // namespace vesk
