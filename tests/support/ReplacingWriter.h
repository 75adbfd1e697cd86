#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace vesk::test
{

/** Replaces a file from a thread of its own, in a loop, the way every save does (a new file
    renamed over it), alternating two contents, until it is destroyed. With a hold, every other
    time the second content is in place it stays for that long, so a reader also meets it
    standing still however the threads are scheduled. */
class ReplacingWriter
{
public:
    ReplacingWriter (const juce::File& target, std::string a, std::string b,
                     std::chrono::microseconds holdOfB = std::chrono::microseconds (0))
        : path (target.getFullPathName().toStdString())
        , contents { std::move (a), std::move (b) }
        , hold (holdOfB)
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
            {
                ++count;

                if (i % 4 == 1 && hold.count() > 0)
                    std::this_thread::sleep_for (hold);
            }
        }

        std::remove (temporary.c_str());
    }

    const std::string path;
    const std::string contents[2];
    const std::chrono::microseconds hold;
    std::atomic<bool> stop { false };
    std::atomic<int> count { 0 };
    std::thread thread;
};

} // namespace vesk::test
