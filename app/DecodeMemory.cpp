#include "DecodeMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// A sum that stays at the largest value rather than wrap.
std::uint64_t Plus(std::uint64_t A, std::uint64_t B)
{
    return A > ~std::uint64_t(0) - B ? ~std::uint64_t(0) : A + B;
}

} // namespace

std::optional<std::uint64_t> MemoryAvailable()
{
    // Tests make the memory scarce with it.
    if (const char* told = std::getenv("REVEAL_MEMORY_AVAILABLE"); told != nullptr && *told != '\0')
        return std::strtoull(told, nullptr, 10);
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:")
            return kib * 1024;
    }
    return std::nullopt;
}

std::uint64_t DecodeMemoryMargin(std::uint64_t Available)
{
    return std::max<std::uint64_t>(128 * MiB, Available / 8);
}

bool Affordable(std::uint64_t Need, std::optional<std::uint64_t> Available)
{
    if (!Available)
        return true;
    const std::uint64_t margin = DecodeMemoryMargin(*Available);
    return *Available > margin && Need <= *Available - margin;
}

bool DecodeAtOnce(std::uint64_t NeedA, std::uint64_t NeedB, std::optional<std::uint64_t> Available)
{
    return Affordable(Plus(NeedA, NeedB), Available);
}

std::string TakingTurnsNote(std::uint64_t NeedA, std::uint64_t NeedB, std::optional<std::uint64_t> Available)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "reveal: decoding the pictures one after the other: together they need about %llu MB, "
                  "%llu MB is available",
                  static_cast<unsigned long long>(Plus(Plus(NeedA, NeedB), MiB - 1) / MiB),
                  static_cast<unsigned long long>(Available.value_or(0) / MiB));
    return line;
}

std::uint64_t FittedDecodeNeed(const TFileGraphic& Picture, TPictureScale Scale)
{
    return Plus(Picture.Data()->size(), Picture.DecodeNeed(Scale));
}

TFullMemory FullMemoryNeeded(const TFileGraphic& A, const TFileGraphic& B)
{
    // Each picture is decoded at 4 bytes a pixel (its format's estimate, the picture
    // handed over included; a format that hands the picture over whole at 3 bytes holds
    // both while it widens) and then given its levels (a third more), each on its own
    // thread at once, or one after the other; as app/FullResolution.cpp runs them.
    auto alone = [](const TFileGraphic& G, std::uint64_t* Levels) {
        const std::uint64_t pixels = std::uint64_t(G.Width()) * std::uint64_t(G.Height());
        *Levels = 4 * pixels + 4 * pixels / 3;
        return std::max({G.DecodeNeed({}), Plus(3 * pixels, 4 * pixels), *Levels});
    };
    std::uint64_t levelsA = 0, levelsB = 0;
    TFullMemory m;
    m.A = alone(A, &levelsA);
    m.B = alone(B, &levelsB);
    (void)levelsB;
    m.Together = Plus(m.A, m.B);
    m.InTurn = std::max(m.A, Plus(levelsA, m.B));
    return m;
}

TFullPlan PlanFullResolution(const TFullMemory& Need, std::optional<std::uint64_t> Available)
{
    if (Affordable(Need.Together, Available))
        return fpAtOnce;
    return Affordable(Need.InTurn, Available) ? fpInTurn : fpNone;
}
