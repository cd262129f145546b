// SDL failures as exceptions, and a window's device pixels to its points: what the
// form's window and the video driver share, with nothing of either.
#pragma once

#include "platform/core/SysUtils.h"

#include <SDL.h>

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
