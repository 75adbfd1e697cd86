// A JACK test client for the standalone application: plays a click train (or a tone) into the
// application's inputs and records its outputs, through two clients of its own ("vesk_probe_play"
// feeds the application, "vesk_probe_rec" takes its output), so that JACK runs the three in one
// cycle, in order, and a sample recorded at frame f answers the sample played at frame f minus
// the application's latency. It prints what it measured, one "key=value" a line; the calling
// script judges it.
//
// Usage: vesk_jack_probe [options]
//   --client NAME        the application's JACK client (Vesk)
//   --seconds S          how long to record (3)
//   --clicks MS          one click every MS milliseconds, from 200 ms on (500)
//   --tone HZ FROM TO    instead of clicks, a sine of HZ from FROM to TO ms
//   --note N ON OFF      sends MIDI note N (velocity 127) at ON ms and its note-off at OFF ms
//                        through the ALSA sequencer to the application's port "MIDI In"
//   --windows A B ...    prints the highest level in each window [A, B) ms of the recording
//   --wait S             how long to wait for the application's ports (20)
//   --dump FILE          writes the recording (left channel, 32-bit floats) to FILE
// A cycle the server skipped leaves frames unrecorded (missed_frames); a click whose period holds
// such a gap is marked (gap=1), and the caller leaves it out.
// Exit status: 0 measured, 1 failed, 77 when a MIDI note was asked for and the system has no
// sequencer (/dev/snd/seq).

#include <jack/jack.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float clickLevel = 0.5f;

struct Options
{
    std::string client = "Vesk";
    double seconds = 3.0;
    double clickMs = 500.0;
    double toneHz = 0.0, toneFromMs = 0.0, toneToMs = 0.0;
    int note = -1;
    double noteOnMs = 0.0, noteOffMs = 0.0;
    std::vector<double> windows;
    double waitSeconds = 20.0;
    std::string dump;
};

struct Probe
{
    Options options;
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    double rate = 48000.0;

    std::atomic<bool> armed { false };
    std::atomic<bool> started { false };
    std::atomic<jack_nframes_t> startFrame { 0 };
    std::atomic<long> playedFrames { 0 };
    std::atomic<long> recordedFrames { 0 };
    std::atomic<int> xruns { 0 };
    std::vector<float> left, right;
    std::vector<char> written; // frames the recorder got: a cycle the server skipped leaves a gap

    float stimulus (long t) const
    {
        if (options.toneHz > 0.0)
        {
            const auto ms = (double) t * 1000.0 / rate;

            if (ms < options.toneFromMs || ms >= options.toneToMs)
                return 0.0f;

            return 0.25f * (float) std::sin (2.0 * M_PI * options.toneHz * (double) t / rate);
        }

        const auto first = (long) std::lround (0.2 * rate);
        const auto period = (long) std::lround (options.clickMs * rate / 1000.0);
        return t >= first && (t - first) % period == 0 ? clickLevel : 0.0f;
    }

    static int play (jack_nframes_t n, void* arg)
    {
        auto& p = *static_cast<Probe*> (arg);
        auto* l = static_cast<float*> (jack_port_get_buffer (p.outs[0], n));
        auto* r = static_cast<float*> (jack_port_get_buffer (p.outs[1], n));
        const auto frame = jack_last_frame_time (p.player);

        if (p.armed.load() && ! p.started.load())
        {
            p.startFrame.store (frame);
            p.started.store (true);
        }

        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const auto t = p.started.load() ? (long) (jack_nframes_t) (frame + i - p.startFrame.load()) : -1;
            l[i] = r[i] = t >= 0 ? p.stimulus (t) : 0.0f;
        }

        if (p.started.load())
            p.playedFrames.store ((long) (jack_nframes_t) (frame + n - p.startFrame.load()));

        return 0;
    }

    static int record (jack_nframes_t n, void* arg)
    {
        auto& p = *static_cast<Probe*> (arg);

        if (! p.started.load())
            return 0;

        const auto* l = static_cast<const float*> (jack_port_get_buffer (p.ins[0], n));
        const auto* r = static_cast<const float*> (jack_port_get_buffer (p.ins[1], n));
        const auto frame = jack_last_frame_time (p.recorder);

        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const auto t = (long) (jack_nframes_t) (frame + i - p.startFrame.load());

            if (t >= 0 && t < (long) p.left.size())
            {
                p.left[(size_t) t] = l[i];
                p.right[(size_t) t] = r[i];
                p.written[(size_t) t] = 1;
                p.recordedFrames.store (std::max (p.recordedFrames.load(), t + 1));
            }
        }

        return 0;
    }

    /** Counts the server's late cycles while the recording runs (for the record: a late cycle
        still runs every client in order; one the server skipped shows in missed_frames). */
    static int xrun (void* arg)
    {
        auto& p = *static_cast<Probe*> (arg);

        if (p.started.load())
            ++p.xruns;

        return 0;
    }
};

bool waitForPort (jack_client_t* client, const std::string& name, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

    while (jack_port_by_name (client, name.c_str()) == nullptr)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    return true;
}

/** The application's sequencer port, and a port of ours connected to it. */
struct MidiSender
{
    snd_seq_t* seq = nullptr;
    int port = -1;

    ~MidiSender()
    {
        if (seq != nullptr)
            snd_seq_close (seq);
    }

    /** 77 without a sequencer, 1 when the application's port is not there, else 0. */
    int open (const std::string& clientName, double waitSeconds)
    {
        if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        {
            seq = nullptr;
            std::printf ("error=no ALSA sequencer (/dev/snd/seq)\n");
            return 77;
        }

        snd_seq_set_client_name (seq, "vesk_probe_midi");
        port = snd_seq_create_simple_port (seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (waitSeconds);

        for (;;)
        {
            int client = -1, clientPort = -1;

            if (findPort (clientName, "MIDI In", client, clientPort) && snd_seq_connect_to (seq, port, client, clientPort) == 0)
                return 0;

            if (std::chrono::steady_clock::now() > end)
            {
                std::printf ("error=no sequencer port \"MIDI In\" of client %s\n", clientName.c_str());
                return 1;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    /** The sequencer client of that name and its port of that name. */
    bool findPort (const std::string& clientName, const std::string& portName, int& client, int& clientPort)
    {
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_alloca (&clientInfo);
        snd_seq_port_info_alloca (&portInfo);
        snd_seq_client_info_set_client (clientInfo, -1);

        while (snd_seq_query_next_client (seq, clientInfo) >= 0)
        {
            if (clientName != snd_seq_client_info_get_name (clientInfo))
                continue;

            client = snd_seq_client_info_get_client (clientInfo);
            snd_seq_port_info_set_client (portInfo, client);
            snd_seq_port_info_set_port (portInfo, -1);

            while (snd_seq_query_next_port (seq, portInfo) >= 0)
            {
                if (portName == snd_seq_port_info_get_name (portInfo))
                {
                    clientPort = snd_seq_port_info_get_port (portInfo);
                    return true;
                }
            }
        }

        return false;
    }

    void send (int note, bool on)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear (&ev);
        snd_seq_ev_set_source (&ev, port);
        snd_seq_ev_set_subs (&ev);
        snd_seq_ev_set_direct (&ev);

        if (on)
            snd_seq_ev_set_noteon (&ev, 0, note, 127);
        else
            snd_seq_ev_set_noteoff (&ev, 0, note, 0);

        snd_seq_event_output_direct (seq, &ev);
    }
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a (argv[i]);
        const auto need = [&] (int count)
        { return i + count < argc; };
        const auto number = [&]
        { return std::atof (argv[++i]); };

        if (a == "--client" && need (1))
            o.client = argv[++i];
        else if (a == "--seconds" && need (1))
            o.seconds = number();
        else if (a == "--clicks" && need (1))
            o.clickMs = number();
        else if (a == "--tone" && need (3))
        {
            o.toneHz = number();
            o.toneFromMs = number();
            o.toneToMs = number();
        }
        else if (a == "--note" && need (3))
        {
            o.note = (int) number();
            o.noteOnMs = number();
            o.noteOffMs = number();
        }
        else if (a == "--wait" && need (1))
            o.waitSeconds = number();
        else if (a == "--dump" && need (1))
            o.dump = argv[++i];
        else if (a == "--windows")
        {
            while (i + 2 < argc && argv[i + 1][0] != '-')
            {
                o.windows.push_back (number());
                o.windows.push_back (number());
            }
        }
        else
            return false;
    }

    return o.seconds > 0.0 && o.clickMs > 0.0;
}

/** For each click: where its dry copy and its echo came out, and what was left after them. */
void reportClicks (const Probe& p, long recorded)
{
    const auto period = (long) std::lround (p.options.clickMs * p.rate / 1000.0);
    const auto first = (long) std::lround (0.2 * p.rate);
    const auto ms = [&p] (double m)
    { return (long) std::lround (m * p.rate / 1000.0); };

    int index = 0;

    for (auto click = first; click + period <= recorded; click += period, ++index)
    {
        const auto level = [&p] (long i)
        { return std::max (std::abs (p.left[(size_t) i]), std::abs (p.right[(size_t) i])); };
        const auto loudest = [&] (long from, long to)
        {
            auto best = from;

            for (auto i = from; i < to; ++i)
                if (level (i) > level (best))
                    best = i;

            return best;
        };

        // The dry copy: the loudest sample within 100 ms; the echo: the loudest from 20 ms after
        // it to 50 ms before the next click's dry copy could come.
        const auto dry = loudest (click, click + ms (100));
        const auto echoFrom = dry + ms (20), echoTo = std::min (recorded, click + period + (dry - click) - ms (50));
        const auto echo = echoFrom < echoTo ? loudest (echoFrom, echoTo) : dry;

        // The rest: everything from 50 ms after the echo on.
        float rest = 0.0f;

        for (auto i = echo + ms (50); i < echoTo; ++i)
            rest = std::max (rest, level (i));

        // The output stage's filters spread a click over a few samples: where its energy is
        // centred, and how much of it lies further than 8 samples from the loudest one.
        double energy = 0.0, moment = 0.0, all = 0.0;

        for (auto i = click; i < std::min (recorded, click + ms (100)); ++i)
        {
            const auto e = (double) level (i) * (double) level (i);
            all += e;

            if (std::abs (i - dry) <= 8)
            {
                energy += e;
                moment += e * (double) (i - click);
            }
        }

        // A cycle the server skipped between the click and its echo shifts what comes after it.
        const auto gap = std::count (p.written.begin() + click, p.written.begin() + click + period, 0) > 0;

        std::printf ("click=%d gap=%d dry=%ld dry_centre=%.3f dry_outside=%.2e dry_level=%.6f echo=%ld echo_level=%.6f rest_level=%.7f\n",
                     index,
                     gap ? 1 : 0,
                     dry - click,
                     energy > 0.0 ? moment / energy : 0.0,
                     all > 0.0 ? 1.0 - energy / all : 0.0,
                     (double) level (dry),
                     echo - dry,
                     (double) level (echo),
                     (double) rest);
    }
}
} // namespace

int main (int argc, char** argv)
{
    Probe p;

    if (! parse (argc, argv, p.options))
    {
        std::fprintf (stderr, "usage: vesk_jack_probe [--client NAME] [--seconds S] [--clicks MS] [--tone HZ FROM TO] [--note N ON OFF] [--windows A B ...] [--wait S]\n");
        return 1;
    }

    jack_status_t status {};
    p.player = jack_client_open ("vesk_probe_play", JackNoStartServer, &status);
    p.recorder = jack_client_open ("vesk_probe_rec", JackNoStartServer, &status);

    if (p.player == nullptr || p.recorder == nullptr)
    {
        std::printf ("error=no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    p.rate = jack_get_sample_rate (p.player);
    const auto total = (size_t) std::lround (p.options.seconds * p.rate);
    p.left.assign (total, 0.0f);
    p.right.assign (total, 0.0f);
    p.written.assign (total, 0);

    for (int c = 0; c < 2; ++c)
    {
        p.outs[c] = jack_port_register (p.player, ("out_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        p.ins[c] = jack_port_register (p.recorder, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (p.player, Probe::play, &p);
    jack_set_process_callback (p.recorder, Probe::record, &p);
    jack_set_xrun_callback (p.player, Probe::xrun, &p);

    MidiSender midi;

    if (p.options.note >= 0)
        if (const auto result = midi.open (p.options.client, p.options.waitSeconds); result != 0)
            return result;

    if (jack_activate (p.player) != 0 || jack_activate (p.recorder) != 0)
    {
        std::printf ("error=cannot activate the clients\n");
        return 1;
    }

    const auto& app = p.options.client;

    for (int c = 1; c <= 2; ++c)
    {
        const auto in = app + ":in_" + std::to_string (c), out = app + ":out_" + std::to_string (c);

        if (! waitForPort (p.player, in, p.options.waitSeconds) || ! waitForPort (p.player, out, p.options.waitSeconds))
        {
            std::printf ("error=no port %s or %s\n", in.c_str(), out.c_str());
            return 1;
        }

        if (jack_connect (p.player, jack_port_name (p.outs[c - 1]), in.c_str()) != 0
            || jack_connect (p.recorder, out.c_str(), jack_port_name (p.ins[c - 1])) != 0)
        {
            std::printf ("error=cannot connect to %s\n", app.c_str());
            return 1;
        }
    }

    p.armed.store (true);
    bool noteOn = false, noteOff = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (p.options.seconds * 3.0 + 10.0);

    while (p.recordedFrames.load() < (long) total)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::printf ("error=recorded %ld of %zu frames in time\n", p.recordedFrames.load(), total);
            return 1;
        }

        const auto playedMs = (double) p.playedFrames.load() * 1000.0 / p.rate;

        if (p.options.note >= 0 && ! noteOn && playedMs >= p.options.noteOnMs)
        {
            midi.send (p.options.note, true);
            noteOn = true;
        }

        if (p.options.note >= 0 && noteOn && ! noteOff && playedMs >= p.options.noteOffMs)
        {
            midi.send (p.options.note, false);
            noteOff = true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    jack_deactivate (p.player);
    jack_deactivate (p.recorder);

    std::printf ("rate=%.0f\nperiod=%u\nxruns=%d\nmissed_frames=%ld\n",
                 p.rate,
                 (unsigned) jack_get_buffer_size (p.player),
                 p.xruns.load(),
                 (long) std::count (p.written.begin(), p.written.end(), 0));
    jack_client_close (p.player);
    jack_client_close (p.recorder);

    const auto recorded = (long) total;

    if (! p.options.dump.empty())
        if (auto* f = std::fopen (p.options.dump.c_str(), "wb"))
        {
            std::fwrite (p.left.data(), sizeof (float), p.left.size(), f);
            std::fclose (f);
        }

    if (p.options.toneHz <= 0.0)
        reportClicks (p, recorded);

    for (size_t w = 0; w + 1 < p.options.windows.size(); w += 2)
    {
        const auto from = std::clamp ((long) std::lround (p.options.windows[w] * p.rate / 1000.0), 0L, recorded);
        const auto to = std::clamp ((long) std::lround (p.options.windows[w + 1] * p.rate / 1000.0), from, recorded);
        float peak = 0.0f;

        for (auto i = from; i < to; ++i)
            peak = std::max ({ peak, std::abs (p.left[(size_t) i]), std::abs (p.right[(size_t) i]) });

        std::printf ("window=%g-%g level=%.7f\n", p.options.windows[w], p.options.windows[w + 1], (double) peak);
    }

    return 0;
}
