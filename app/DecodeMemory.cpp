#include "DecodeMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

long long MemoryAvailable()
{
    // Tests make the memory scarce with it.
    if (const char* told = std::getenv("REVEAL_MEMORY_AVAILABLE"); told != nullptr && *told != '\0')
        return std::atoll(told);
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long long kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:")
            return kib * 1024;
    }
    return -1;
}
