// SDL's events as calls on a form: the one place that turns an SDL event into a call
// in the platform's own terms; nothing past it sees an SDL type.
#include "platform/window/FormWindow.h"

namespace {

Word VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<Word>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<Word>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<Word>(VK_F1 + (key - SDLK_F1));
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return static_cast<Word>(VK_F1 + 12 + (key - SDLK_F13));
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return 0;
    }
}

TShiftState ShiftState(Uint16 mod)
{
    TShiftState s = 0;
    if (mod & KMOD_SHIFT)
        s |= ssShift;
    if (mod & KMOD_ALT)
        s |= ssAlt;
    if (mod & KMOD_CTRL)
        s |= ssCtrl;
    return s;
}

} // namespace

void TranslateEvent(const SDL_Event& Event, TForm& Form)
{
    const SDL_Event& ev = Event;
    // Events of no concern to a window (SDL's own, the platform's quit request) pass.
    switch (ev.type) {
    case SDL_KEYDOWN: Form.KeyDown(VirtualKey(ev.key.keysym.sym), ShiftState(ev.key.keysym.mod)); break;
    case SDL_KEYUP: Form.KeyUp(VirtualKey(ev.key.keysym.sym), ShiftState(ev.key.keysym.mod)); break;
    // SDL_QUIT: the session or a signal asks the program to end, as its close box does.
    case SDL_QUIT: Form.Close(); break;
    case SDL_MOUSEMOTION: Form.PointerTracked(true); break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
            Form.Close();
        else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
            Form.Paint();
        else if (ev.window.event == SDL_WINDOWEVENT_ENTER || ev.window.event == SDL_WINDOWEVENT_MOVED)
            // Entering tells where; moving leaves the pointer where it was on the screen.
            Form.PointerTracked(ev.window.event == SDL_WINDOWEVENT_ENTER);
        break;
    default: break;
    }
}
