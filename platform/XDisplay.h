// The X side of the window half: error handlers, the pointer, raw motion and how far
// the pointer can be known. XDisplay.cpp is the only code that sees Xlib and XInput2;
// this header names none of their types, nor SDL's.
#pragma once

#include "SysUtils.h"

#include <cstring>
#include <memory>
#include <string>

struct SDL_Window;

// Where the windowing system tells the pointer's position.
enum TPointerReach {
    prScreen, // anywhere on the screen: a plain X server
    prWindow, // only while it is over our window: XWayland, SDL's Wayland driver
};

// Decides the reach from SDL's video driver and whether the X server is XWayland (it
// has the XWAYLAND extension). Override, when set, decides instead: "screen" or
// "window" (the environment's REVEAL_POINTER_REACH, for tests); any other value is
// refused with EConvertError.
inline TPointerReach PointerReach(const char* VideoDriver, bool XWayland, const char* Override)
{
    if (Override != nullptr && *Override != '\0') {
        if (std::strcmp(Override, "screen") == 0)
            return prScreen;
        if (std::strcmp(Override, "window") == 0)
            return prWindow;
        throw EConvertError(Format("REVEAL_POINTER_REACH is \"%s\": \"screen\" or \"window\" was expected", Override));
    }
    const bool wayland = VideoDriver != nullptr && std::strcmp(VideoDriver, "wayland") == 0;
    return wayland || XWayland ? prWindow : prScreen;
}

// Where the pointer counts while its position cannot be known: so far off that no
// brush on any window reaches it, and far from overflowing when offsets are added.
constexpr TPoint PointerAway{-(1 << 28), -(1 << 28)};

class TXDisplay;

// The pointer in screen pixels, as far as Reach lets it be known: over the window
// from SDL's state while Tracked (the loop's motion and entry events keep it current;
// a moved window makes it stale), else asked of the X server; PointerAway while a
// window-only reach cannot know it. Without a window, SDL's global position.
TPoint PointerPosition(const TXDisplay* X, SDL_Window* Window, TPointerReach Reach, bool Tracked);

// Before SDL opens its connections: a lost display ends the program with a message,
// and one harmless error of SDL's own is dropped.
void InstallXErrorHandlers();

// The X connection behind an SDL window.
class TXDisplay {
public:
    // Null when the window is not an X window.
    static std::unique_ptr<TXDisplay> Of(SDL_Window* Window);
    ~TXDisplay();

    bool WindowManagerRunning() const;
    // The server is XWayland, which learns the pointer only over its own windows.
    bool XWayland() const;
    // The pointer in screen pixels; raises EWin32Error when it is on another screen.
    TPoint PointerPos() const;
    // Whether raw motion (XInput2) of every pointer anywhere on the screen can be had;
    // if so, such motion reaches the event queue as an SDL_SYSWMEVENT while watched,
    // and other window-system events stay out of it. False without XInput2.
    bool CanWatchMotion();
    // Starts or stops asking for that motion.
    void WatchMotion(bool On);

    struct TState;

private:
    explicit TXDisplay(std::unique_ptr<TState> State);
    std::unique_ptr<TState> FState;
};
