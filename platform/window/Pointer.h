// The pointer as the main window knows it: where it is, where that is told from, and
// what the window system has said of it so far. The one place that keeps the pointer's
// state; the window system's events feed it (FormEvents.cpp from SDL, XDisplay.cpp from
// the X server) and each tick asks it (Pointer.cpp). This header names no type of SDL's
// or X's, so its rules are tested headless.
#pragma once

#include "platform/core/SysUtils.h"

#include <cstring>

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

// What the window system has said of the pointer over one window, kept as it comes.
class TPointerState {
public:
    TPointerState() = default;
    // Reach: where positions can be known. Server: an X server can be asked where the
    // pointer is, and reports its crossings of the window's edge.
    TPointerState(TPointerReach Reach, bool Server)
        : FReach(Reach)
        , FServer(Server)
    {
    }

    TPointerReach Reach() const { return FReach; }

    // From the X server: the pointer itself moved over the window (a core or XInput2
    // motion event), or it crossed the window's edge (an entry alone tells no position).
    void ServerMotion() { FSeen = true; }
    void ServerCrossing() { FSeen = false; }
    // From SDL: its position over the window is current again (a motion or an entry), or
    // stale (the window moved under a still pointer).
    void Tracked(bool Current) { FTracked = Current; }

    // Where a tick's position comes from, while SDL has the pointer over the window (Over)
    // or not. Without an X server only real entries are reported, so over is seen.
    TPointerSource Source(bool Over) const
    {
        return PointerSource(FReach, Over, FServer ? FSeen : Over, FTracked, FServer);
    }

private:
    TPointerReach FReach = prScreen;
    bool FServer = false;
    bool FSeen = false;
    bool FTracked = false;
};
