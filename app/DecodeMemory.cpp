#include "DecodeMemory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

} // namespace

std::uint64_t DecodeMemoryMargin(std::uint64_t Available)
{
    return std::max<std::uint64_t>(128 * MiB, Available / 8);
}

bool DecodeAtOnce(std::uint64_t NeedA, std::uint64_t NeedB, std::uint64_t Available)
{
    if (Available == 0)
        return true;
    const std::uint64_t margin = DecodeMemoryMargin(Available);
    return Available > margin && NeedA <= Available - margin && NeedB <= Available - margin - NeedA;
}

std::uint64_t ParseMemAvailable(const std::string& MemInfo)
{
    std::istringstream in(MemInfo);
    std::string name, unit;
    std::uint64_t value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (fields >> name >> value >> unit && name == "MemAvailable:" && unit == "kB")
            return value * 1024;
    }
    return 0;
}

std::uint64_t MemAvailable()
{
    std::ifstream in("/proc/meminfo");
    if (!in)
        return 0;
    std::stringstream text;
    text << in.rdbuf();
    return ParseMemAvailable(text.str());
}

std::string TakingTurnsNote(std::uint64_t NeedA, std::uint64_t NeedB, std::uint64_t Available)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "reveal: decoding the pictures one after the other: together they need about %llu MB, "
                  "%llu MB is available",
                  static_cast<unsigned long long>((NeedA + NeedB + MiB - 1) / MiB),
                  static_cast<unsigned long long>(Available / MiB));
    return line;
}
