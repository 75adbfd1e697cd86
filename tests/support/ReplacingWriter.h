#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace vesk::test
{

/** Replaces a file from a thread of its own, in a loop, the way every save does (a new file
    renamed over it), alternating two contents, until it is destroyed. */
class ReplacingWriter
{
public:
    ReplacingWriter (const juce::File& target, std::string a, std::string b)
        : path (target.getFullPathName().toStdString())
        , contents { std::move (a), std::move (b) }
        , thread ([this]
                  { run(); })
    {
    }

    ~ReplacingWriter()
    {
        stop = true;
        thread.join();
    }

    int replacements() const noexcept { return count.load(); }

private:
    void run()
    {
        const auto temporary = path + ".replacing";

        for (int i = 0; ! stop.load(); ++i)
        {
            const auto& text = contents[(size_t) (i % 2)];
            const auto fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

            if (fd < 0)
                continue;

            const auto written = ::write (fd, text.data(), text.size());
            ::close (fd);

            if (written == (ssize_t) text.size() && std::rename (temporary.c_str(), path.c_str()) == 0)
                ++count;
        }

        std::remove (temporary.c_str());
    }

    const std::string path;
    const std::string contents[2];
    std::atomic<bool> stop { false };
    std::atomic<int> count { 0 };
    std::thread thread;
};

} // namespace vesk::test
