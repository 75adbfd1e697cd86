#pragma once

namespace vesk::platform
{

/** In the standalone application, turns SIGTERM and SIGINT into a normal quit request
    on the message thread, so the application shuts down cleanly (state saved, devices
    closed). Does nothing inside a plug-in or where the platform has no such signals.
    Call on the message thread; later calls do nothing. */
void quitApplicationOnTerminationSignal();

} // namespace vesk::platform
