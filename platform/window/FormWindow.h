// The window system's side of a form: the SDL window, its X connection and what the
// window system has said of the pointer over it, and SDL failures as exceptions. Only
// the platform's own window code includes this.
#pragma once

#include "platform/core/SysUtils.h"
#include "platform/window/Pointer.h"
#include "platform/window/XDisplay.h"

#include <SDL.h>

#include <memory>

[[noreturn]] inline void RaiseSDL(const char* What)
{
    throw EWin32Error(Format("%s failed: %s", What, SDL_GetError()));
}

struct TFormWindow {
    SDL_Window* Window = nullptr;
    // The window's X connection, when the video driver is X11.
    std::unique_ptr<TXDisplay> X;
    // What the window system has said of the pointer over this window.
    TPointerState Pointer;
    bool WatchingMotion = false;

    TFormWindow() = default;
    TFormWindow(const TFormWindow&) = delete;
    TFormWindow& operator=(const TFormWindow&) = delete;
    ~TFormWindow()
    {
        X.reset();
        if (Window)
            SDL_DestroyWindow(Window);
    }
};
