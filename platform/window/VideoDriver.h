// The video driver and the screen: which of SDL's drivers the program asks for, windows
// opened on one that can draw there, and what the screen offers.
#pragma once

#include "platform/core/SysUtils.h"

struct SDL_Window;

// Sets SDL's hints before it starts: the driver to try (SDL_VIDEODRIVER still decides
// when set) and the program's own handling of signals and focus. Program names the
// program in the lines it prints.
void ChooseVideoDriver(const std::string& Program);

// A hidden window of SDL_CreateWindow's arguments. Where the driver in use cannot draw
// into it, one line on stderr says why and the window opens through X11 instead.
// Raises EWin32Error when no window can be had.
SDL_Window* OpenWindow(const char* Title, int X, int Y, int W, int H, unsigned Flags);

// ScreenBitsPerPixel from the display windows open on.
void ReadScreenDepth();

// The usable area of the display windows open on (the first, where they are centred):
// the screen less the desktop's panels and docks. Raises EWin32Error when SDL cannot tell.
TRect ScreenWorkArea();
// The whole of that display. Raises EWin32Error when SDL cannot tell.
TRect ScreenBounds();
