#pragma once

namespace vesk::standalone
{

/** Tells JACK the latency, in samples, that the signal gains between the application's JACK inputs
    and outputs (the processor's): every output port's capture latency becomes that of the ports
    feeding the inputs plus this, every input port's playback latency that of the ports the outputs
    feed plus this. JACK recomputes its graph when the value changes; a device opened later reports
    it from the start. Message thread.

    Defined in the copy of the framework's audio device module that cmake/JackLatency.cmake makes. */
void reportJackLatency (int samples);

} // namespace vesk::standalone
