#pragma once

// Objects a bare VST3 host owns and hands to a plug-in: the interface query they answer, and a
// memory stream for states. Used by the host tests and the host benches.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter", "-Wextra", "-Wpedantic", "-Wsign-conversion", "-Wcast-align", "-Wdeprecated-copy-dtor")
#include <pluginterfaces/base/ibstream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>

namespace vesk::host
{
using namespace Steinberg;

/** The interface an object the host owns answers to; the plug-in may count references, nothing is
    freed through them. */
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

#define VESK_HOST_OWNED_OBJECT(Interface)                                                                                                     \
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return ::vesk::host::answerQuery<Interface> (this, iid, obj); } \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                                         \
    uint32 PLUGIN_API release() override { return 1; }

class MemoryStream : public IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (const juce::MemoryBlock& source)
        : data (source) {}

    VESK_HOST_OWNED_OBJECT (IBStream)

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) juce::jlimit ((int64) 0, (int64) numBytes, (int64) data.getSize() - position);

        if (n > 0)
            std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) n);

        position += n;

        if (numBytesRead != nullptr)
            *numBytesRead = n;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        if ((size_t) position + (size_t) numBytes > data.getSize())
            data.setSize ((size_t) position + (size_t) numBytes);

        data.copyFrom (buffer, (size_t) position, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                      : (int64) data.getSize();
        position = juce::jlimit ((int64) 0, (int64) data.getSize(), base + pos);

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }

    void rewind() noexcept { position = 0; }

    juce::MemoryBlock data;

private:
    int64 position = 0;
};

} // namespace vesk::host
