// Whether two pictures decode at once or take turns, and whether full resolution can be
// had, from the estimates and the memory the system says is available.
#include "app/DecodeMemory.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;
const std::optional<std::uint64_t> Unknown;

TEST(DecodeMemoryTest, AtOnceOnlyWhenBothFitBesideTheMargin)
{
    struct Case {
        std::uint64_t NeedA, NeedB;
        std::optional<std::uint64_t> Available;
        bool AtOnce;
    };
    const Case cases[] = {
        {150 * MiB, 150 * MiB, 8 * GiB, true},    // two phone photos on a desktop
        {150 * MiB, 150 * MiB, Unknown, true},    // unknown: at once
        {1, 1, 0, false},                         // none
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
            << c.NeedA / MiB << " + " << c.NeedB / MiB << " MB of " << c.Available.value_or(~0ull) / MiB;
}

TEST(DecodeMemoryTest, TheNoteSaysWhatIsNeededAndWhatIsThere)
{
    EXPECT_EQ(TakingTurnsNote(150 * MiB, 151 * MiB, 200 * MiB),
              "reveal: decoding the pictures one after the other: together they need about 301 MB, 200 MB is "
              "available");
}

// A picture whose format says what its full-size decode costs.
class TCostlyGraphic : public TFileGraphic {
public:
    std::uint64_t Cost = 0;
    const char* ClassName() const override { return "TCostlyGraphic"; }
    std::uint64_t DecodeNeed(TPictureScale) const override { return Cost; }

protected:
    TPictureInfo ReadInfo(const TBytes&) const override
    {
        TPictureInfo info;
        info.Width = 4000;
        info.Height = 3000;
        return info;
    }
    TPictureScale Decode(TBitmapSink&, TPictureScale Scale) const override { return Scale; }
};

std::unique_ptr<TCostlyGraphic> Costly(std::uint64_t Cost)
{
    auto graphic = std::make_unique<TCostlyGraphic>();
    graphic->Cost = Cost;
    graphic->LoadFromBytes(Shared(std::vector<std::uint8_t>(16, 0)));
    return graphic;
}

// The full resolution counts each format's own cost of a full-size decode, not only
// 4 bytes a pixel and the levels (4000 x 3000: 48 MB wide, 64 MB with the levels).
TEST(DecodeMemoryTest, FullResolutionCountsTheFormatsDecodeCost)
{
    const auto cheap = Costly(0), dear = Costly(500 * MiB);
    const TFullMemory both = FullMemoryNeeded(*dear, *dear);
    EXPECT_GE(both.Together, 1000 * MiB);
    EXPECT_GE(both.InTurn, 500 * MiB);
    EXPECT_LT(both.InTurn, both.Together);
    EXPECT_GE(both.A, 500 * MiB);
    const TFullMemory plain = FullMemoryNeeded(*cheap, *cheap);
    // With no decode cost, a picture's widening (3 and 4 bytes a pixel at once) is its
    // peak; in turn, the first picture's levels are held beside the second's widening.
    EXPECT_EQ(plain.A, 84000000ull);
    EXPECT_EQ(plain.Together, 2 * 84000000ull);
    EXPECT_EQ(plain.InTurn, 64000000ull + 84000000ull);
}

// One margin decides full resolution as it decides start-up, and no memory is none.
TEST(DecodeMemoryTest, FullResolutionKeepsTheMarginAndZeroIsNone)
{
    TFullMemory need;
    need.A = need.B = 300 * MiB;
    need.InTurn = 500 * MiB;
    need.Together = 700 * MiB;
    const struct {
        std::optional<std::uint64_t> available;
        TFullPlan plan;
    } cases[] = {
        {Unknown, fpAtOnce},   // tried
        {8 * GiB, fpAtOnce},   // plenty
        {828 * MiB, fpAtOnce}, // together and the 128 MB margin exactly
        {827 * MiB, fpInTurn}, // a MB short of it
        {600 * MiB, fpNone},   // in turn only without the margin
        {0, fpNone},           // none
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlanFullResolution(need, c.available), c.plan) << c.available.value_or(~0ull) / MiB << " MB";
}

TEST(DecodeMemoryTest, TheTestsSettingIsTakenAsIsZeroIncluded)
{
    setenv("REVEAL_MEMORY_AVAILABLE", "0", 1);
    EXPECT_EQ(MemoryAvailable(), std::optional<std::uint64_t>(0));
    setenv("REVEAL_MEMORY_AVAILABLE", "1000000", 1);
    EXPECT_EQ(MemoryAvailable(), std::optional<std::uint64_t>(1000000));
    unsetenv("REVEAL_MEMORY_AVAILABLE");
    EXPECT_TRUE(MemoryAvailable().has_value()) << "/proc/meminfo has MemAvailable on Linux";
}

} // namespace
