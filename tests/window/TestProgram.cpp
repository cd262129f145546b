/*
 * Runs a program as a child process and reads its stderr back through a pipe. The constructors all
 * lead to Start, which forks and execs; WaitExit then polls for the end and reaps, while Stderr
 * gathers whatever the pipe holds so far. The destructor kills and reaps a child that WaitExit has
 * not.
 */
#include "TestProgram.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

Program::Program(const std::string& path, bool withDisplay)
{
    Start(path, {}, withDisplay);
}

Program::Program(const std::string& path, const std::vector<std::string>& args)
{
    Start(path, args, true);
}

Program::Program(const std::string& path, const std::vector<std::string>& args, const std::function<void()>& Prepare)
{
    Start(path, args, true, Prepare);
}

void Program::Start(const std::string& path, const std::vector<std::string>& args, bool withDisplay,
                    const std::function<void()>& Prepare)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    FPid = fork();
    if (FPid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        if (!withDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        if (Prepare)
            Prepare();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stdio buffers copied from
        // the test process.
        _exit(127);
    }
    close(fds[1]);
    FStderr = fds[0];
    // Lets Stderr return at once while the child runs and has written nothing.
    fcntl(FStderr, F_SETFL, O_NONBLOCK);
}

Program::~Program()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FStderr >= 0)
        close(FStderr);
}

// Checks at least once, even with Ms 0. Death by signal gives 128 plus its number: SIGTERM (15)
// yields 143. On a timeout Code is left untouched.
bool Program::WaitExit(int Ms, int* Code)
{
    int status = 0;
    for (int waited = 0; waited <= Ms; waited += 10) {
        rusage usage{};
        const pid_t r = wait4(FPid, &status, WNOHANG, &usage);
        if (r == FPid) {
            // A reaped pid can be reused, so the destructor must not signal it.
            FPid = -1;
            FCpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
            *Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        SleepMs(10);
    }
    return false;
}

// Text accumulates in FErr, so each call returns everything read since the start.
std::string Program::Stderr()
{
    char buf[4096];
    ssize_t n;
    while ((n = read(FStderr, buf, sizeof buf)) > 0)
        FErr.append(buf, size_t(n));
    return FErr;
}
Window Program::FindWindow(int Ms, Display* On)
{
    Window w = 0;
    Eventually(Ms, [&] {
        w = WindowOfProcess(FPid, On);
        return w != 0;
    });
    return w;
}
