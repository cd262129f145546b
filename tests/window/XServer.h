// The X server the window tests run in (Xvfb), its windows, the pointer xdotool moves,
// an openbox when a test wants one, and what the screen shows.
#pragma once

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "ReferenceDecoders.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts an Xvfb with the given screens ("WxHxD" each) on a free display; returns its
// process and sets Display (":N"), empty when it did not start.
pid_t StartXvfb(const std::vector<std::string>& Screens, std::string* Display);

// One Xvfb for the whole test process, 1920 x 1080 x 24, on a free display.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static Display* X();

private:
    pid_t FServer = -1;
};

// The mapped top-level window whose _NET_WM_PID is Pid, on the test's display or
// another one; 0 when there is none now.
Window WindowOfProcess(pid_t Pid, Display* On = nullptr);
// Top-level (mapped) window named Title, 0 if none within Ms.
Window FindWindowByName(const std::string& Title, int Ms);
// Waits until W's client area sits where a window framed by Frame (left, right, top,
// bottom) is centred on the 1920 x 1080 screen; the origin found is left in X and Y.
bool SettlesCentred(Window W, const long Frame[4], int* X, int* Y);
// How many mapped windows named Title there are now.
int CountWindowsByName(const std::string& Title);
// Whether the pointer image at the pointer's position shows any pixel.
bool PointerVisible();
// What a window manager sends when the user closes a window.
void SendCloseRequest(Window W);
// A plain window of our own, placed without a window manager's say.
Window CreateCover(int X, int Y, int Width, int Height);
void DestroyWindow(Window W);
// Gives a window the keyboard focus.
void Focus(Window W);

// An openbox window manager running on the test's X server while it lives.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool Running() const { return FPid > 0; }
    // The frame's left, right, top and bottom widths around W.
    bool FrameExtents(Window W, long Extents[4]);

private:
    pid_t FPid = -1;
};

// Runs xdotool with Args; fails the test if it fails.
void Xdotool(const std::string& Args);
// Moves the pointer to a screen position.
void MovePointer(int X, int Y);

// What the screen shows of a window or of an area of one.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// Width x Height pixels of Drawable from (X, Y) on; empty when they cannot be read.
Screenshot CaptureArea(Drawable Where, int X, int Y, int Width, int Height, Display* On = nullptr);
// The window's client area as the screen shows it.
Screenshot Capture(Window W, Display* On = nullptr);
// Screen position of the client area's top-left corner.
void ClientOrigin(Window W, int* X, int* Y);
std::string WindowTitle(Window W, const char* Property);
// Width of the window's _NET_WM_ICON, 0 when it has none.
int IconSize(Window W);

// How long a test waits for something that should happen: far longer than it ever
// takes, because a cold machine's first start of a server or window manager can
// take seconds (openbox builds the font cache). A passing test never waits it out.
constexpr int Patience = 60000;

// Polls Check every 20 ms for up to Ms of the clock (a slow check counts too); true
// once it holds.
template <class F> bool Eventually(int Ms, F Check);
void SleepMs(int Ms);

template <class F> bool Eventually(int Ms, F Check)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    for (;;) {
        if (Check())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        SleepMs(20);
    }
}
