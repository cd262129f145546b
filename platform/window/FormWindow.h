// The window system's side of a form: the SDL window, its X connection and what the
// window system has said of the pointer over it, and SDL failures as exceptions. Only
// the platform's own window code includes this.
#pragma once

#include "platform/core/SysUtils.h"
#include "platform/window/Pointer.h"
#include "platform/window/VideoDriver.h"
#include "platform/window/XDisplay.h"

#include <SDL.h>

#include <memory>

[[noreturn]] inline void RaiseSDL(const char* What)
{
    throw EWin32Error(Format("%s failed: %s", What, SDL_GetError()));
}

// Device pixels to a point of Window: 1 but on a scaled Wayland output, where SDL
// sizes the buffer in device pixels (1.5 included, through the compositor's viewport).
inline double WindowPixelRatio(SDL_Window* Window)
{
    int w = 0, h = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(Window, &w, &h);
    SDL_GetWindowSizeInPixels(Window, &pixelsW, &pixelsH);
    return w > 0 && pixelsW > w ? double(pixelsW) / w : 1.0;
}
// The whole device pixels to a point: what is drawn in blocks (the built-in pair, the
// brush) is drawn that many times larger.
inline int WindowPixelScale(SDL_Window* Window)
{
    return int(WindowPixelRatio(Window) + 1e-6);
}
// A length in points as device pixels of Window.
inline int InDevicePixels(SDL_Window* Window, int Points)
{
    return int(Points * WindowPixelRatio(Window) + 0.5);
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
    // Device pixels to a point as the form last took them (WindowPixelRatio).
    double PixelRatio = 1;

    TFormWindow() = default;
    TFormWindow(const TFormWindow&) = delete;
    TFormWindow& operator=(const TFormWindow&) = delete;
    ~TFormWindow()
    {
        X.reset();
        if (Renderer)
            SDL_DestroyRenderer(Renderer);
        if (Window) {
            ForgetWindow(Window);
            SDL_DestroyWindow(Window);
        }
    }
};
