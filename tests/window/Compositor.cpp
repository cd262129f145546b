#include "Compositor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* TestUser = "reveal-test";

// The whole output is the Xvfb screen, so screen and output positions are one.
constexpr const char* SwayConfig = R"(# Written by the window tests.
xwayland force
default_border none
default_floating_border none
focus_follows_mouse yes
output X11-1 mode 1920x1080 position 0 0 scale %s
)";

double MsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

std::string MakeFolder(uid_t Uid, gid_t Gid)
{
    char name[] = "/tmp/reveal-wayland-XXXXXX";
    if (!mkdtemp(name)) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return "";
    }
    if (chown(name, Uid, Gid) != 0 || chmod(name, 0700) != 0)
        ADD_FAILURE() << name << ": " << std::strerror(errno);
    return name;
}

// A root folder closed to other users (a bare chroot whose folder was made by mktemp)
// keeps any other user from running anything at all. It is opened for passing through
// (o+x, not reading), as the root folder of every installed system is, and said.
void OpenRootForPassing()
{
    struct stat root;
    if (stat("/", &root) != 0 || (root.st_mode & S_IXOTH) != 0)
        return;
    if (chmod("/", (root.st_mode & 07777) | S_IXOTH) != 0)
        ADD_FAILURE() << "/ is closed to other users and cannot be opened: " << std::strerror(errno);
    else
        std::printf("[ compositor ] / was closed to other users (mode %o); opened for passing through\n",
                    unsigned(root.st_mode & 07777));
}

// The user the compositor runs as: reveal-test under root, made when missing.
bool FindUser(uid_t* Uid, gid_t* Gid, std::string* Home)
{
    if (geteuid() != 0) {
        *Uid = geteuid();
        *Gid = getegid();
        *Home = std::getenv("HOME") ? std::getenv("HOME") : "/";
        return true;
    }
    // Tests run side by side may both add it: whether it exists afterwards is what counts.
    const std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + TestUser;
    if (!getpwnam(TestUser) && std::system(add.c_str()) != 0)
        std::fprintf(stderr, "%s failed\n", add.c_str());
    const passwd* user = getpwnam(TestUser);
    if (!user) {
        ADD_FAILURE() << "no user " << TestUser << " and " << add << " could not make it";
        return false;
    }
    *Uid = user->pw_uid;
    *Gid = user->pw_gid;
    *Home = "/";
    OpenRootForPassing();
    return true;
}

std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The one mapped top-level window on the Xvfb screen of Size: the compositor's output.
Window FindOutput(int Width, int Height)
{
    Display* d = XvfbEnvironment::X();
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.x == 0 && a.y == 0 &&
            a.width == Width && a.height == Height)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// Runs Command through the shell; its standard output, and whether it succeeded.
bool RunCommand(const std::string& Command, std::string* Out)
{
    FILE* pipe = popen(Command.c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        text.append(buf, n);
    const int status = pclose(pipe);
    if (Out)
        *Out = text;
    return status == 0;
}

} // namespace

Compositor::Compositor(double Scale)
    : FScale(Scale)
{
    if (!FindUser(&FUid, &FGid, &FHome))
        return;
    FRuntime = MakeFolder(FUid, FGid);
    FProgramRuntime = MakeFolder(FUid, FGid);
    FConfig = FRuntime + ".conf";
    FLog = FRuntime + ".log";
    char config[512];
    std::snprintf(config, sizeof config, SwayConfig, std::to_string(Scale).c_str());
    std::ofstream(FConfig) << config;
    chmod(FConfig.c_str(), 0644);
    if (FRuntime.empty() || FProgramRuntime.empty() || !Launch())
        return;
    if (!WaitUntilUp()) {
        ADD_FAILURE() << "sway did not come up" << (FEnded.empty() ? "" : " (" + FEnded + ")") << "; its messages:\n"
                      << Log();
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
        return;
    }
    std::printf("[ compositor ] IPC answering %.0f ms, Xwayland answering %.0f ms after sway's start\n", FIpcMs,
                FXwaylandMs);
}

Compositor::~Compositor()
{
    if (FPid > 0) {
        // Xwayland ends with it.
        kill(FPid, SIGTERM);
        if (!Eventually(Patience, [&] { return waitpid(FPid, nullptr, WNOHANG) == FPid; })) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    std::error_code error;
    for (const std::string& path : {FRuntime, FProgramRuntime, FConfig, FLog})
        if (!path.empty())
            std::filesystem::remove_all(path, error);
}

void Compositor::BecomeUser() const
{
    if (geteuid() != 0)
        return;
    if (setgroups(0, nullptr) != 0 || setgid(FGid) != 0 || setuid(FUid) != 0)
        _exit(126);
}

// The test's Xvfb runs without authorization, so the compositor's user can reach it.
bool Compositor::Launch()
{
    const std::string display = DisplayString(XvfbEnvironment::X());
    const int log = open(FLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FPid = fork();
    if (FPid == 0) {
        dup2(log, 1);
        dup2(log, 2);
        BecomeUser();
        // The test's own folder may be closed to the user (a checkout under /root).
        if (chdir("/") != 0)
            _exit(125);
        clearenv();
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        setenv("HOME", FHome.c_str(), 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
        // Nested in X, drawing in software, one output; no input devices of its own:
        // the pointer and keyboard are the X server's.
        setenv("WLR_BACKENDS", "x11", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        setenv("WLR_X11_OUTPUTS", "1", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        execlp("sway", "sway", "-c", FConfig.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(log);
    return FPid > 0;
}

bool Compositor::WaitUntilUp()
{
    const auto start = std::chrono::steady_clock::now();
    // Once it has ended and been reaped its number may be anyone's: forget it.
    auto alive = [&] {
        int status = 0;
        if (FPid > 0 && waitpid(FPid, &status, WNOHANG) != 0) {
            FPid = -1;
            FEnded = WIFEXITED(status) ? "sway exited with status " + std::to_string(WEXITSTATUS(status))
                                       : "sway ended by signal " + std::to_string(WTERMSIG(status));
        }
        return FPid > 0;
    };
    // The IPC socket appears in the runtime folder; it is up once it answers.
    const bool ipc = Eventually(Patience, [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(FRuntime, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sway-ipc.", 0) == 0)
                FSocket = entry.path().string();
            else if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                FWayland = entry.path().string();
        }
        return !alive() || (!FSocket.empty() && !FWayland.empty() && Message("-t get_version"));
    });
    if (!ipc || !alive())
        return false;
    FIpcMs = MsSince(start);
    // A command sway starts has its environment: DISPLAY names Xwayland.
    const std::string file = FRuntime + "/display";
    Message("'exec printenv DISPLAY > " + file + ".new && mv " + file + ".new " + file + "'");
    if (!Eventually(Patience, [&] { return !ReadFile(file).empty() || !alive(); }) || !alive())
        return false;
    FXwayland = ReadFile(file);
    FXwayland.erase(FXwayland.find_last_not_of("\n") + 1);
    if (!Eventually(Patience, [&] { return XwaylandAnswers() || !alive(); }) || !alive())
        return false;
    FXwaylandMs = MsSince(start);
    const bool output = Eventually(Patience, [&] { return (FOutput = FindOutput(1920, 1080)) != 0; });
    EXPECT_TRUE(output) << "no 1920 x 1080 output window at the screen's origin";
    return output;
}

// Xwayland lets in only the user it runs as: the question is asked as that user.
bool Compositor::XwaylandAnswers()
{
    const pid_t child = fork();
    if (child == 0) {
        BecomeUser();
        Display* d = XOpenDisplay(FXwayland.c_str());
        _exit(d ? 0 : 1);
    }
    int status = 0;
    // A server that is still starting keeps the connection waiting; a hung one fails.
    if (!Eventually(Patience, [&] { return waitpid(child, &status, WNOHANG) == child; })) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Compositor::Message(const std::string& Args, std::string* Out)
{
    return RunCommand("swaymsg -s " + FSocket + " " + Args + " 2>&1", Out);
}

std::vector<View> Compositor::Views()
{
    // One line a view: pid, focus, content rectangle, name (last: it may hold tabs).
    const std::string query =
        R"q('.. | objects | select(.pid? != null and (.type == "con" or .type == "floating_con")) | )q"
        R"q("\(.pid)\t\(.focused)\t\(.rect.x + .window_rect.x)\t\(.rect.y + .window_rect.y)\t)q"
        R"q(\(.window_rect.width)\t\(.window_rect.height)\t\(.name)"')q";
    std::string text;
    std::vector<View> views;
    if (!RunCommand("swaymsg -s " + FSocket + " -t get_tree | jq -r " + query, &text))
        return views;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        View v;
        std::string focused;
        fields >> v.pid >> focused >> v.content.x >> v.content.y >> v.content.width >> v.content.height;
        fields.get();
        std::getline(fields, v.name);
        v.focused = focused == "true";
        if (fields || fields.eof())
            views.push_back(v);
    }
    return views;
}

std::vector<View> Compositor::ViewsOf(pid_t Pid)
{
    std::vector<View> views;
    for (const View& v : Views())
        if (v.pid == Pid)
            views.push_back(v);
    return views;
}

std::unique_ptr<Program> Compositor::Start(const std::string& Exe, const std::vector<std::string>& Args,
                                           const std::vector<std::pair<std::string, std::string>>& Env)
{
    std::vector<std::string> args;
    for (const std::string& arg : Args)
        args.push_back(Reachable(arg));
    return std::make_unique<Program>(Reachable(Exe), args, [this, Env] {
        BecomeUser();
        if (chdir("/") != 0)
            _exit(125);
        clearenv();
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        setenv("HOME", FHome.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("XDG_RUNTIME_DIR", FProgramRuntime.c_str(), 1);
        setenv("DISPLAY", FXwayland.c_str(), 1);
        // A full path: the socket lies in the compositor's runtime folder, not this one.
        setenv("WAYLAND_DISPLAY", FWayland.c_str(), 1);
        for (const auto& [name, value] : Env)
            setenv(name.c_str(), value.c_str(), 1);
    });
}

// The user may not reach the build and source folders (a checkout under /root, which
// only root may enter): a file is copied into the program's runtime folder, under its
// own name, and owned by the user.
std::string Compositor::Reachable(const std::string& Path) const
{
    std::error_code error;
    if (geteuid() != 0 || !std::filesystem::is_regular_file(Path, error))
        return Path;
    const std::string copy = FProgramRuntime + "/" + std::filesystem::path(Path).filename().string();
    // Copied beside it and renamed over it: a program an earlier run of the same test
    // still has open (exiting, not yet reaped) cannot be written over, only replaced.
    const std::string fresh = copy + ".new";
    std::filesystem::copy_file(Path, fresh, std::filesystem::copy_options::overwrite_existing, error);
    if (!error && chown(fresh.c_str(), FUid, FGid) != 0)
        error = std::error_code(errno, std::generic_category());
    if (!error)
        std::filesystem::rename(fresh, copy, error);
    if (error)
        ADD_FAILURE() << "cannot copy " << Path << " for " << User() << ": " << error.message();
    return copy;
}

Screenshot Compositor::Capture(const Area& Where)
{
    return CaptureArea(FOutput, Where.x, Where.y, Where.width, Where.height);
}

Screenshot Compositor::Grab(const Area& Where)
{
    // grim reads the output in its own buffer scale: device pixels.
    const std::string command = "WAYLAND_DISPLAY=" + FWayland + " XDG_RUNTIME_DIR=" + FRuntime + " grim -t ppm -g '" +
                                std::to_string(Where.x) + "," + std::to_string(Where.y) + " " +
                                std::to_string(Where.width) + "x" + std::to_string(Where.height) + "' - 2>/dev/null";
    std::string ppm;
    Screenshot shot;
    if (!RunCommand(command, &ppm))
        return shot;
    std::istringstream in(ppm);
    std::string magic;
    int most = 0;
    in >> magic >> shot.width >> shot.height >> most;
    in.get();
    const size_t size = size_t(std::max(shot.width, 0)) * size_t(std::max(shot.height, 0));
    const size_t at = size_t(in.tellg());
    if (magic != "P6" || most != 255 || !in || ppm.size() < at + 3 * size)
        return Screenshot();
    shot.pixels.resize(size);
    for (size_t i = 0; i < size; ++i)
        shot.pixels[i] = {int(static_cast<unsigned char>(ppm[at + 3 * i])),
                          int(static_cast<unsigned char>(ppm[at + 3 * i + 1])),
                          int(static_cast<unsigned char>(ppm[at + 3 * i + 2]))};
    return shot;
}

std::string Compositor::User() const
{
    const passwd* user = getpwuid(FUid);
    return user ? user->pw_name : std::to_string(FUid);
}

std::string Compositor::Log() const
{
    return ReadFile(FLog);
}
