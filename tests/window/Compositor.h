// A real Wayland desktop for the window tests: sway nested in the test's Xvfb through
// wlroots' X11 backend, drawing with the pixman renderer (no GPU needed), with
// Xwayland started at once. The compositor's output is an X window covering the Xvfb
// screen, so the pointer xdotool moves is the compositor's pointer (in device pixels)
// and what the output shows is read back as any X window's pixels, or through grim.
// Its output may be scaled: then positions in its IPC tree are logical points, and
// the X window and grim show device pixels.
#pragma once

#include "XSession.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A rectangle on the output: in points in the IPC tree, in device pixels on the Xvfb
// screen (the same at scale 1).
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// One view (window) the compositor shows, as its IPC tree tells it.
struct View {
    pid_t pid = 0;
    std::string name;
    Area content; // the client's own pixels, without any border
    bool focused = false;
};

// sway refuses to run as root: then it and every program it hosts run as the
// unprivileged user reveal-test (made when missing), each with a runtime folder of its
// own (mode 0700, owned by that user). Run by anyone else, they run as that user.
class Compositor {
public:
    // Scale: the output's scale (sway's "output * scale").
    explicit Compositor(double Scale = 1);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool Running() const { return FPid > 0; }
    // Milliseconds from sway's start to its IPC socket answering, and to Xwayland
    // answering an X client.
    double IpcMs() const { return FIpcMs; }
    double XwaylandMs() const { return FXwaylandMs; }
    const std::string& XwaylandDisplay() const { return FXwayland; }
    // The user the compositor and its programs run as.
    std::string User() const;
    // The Wayland socket, by its full path.
    const std::string& WaylandSocket() const { return FWayland; }

    // Runs swaymsg with Args (already quoted for the shell); false when it fails.
    bool Message(const std::string& Args, std::string* Out = nullptr);
    // Every view in the tree now.
    std::vector<View> Views();
    // The views a process shows.
    std::vector<View> ViewsOf(pid_t Pid);

    // Starts Exe under the compositor as its user: DISPLAY is Xwayland, WAYLAND_DISPLAY
    // the compositor, with Env added (or overriding).
    std::unique_ptr<Program> Start(const std::string& Exe, const std::vector<std::string>& Args = {},
                                   const std::vector<std::pair<std::string, std::string>>& Env = {});

    // What the output shows in Where, in device pixels of the X window.
    Screenshot Capture(const Area& Where);
    // What the output shows in Where (points), in device pixels as the compositor
    // hands them to a screen grabber (grim); empty when grim fails.
    Screenshot Grab(const Area& Where);
    // sway's own messages so far, for a failure's report.
    std::string Log() const;

private:
    bool Launch();
    bool WaitUntilUp();
    bool XwaylandAnswers();
    void BecomeUser() const;
    std::string Reachable(const std::string& Path) const;

    pid_t FPid = -1;
    uid_t FUid = 0;
    gid_t FGid = 0;
    std::string FHome, FRuntime, FProgramRuntime, FConfig, FLog, FSocket, FWayland, FXwayland;
    // How sway ended, when it ended before it came up.
    std::string FEnded;
    Window FOutput = 0;
    double FIpcMs = -1, FXwaylandMs = -1;
    double FScale = 1;
};
