// A field of /proc/PID/status ("VmHWM", "VmRSS"), in KiB; -1 when absent.
#pragma once

#include <fstream>
#include <string>

inline long ProcStatusKiB(const std::string& Pid, const std::string& Field)
{
    std::ifstream status("/proc/" + Pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(Field + ":", 0) == 0)
            return std::stol(line.substr(Field.size() + 1));
    return -1;
}
