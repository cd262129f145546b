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

// Device pixels to a point of Window: 1 but on a scaled Wayland output, where it is the
// output's integer buffer scale.
inline int WindowPixelScale(SDL_Window* Window)
{
    int w = 0, h = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(Window, &w, &h);
    SDL_GetWindowSizeInPixels(Window, &pixelsW, &pixelsH);
    return w > 0 && pixelsW > w ? pixelsW / w : 1;
}

struct TFormWindow {
    SDL_Window* Window = nullptr;
    // What draws the window on SDL's Wayland driver; null where it draws into its
    // window surface.
    SDL_Renderer* Renderer = nullptr;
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
        if (Renderer)
            SDL_DestroyRenderer(Renderer);
        if (Window)
            SDL_DestroyWindow(Window);
    }
};
