// The X side of the window half: error handlers, the pointer, raw motion and how far
// the pointer can be known. XDisplay.cpp is the only code that sees Xlib, XInput2 and
// RandR; this header names none of their types, nor SDL's.
#pragma once

#include "platform/core/SysUtils.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// Where the windowing system tells the pointer's position.
enum TPointerReach {
    prScreen, // anywhere on the screen: a plain X server
    prWindow, // only while it is over our window: XWayland, SDL's Wayland driver
};

// Decides the reach from SDL's video driver and whether the X server is XWayland.
// Override, when set, decides instead: "screen" or "window" (the environment's
// REVEAL_POINTER_REACH, for tests); any other value is refused with EConvertError.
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

// XWayland has the XWAYLAND extension from release 23.1 on; every release names its
// RandR outputs XWAYLAND0, XWAYLAND1 ...
inline bool IsXWayland(bool HasExtension, const std::vector<std::string>& OutputNames)
{
    if (HasExtension)
        return true;
    for (const std::string& name : OutputNames)
        if (name.rfind("XWAYLAND", 0) == 0)
            return true;
    return false;
}

// Where a tick's pointer position comes from.
enum TPointerSource {
    psAway,        // PointerAway: the position cannot be known
    psServer,      // asked of the X server
    psWindowState, // SDL's position over the window, kept by the loop's events
};

// Over: SDL has the pointer over the window. Seen: the pointer itself was seen there
// (a motion since it last crossed the window's edge; XWayland maps a window under a
// pointer it has not seen and reports an entry at that stale place; SDL's Wayland
// driver sees only real entries). Tracked: SDL's position is current (no move of the
// window under a still pointer since the last motion or entry). A window-only reach
// counts the pointer as far away until it is seen over the window; a plain X server
// is asked wherever SDL's position may be stale.
inline TPointerSource PointerSource(TPointerReach Reach, bool Over, bool Seen, bool Tracked, bool HasServer)
{
    if (Reach == prWindow && !(Over && Seen))
        return psAway;
    if (HasServer && !(Over && Tracked))
        return psServer;
    return psWindowState;
}

class TXDisplay;

// The pointer in screen pixels, as PointerSource decides; without a window, SDL's
// global position.
TPoint PointerPosition(const TXDisplay* X, SDL_Window* Window, TPointerReach Reach, bool Tracked);

// Before SDL opens its connections: a lost display ends the program with a message
// that starts with Title, and one harmless error of SDL's own is dropped.
void InstallXErrorHandlers(const std::string& Title);

// The X connection behind an SDL window.
class TXDisplay {
public:
    // Null when the window is not an X window.
    static std::unique_ptr<TXDisplay> Of(SDL_Window* Window);
    ~TXDisplay();

    bool WindowManagerRunning() const;
    // The server is XWayland, which learns the pointer only over its own windows.
    bool XWayland() const;
    // The pointer has moved over the window since it last crossed the window's edge:
    // a core motion event, not only an entry, has come.
    bool PointerSeen() const;
    // The pointer in screen pixels; raises EWin32Error when it is on another screen.
    TPoint PointerPos() const;
    // Whether raw motion (XInput2) of every pointer anywhere on the screen can be had;
    // if so, such motion reaches the event queue as an SDL_SYSWMEVENT while watched.
    // Other window-system events never do. False without XInput2.
    bool CanWatchMotion();
    // Starts or stops asking for that motion.
    void WatchMotion(bool On);

    struct TState;

private:
    explicit TXDisplay(std::unique_ptr<TState> State);
    std::unique_ptr<TState> FState;
};
