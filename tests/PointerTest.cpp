#include <gtest/gtest.h>

#include <vector>

#include "platform/window/Pointer.h"
#include "platform/window/XDisplay.h"

// Where positions outside the window cannot be known, the pointer counts as far away
// once it leaves; the decision from the video driver, the X server and the override.
TEST(PointerReach, OnlyAPlainXServerTellsThePointerOutsideTheWindow)
{
    const struct {
        const char* driver;
        bool xwayland;
        const char* override;
        TPointerReach want;
    } cases[] = {
        {"x11", false, nullptr, prScreen},      {"x11", true, nullptr, prWindow},
        {"wayland", false, nullptr, prWindow},  {"x11", false, "", prScreen},
        {"x11", false, "window", prWindow},     {"x11", true, "screen", prScreen},
        {"wayland", false, "screen", prScreen}, {nullptr, false, nullptr, prScreen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointerReach(c.driver, c.xwayland, c.override), c.want)
            << (c.driver ? c.driver : "no driver") << (c.xwayland ? " on XWayland" : "") << " override "
            << (c.override ? c.override : "none");
    try {
        PointerReach("x11", false, "everywhere");
        FAIL() << "an unknown value was taken";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "REVEAL_POINTER_REACH is \"everywhere\": \"screen\" or \"window\" was expected");
    }
}

// XWayland before 23.1 has no XWAYLAND extension; its RandR outputs tell it.
TEST(PointerReach, XWaylandIsKnownByItsExtensionOrItsOutputNames)
{
    EXPECT_TRUE(IsXWayland(true, {}));
    EXPECT_TRUE(IsXWayland(false, {"XWAYLAND0"}));
    EXPECT_TRUE(IsXWayland(false, {"XWAYLAND1", "XWAYLAND0"}));
    EXPECT_FALSE(IsXWayland(false, {}));
    EXPECT_FALSE(IsXWayland(false, {"screen"}));                  // Xvfb
    EXPECT_FALSE(IsXWayland(false, {"DP-1", "HDMI-1", "eDP-1"})); // a plain X server
    EXPECT_FALSE(IsXWayland(false, {"xwayland0"}));
}

// Where the pointer counts from for a tick: a window-only reach stamps nothing until the
// pointer itself has moved over the window (an entry alone may be a stale position);
// a plain X server is asked wherever SDL's position may be stale, over the window or not.
TEST(PointerReach, APointerOnlyEnteredOrLeftCountsAsFarAwayWhereOutsideIsUnknown)
{
    const struct {
        const char* what;
        TPointerReach reach;
        bool over, seen, tracked, server;
        TPointerSource want;
    } cases[] = {
        {"XWayland at start: an entry at a stale place", prWindow, true, false, true, true, psAway},
        {"XWayland: moved over the window", prWindow, true, true, true, true, psWindowState},
        {"XWayland: window moved under the pointer", prWindow, true, true, false, true, psServer},
        {"XWayland: left", prWindow, false, false, false, true, psAway},
        {"XWayland: left, motion noted before", prWindow, false, true, true, true, psAway},
        {"Wayland driver: entered", prWindow, true, true, true, false, psWindowState},
        {"Wayland driver: left", prWindow, false, false, true, false, psAway},
        {"plain X at start, pointer over the window", prScreen, true, false, true, true, psWindowState},
        {"plain X, pointer outside", prScreen, false, false, true, true, psServer},
        {"plain X, window moved", prScreen, true, true, false, true, psServer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointerSource(c.reach, c.over, c.seen, c.tracked, c.server), c.want) << c.what;
}

// The pointer's state as the window system's reports come in: what a tick is told from
// after each, on XWayland, under SDL's Wayland driver and on a plain X server.
TEST(PointerState, ReportsDecideWhereATicksPositionComesFrom)
{
    enum TReport { Motion, Crossing, Entry, WindowMoved };
    const struct {
        const char* what;
        TPointerReach reach;
        bool server;
        std::vector<TReport> reports;
        bool over;
        TPointerSource want;
    } cases[] = {
        {"XWayland: mapped under a stale pointer", prWindow, true, {Crossing, Entry}, true, psAway},
        {"XWayland: then moved over it", prWindow, true, {Crossing, Entry, Motion}, true, psWindowState},
        {"XWayland: moved, then left", prWindow, true, {Entry, Motion, Crossing}, false, psAway},
        {"XWayland: came back, not yet moved", prWindow, true, {Motion, Crossing, Crossing, Entry}, true, psAway},
        {"XWayland: window moved under it", prWindow, true, {Entry, Motion, WindowMoved}, true, psServer},
        {"Wayland driver: entered", prWindow, false, {Entry}, true, psWindowState},
        {"Wayland driver: left", prWindow, false, {Entry}, false, psAway},
        {"plain X: nothing said yet", prScreen, true, {}, true, psServer},
        {"plain X: moved over the window", prScreen, true, {Entry, Motion}, true, psWindowState},
        {"plain X: outside", prScreen, true, {Entry, Crossing}, false, psServer},
        {"plain X: window moved, then a motion", prScreen, true, {WindowMoved, Entry}, true, psWindowState},
    };
    for (const auto& c : cases) {
        TPointerState state(c.reach, c.server);
        for (TReport report : c.reports) {
            switch (report) {
            case Motion:
                state.ServerMotion();
                state.Tracked(true);
                break;
            case Crossing: state.ServerCrossing(); break;
            case Entry: state.Tracked(true); break;
            case WindowMoved: state.Tracked(false); break;
            }
        }
        EXPECT_EQ(state.Source(c.over), c.want) << c.what;
    }
}
