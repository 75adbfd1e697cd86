#pragma once

#include <juce_core/juce_core.h>

namespace vesk::test
{

/** JUCE 7 reads the window-manager atoms once, without creating them, and then writes "WM_PROTOCOLS"
    unchecked on every new window: on a bare virtual display that no client has used yet the atom does
    not exist and the window fails with BadAtom. Creating the atoms before JUCE starts avoids that. */
struct WindowManagerAtoms
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);

    WindowManagerAtoms()
    {
        if (! x11.open ("libX11.so.6"))
            return;

        auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
        auto intern = (InternAtom) x11.getFunction ("XInternAtom");
        close = (CloseDisplay) x11.getFunction ("XCloseDisplay");

        if (open == nullptr || intern == nullptr || close == nullptr)
            return;

        // The connection stays open until the program ends, so the server cannot reset (and forget
        // the atoms) before JUCE connects.
        display = open (nullptr);

        if (display != nullptr)
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                intern (display, name, 0);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            close (display);
    }

    juce::DynamicLibrary x11;
    CloseDisplay close = nullptr;
    void* display = nullptr;
};

/** One per test program that opens windows: its constructor runs before JUCE connects. */
inline const WindowManagerAtoms windowManagerAtoms;

} // namespace vesk::test
