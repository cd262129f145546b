// A number field of /proc/PID/status: in KiB for sizes ("VmHWM", "VmRSS"), a count
// for counters; -1 when absent.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

inline long ProcStatusKiB(const std::string& Pid, const std::string& Field)
{
    std::ifstream status("/proc/" + Pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(Field + ":", 0) == 0)
            return std::stol(line.substr(Field.size() + 1));
    return -1;
}

// How often the process has gone to sleep of its own accord, over all its threads:
// each time it waited for something and was woken again.
inline long ProcWakeUps(const std::string& Pid)
{
    long total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + Pid + "/task", error))
        total += ProcStatusKiB(Pid + "/task/" + task.path().filename().string(), "voluntary_ctxt_switches");
    return total;
}

// The CPU time the process has used so far, user and system, in ms, counted in clock
// ticks: coarse, but it keeps the time of threads that have already ended.
inline double ProcCpuMs(const std::string& Pid)
{
    std::ifstream stat("/proc/" + Pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The scheduler's own count of the time the process ran, in seconds, over all its
// threads: precise even for a process that wakes 100 times a second, which
// tick-sampled figures are not.
inline double ProcCpuSeconds(const std::string& Pid)
{
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + Pid + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        schedstat >> ns;
        total += ns;
    }
    return total / 1e9;
}
