#include "platform/window/PointerPosition.h"

#include "platform/window/FormWindow.h"

TPoint PointerScreenPosition(const TFormWindow* Window)
{
    int x = 0, y = 0;
    if (Window == nullptr || Window->Window == nullptr) {
        SDL_GetGlobalMouseState(&x, &y);
        return {x, y};
    }
    switch (Window->Pointer.Source(SDL_GetMouseFocus() == Window->Window)) {
    case psAway: return PointerAway;
    case psServer: return Window->X->PointerPos();
    case psWindowState: break;
    }
    // Over the window SDL has the position from the motion events the loop has just
    // taken, relative to the window: no round trip to the server a tick.
    int left = 0, top = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowPosition(Window->Window, &left, &top);
    return {left + x, top + y};
}
