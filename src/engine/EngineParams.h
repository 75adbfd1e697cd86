#pragma once

#include "EngineFieldRanges.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace vesk
{

namespace engineRange
{
/** A field's storage: the element type, or an array of count of them. */
template <typename T, int Count>
struct FieldStorage
{
    using Type = T[(size_t) Count];
};

template <typename T>
struct FieldStorage<T, 1>
{
    using Type = T;
};
} // namespace engineRange

/** The block of engine parameters that the audio callback fills once per block and hands to every running
    engine: the rows of engine/EngineFields.def in their order, each with its default (the engine's neutral
    start value). Four-byte entries; one-byte flags in a row share one. */
struct EngineParams
{
#define VESK_LIST(...) __VA_ARGS__
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) \
    engineRange::FieldStorage<type, count>::Type name { VESK_LIST initial };
#include "EngineFields.def"
#undef VESK_ENGINE_FIELD
#undef VESK_LIST
};

static_assert (sizeof (EngineParams) % 4 == 0, "EngineParams is made of four-byte entries");
static_assert (std::is_trivially_copyable_v<EngineParams>, "engines copy and compare blocks byte for byte");

/** The block's fields by name, for code that walks every field (the clamps, tests). */
enum class EngineField : int
{
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source) name,
#include "EngineFields.def"
#undef VESK_ENGINE_FIELD
};

/** One row of engine/EngineFields.def as data. */
struct EngineFieldInfo
{
    EngineField field;
    const char* name;
    size_t offset; // bytes from the start of the block
    size_t elementBytes;
    int count;
    bool isFloat;
    engineRange::Kind range;
    float lo, hi; // the range's limits (infinite where there is none)
};

inline constexpr EngineFieldInfo engineFields[] = {
#define VESK_ENGINE_FIELD(type, name, count, initial, range, source)                                               \
    { EngineField::name, #name, offsetof (EngineParams, name), sizeof (type), count, std::is_same_v<type, float>, \
      decltype (engineRange::range)::kind, (float) engineRange::range.lo, (float) engineRange::range.hi },
#include "EngineFields.def"
#undef VESK_ENGINE_FIELD
};

constexpr int numEngineFields = (int) std::size (engineFields);

/** Four-byte entries of the block. */
constexpr int numEngineParamEntries = (int) (sizeof (EngineParams) / 4);

/** Motion-matrix sources and destinations: entry modSource * modMatrixDestinations + modDestination of modMatrix. */
enum ModSource : int
{
    modSourceLfo1 = 0,
    modSourceLfo2 = 1,
    modSourceEnv = 2
};

enum ModDestination : int
{
    modDelay = 0,
    modFeedback = 1,
    modShimmer = 2,
    modLevel = 3,
    modPan = 4,
    modWidth = 5,
    modMorph = 6
};

constexpr int modMatrixSources = 3;
constexpr int modMatrixDestinations = 7;

/** The motion matrix's amounts. */
constexpr int numModAmounts = (int) std::extent_v<decltype (EngineParams::modMatrix)>;
static_assert (numModAmounts == modMatrixSources * modMatrixDestinations, "one matrix amount for each source and destination");

} // namespace vesk
