#include "WindowSizeHints.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace vesk::standalone
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
/** A connection of our own to the X server the framework's windows live on (the hints are a
    property of the window, so any connection may set them). Closed when the program ends. */
::Display* display()
{
    struct Connection
    {
        Connection()
            : handle (XOpenDisplay (nullptr)) {}
        ~Connection()
        {
            if (handle != nullptr)
                XCloseDisplay (handle);
        }

        ::Display* handle;
    };

    static Connection connection;
    return connection.handle;
}
} // namespace

void setWindowSizeLimits (juce::Component& window, juce::Point<int> minimumSize, juce::Point<int> maximumSize)
{
    auto* peer = window.getPeer();
    auto* connection = display();

    if (peer == nullptr || connection == nullptr)
        return;

    const auto windowHandle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    if (windowHandle == 0)
        return;

    // Component sizes to the window's pixels, as the framework maps them.
    const auto scale = (double) window.getDesktopScaleFactor() * peer->getPlatformScaleFactor();
    auto toPixels = [scale] (int size)
    { return juce::jmax (1, juce::roundToInt (size * scale)); };

    XSizeHints* hints = XAllocSizeHints();

    if (hints == nullptr)
        return;

    long supplied = 0;

    if (XGetWMNormalHints (connection, windowHandle, hints, &supplied) == 0)
        hints->flags = 0;

    const int minWidth = toPixels (minimumSize.x), minHeight = toPixels (minimumSize.y);
    const int maxWidth = juce::jmax (minWidth, toPixels (maximumSize.x)), maxHeight = juce::jmax (minHeight, toPixels (maximumSize.y));
    const bool present = (hints->flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize)
                         && hints->min_width == minWidth && hints->min_height == minHeight
                         && hints->max_width == maxWidth && hints->max_height == maxHeight;

    if (! present)
    {
        hints->min_width = minWidth;
        hints->min_height = minHeight;
        hints->max_width = maxWidth;
        hints->max_height = maxHeight;
        hints->flags |= PMinSize | PMaxSize;
        XSetWMNormalHints (connection, windowHandle, hints);
        XFlush (connection);
    }

    XFree (hints);
}

#else

void setWindowSizeLimits (juce::Component&, juce::Point<int>, juce::Point<int>)
{
}

#endif

} // namespace vesk::standalone
