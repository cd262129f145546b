/*
 * Runs a private X server for the tests and lets them drive and inspect what it shows. The
 * environment's SetUp starts Xvfb, publishes its number in DISPLAY, which child processes inherit,
 * and opens the connection the helpers use by default. So those helpers, and the window manager,
 * work only between SetUp and TearDown. Pointer moves and focus go through xdotool, while windows,
 * properties and pixels are read through Xlib. What another process does takes effect at its own
 * pace, so several helpers poll with Eventually up to a limit.
 */
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Null outside SetUp and TearDown; the helpers use it without checking.
Display* TheDisplay = nullptr;

// Xlib's default handler ends the process. A window can vanish between being listed and being
// queried, so errors are dropped here and callers go by what each call returns.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void SleepMs(int Ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// Returns the server's pid, which the caller must kill and reap, or -1 when the pipe or the fork
// failed. A server that ended before reporting its number leaves *Display empty, so a valid pid
// alone does not prove that it started.
pid_t StartXvfb(const std::vector<std::string>& Screens, std::string* Display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t server = fork();
    if (server == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // -displayfd: the server picks a free display and writes its number there.
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1])};
        for (size_t i = 0; i < Screens.size(); ++i)
            args.insert(args.end(), {"-screen", std::to_string(i), Screens[i]});
        // -noreset: the server would otherwise reset, and recentre the pointer, each
        // time its last client goes.
        args.insert(args.end(), {"-noreset", "-nolisten", "tcp"});
        // These pointers lead into the strings of args, so args must not change from here to the
        // exec.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // With this end still open here, the read below would not see end of file if the server died,
    // and would wait forever.
    close(fds[1]);
    std::string number;
    char c = 0;
    // Blocks until the server has written its whole line: "99" and a newline give ":99".
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    *Display = number.empty() ? "" : ":" + number;
    return server;
}

void XvfbEnvironment::SetUp()
{
    // A small second screen lets a test take the pointer where the program cannot read it.
    std::string display;
    FServer = StartXvfb({"1920x1080x24", "320x240x24"}, &display);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    // Must come before XOpenDisplay(nullptr), which takes the display from this variable.
    setenv("DISPLAY", display.c_str(), 1);
    TheDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(TheDisplay, nullptr);
    XSetErrorHandler(IgnoreXErrors);
    // Xlib's text conversion, which WindowTitle relies on, goes by the current locale.
    std::setlocale(LC_ALL, "C.UTF-8");
}

void XvfbEnvironment::TearDown()
{
    // Closed while the server still runs: a lost connection is a fatal I/O error in Xlib, which
    // IgnoreXErrors does not catch.
    if (TheDisplay)
        XCloseDisplay(TheDisplay);
    TheDisplay = nullptr;
    // A failed start can leave -1 here, and kill(-1) would signal every process the user may
    // signal.
    if (FServer > 0) {
        kill(FServer, SIGTERM);
        waitpid(FServer, nullptr, 0);
    }
}

Display* XvfbEnvironment::X()
{
    return TheDisplay;
}

namespace {

bool WindowPid(Display* d, Window w, pid_t* pid)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    // A missing property also returns Success, only with no items, so all three are checked. Xlib
    // hands out 32-bit items as unsigned longs, hence the cast below.
    if (XGetWindowProperty(d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
            Success ||
        data == nullptr || items == 0) {
        if (data)
            XFree(data);
        return false;
    }
    *pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return true;
}

// IsViewable demands that the window's ancestors are mapped too, not just the window itself.
bool Viewable(Display* d, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Visits W and every window below it, depth first, until Visit returns true.
template <class F> bool WalkWindows(Display* d, Window w, F Visit)
{
    if (Visit(w))
        return true;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    // A window that has gone since it was listed counts as having no children, and the walk goes
    // on with its siblings.
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return false;
    bool done = false;
    for (unsigned i = 0; i < n && !done; ++i)
        done = WalkWindows(d, children[i], Visit);
    if (children)
        XFree(children);
    return done;
}

} // namespace

// Looks once, without waiting, and returns 0 if the process has no viewable window carrying its
// _NET_WM_PID. The search covers only the default screen of the connection used.
Window WindowOfProcess(pid_t Pid, Display* On)
{
    Display* d = On ? On : XvfbEnvironment::X();
    Window found = 0;
    WalkWindows(d, DefaultRootWindow(d), [&](Window w) {
        pid_t owner = 0;
        if (WindowPid(d, w, &owner) && owner == Pid && Viewable(d, w))
            found = w;
        return found != 0;
    });
    return found;
}

// Blocks until xdotool ends. Args passes through the shell, so anything special to it must come
// quoted.
void Xdotool(const std::string& Args)
{
    const std::string command = "xdotool " + Args;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Takes root coordinates and returns once the server reports the pointer there, so a caller may
// act on the new position at once.
void MovePointer(int X, int Y)
{
    // Not --sync: xdotool then waits long when the pointer is already there.
    Xdotool("mousemove " + std::to_string(X) + " " + std::to_string(Y));
    Display* d = XvfbEnvironment::X();
    EXPECT_TRUE(Eventually(Patience,
                           [&] {
                               Window root, child;
                               int rx = -1, ry = -1, wx, wy;
                               unsigned mask;
                               XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
                               return rx == X && ry == Y;
                           }))
        << "pointer did not reach " << X << "," << Y;
}

// Gives an empty Screenshot when the server refuses, as it does for a window that is not viewable
// or an area reaching off the screen. Callers must check the size before reading pixels.
Screenshot CaptureArea(Drawable Where, int X, int Y, int Width, int Height, Display* On)
{
    Display* d = On ? On : XvfbEnvironment::X();
    Screenshot shot;
    XImage* image = XGetImage(d, Where, X, Y, unsigned(Width), unsigned(Height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width = Width;
    shot.height = Height;
    shot.pixels.resize(size_t(Width) * size_t(Height));
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // The screens are 24 bits deep with red on top: 0x336699 becomes 51, 102, 153.
            shot.pixels[size_t(y) * size_t(Width) + size_t(x)] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF),
                                                                  int(p & 0xFF)};
        }
    XDestroyImage(image);
    return shot;
}

Screenshot Capture(Window W, Display* On)
{
    Display* d = On ? On : XvfbEnvironment::X();
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, W, &a))
        return {};
    return CaptureArea(W, 0, 0, a.width, a.height, d);
}

// Translates the window's own (0, 0) to the root. Its x and y attributes would not do, being
// relative to the frame once a window manager has reparented it.
void ClientOrigin(Window W, int* X, int* Y)
{
    Display* d = XvfbEnvironment::X();
    Window child;
    XTranslateCoordinates(d, W, DefaultRootWindow(d), 0, 0, X, Y, &child);
}

std::string WindowTitle(Window W, const char* Property)
{
    Display* d = XvfbEnvironment::X();
    XTextProperty text;
    if (!XGetTextProperty(d, W, &text, XInternAtom(d, Property, False)))
        return "";
    char** list = nullptr;
    int count = 0;
    std::string title;
    // A positive result counts characters that could not be converted; the title then stays empty,
    // as for a missing property.
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) == Success && count > 0)
        title = list[0];
    if (list)
        XFreeStringList(list);
    XFree(text.value);
    return title;
}

int CountWindowsByName(const std::string& Title)
{
    Display* d = XvfbEnvironment::X();
    int count = 0;
    WalkWindows(d, DefaultRootWindow(d), [&](Window w) {
        count += WindowTitle(w, "WM_NAME") == Title && Viewable(d, w);
        // False keeps the walk going, so that every match is counted.
        return false;
    });
    return count;
}

// Polls for up to Ms milliseconds and returns the first viewable match, or 0.
Window FindWindowByName(const std::string& Title, int Ms)
{
    Display* d = XvfbEnvironment::X();
    Window found = 0;
    Eventually(Ms, [&] {
        WalkWindows(d, DefaultRootWindow(d), [&](Window w) {
            if (WindowTitle(w, "WM_NAME") == Title && Viewable(d, w))
                found = w;
            return found != 0;
        });
        return found != 0;
    });
    return found;
}

bool PointerVisible()
{
    Display* d = XvfbEnvironment::X();
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (image == nullptr) {
        ADD_FAILURE() << "XFixesGetCursorImage failed";
        return false;
    }
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i)
        visible |= (image->pixels[i] >> 24) != 0;
    XFree(image);
    return visible;
}

// Sends the message a window manager sends for its close button, so it needs no manager running.
// The window's owner decides what to do with it; nothing is destroyed here.
void SendCloseRequest(Window W)
{
    Display* d = XvfbEnvironment::X();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = W;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, W, False, NoEventMask, &ev);
    XFlush(d);
}

Window CreateCover(int X, int Y, int Width, int Height)
{
    Display* d = XvfbEnvironment::X();
    XSetWindowAttributes attrs{};
    // Keeps a window manager from framing or moving the cover, so it lies exactly where asked.
    attrs.override_redirect = True;
    attrs.background_pixel = 0x00FF00;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), X, Y, unsigned(Width), unsigned(Height), 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(d, w);
    // Waits until the server has handled the requests, so the cover is up on return.
    XSync(d, False);
    return w;
}

void DestroyWindow(Window W)
{
    XDestroyWindow(XvfbEnvironment::X(), W);
    XSync(XvfbEnvironment::X(), False);
}

void Focus(Window W)
{
    Xdotool("windowfocus --sync " + std::to_string(W));
}

namespace {

bool Announced(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &items, &after, &data) == Success &&
                       items == 1;
    if (data)
        XFree(data);
    return found;
}

// openbox announces itself before it is ready, and drops the map requests it gets
// until it is (on a cold machine it builds the font cache first, for seconds): it
// counts as started once a window of ours, mapped again every half second, is framed.
bool FramesWindows(Display* d)
{
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    int polls = 0;
    const bool framed = Eventually(Patience, [&] {
        // Poll 0 maps the probe first, then polls 25, 50 and so on repeat it. The unmap is needed
        // because mapping a window that is already mapped requests nothing.
        if (polls++ % 25 == 0) {
            XUnmapWindow(d, probe);
            XMapWindow(d, probe);
            XSync(d, False);
        }
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(d, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                                              &after, &data) == Success &&
                           items == 4;
        if (data)
            XFree(data);
        return found;
    });
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

} // namespace

WindowManager::WindowManager()
    : FPid(fork())
{
    if (FPid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* d = XvfbEnvironment::X();
    // The probe is tried only after the announcement, and each wait has its own Patience.
    const bool up = Eventually(Patience, [&] { return Announced(d); }) && FramesWindows(d);
    if (!up) {
        ADD_FAILURE() << "openbox did not start";
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        // Tells the destructor that there is nothing left to stop.
        FPid = -1;
    }
}

WindowManager::~WindowManager()
{
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        // The check window goes with openbox; wait so the next test sees no manager.
        Display* d = XvfbEnvironment::X();
        // The property sits on the root window and can outlive its owner; left behind, it would
        // make Announced true for the next manager before that one had started.
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(d, False);
    }
}

// Waits for the manager to set the extents, in the order left, right, top, bottom. On failure
// Extents is left as it was.
bool WindowManager::FrameExtents(Window W, long Extents[4])
{
    Display* d = XvfbEnvironment::X();
    const Atom atom = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    return Eventually(Patience, [&] {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(d, W, atom, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                                              &data) == Success &&
                           items == 4;
        if (found)
            for (int i = 0; i < 4; ++i)
                Extents[i] = reinterpret_cast<long*>(data)[i];
        if (data)
            XFree(data);
        return found;
    });
}

// The property holds width, height, then pixels, icon after icon. Only the first two items are
// read, so this is the first icon's width, or 0 without one.
int IconSize(Window W)
{
    Display* d = XvfbEnvironment::X();
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    int width = 0;
    if (XGetWindowProperty(d, W, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 2)
        width = int(reinterpret_cast<unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    return width;
}

// Centres the frame, not the client, on the 1920 x 1080 screen. Extents of 1, 1, 20, 5 make the
// outside 512 x 310, so the client belongs at 704 + 1 = 705 and 385 + 20 = 405. X and Y keep the
// last position seen, also on failure.
bool SettlesCentred(Window W, const long Frame[4], int* X, int* Y)
{
    const long outerW = 510 + Frame[0] + Frame[1], outerH = 285 + Frame[2] + Frame[3];
    return Eventually(Patience, [&] {
        ClientOrigin(W, X, Y);
        return *X == (1920 - outerW) / 2 + Frame[0] && *Y == (1080 - outerH) / 2 + Frame[2];
    });
}
