// The window system's side of a form: the SDL window, its X connection and what the
// window system has said of the pointer over it, and SDL failures as exceptions. Only
// the platform's own window code includes this.
#pragma once

#include "platform/core/SysUtils.h"
#include "platform/window/Pointer.h"
#include "platform/window/VideoDriver.h"
#include "platform/window/WindowUnits.h"
#include "platform/window/XDisplay.h"

#include <SDL.h>

#include <memory>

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
