// Linked into the test programs that draw: before any test runs, they check that an X display can be
// opened, and fail with the reason instead of crashing in the first component they make.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
bool canOpenDisplay();

class RequireDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            FAIL() << "DISPLAY is not set: these tests draw on an X display; run them under xvfb-run, as scripts/test.sh does";

        if (! canOpenDisplay())
            FAIL() << "cannot open the X display \"" << name << "\": these tests draw on one; run them under xvfb-run, as scripts/test.sh does";
    }
};

[[maybe_unused]] auto* const requireDisplay = ::testing::AddGlobalTestEnvironment (new RequireDisplay());
} // namespace

// Xlib's macros (None, Bool, Status ...) stay below everything else.
#include <X11/Xlib.h>

namespace
{
bool canOpenDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}
} // namespace
