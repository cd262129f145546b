// The X side of the window half: error handlers, the pointer as the server knows it,
// raw motion, and whether the server is XWayland. XDisplay.cpp is the only code that
// sees Xlib, XInput2 and RandR; this header names none of their types, and of SDL's only
// the window, declared opaque.
#pragma once

#include "platform/core/SysUtils.h"
#include "platform/window/Pointer.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// XWayland has the XWAYLAND extension from release 23.1 on; every release names its
// RandR outputs XWAYLAND0, XWAYLAND1 ...
inline bool IsXWayland(bool HasExtension, const std::vector<std::string>& OutputNames)
{
    if (HasExtension)
        return true;
    for (const std::string& name : OutputNames)
        if (name.rfind("XWAYLAND", 0) == 0)
            return true;
    return false;
}

// Before SDL opens its connections: a lost display ends the program with a message
// that starts with Title, and one harmless error of SDL's own is dropped.
void InstallXErrorHandlers(const std::string& Title);

// The X connection behind an SDL window.
class TXDisplay {
public:
    // Null when the window is not an X window. Pointer is told of the motion and the
    // crossings of the window's edge that the server reports; it outlives the result.
    static std::unique_ptr<TXDisplay> Of(SDL_Window* Window, TPointerState& Pointer);
    ~TXDisplay();

    bool WindowManagerRunning() const;
    // The server is XWayland, which learns the pointer only over its own windows.
    bool XWayland() const;
    // The pointer in screen pixels; raises EWin32Error when it is on another screen.
    TPoint PointerPos() const;
    // Finds out whether raw motion (XInput2) of every pointer anywhere on the screen can
    // be had, and prepares to ask for it; once prepared, such motion reaches the event
    // queue as an SDL_SYSWMEVENT while watched. Other window-system events never do.
    // Without XInput2 it cannot, WatchMotion does nothing, and this says false.
    bool PrepareMotionWatch();
    // Starts or stops asking for that motion.
    void WatchMotion(bool On);

    struct TState;

private:
    explicit TXDisplay(std::unique_ptr<TState> State);
    std::unique_ptr<TState> FState;
};
