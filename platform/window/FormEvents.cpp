// SDL's events as calls on a form: the one place that turns an SDL event into a call
// in the platform's own terms; nothing past it sees an SDL type. SDL tells positions
// in points; a form takes device pixels.
#include "platform/window/FormEvents.h"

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
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_1: return VK_NUMPAD0 + 1;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    // The key that carries = and +, whichever the layout makes its own symbol.
    case SDLK_EQUALS:
    case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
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

TShiftState ButtonState(Uint32 buttons)
{
    TShiftState s = 0;
    if (buttons & SDL_BUTTON_LMASK)
        s |= ssLeft;
    if (buttons & SDL_BUTTON_RMASK)
        s |= ssRight;
    if (buttons & SDL_BUTTON_MMASK)
        s |= ssMiddle;
    return s;
}

// The keys held and the buttons held, as a mouse event carries them.
TShiftState MouseShift(Uint32 buttons)
{
    return ShiftState(static_cast<Uint16>(SDL_GetModState())) | ButtonState(buttons);
}

// SDL's button number, or false for one a window does not take (the side buttons).
bool MouseButton(Uint8 button, TMouseButton* Button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: *Button = mbLeft; return true;
    case SDL_BUTTON_RIGHT: *Button = mbRight; return true;
    case SDL_BUTTON_MIDDLE: *Button = mbMiddle; return true;
    default: return false;
    }
}

void TranslateButton(const SDL_MouseButtonEvent& ev, TForm& Form)
{
    TMouseButton button;
    if (!MouseButton(ev.button, &button))
        return;
    const TShiftState shift = MouseShift(SDL_GetMouseState(nullptr, nullptr));
    const TPoint at = Form.PointToDevice({ev.x, ev.y});
    if (ev.type == SDL_MOUSEBUTTONDOWN)
        Form.MouseDown(button, shift, at.X, at.Y);
    else
        Form.MouseUp(button, shift, at.X, at.Y);
}

void TranslateWheel(const SDL_MouseWheelEvent& ev, TForm& Form)
{
    // Some systems turn the wheel's sense around for "natural" scrolling: what counts
    // is the way the user turned it.
    const int notches = ev.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.y : ev.y;
    if (notches != 0)
        Form.MouseWheel(MouseShift(SDL_GetMouseState(nullptr, nullptr)), notches,
                        Form.PointToDevice({ev.mouseX, ev.mouseY}));
}

// The files of the drop under way: SDL gives them one event each, between a begin and
// a complete, and the form hears of them all at once.
std::vector<std::string> DroppedFiles;

void TranslateDrop(const SDL_DropEvent& ev, TForm& Form)
{
    if (ev.type == SDL_DROPBEGIN) {
        DroppedFiles.clear();
    } else if (ev.type == SDL_DROPFILE) {
        // The name is the program's to free.
        if (ev.file != nullptr)
            DroppedFiles.emplace_back(ev.file);
        SDL_free(ev.file);
    } else if (ev.type == SDL_DROPCOMPLETE) {
        std::vector<std::string> files;
        files.swap(DroppedFiles);
        Form.DropFiles(files);
    }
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
    case SDL_MOUSEMOTION:
        Form.PointerTracked(true);
        Form.MouseMove(MouseShift(ev.motion.state), Form.PointToDevice({ev.motion.x, ev.motion.y}).X,
                       Form.PointToDevice({ev.motion.x, ev.motion.y}).Y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(ev.button, Form); break;
    case SDL_MOUSEWHEEL: TranslateWheel(ev.wheel, Form); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: TranslateDrop(ev.drop, Form); break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
            Form.Close();
        // A new size may come with new pixels (SDL's Wayland driver resizes its buffer
        // as the compositor allows): drawn whole.
        else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                 ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            Form.Paint();
        else if (ev.window.event == SDL_WINDOWEVENT_ENTER || ev.window.event == SDL_WINDOWEVENT_MOVED)
            // Entering tells where; moving leaves the pointer where it was on the screen.
            Form.PointerTracked(ev.window.event == SDL_WINDOWEVENT_ENTER);
        break;
    default: break;
    }
}
