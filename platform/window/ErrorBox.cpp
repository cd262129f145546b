#include "platform/window/ErrorBox.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int BoxSocket = -1;
std::atomic<pid_t> BoxProcess{-1};
std::atomic<bool> Closed{false};

bool WriteAll(int Fd, const void* Data, size_t Size)
{
    const char* p = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t n = send(Fd, p, Size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        Size -= size_t(n);
    }
    return true;
}

bool ReadAll(int Fd, void* Data, size_t Size)
{
    char* p = static_cast<char*>(Data);
    while (Size > 0) {
        const ssize_t n = read(Fd, p, Size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        Size -= size_t(n);
    }
    return true;
}

// One message each way: its length, then its bytes.
bool Send(int Fd, const std::string& Text)
{
    const std::uint32_t size = std::uint32_t(Text.size());
    return WriteAll(Fd, &size, sizeof size) && WriteAll(Fd, Text.data(), Text.size());
}

bool Receive(int Fd, std::string* Text)
{
    std::uint32_t size = 0;
    if (!ReadAll(Fd, &size, sizeof size) || size > (1u << 20))
        return false;
    Text->assign(size, '\0');
    return ReadAll(Fd, Text->data(), size);
}

// What the box process answers: empty once the box was shown and dismissed, else why
// it could not be shown.
std::string ShowOne(const std::string& Driver, const std::string& Title, const std::string& Message)
{
    // The program's driver, so that the box shows where its window would.
    const bool video = SDL_VideoInit(Driver.empty() ? nullptr : Driver.c_str()) == 0;
    std::string error;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), Message.c_str(), nullptr) != 0)
        error = SDL_GetError();
    if (video)
        SDL_VideoQuit();
    return error;
}

// Ends the whole group: the box SDL forks goes too when the program dies first.
void EndGroup(int)
{
    signal(SIGTERM, SIG_DFL);
    kill(0, SIGTERM);
}

[[noreturn]] void ServeBoxes(int Fd)
{
    // A process group of its own, so that ending it ends any helper SDL starts for the
    // box (zenity under Wayland) as well; and it goes when the program does.
    setpgid(0, 0);
    signal(SIGTERM, EndGroup);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        _exit(0);
    // SIGTERM must end this process and the box SDL forks, not become a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (;;) {
        std::string driver, title, message;
        if (!Receive(Fd, &driver) || !Receive(Fd, &title) || !Receive(Fd, &message))
            _exit(0);
        if (!Send(Fd, ShowOne(driver, title, message)))
            _exit(0);
    }
}

} // namespace

void StartErrorBoxes()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ServeBoxes(fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    // Set on both sides, so that the group exists whichever runs first.
    setpgid(pid, pid);
    BoxSocket = fds[0];
    BoxProcess = pid;
}

bool ShowErrorBox(const std::string& Driver, const std::string& Title, const std::string& Message, std::string* Error)
{
    if (Closed)
        return true;
    if (BoxSocket < 0) {
        *Error = "the box process could not be started";
        return false;
    }
    std::string answer;
    if (!Send(BoxSocket, Driver) || !Send(BoxSocket, Title) || !Send(BoxSocket, Message) ||
        !Receive(BoxSocket, &answer)) {
        // Closed while it was up: the box is gone, as asked.
        if (Closed)
            return true;
        *Error = "the box process has gone";
        return false;
    }
    *Error = answer;
    return answer.empty();
}

void CloseErrorBoxes()
{
    Closed = true;
    const pid_t pid = BoxProcess;
    if (pid > 0)
        kill(-pid, SIGTERM);
}
