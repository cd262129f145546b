// Whether the two pictures decode at once or take turns: at once whenever the memory
// both decodes need is there (MemoryAvailable), so that start-up
// takes the longer decode, not both.
#pragma once

#include <cstdint>
#include <string>

// Memory kept free besides the decodes: for the window, the rest of the desktop and
// an estimate that falls short.
std::uint64_t DecodeMemoryMargin(std::uint64_t Available);

// True when decodes needing NeedA and NeedB bytes fit together into Available bytes,
// less the margin. Available 0 means unknown: at once, as on most machines.
bool DecodeAtOnce(std::uint64_t NeedA, std::uint64_t NeedB, std::uint64_t Available);

// The line said on stderr when the pictures take turns.
std::string TakingTurnsNote(std::uint64_t NeedA, std::uint64_t NeedB, std::uint64_t Available);

// MemAvailable from /proc/meminfo in bytes; -1 when it cannot be read. The
// environment's REVEAL_MEMORY_AVAILABLE, when set, instead (bytes, for tests).
long long MemoryAvailable();
