// The one estimate of what the decodes cost and whether the memory is there: whether
// the two pictures decode at once or take turns, at start-up and at full resolution,
// and whether full resolution can be had at all. One margin is kept free for all of it:
// for the window, the rest of the desktop and an estimate that falls short.
#pragma once

#include "pictures/FileGraphic.h"

#include <cstdint>
#include <optional>
#include <string>

// MemAvailable from /proc/meminfo in bytes; none when it cannot be read (unknown). The
// environment's REVEAL_MEMORY_AVAILABLE, when set, instead (bytes, for tests; 0 is no
// memory at all).
std::optional<std::uint64_t> MemoryAvailable();

// Memory kept free besides the decodes.
std::uint64_t DecodeMemoryMargin(std::uint64_t Available);

// Whether Need bytes can be had from Available, less the margin. Unknown memory is
// tried: a failure to get it is caught where it is asked for.
bool Affordable(std::uint64_t Need, std::optional<std::uint64_t> Available);

// True when decodes needing NeedA and NeedB bytes fit together (Affordable).
bool DecodeAtOnce(std::uint64_t NeedA, std::uint64_t NeedB, std::optional<std::uint64_t> Available);

// The line said on stderr when the pictures take turns.
std::string TakingTurnsNote(std::uint64_t NeedA, std::uint64_t NeedB, std::optional<std::uint64_t> Available);

// What the fitted decode of Picture at Scale needs at its peak, its file's bytes
// included.
std::uint64_t FittedDecodeNeed(const TFileGraphic& Picture, TPictureScale Scale);

// The bytes the pair needs at full resolution at its peak, levels included: each
// picture alone (A, B), both decoded at once (Together) or one after the other
// (InTurn). Each format's own estimate of its full-size decode (DecodeNeed) counts.
struct TFullMemory {
    std::uint64_t A = 0, B = 0, Together = 0, InTurn = 0;
};
TFullMemory FullMemoryNeeded(const TFileGraphic& A, const TFileGraphic& B);

// How the full resolution is to be decoded with the memory available.
enum TFullPlan { fpAtOnce, fpInTurn, fpNone };
TFullPlan PlanFullResolution(const TFullMemory& Need, std::optional<std::uint64_t> Available);
