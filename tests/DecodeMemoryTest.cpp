// Whether two pictures decode at once or take turns, from the estimates and the memory
// the system says is available.
#include "app/DecodeMemory.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

TEST(DecodeMemoryTest, AtOnceOnlyWhenBothFitBesideTheMargin)
{
    struct Case {
        std::uint64_t NeedA, NeedB, Available;
        bool AtOnce;
    };
    const Case cases[] = {
        {150 * MiB, 150 * MiB, 8 * GiB, true},    // two phone photos on a desktop
        {150 * MiB, 150 * MiB, 0, true},          // unknown: at once
        {150 * MiB, 150 * MiB, 300 * MiB, false}, // both fit only without the margin
        {150 * MiB, 150 * MiB, 428 * MiB, true},  // exactly both and the 128 MB margin
        {150 * MiB, 150 * MiB, 427 * MiB, false}, // a MB short
        {2 * GiB, 2 * GiB, 4 * GiB, false},       // an eighth is kept when that is more
        {1 * GiB, 2 * GiB + 512 * MiB + 1, 4 * GiB, false},
        {1 * GiB, 2 * GiB + 512 * MiB, 4 * GiB, true},
        {100 * MiB, 0, 64 * MiB, false}, // less than the margin alone
        {~0ull, ~0ull, 16 * GiB, false}, // estimates that would overflow a sum
        {0, ~0ull, 16 * GiB, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeAtOnce(c.NeedA, c.NeedB, c.Available), c.AtOnce)
            << c.NeedA / MiB << " + " << c.NeedB / MiB << " MB of " << c.Available / MiB;
}

TEST(DecodeMemoryTest, TheNoteSaysWhatIsNeededAndWhatIsThere)
{
    EXPECT_EQ(TakingTurnsNote(150 * MiB, 151 * MiB, 200 * MiB),
              "reveal: decoding the pictures one after the other: together they need about 301 MB, 200 MB is "
              "available");
}

} // namespace
