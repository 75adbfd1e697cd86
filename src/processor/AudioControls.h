#pragma once

namespace vesk
{

/** What the editor asks of the audio side: the freeze pads, an engine reset (PANIC), a fresh DSP
    peak, and whether an editor is open (the audio thread computes display values only then).
    LiveAudioControls implements it; the processor owns one.

    Message thread. */
class AudioControls
{
public:
    virtual ~AudioControls() = default;

    static constexpr int numFreezePads = 6;

    virtual void captureFreezePad (int pad) = 0;
    virtual void clearFreezePad (int pad) = 0;
    virtual void clearAllFreezePads() = 0;
    virtual bool isFreezePadFilled (int pad) const noexcept = 0;
    /** A pad held down in the editor sounds as if its MIDI note were held. */
    virtual void setPadAuditioned (int pad, bool held) noexcept = 0;

    /** Asks the audio thread to reset the engines (PANIC). */
    virtual void requestEngineReset() noexcept = 0;
    /** Starts the DSP load's peak afresh. */
    virtual void resetDspPeak() noexcept = 0;

    /** An editor opened or closed; the audio thread computes display values only while one is open. */
    virtual void editorOpened() noexcept = 0;
    virtual void editorClosed() noexcept = 0;
};

} // namespace vesk
