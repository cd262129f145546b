#include "XDisplay.h"

#include "Forms.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>

namespace {

XErrorHandler PreviousXErrorHandler = nullptr;
// While set, errors are counted here instead of handled: a request that a server may
// refuse is tried without ending the program.
int* TrappedErrors = nullptr;

// SDL wakes its event wait by sending an event to the window that waited last, on a
// connection of its own; when that window has just been destroyed the server answers
// BadWindow, which Xlib's default handler turns into exit(1). That one error is
// harmless and dropped; every other goes on to the handler before ours.
int XErrorFilter(Display* display, XErrorEvent* error)
{
    if (TrappedErrors) {
        ++*TrappedErrors;
        return 0;
    }
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return PreviousXErrorHandler ? PreviousXErrorHandler(display, error) : 0;
}

// The X server went away (or the connection broke): nothing can be shown any more,
// so say so plainly and end; Xlib ends the process if this returns.
int XConnectionLost(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the display; ending\n",
                 Application ? Application->Title.c_str() : "reveal");
    std::fflush(stderr);
    std::_Exit(2);
}

// Keeps raw motion out of the queue's way except as a wake-up: of the window-system
// events only XInput2 raw motion passes, every other event as SDL made it.
int KeepRawMotionOnly(void* Opcode, SDL_Event* Event)
{
    if (Event->type != SDL_SYSWMEVENT)
        return 1;
    const SDL_SysWMmsg* msg = Event->syswm.msg;
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = msg->msg.x11.event;
    return x.type == GenericEvent && x.xcookie.extension == *static_cast<int*>(Opcode) &&
           x.xcookie.evtype == XI_RawMotion;
}

} // namespace

struct TXDisplay::TState {
    Display* X = nullptr;
    int XIOpcode = -1; // XInput2's, once raw motion can be asked for
    unsigned char Selected[XIMaskLen(XI_LASTEVENT)] = {};
};

void InstallXErrorHandlers()
{
    // Before SDL starts: SDL chains to the handler it finds, and puts it back when it
    // closes its connections, which is when the late error tends to arrive.
    PreviousXErrorHandler = XSetErrorHandler(XErrorFilter);
    XSetIOErrorHandler(XConnectionLost);
}

std::unique_ptr<TXDisplay> TXDisplay::Of(SDL_Window* Window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(Window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    auto state = std::make_unique<TState>();
    state->X = info.info.x11.display;
    return std::unique_ptr<TXDisplay>(new TXDisplay(std::move(state)));
}

TXDisplay::~TXDisplay()
{
    if (FState->XIOpcode >= 0)
        SDL_SetEventFilter(nullptr, nullptr);
}

bool TXDisplay::WindowManagerRunning() const
{
    Display* display = FState->X;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const bool running = check != 0 &&
                         XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         items == 1;
    if (data)
        XFree(data);
    return running;
}

bool TXDisplay::XWayland() const
{
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(FState->X, "XWAYLAND", &opcode, &event, &error);
}

TPoint TXDisplay::PointerPos() const
{
    Display* display = FState->X;
    ::Window root, child;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        throw EWin32Error("XQueryPointer failed: the pointer is on another screen");
    return {rootX, rootY};
}

bool TXDisplay::CanWatchMotion()
{
    Display* display = FState->X;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2, minor = 2, errors = 0;
    TrappedErrors = &errors;
    const bool xi2 = XIQueryVersion(display, &major, &minor) == Success && major >= 2;
    // What the connection already asks of the root window (SDL may ask for raw
    // events of its own) stays asked; raw motion is added to it and taken out again.
    int count = 0;
    if (XIEventMask* selected = xi2 ? XIGetSelectedEvents(display, DefaultRootWindow(display), &count) : nullptr) {
        for (int i = 0; i < count; ++i)
            if (selected[i].deviceid == XIAllMasterDevices)
                std::memcpy(FState->Selected, selected[i].mask,
                            std::min<size_t>(sizeof FState->Selected, size_t(selected[i].mask_len)));
        XFree(selected);
    }
    FState->XIOpcode = opcode;
    if (xi2)
        WatchMotion(true);
    XSync(display, False);
    TrappedErrors = nullptr;
    if (!xi2 || errors != 0) {
        FState->XIOpcode = -1;
        return false;
    }
    WatchMotion(false);
    SDL_SetEventFilter(KeepRawMotionOnly, &FState->XIOpcode);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

void TXDisplay::WatchMotion(bool On)
{
    if (FState->XIOpcode < 0)
        return;
    unsigned char bits[sizeof FState->Selected];
    std::memcpy(bits, FState->Selected, sizeof bits);
    if (On)
        XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(FState->X, DefaultRootWindow(FState->X), &mask, 1);
    XFlush(FState->X);
}

#else

struct TXDisplay::TState { };

void InstallXErrorHandlers() { }
std::unique_ptr<TXDisplay> TXDisplay::Of(SDL_Window*)
{
    return nullptr;
}
TXDisplay::~TXDisplay() = default;
bool TXDisplay::WindowManagerRunning() const
{
    return false;
}
bool TXDisplay::XWayland() const
{
    return false;
}
TPoint TXDisplay::PointerPos() const
{
    return PointerAway;
}
bool TXDisplay::CanWatchMotion()
{
    return false;
}
void TXDisplay::WatchMotion(bool) { }

#endif

TPoint PointerPosition(const TXDisplay* X, SDL_Window* Window, TPointerReach Reach, bool Tracked)
{
    int x = 0, y = 0;
    if (Window == nullptr) {
        SDL_GetGlobalMouseState(&x, &y);
        return {x, y};
    }
    // What the system would tell outside the window is where the pointer left it: it
    // counts as far away until it is back.
    const bool over = SDL_GetMouseFocus() == Window;
    if (Reach == prWindow && !over)
        return PointerAway;
    if (X && !(over && Tracked))
        return X->PointerPos();
    // Over the window SDL has the position from the motion events the loop has just
    // taken, relative to the window: no round trip to the server a tick. SDL's
    // Wayland driver has nothing else.
    int left = 0, top = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowPosition(Window, &left, &top);
    return {left + x, top + y};
}

TXDisplay::TXDisplay(std::unique_ptr<TState> State)
    : FState(std::move(State))
{
}
