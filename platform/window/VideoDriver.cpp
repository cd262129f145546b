#include "platform/window/VideoDriver.h"

#include "platform/core/Graphics.h"
#include "platform/window/WindowUnits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ProgramName = "reveal";
// The device pixels to a point of the window opened last, and that window while it is.
double LastPixelRatio = 1;
SDL_Window* LastWindow = nullptr;

// The display the window opened last is on (most of it), where the screen's figures
// come from: the first before any window, or where SDL cannot tell.
int WindowsDisplay()
{
    const int index = LastWindow != nullptr ? SDL_GetWindowDisplayIndex(LastWindow) : 0;
    return index < 0 ? 0 : index;
}

// SDL's word on a failed call, or that it gave none (it may not, before a window is shown).
std::string Failure(const char* What)
{
    const char* error = SDL_GetError();
    return *error != '\0' ? Format("%s failed: %s", What, error) : Format("%s failed, and SDL gives no reason", What);
}

// Goes on with SDL's X11 driver when the one in use cannot draw; Why is SDL's word on it.
void UseX11Instead(const std::string& Why)
{
    std::fprintf(stderr, "%s: the %s video driver cannot draw here (%s); using X11\n", ProgramName.c_str(),
                 SDL_GetCurrentVideoDriver(), Why.c_str());
    std::fflush(stderr);
    SDL_VideoQuit();
    if (SDL_VideoInit("x11") != 0)
        throw EWin32Error(
            Format("The Wayland video driver cannot draw here (%s), and SDL_VideoInit(\"x11\") failed: %s", Why.c_str(),
                   SDL_GetError()));
    ReadScreenDepth();
}

// A window and its renderer on SDL's Wayland driver, in device pixels; null, with Why
// said, when either cannot be had.
SDL_Window* OpenWaylandWindow(const char* Title, int X, int Y, int W, int H, unsigned Flags, SDL_Renderer** Renderer,
                              std::string* Why)
{
    SDL_Window* window = SDL_CreateWindow(Title, X, Y, W, H, Flags | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        *Why = Failure("SDL_CreateWindow");
        return nullptr;
    }
    // No vertical sync: the program's own timer paces it, and a present must not wait
    // for a compositor that has stopped asking for frames (a hidden window).
    *Renderer = SDL_CreateRenderer(window, -1, 0);
    if (*Renderer != nullptr)
        return window;
    *Why = Failure("SDL_CreateRenderer");
    SDL_DestroyWindow(window);
    return nullptr;
}

TRect InDevicePixels(const SDL_Rect& Points)
{
    const double s = LastPixelRatio;
    return Bounds(int(Points.x * s + 0.5), int(Points.y * s + 0.5), int(Points.w * s + 0.5), int(Points.h * s + 0.5));
}

} // namespace

void ChooseVideoDriver(const std::string& Program)
{
    ProgramName = Program;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SIGINT, SIGTERM and SIGHUP are taken alike by the platform's own signal thread.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A desktop program needs a desktop: without one SDL would fall back to drawing
    // off screen, and nobody would see the window. SDL_VIDEODRIVER still overrides.
    // A Wayland socket is found through XDG_RUNTIME_DIR unless WAYLAND_DISPLAY is a
    // path: without either, libwayland could only print its own complaint on stderr.
    // On a Wayland desktop its own driver comes first: under Xwayland a scaled output
    // enlarges the window, and one picture pixel no longer meets one device pixel.
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool waylandReachable = (runtime != nullptr && *runtime != 0) || (wayland != nullptr && *wayland == '/');
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, waylandReachable ? "wayland,x11" : "x11");
    // Mesa's software rasteriser draws the window without a GPU; its threads only
    // contend for the cores the tick needs for a copy this small. The user's word stands.
    setenv("LP_NUM_THREADS", "0", 0);
}

SDL_Window* OpenWindow(const char* Title, int X, int Y, int W, int H, unsigned Flags, SDL_Renderer** Renderer)
{
    *Renderer = nullptr;
    SDL_Window* window = nullptr;
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
        std::string why;
        window = OpenWaylandWindow(Title, X, Y, W, H, Flags, Renderer, &why);
        if (window == nullptr)
            UseX11Instead(why);
    }
    if (window == nullptr)
        window = SDL_CreateWindow(Title, X, Y, W, H, Flags);
    if (window == nullptr)
        RaiseSDL("SDL_CreateWindow");
    LastPixelRatio = WindowPixelRatio(window);
    LastWindow = window;
    return window;
}

double ScreenPixelRatio()
{
    return LastPixelRatio;
}

void SetScreenPixelRatio(double Ratio)
{
    LastPixelRatio = Ratio;
}

void ForgetWindow(SDL_Window* Window)
{
    if (Window == LastWindow)
        LastWindow = nullptr;
}

void ReadScreenDepth()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(WindowsDisplay(), &mode) == 0)
        ScreenBitsPerPixel = SDL_BITSPERPIXEL(mode.format);
}

TRect ScreenWorkArea()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(WindowsDisplay(), &usable) != 0)
        RaiseSDL("SDL_GetDisplayUsableBounds");
    return InDevicePixels(usable);
}

TRect ScreenBounds()
{
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(WindowsDisplay(), &screen) != 0)
        RaiseSDL("SDL_GetDisplayBounds");
    return InDevicePixels(screen);
}
