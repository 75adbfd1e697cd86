// Shape files: loadShape (file reader and parser) and the shape writer.

#include "FuzzSupport.h"

#include "model/SafeFileWriter.h"
#include "model/StoryShapeFiles.h"

#include <cmath>

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size);
} // namespace

// Registers fuzzOneInput as this binary's target. Expanded inputs are capped at the library-file
// limit.
const vesk::fuzz::Target vesk::fuzz::target { vesk::fuzz::ExpandedInput::libraryFileLimit, false, fuzzOneInput };

namespace
{
int fuzzOneInput (const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;

    // The file is written before either reader runs, so loadShape reads exactly the bytes that
    // parseShapeText gets as text.
    writeBytes (vesk::shapesFolder().getChildFile ("input.shape"), data, size);

    float parsed[128], loaded[128];
    // Both pairs start at 7, outside every valid range. The range checks below and the equality
    // check after a successful load can then show that each reader writes tilt and curve on every
    // path.
    float parsedTilt = 7.0f, parsedCurve = 7.0f, tilt = 7.0f, curve = 7.0f;
    const auto parsedOk = vesk::parseShapeText (textOf (data, size), parsed, &parsedTilt, &parsedCurve);
    const auto loadedOk = vesk::loadShape ("input", loaded, &tilt, &curve);

    // The file reader must accept exactly what the text parser accepts, with one exception: a file
    // larger than maxLibraryFileBytes is refused even when its text would parse.
    VESK_FUZZ_CHECK (loadedOk == (parsedOk && size <= vesk::maxLibraryFileBytes), "the file load and the text parser disagree");
    VESK_FUZZ_CHECK (std::isfinite (tilt) && tilt >= -1.0f && tilt <= 1.0f, "tilt " + juce::String (tilt));
    VESK_FUZZ_CHECK (std::isfinite (curve) && curve >= 0.2f && curve <= 5.0f, "curve " + juce::String (curve));

    // Null tilt and curve pointers are allowed.
    float withoutShaper[128];
    // Passing null for tilt and curve must not change whether the load succeeds.
    VESK_FUZZ_CHECK (vesk::loadShape ("input", withoutShaper, nullptr, nullptr) == loadedOk, "null tilt and curve pointers");

    if (! loadedOk)
    {
        // A refused load resets tilt and curve to 0 and 1 rather than leaving the sentinel 7 in
        // place.
        VESK_FUZZ_CHECK (tilt == 0.0f && curve == 1.0f, "a refused shape still set tilt or curve");
        checkHomeIsTidy();
        return 0;
    }

    VESK_FUZZ_CHECK (tilt == parsedTilt && curve == parsedCurve, "tilt and curve differ between file and text");

    for (int i = 0; i < 128; ++i)
    {
        VESK_FUZZ_CHECK (std::isfinite (loaded[i]) && loaded[i] >= 0.0f && loaded[i] <= 1.0f, "point " + juce::String (i) + " = " + juce::String (loaded[i]));
        // All three reads of the same file must agree point by point: the parser, the load with
        // tilt and curve, and the load without them.
        VESK_FUZZ_CHECK (loaded[i] == parsed[i] && loaded[i] == withoutShaper[i], "point " + juce::String (i) + " differs between readers");
    }

    // Saved and loaded again, every value comes back exactly.
    VESK_FUZZ_CHECK (vesk::saveShapeFile ("Saved Fuzz", loaded, 128, tilt, curve), "the shape could not be saved");

    float again[128];
    float againTilt = 0.0f, againCurve = 0.0f;
    VESK_FUZZ_CHECK (vesk::loadShape ("Saved Fuzz", again, &againTilt, &againCurve), "a saved shape does not load");

    for (int i = 0; i < 128; ++i)
        VESK_FUZZ_CHECK (vesk::fuzz::sameFloat (again[i], loaded[i]), "point " + juce::String (i) + " after saving: " + juce::String (loaded[i], 9) + " -> " + juce::String (again[i], 9));

    VESK_FUZZ_CHECK (vesk::fuzz::sameFloat (againTilt, tilt) && vesk::fuzz::sameFloat (againCurve, curve), "tilt or curve after saving");
    // Saving must also make the shape visible to listShapes under the same name.
    VESK_FUZZ_CHECK (vesk::listShapes().contains ("Saved Fuzz"), "a saved shape is not listed");
    checkHomeIsTidy();
    return 0;
}
} // namespace
