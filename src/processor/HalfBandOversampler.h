#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace vesk
{

/** The output stage's oversampler: the framework's 2x half-band polyphase IIR filter (one stage) or its
    4x half-band equiripple FIR filters (two stages), both at maximum quality with integer latency, with
    the same coefficients, latency and roundings as juce::dsp::Oversampling, but computed over whole
    blocks: the FIR stages work on several output samples at once and the IIR stage runs both channels
    and both polyphase paths side by side.

    prepare() allocates; reset(), processUp() and processDown() never allocate or lock. */
class HalfBandOversampler
{
public:
    enum class Kind
    {
        iir2x,
        fir4x
    };

    static constexpr int maxChannels = 2;

    /** Designs the filters and sizes every buffer for blocks of up to maxBlock samples. */
    void prepare (Kind kind, int numChannels, int maxBlock);
    void reset() noexcept;

    bool isPrepared() const noexcept { return maxInput > 0; }
    int getFactor() const noexcept { return kind == Kind::fir4x ? 4 : 2; }
    int getNumChannels() const noexcept { return channels; }

    /** The framework's integer latency of this arrangement, in samples at the base rate. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Up-samples channels x n samples (channels <= getNumChannels(), n <= maxBlock). Returns one
        pointer per channel to factor x n samples, which may be changed in place before processDown. */
    float* const* processUp (const float* const* input, int numChannels, int n) noexcept;

    /** Down-samples the up-sampled block of the last processUp into output (channels x n samples). */
    void processDown (float* const* output, int numChannels, int n) noexcept;

    /** Up- and down-samples io in place in one pass: the same as processUp followed by processDown
        with the up-sampled block left as it is, where every up-sampled sample lies within
        +-untouchedWithin (the range in which the caller would change nothing). Returns false and
        changes nothing where one lies beyond it, and where no one-pass form exists (4x, one channel):
        the caller then runs the two steps. */
    bool processUpDown (float* const* io, int numChannels, int n, float untouchedWithin) noexcept;

private:
    /** One 2x stage of the equiripple half-band FIR: every second tap is zero, the centre tap is the
        only odd one, so each output is a sum over pairs of inputs. */
    struct FirStage
    {
        std::vector<float> upTaps, downTaps; // the even-indexed taps below the centre
        float upCentre = 0.0f, downCentre = 0.0f;
        int upHistory = 0, downHistory = 0, downOddDelay = 0;
        std::array<std::vector<float>, maxChannels> upLine, downEvenLine, downOddLine;
        std::array<std::vector<float>, maxChannels> output; // the up-sampled block (2 x input)
        int maxInput = 0;

        void prepare (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int numChannels, int maxInputSamples);
        void reset() noexcept;
        void up (const float* input, int channel, int n) noexcept;
        void down (float* out, int channel, int n) noexcept;
    };

    struct ThiranDelay;

    /** The 2x polyphase allpass IIR stage. Four lanes run side by side: the direct and the delayed
        path of each channel (lanes 0 and 1 for channel 0, 2 and 3 for channel 1). */
    struct IirStage
    {
        static constexpr int lanes = 4;
        using Lanes = std::array<float, lanes>;

        struct Direction
        {
            std::vector<Lanes> coefficients; // per shared stage: both paths' coefficients, twice
            std::vector<float> extraDirect; // direct-path stages beyond the delayed path's count
            std::vector<Lanes> state;
            std::vector<std::array<float, maxChannels>> extraState;
            /** The second channel's state, kept aside while a one-channel block runs. */
            struct Held
            {
                std::array<std::array<float, 2>, 16> shared {};
                std::array<float, 16> extra {};
            };

            void design (float transition, float stopband);
            void reset() noexcept;
            Held holdSecondChannel() const noexcept;
            void finishBlock (const Held& held, int numChannels) noexcept;
        };

        Direction upward, downward;
        std::array<float, maxChannels> downDelay {};
        std::array<std::vector<float>, maxChannels> output; // the up-sampled block (2 x input)
        std::vector<float> passLanes; // upDown's lanes: the up-sampled ones, the delay's input and output
        int passCapacity = 0;

        void prepare (int numChannels, int maxInputSamples);
        void reset() noexcept;
        void up (const float* const* input, int numChannels, int n) noexcept;
        void down (float* const* out, int numChannels, int n) noexcept;
        /** compensation: the delay compensation to run in the same pass (its fraction not 0, both
            channels at the same lag), or nullptr. */
        bool upDown (float* const* io, int n, float untouchedWithin, ThiranDelay* compensation) noexcept;
    };

    /** The framework's fractional-delay compensation (Thiran allpass) that makes the latency whole. */
    struct ThiranDelay
    {
        float fraction = 0.0f, alpha = 0.0f;
        int whole = 0;
        bool active = false;
        std::array<std::array<float, 9>, maxChannels> line {};
        std::array<int, maxChannels> writePos {}, readPos {};
        std::array<float, maxChannels> state {};

        void setDelay (float delay) noexcept;
        void reset() noexcept;
        /** The first numChannels channels (at most two), side by side. */
        void process (float* const* samples, int numChannels, int n) noexcept;

        /** How old (0: the newest) the older of the two inputs is that a channel's next output reads. */
        int lag (int channel) const noexcept;
        /** Writes a channel's last nine inputs, oldest first, to straight[0], straight[stride], ... */
        void layOut (int channel, float* straight, int stride) const noexcept;
        /** Takes n new samples: the channel's last nine inputs are now at newest[0], newest[stride], ...
            (oldest first) and its last output was lastOutput. */
        void advance (int channel, const float* newest, int stride, int n, float lastOutput) noexcept;
    };

    Kind kind = Kind::iir2x;
    int channels = 1;
    int maxInput = 0;
    float latency = 0.0f;
    FirStage fir1, fir2;
    IirStage iir;
    ThiranDelay delay;
    std::array<float*, maxChannels> upPointers {};
};

} // namespace vesk
