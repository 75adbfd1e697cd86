#pragma once

#include "model/LaneModel.h"
#include "processor/TavrinAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/** Stops the fuzzer with a message when an invariant does not hold. */
#define VESK_FUZZ_CHECK(condition, what)                               \
    do                                                                 \
    {                                                                  \
        if (! (condition))                                             \
            ::vesk::fuzz::fail (__FILE__, __LINE__, #condition, what); \
    } while (false)

// The entry points that libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace vesk::fuzz
{

[[noreturn]] void fail (const char* file, int line, const char* condition, const juce::String& what);

/** Points HOME at a fresh temporary folder (removed at exit), clears XDG_CONFIG_HOME and
    starts JUCE's message manager. Every fuzz target calls it from LLVMFuzzerInitialize. */
void initialiseProcess();

/** The temporary HOME of this process. */
juce::File home();

/** A file outside the application-data folder that no operation may touch. */
juce::File sentinelFile();

/** One processor per process, constructed (and prepared at 44.1 kHz / 512) on first use. */
TavrinAudioProcessor& processor();

/** processor(), put back into the state it had when this was first called (taken then), so that
    every input starts from the same state. The state is not applied again when the previous
    caller reported with processorUnchanged that it left the processor as it found it. */
TavrinAudioProcessor& processorAtBaseline();

/** getStateInformation of the processor as processorAtBaseline left it. */
const juce::MemoryBlock& baselineState();

/** Tells processorAtBaseline that the processor still holds the baseline state. */
void processorUnchanged();

/** An input that starts with the byte 0xFE is a recipe for a large one, so that mutations of
    a few bytes reach the sizes where costs show (many attributes, elements or fields, lines of
    megabytes): bytes 1 and 2 are a count n (little-endian), the rest is head 0xFF unit 0xFF
    tail (without two 0xFF bytes, all of it is the unit), and the input made is head, then the
    unit 64 n times, then tail, cut at limit bytes (or at VESK_FUZZ_EXPAND_LIMIT, which a bounded
    run sets). Any other input stays as it is. */
struct ExpandedInput
{
    /** Largest inputs made, past the readers' own limits (tests/fuzz/CMakeLists.txt gives a
        long run the same -max_len). */
    static constexpr size_t documentLimit = 4718592; // states, presets: 4 MB + 0.5 MB
    static constexpr size_t libraryFileLimit = 1258291; // stories, shapes, ui.settings: 1 MB + 0.2 MB
    static constexpr size_t favouritesLimit = 34603008; // favourites.txt: 32 MB + 1 MB
    static constexpr size_t laneTextLimit = 262144; // eight times the longest lane table text

    ExpandedInput (const uint8_t* data, size_t size, size_t limit);

    const uint8_t* data;
    size_t size;

private:
    std::vector<uint8_t> storage;
};

/** What a fuzz target gives the entry points every fuzzer shares (FuzzEntry.cpp): the largest
    input its recipes expand to (ExpandedInput), whether the process keeps a processor at its
    baseline (processorAtBaseline, made before the first input), and the check of one input. Each
    target defines it once. */
struct Target
{
    size_t inputLimit;
    bool keepsProcessor;
    int (*fuzzOneInput) (const uint8_t* data, size_t size);
};

extern const Target target;

/** The fuzz input as text the way the libraries read files (textFromFileBytes). */
juce::String textOf (const uint8_t* data, size_t size);

/** Writes the bytes to file (parents created). */
void writeBytes (const juce::File& file, const uint8_t* data, size_t size);

//==============================================================================
// Invariants

/** A state tree as the readers leave it (normaliseLoadedState): type "PARAMS", finite
    parameter values; its "CURVE" child read into scratch lane and story records as the
    processor's state reader reads it, and everything read finite and in range. No processor. */
void checkCurveParse (const juce::ValueTree& state);

/** Lane tables, flags, node curves and generators finite and in their ranges. */
void checkLaneState (const LaneState& lanes);

/** Every parameter finite and in range; lanes, node curves, generators and the storyboard
    finite and in their ranges; the Delay lane drawn. */
void checkProcessorInvariants (TavrinAudioProcessor& p);

/** getStateInformation, setStateInformation of that block and getStateInformation again
    give the same block, and the block carries a consistent preset identity. */
void checkStateRoundTrip (TavrinAudioProcessor& p);

/** Where two state blocks differ (element path, attribute, both values). */
juce::String describeDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

/** Runs the processor's timer work and one short block of a test signal and checks the output
    is finite. A changed FFT size reallocates the engines, so fuzz targets call this for a fixed
    part of their inputs only (see wantsAudioCheck). */
void checkAudioIsFinite (TavrinAudioProcessor& p);

/** True for about one input in eight, decided by the input's bytes (so a crash reproduces). */
bool wantsAudioCheck (const uint8_t* data, size_t size);

/** The processor targets parse every input but load one in processorCheckShare of them into
    the processor (with its round trips), decided by the input's bytes: a load re-uploads
    every lane and a round trip writes and reads the whole state, which would hold a target
    to a dozen inputs a second. */
constexpr uint32_t processorCheckShare = 16;
bool wantsProcessorCheck (const uint8_t* data, size_t size);

/** Nothing exists below HOME except the application-data folder with its known entries
    and the trash, no temporary file is left over, and the sentinel file is unchanged. */
void checkHomeIsTidy();

/** A line of "ui.settings" or "favourites.txt" as the format has it: text when its bytes are
    well-formed UTF-8 without a zero byte, else bytes that are kept as they are and match
    nothing. */
struct FileLine
{
    bool isText = true;
    std::string bytes;

    juce::String text() const { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }
    bool isBlank() const { return isText && text().trim().isEmpty(); }
};

/** The lines of a file's bytes: a leading UTF-8 byte-order mark dropped, split at LF, CRLF or a
    lone CR. False for bytes that start with a UTF-16 byte-order mark, whose reading is not
    modelled here. */
bool fileLinesOf (const std::string& bytes, std::vector<FileLine>& lines);

/** The bytes a writer makes of lines: CRLF between them, and a UTF-8 byte-order mark in front
    when the first line starts with one or with a UTF-16 one (the reader would take it away). */
std::string fileBytesOf (const std::vector<FileLine>& lines);

/** The bytes of a file; empty when it is missing. */
std::string bytesOfFile (const juce::File& file);

/** The same float, bit for bit (a zero keeps its sign). */
inline bool sameFloat (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** True when file lies directly inside folder. */
bool isDirectChildOf (const juce::File& file, const juce::File& folder);

} // namespace vesk::fuzz
