/*
 * Pure drawing and text rules for the editor, each a free function with no shared state: read-outs
 * built from parameter and engine values, the geometry of the gain-reduction meter and help card,
 * and the pixel work of sharpening a mask and making the film grain. Every function guards its
 * inputs (non-finite floats, empty rectangles, tiny or wrong-format images) and returns a neutral
 * result instead of failing. The grain is deterministic: its seed and draw order fix every pixel,
 * so the same size always gives the same image.
 */
#include "ContentPaintRules.h"

#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"

#include <array>
#include <cmath>
#include <limits>

namespace vesk
{

namespace
{
// Built once on first use and shared by the engine and stereo status texts; the bytes are read as
// UTF-8 so the separator survives on every platform.
const juce::String& dotSeparator()
{
    static const juce::String text = juce::String::fromUTF8 (" \xc2\xb7 ");
    return text;
}
} // namespace

float hairlineWidth (float physicalScale) noexcept
{
    // A non-finite scale falls back to 1, and a scale below 0.5 is raised to 0.5, which keeps the
    // division away from zero.
    const auto s = std::isfinite (physicalScale) ? juce::jmax (0.5f, physicalScale) : 1.0f;
    // At least one whole device pixel, given back in design units: at scale 1.5 round gives 2, so
    // the line is 2 / 1.5 = 1.333 units wide; at scale 2 it is 1 / 2... wait, 2 / 2 = 1 unit.
    return (float) juce::jmax (1, juce::roundToInt (s)) / s;
}

juce::String engineStatusText (bool bypassed, float fftSizeRaw, int latencySamples, double sampleRate)
{
    if (bypassed)
        return "BYPASSED";

    static const char* sizes[] = { "2048", "1024", "512", "MULTI" };
    // The raw value is truncated, not rounded, before clamping: 1.7 picks index 1, "1024"; a NaN
    // picks index 0.
    const int index = std::isfinite (fftSizeRaw) ? juce::jlimit (0, 3, (int) fftSizeRaw) : 0;
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // For example, 1024 samples at 48000 Hz give 21.3333 ms, which %g prints as "21.3333".
    const double ms = (double) latencySamples * 1000.0 / rate;

    return juce::String (sizes[index]) + dotSeparator() + juce::String::formatted ("%g", ms) + " MS";
}

juce::String meterCaptionText (float hold)
{
    const float h = std::isfinite (hold) ? juce::jlimit (0.0f, 1.0f, hold) : 0.0f;
    // 0 maps to -48 dB and 1 to +6 dB; hold 0.8 gives -4.8 dB. The "-inf" cut at -47.5 dB sits at
    // a hold of about 0.009.
    const float db = h * 54.0f - 48.0f;

    if (db <= -47.5f)
        return "-inf";

    // Rounded first, so a peak just under 0 dB reads "0.0", not "-0.0".
    const float rounded = std::round (db * 10.0f) / 10.0f;
    return juce::String (rounded == 0.0f ? 0.0f : rounded, 1);
}

juce::String stereoStatusText (const ParameterServices& parameters)
{
    juce::StringArray parts;

    // Returns the parameter only when its plain value rounds to a non-zero number, so a toggle or
    // choice at index 0 counts as off and a missing parameter is skipped.
    const auto isOn = [&parameters] (ParamId id) -> juce::RangedAudioParameter* {
        auto* p = parameters.parameter (id);
        if (p == nullptr)
            return nullptr;
        const auto plain = p->convertFrom0to1 (p->getValue());
        return juce::roundToInt (plain) != 0 ? p : nullptr;
    };

    if (auto* p = isOn (ParamId::stereomode))
        parts.add (p->getCurrentValueAsText().toUpperCase());

    // Only the number before the first space is kept: a read-out of "120 Hz" adds "<120".
    if (auto* p = isOn (ParamId::monofreq))
        parts.add ("<" + p->getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false));

    if (isOn (ParamId::monoguard) != nullptr)
        parts.add ("GRD");

    if (isOn (ParamId::transwidth) != nullptr)
        parts.add ("TR");

    return parts.joinIntoString (dotSeparator());
}

float gainReductionY (juce::Rectangle<float> r, float db) noexcept
{
    // The dB value is clamped to 0..12 before scaling, so markers outside that range pin to the
    // top or bottom edge.
    return r.getY() + juce::jlimit (0.0f, 1.0f, db / 12.0f) * r.getHeight();
}

juce::Rectangle<float> gainReductionBar (juce::Rectangle<float> r, bool limiterOn, float reductionDb) noexcept
{
    // Written as a negated greater-than so that a NaN reduction also yields no bar.
    if (! limiterOn || ! (reductionDb > 0.05f) || r.isEmpty())
        return {};

    const float f = juce::jlimit (0.0f, 1.0f, reductionDb / 12.0f);
    // For example, 3 dB in a 40-unit-tall rectangle gives 10 units; 0.1 dB would give 0.33 units,
    // raised to the 2-unit minimum.
    return r.withHeight (juce::jmax (f * r.getHeight(), 2.0f));
}

void unsharpMask (juce::Image& image, float amount)
{
    if (! image.isValid() || image.getFormat() != juce::Image::SingleChannel || image.getWidth() < 3
        || image.getHeight() < 3)
        return;

    const int w = image.getWidth(), h = image.getHeight();
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    // The original pixels are kept apart from the horizontal pass, because the final write
    // overwrites the image while later pixels still need the unsharpened values.
    std::vector<int> original ((size_t) (w * h)), across ((size_t) (w * h));

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            original[(size_t) (y * w + x)] = *data.getPixelPointer (x, y);

    const auto at = [w] (const std::vector<int>& v, int x, int y) { return v[(size_t) (y * w + x)]; };

    // Horizontal [1 2 1] / 4 pass with edge pixels repeated; integer division truncates.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            across[(size_t) (y * w + x)] = (at (original, juce::jmax (0, x - 1), y) + 2 * at (original, x, y)
                                            + at (original, juce::jmin (w - 1, x + 1), y))
                                           / 4;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Vertical pass over the horizontal result completes the separable blur.
            const int blurred = (at (across, x, juce::jmax (0, y - 1)) + 2 * at (across, x, y)
                                 + at (across, x, juce::jmin (h - 1, y + 1)))
                                / 4;
            const int o = at (original, x, y);
            // The difference from the blur is scaled by amount and added back. With amount 1, a
            // pixel of 120 over a blur of 100 becomes 140; the result is clamped to a byte.
            const int sharpened = o + (int) std::round ((float) (o - blurred) * amount);
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, sharpened);
        }
}

juce::Image buildGrain (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    // The pixel of every alpha, white and black, as setPixelColour writes it (premultiplied).
    std::array<juce::PixelARGB, 256> white, black;

    // A lookup table per alpha, so the pixel loop only picks entries and never builds a colour per
    // pixel.
    for (int a = 0; a < 256; ++a)
    {
        white[(size_t) a] = juce::Colours::white.withAlpha ((juce::uint8) a).getPixelARGB();
        black[(size_t) a] = juce::Colours::black.withAlpha ((juce::uint8) a).getPixelARGB();
    }

    // juce::Random's generator and nextFloat, inline: two numbers a pixel.
    auto seed = (juce::uint64) grainSeed;
    const auto nextFloat = [&seed]
    {
        // The state is masked to 48 bits after each step, and the float is made from its upper 32
        // bits.
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        const auto result = (float) (juce::uint32) (seed >> 16) / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
        // A result that rounds up to exactly 1 is pulled just below it, keeping every draw in [0,
        // 1).
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    };

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        auto* pixel = data.getLinePointer (y);

        for (int x = 0; x < width; ++x, pixel += data.pixelStride)
        {
            const float u1 = nextFloat();
            // Two draws per pixel in row order. Changing the order or the number of draws changes
            // every later pixel of the grain.
            const float d = u1 - nextFloat();
            // |d| is below 1, so alpha stays under 15.3 and rounds to at most 15. For example, d =
            // 0.5 gives 7.65, rounded to 8, drawn white.
            const float alpha = std::abs (d) * 0.06f * 255.0f;

            // Rounded halves away from zero, as std::round does (the fraction of a float this small is exact).
            const int whole = (int) alpha;
            const auto a = (size_t) juce::jlimit (0, 255, whole + (alpha - (float) whole >= 0.5f ? 1 : 0));
            *reinterpret_cast<juce::PixelARGB*> (pixel) = d >= 0.0f ? white[a] : black[a];
        }
    }

    return image;
}

juce::String helpTextFor (const juce::String& sectionTitle)
{
    static const char* const table[][2] = {
        { "DELAY", "Shape the echo: time, tilt, curve. Each lane's AMOUNT lives on the canvas row." },
        { "TONE & FEEDBACK", "Drive + diffusion in the loop, plus lo/hi cut on the wet." },
        { "SHIMMER", "Spectral pitch in the tail; FORMANT shifts the timbre independently of pitch." },
        { "KEY", "Snap the tail to a key/scale - MAN / AUTO / MIDI." },
        { "STEREO", "Widen + place: spread character + width." },
        { "MOTION", "Curve-LFO + input envelope animate the drawn curves." },
        { "LANE", "Morph A>B per lane, SET B captures the target, RESET, storyboard." },
        { "OUTPUT", "Final trim + limiter gain-reduction meter." },
    };

    // Matching is exact and case-sensitive, so a title must be spelt as in the table.
    for (const auto& row : table)
        if (sectionTitle == row[0])
            return row[1];

    return {};
}

juce::Rectangle<int> helpCardBounds (juce::Rectangle<int> area) noexcept
{
    // For example, an area 300 wide at x 0 gives a card 170 wide at x 65; an area 100 wide gives a
    // card 92 wide at x 4.
    const int cw = juce::jmin (170, area.getWidth() - 8);
    // The 44-unit height is fixed and centred vertically: an area 100 tall at y 0 places the card
    // at y 28.
    return { area.getX() + (area.getWidth() - cw) / 2, area.getY() + (area.getHeight() - 44) / 2, cw, 44 };
}

} // namespace vesk
