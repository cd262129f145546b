// The tick's speed, side by side: the project's tick, the literal loop it replaced,
// and the memory floor (read A and B once, write B and the view once), for five
// scenarios at two picture sizes. Prints medians and the ratios project/literal and
// project/floor.
#include "LiteralTick.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

enum class Scenario { FirstTick, Resting, Sweeping, Idle, Worst };
const char* ScenarioName(Scenario s)
{
    switch (s) {
    case Scenario::FirstTick: return "first-tick";
    case Scenario::Resting: return "resting";
    case Scenario::Sweeping: return "sweeping";
    case Scenario::Idle: return "idle";
    case Scenario::Worst: return "worst";
    }
    return "?";
}
enum class Variant { Project, Literal, Floor };
const char* VariantName(Variant v)
{
    return v == Variant::Project ? "project" : v == Variant::Literal ? "literal" : "floor";
}

struct Pictures {
    TBitmap base, reveal, view, brush;
    TActiveArea active;
    // Scale: the device pixels to a point, for the brush (the picture is w x h device pixels).
    Pictures(int w, int h, int scale)
    {
        std::mt19937 rng(42);
        for (TBitmap* b : {&base, &reveal, &view}) {
            b->SetPixelFormat(pf32bit);
            b->SetSize(w, h);
            for (int y = 0; y < h; ++y) {
                Byte* p = b->ScanLine(y);
                for (int x = 0; x < w * 4; ++x)
                    p[x] = static_cast<Byte>(rng());
            }
        }
        PrepareBrush(brush, scale);
        PaintBrushRings(brush);
    }
    void SetMasks(Byte m)
    {
        for (int y = 0; y < reveal.Height(); ++y) {
            Byte* p = reveal.ScanLine(y);
            for (int x = 0; x < reveal.Width(); ++x)
                p[x * 4 + 3] = m;
        }
        active.SetAll(reveal.Width(), reveal.Height());
    }
};

// Reads A and B once and writes B and the view once, 16 bytes at a time, with no
// arithmetic to speak of: the least memory traffic a tick that blends every pixel has.
void FloorPass(Pictures& p)
{
    const int w = p.view.Width();
    const __m128i one = _mm_set1_epi32(0x01000000);
    for (int y = 0; y < p.view.Height(); ++y) {
        const Byte* a = p.base.ScanLine(y);
        Byte* b = p.reveal.ScanLine(y);
        Byte* v = p.view.ScanLine(y);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x * 4));
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x * 4), _mm_xor_si128(va, vb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x * 4), _mm_sub_epi32(vb, one));
        }
        for (; x < w; ++x)
            v[x * 4] = static_cast<Byte>(a[x * 4] ^ b[x * 4]), b[x * 4 + 3] -= 1;
    }
    benchmark::ClobberMemory();
}

void Tick(Variant v, Pictures& p, TPoint at)
{
    if (v == Variant::Project)
        RevealTick(at, p.brush, p.base, p.reveal, p.view, p.active);
    else if (v == Variant::Literal)
        LiteralTick(at, p.brush, p.base, p.reveal, p.view);
    else
        FloorPass(p);
    benchmark::ClobberMemory();
}

void Run(benchmark::State& state, Scenario s, Variant v, int w, int h, int scale)
{
    Pictures p(w, h, scale);
    const TPoint centre{w / 2, h / 2}, away{-10000, -10000};
    int sweepX = 0;
    auto sweep = [&] {
        sweepX = (sweepX + 7) % (w + 150);
        return TPoint{sweepX - 75, h / 2 + (sweepX % 97) - 48};
    };
    switch (s) {
    case Scenario::FirstTick: p.SetMasks(1); break;
    case Scenario::Resting:
        p.SetMasks(0);
        for (int i = 0; i < 40; ++i)
            Tick(v, p, centre);
        break;
    case Scenario::Sweeping:
        p.SetMasks(0);
        for (int i = 0; i < 40; ++i)
            Tick(v, p, sweep());
        break;
    case Scenario::Idle:
        p.SetMasks(0);
        for (int i = 0; i < 3; ++i)
            Tick(v, p, away);
        break;
    case Scenario::Worst: p.SetMasks(255); break;
    }
    int sinceReset = 0;
    for (auto _ : state) {
        if (s == Scenario::FirstTick || (s == Scenario::Worst && ++sinceReset == 20)) {
            // Every mask back to its starting value, outside the timing.
            state.PauseTiming();
            p.SetMasks(s == Scenario::FirstTick ? 1 : 255);
            sinceReset = 0;
            state.ResumeTiming();
        }
        Tick(v, p, s == Scenario::Sweeping ? sweep() : s == Scenario::Resting ? centre : away);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

// Collects the medians and prints the ratios after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                Medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s %12s %12s %16s %14s\n", "scenario", "project us", "literal us", "floor us",
                    "project/literal", "project/floor");
        for (const auto& [name, project] : Medians) {
            const std::string key = name.substr(0, name.rfind('/'));
            if (name.compare(name.size() - 8, 8, "/project") != 0)
                continue;
            const double literal = Medians[key + "/literal"], floor = Medians[key + "/floor"];
            std::printf("%-24s %12.2f %12.2f %12.2f %16.4f %14.2f\n", key.c_str(), project, literal, floor,
                        project / literal, project / floor);
        }
    }
    std::map<std::string, double> Medians;
};

} // namespace

int main(int argc, char** argv)
{
    std::printf("kernels: %s\n", BestKernels().Name);
    // The built-in pair, that pair in the device pixels of a screen scaled twice (its
    // brush too), and a 4K screen.
    struct Size {
        int w, h, scale;
    };
    for (auto [w, h, scale] : {Size{510, 285, 1}, Size{1020, 570, 2}, Size{3840, 2160, 1}})
        for (Scenario s : {Scenario::FirstTick, Scenario::Resting, Scenario::Sweeping, Scenario::Idle, Scenario::Worst})
            for (Variant v : {Variant::Project, Variant::Literal, Variant::Floor}) {
                const std::string name = std::string(ScenarioName(s)) + "/" + std::to_string(w) + "x" +
                                         std::to_string(h) + (scale > 1 ? "@" + std::to_string(scale) : "") + "/" +
                                         VariantName(v);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) { Run(st, s, v, w, h, scale); })
                    ->Unit(benchmark::kMicrosecond)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true)
                    ->MinTime(0.05);
            }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
