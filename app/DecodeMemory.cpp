#include "DecodeMemory.h"

#include <algorithm>
#include <cstdio>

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
