// Start-up of the program as a person sees it, on the X display in DISPLAY:
//   startup_probe REVEAL [A B]  ->  "start-up-ms cpu-ms peak-KiB"
// Starts REVEAL (with the two pictures, or none for the built-in pair), finds its
// window by _NET_WM_PID and asks the server for the window's centre pixel until it is
// no longer black, as an empty window is here: the first tick is on screen (the
// pictures measured are not black there). Then, at once, the process's CPU time (all
// its threads, ended ones too) and peak resident memory: the decode of the pair at
// full resolution for zooming starts once the window shows and is not start-up. A
// second later SIGTERM, which the program ends on with status 0.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

pid_t Start(char** Argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execv(Argv[0], Argv);
        _exit(127);
    }
    return pid;
}

long WindowPid(Display* D, Window W)
{
    const Atom pidAtom = XInternAtom(D, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(D, W, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1)
        pid = long(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return pid;
}

// The viewable top-level window (or its child, under a window manager) of Pid.
Window FindWindow(Display* D, Window Parent, long Pid)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(D, Parent, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes at{};
        if (XGetWindowAttributes(D, children[i], &at) && at.map_state == IsViewable)
            found = WindowPid(D, children[i]) == Pid ? children[i] : FindWindow(D, children[i], Pid);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// User and system time of the process in ms, threads that have ended included (the
// decoders' threads are gone by the first tick, and with them their schedstat).
double CpuMs(pid_t Pid)
{
    std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t end = stat.rfind(')'); // the name may hold spaces
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long PeakKiB(pid_t Pid)
{
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

bool Pixel(Display* D, Window W, int X, int Y, unsigned long* Value)
{
    XImage* image = XGetImage(D, W, X, Y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    *Value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: startup_probe REVEAL [A B]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "startup_probe: no display\n");
        return 1;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window may go while asked
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(argv + 1);
    Window w = 0;
    unsigned long now = 0;
    double startupMs = -1, cpuMs = -1;
    long peak = -1;
    for (int i = 0; i < 60000 && startupMs < 0; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_probe: %s ended before its first tick\n", argv[1]);
            return 1;
        }
        if (w == 0)
            w = FindWindow(d, DefaultRootWindow(d), pid);
        XWindowAttributes at{};
        if (w != 0 && XGetWindowAttributes(d, w, &at) && Pixel(d, w, at.width / 2, at.height / 2, &now) &&
            (now & 0xFFFFFF) != 0) {
            startupMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            cpuMs = CpuMs(pid);
            peak = PeakKiB(pid);
        }
        if (startupMs < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (startupMs < 0) {
        kill(pid, SIGKILL);
        std::fprintf(stderr, "startup_probe: no first tick within a minute\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("%.1f %.0f %ld\n", startupMs, cpuMs, peak);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
