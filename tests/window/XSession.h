// Runs the real program in a real X server (Xvfb), drives it with xdotool and reads
// back what the window shows.
#pragma once

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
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

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// A picture decoded straight through libjpeg with the program's settings.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb At(int x, int y) const;
};
// Scale: libjpeg's reduced decode, in eighths (8 is full size).
Picture DecodeJpegFile(const std::string& path, int eighths = 8);
// A PNG file through libpng, laid over the mid grey (128, 128, 128) by its opacity:
// c x a + 128 x (255 - a), over 255, rounded to nearest.
Picture DecodePngFile(const std::string& path);

// A WebP or JPEG XL file decoded by the Debian tool (dwebp, djxl) to a PNG file, then
// read as DecodePngFile reads one; a WebP file scaled by dwebp to Width x Height when given.
Picture DecodeWithTool(const std::string& path, int width = 0, int height = 0);

// (A x (255 - m) + B x m) >> 8 per channel.
Rgb Blend(const Rgb& a, const Rgb& b, int m);

// The program under test, started with the current DISPLAY (or none).
class Program {
public:
    explicit Program(const std::string& path, bool withDisplay = true);
    // With these arguments on its command line.
    Program(const std::string& path, const std::vector<std::string>& args);
    // Prepare runs in the new process just before the program does: to set its
    // environment or the user it runs as.
    Program(const std::string& path, const std::vector<std::string>& args, const std::function<void()>& Prepare);
    ~Program();
    pid_t Pid() const { return FPid; }
    // Waits up to Ms for the process to end; true with its exit code.
    bool WaitExit(int Ms, int* Code);
    std::string Stderr();
    // The program's top-level window once it is mapped (0 if none within Ms), on the
    // test's display or on another one.
    Window FindWindow(int Ms, Display* On = nullptr);

private:
    void Start(const std::string& path, const std::vector<std::string>& args, bool withDisplay,
               const std::function<void()>& Prepare = nullptr);
    pid_t FPid = -1;
    int FStderr = -1;
    std::string FErr;
};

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

// The window's client area as the screen shows it.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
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
