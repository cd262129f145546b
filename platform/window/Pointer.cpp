// Where the pointer is, in screen pixels: asked of whichever source the main window's
// pointer state names.
#include "platform/window/FormWindow.h"

TPoint PointerScreenPosition(const TForm::TWindow* Window)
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

TPoint TMouse::CursorPos() const
{
    const TForm* form = Application != nullptr ? Application->MainForm() : nullptr;
    return PointerScreenPosition(form != nullptr ? form->FWindow.get() : nullptr);
}
