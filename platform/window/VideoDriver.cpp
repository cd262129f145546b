#include "platform/window/VideoDriver.h"

#include "platform/core/Graphics.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string ProgramName = "reveal";

[[noreturn]] void RaiseSDL(const char* What)
{
    throw EWin32Error(Format("%s failed: %s", What, SDL_GetError()));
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
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool waylandReachable = (runtime != nullptr && *runtime != 0) || (wayland != nullptr && *wayland == '/');
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, waylandReachable ? "x11,wayland" : "x11");
}

SDL_Window* OpenWindow(const char* Title, int X, int Y, int W, int H, unsigned Flags)
{
    SDL_Window* window = SDL_CreateWindow(Title, X, Y, W, H, Flags);
    if (window == nullptr)
        RaiseSDL("SDL_CreateWindow");
    // SDL's Wayland driver draws through a renderer, which a compositor without GL
    // cannot give it; XWayland then draws what the driver cannot.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") != 0 || SDL_GetWindowSurface(window) != nullptr)
        return window;
    // SDL may leave no words on it here (the window is not shown yet).
    const char* error = SDL_GetError();
    const std::string why = *error != '\0' ? Format("SDL_GetWindowSurface failed: %s", error)
                                           : std::string("SDL_GetWindowSurface failed, and SDL gives no reason");
    SDL_DestroyWindow(window);
    UseX11Instead(why);
    window = SDL_CreateWindow(Title, X, Y, W, H, Flags);
    if (window == nullptr)
        RaiseSDL("SDL_CreateWindow");
    return window;
}

void ReadScreenDepth()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        ScreenBitsPerPixel = SDL_BITSPERPIXEL(mode.format);
}

TRect ScreenWorkArea()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        RaiseSDL("SDL_GetDisplayUsableBounds");
    return Bounds(usable.x, usable.y, usable.w, usable.h);
}

TRect ScreenBounds()
{
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(0, &screen) != 0)
        RaiseSDL("SDL_GetDisplayBounds");
    return Bounds(screen.x, screen.y, screen.w, screen.h);
}
