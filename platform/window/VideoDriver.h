// The video driver and the screen: which of SDL's drivers the program asks for, windows
// opened on one that can draw there, and what the screen offers, in device pixels.
#pragma once

#include "platform/core/SysUtils.h"

struct SDL_Window;
struct SDL_Renderer;

// Sets SDL's hints before it starts: the driver to try (SDL's Wayland driver first on a
// Wayland session; SDL_VIDEODRIVER still decides when set) and the program's own
// handling of signals and focus. Program names the program in the lines it prints.
void ChooseVideoDriver(const std::string& Program);

// A hidden window of SDL_CreateWindow's arguments, W x H in points. On SDL's Wayland
// driver its pixels are the output's device pixels and it draws through *Renderer;
// elsewhere *Renderer is null and it draws into its window surface. Where the Wayland
// driver cannot open the window or its renderer, one line on stderr says why and the
// window opens through X11 instead. Raises EWin32Error when no window can be had.
SDL_Window* OpenWindow(const char* Title, int X, int Y, int W, int H, unsigned Flags, SDL_Renderer** Renderer);

// Device pixels to a point on the screen windows open on: that of the window opened
// last (WindowPixelRatio), 1 before.
double ScreenPixelRatio();
// The window's output changed its scale, or the window moved to another: Ratio is its
// device pixels to a point from now on.
void SetScreenPixelRatio(double Ratio);
// Window is destroyed: the screen's figures no longer follow it.
void ForgetWindow(SDL_Window* Window);

// ScreenBitsPerPixel from the display windows open on.
void ReadScreenDepth();

// The usable area of the display the window opened last is on (the first before one):
// the screen less the desktop's panels and docks, in device pixels. Raises EWin32Error
// when SDL cannot tell.
TRect ScreenWorkArea();
// The whole of that display, in device pixels. Raises EWin32Error when SDL cannot tell.
TRect ScreenBounds();
