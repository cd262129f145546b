#include "platform/window/PointerPosition.h"

#include "platform/window/FormWindow.h"
#include "platform/window/VideoDriver.h"

TPoint PointerScreenPosition(const TFormWindow* Window)
{
    int x = 0, y = 0;
    if (Window == nullptr || Window->Window == nullptr) {
        SDL_GetGlobalMouseState(&x, &y);
        return {int(x * ScreenPixelRatio() + 0.5), int(y * ScreenPixelRatio() + 0.5)};
    }
    switch (Window->Pointer.Source(SDL_GetMouseFocus() == Window->Window)) {
    case psAway: return PointerAway;
    case psServer: return Window->X->PointerPos();
    case psWindowState: break;
    }
    // Over the window SDL has the position from the motion events the loop has just
    // taken, relative to the window: no round trip to the server a tick. SDL tells it
    // in points, as the window's position.
    int left = 0, top = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowPosition(Window->Window, &left, &top);
    return {InDevicePixels(Window->Window, left + x), InDevicePixels(Window->Window, top + y)};
}
