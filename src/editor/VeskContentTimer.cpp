// The main content's 33 ms display timer.

#include "VeskContent.h"

#include "processor/TavrinAudioProcessor.h"

void VeskContent::timerCallback()
{
    if (relayoutCountdown > 0)
    {
        --relayoutCountdown;
        repaint();

        if (auto* parent = getParentComponent())
            parent->repaint();
    }

    // A view changed in the state by something else (a missing property keeps the current view).
    if (processor->hasUiViewProperty() && (processor->getUiView() != 0) != simpleView)
    {
        simpleView = ! simpleView;
        applyView();
    }

    processor->getLaneModel().flushDirtyLanes();

    if (auto* freeze = processor->getParameterTree().getRawParameterValue ("freeze"))
        canvas.frozen = freeze->load (std::memory_order_relaxed) > 0.5f;

    canvas.repaint();
    inputMeter.tick();
    outputMeter.tick();
}
