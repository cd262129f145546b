// The canvas that draws straight into a window's client area.
#pragma once

#include "platform/core/Graphics.h"

#include <memory>

struct SDL_Window;
struct SDL_Renderer;

class TWindowCanvas : public TCanvas {
public:
    // The window's pixels were lost (it was exposed): the next Draw sends the whole
    // bitmap, not only its modified rows.
    virtual void Invalidate() = 0;
};

// The canvas of Window: through Renderer, in the window's device pixels, when there is
// one; otherwise into the window surface.
std::unique_ptr<TWindowCanvas> NewWindowCanvas(SDL_Window* Window, SDL_Renderer* Renderer);
