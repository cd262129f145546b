// The program under test, started as a child process with its stderr kept.
#pragma once

#include "XServer.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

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
    // The processor time (user and system, all threads) the process took, once
    // WaitExit has seen it end.
    long CpuMs() const { return FCpuMs; }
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
    long FCpuMs = -1;
};
