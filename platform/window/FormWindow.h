// What the window half's files share: the SDL window behind a TForm, the main window,
// SDL failures as exceptions, SDL's events as calls on a form, and the window's canvas.
// Only the platform's own window code includes this.
#pragma once

#include "platform/window/Forms.h"
#include "platform/window/XDisplay.h"

#include <SDL.h>

#include <memory>

[[noreturn]] inline void RaiseSDL(const char* What)
{
    throw EWin32Error(Format("%s failed: %s", What, SDL_GetError()));
}

struct TForm::TWindow {
    SDL_Window* Window = nullptr;
    // The window's X connection, when the video driver is X11.
    std::unique_ptr<TXDisplay> X;
    // What the window system has said of the pointer over this window.
    TPointerState Pointer;
    bool WatchingMotion = false;

    ~TWindow()
    {
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

// ScreenBitsPerPixel from the display windows open on.
void ReadScreenDepth();

// The pointer in screen pixels as Window's pointer state decides where it is told from;
// without a window, SDL's global position (Pointer.cpp).
TPoint PointerScreenPosition(const TForm::TWindow* Window);

// Turns one SDL event into the call on Form that it stands for (FormEvents.cpp).
void TranslateEvent(const SDL_Event& Event, TForm& Form);

// The canvas that draws straight into a form's client area.
std::unique_ptr<TCanvas> NewFormCanvas(TForm& Form);
