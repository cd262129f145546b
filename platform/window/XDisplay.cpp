#include "platform/window/XDisplay.h"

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
#include <X11/extensions/Xrandr.h>

namespace {

XErrorHandler PreviousXErrorHandler = nullptr;
// What the message starts with when the display goes away.
std::string Title = "reveal";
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
    std::fprintf(stderr, "%s: lost the connection to the display; ending\n", Title.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

} // namespace

struct TXDisplay::TState {
    Display* X = nullptr;
    int XIOpcode = -1; // XInput2's, once raw motion can be asked for
    int XIEvents = -1; // XInput2's, to tell its events: SDL may take motion through it
    unsigned char Selected[XIMaskLen(XI_LASTEVENT)] = {};
    TPointerState* Pointer = nullptr;
};

namespace {

// Sees every window-system event as SDL takes it: tells the pointer's state of motion
// over the window and of crossings of its edge, and lets only XInput2 raw motion into
// the queue, as a wake-up; every other event goes on as SDL made it.
int SortWindowSystemEvents(void* State, SDL_Event* Event)
{
    if (Event->type != SDL_SYSWMEVENT)
        return 1;
    const SDL_SysWMmsg* msg = Event->syswm.msg;
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11)
        return 0;
    auto& state = *static_cast<TXDisplay::TState*>(State);
    const XEvent& x = msg->msg.x11.event;
    const bool xi2 = x.type == GenericEvent && x.xcookie.extension == state.XIEvents;
    if (x.type == MotionNotify || (xi2 && x.xcookie.evtype == XI_Motion))
        state.Pointer->ServerMotion();
    else if ((x.type == EnterNotify || x.type == LeaveNotify) && x.xcrossing.mode == NotifyNormal &&
             x.xcrossing.detail != NotifyInferior)
        state.Pointer->ServerCrossing();
    return state.XIOpcode >= 0 && xi2 && x.xcookie.evtype == XI_RawMotion;
}

} // namespace

void InstallXErrorHandlers(const std::string& ProgramTitle)
{
    Title = ProgramTitle;
    // Before SDL starts: SDL chains to the handler it finds, and puts it back when it
    // closes its connections, which is when the late error tends to arrive.
    PreviousXErrorHandler = XSetErrorHandler(XErrorFilter);
    XSetIOErrorHandler(XConnectionLost);
}

std::unique_ptr<TXDisplay> TXDisplay::Of(SDL_Window* Window, TPointerState& Pointer)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(Window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    auto state = std::make_unique<TState>();
    state->X = info.info.x11.display;
    state->Pointer = &Pointer;
    int event = 0, error = 0;
    if (!XQueryExtension(state->X, "XInputExtension", &state->XIEvents, &event, &error))
        state->XIEvents = -1;
    SDL_SetEventFilter(SortWindowSystemEvents, state.get());
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<TXDisplay>(new TXDisplay(std::move(state)));
}

TXDisplay::~TXDisplay()
{
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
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
    Display* display = FState->X;
    int opcode = 0, event = 0, error = 0;
    const bool extension = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error);
    std::vector<std::string> outputs;
    // The outputs as the server last found them: no new probe of the screens.
    XRRScreenResources* screen = !extension && XRRQueryExtension(display, &event, &error)
                                     ? XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))
                                     : nullptr;
    for (int i = 0; screen && i < screen->noutput; ++i)
        if (XRROutputInfo* output = XRRGetOutputInfo(display, screen, screen->outputs[i])) {
            outputs.emplace_back(output->name, size_t(output->nameLen));
            XRRFreeOutputInfo(output);
        }
    if (screen)
        XRRFreeScreenResources(screen);
    return IsXWayland(extension, outputs);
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

bool TXDisplay::PrepareMotionWatch()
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

void InstallXErrorHandlers(const std::string&) { }
std::unique_ptr<TXDisplay> TXDisplay::Of(SDL_Window*, TPointerState&)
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
bool TXDisplay::PrepareMotionWatch() { return false; }
void TXDisplay::WatchMotion(bool) { }

#endif

TXDisplay::TXDisplay(std::unique_ptr<TState> State)
    : FState(std::move(State))
{
}
