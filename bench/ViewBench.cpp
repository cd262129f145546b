// One zoom or pan step re-renders both pictures' views (A into the base bitmap, B into
// the reveal bitmap keeping its mask byte). Measured side by side with a bare copy of
// the same two window-size bitmaps, at 1000 x 750 from a 4000 x 3000 pair and at
// 3840 x 2160 from a 7680 x 4320 pair, at each kind of view; each averaged step also
// against its memory floor (the source it covers read once, the windows written); and
// the building of a picture's levels against a bare copy of the picture. Prints medians
// and ratios.
#include "view/View.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

std::unique_ptr<TBitmap> Noise(int Width, int Height, unsigned Seed)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(Width, Height);
    std::mt19937 rng{Seed};
    for (int y = 0; y < Height; ++y) {
        Byte* p = b->ScanLine(y);
        for (int x = 0; x < Width * 4; x += 4) {
            const std::uint32_t v = rng();
            std::memcpy(p + x, &v, 4);
        }
    }
    return b;
}

// A pair at full resolution with its levels, its fitted bitmaps and the two window
// bitmaps, made once per size.
struct TPair {
    int WindowWidth, WindowHeight, Width, Height;
    TPictureLevels A, B;
    std::unique_ptr<TBitmap> FittedA, FittedB;
    TBitmap Base, Reveal;
    TPair(int Ww, int Wh, int W, int H)
        : WindowWidth(Ww)
        , WindowHeight(Wh)
        , Width(W)
        , Height(H)
        , A(Noise(W, H, 1))
        , B(Noise(W, H, 2))
        , FittedA(Noise(Ww, Wh, 3))
        , FittedB(Noise(Ww, Wh, 4))
    {
        for (TBitmap* b : {&Base, &Reveal}) {
            b->SetPixelFormat(pf32bit);
            b->SetSize(Ww, Wh);
        }
    }
};

TPair& Pair(int Ww, int Wh)
{
    static std::map<int, std::unique_ptr<TPair>> pairs;
    auto& p = pairs[Ww];
    if (!p)
        p = Ww == 1000 ? std::make_unique<TPair>(1000, 750, 4000, 3000)
                       : std::make_unique<TPair>(3840, 2160, 7680, 4320);
    (void)Wh;
    return *p;
}

// Steps below 1:1 are 2^(Step/4); "fit" and "fitted 2:1" show the fitted bitmaps.
struct TScenario {
    const char* Name;
    int Step; // meaningless for fit
    bool Fit, FullReady;
};

void RenderStep(benchmark::State& State, TPair& P, const TScenario& S)
{
    TView view(P.WindowWidth, P.WindowHeight, P.Width, P.Height, double(P.WindowWidth) / P.Width);
    if (!S.Fit)
        view.ZoomToStep(S.Step, {P.WindowWidth / 3, P.WindowHeight / 3});
    const TViewSource a{P.FittedA.get(), S.FullReady ? &P.A : nullptr, {}};
    const TViewSource b{P.FittedB.get(), S.FullReady ? &P.B : nullptr, {}};
    int dx = 1;
    for (auto _ : State) {
        // A pan of one window pixel each time, so that no render repeats the last.
        if (!S.Fit)
            view.PanWindow(dx = -dx, 0);
        RenderView(view, a, P.Base);
        RenderView(view, b, P.Reveal, true);
        benchmark::DoNotOptimize(P.Base.ScanLine(0));
        benchmark::DoNotOptimize(P.Reveal.ScanLine(0));
    }
}

// The bare copy loop: both window bitmaps written from same-size sources, row by row.
void CopyStep(benchmark::State& State, TPair& P)
{
    for (auto _ : State) {
        for (int y = 0; y < P.WindowHeight; ++y) {
            std::memcpy(P.Base.ScanLine(y), P.FittedA->ScanLine(y), size_t(P.WindowWidth) * 4);
            std::memcpy(P.Reveal.ScanLine(y), P.FittedB->ScanLine(y), size_t(P.WindowWidth) * 4);
        }
        benchmark::DoNotOptimize(P.Base.ScanLine(0));
    }
}

// The memory floor of an averaged step: every byte of the level the view averages from
// that its footprints cover (as the render chooses it), read once (copied into one row), and both window bitmaps
// written, as the bare copy writes them.
void FloorStep(benchmark::State& State, TPair& P, int Step)
{
    TView view(P.WindowWidth, P.WindowHeight, P.Width, P.Height, double(P.WindowWidth) / P.Width);
    view.ZoomToStep(Step, {P.WindowWidth / 3, P.WindowHeight / 3});
    int level = 0;
    while (std::ldexp(view.Scale(), level + 1) <= 1)
        ++level;
    // At 1:2, 1:4 ... off that level's grid the view averages from the finer one.
    const double unit = std::ldexp(1.0, level);
    if (level > 0 && std::ldexp(view.Scale(), level) == 1 &&
        (std::fmod(view.Origin().X, unit) != 0 || std::fmod(view.Origin().Y, unit) != 0))
        --level;
    const TBitmap& a = P.A.Level(level);
    const double n = std::ldexp(1.0, level), s = view.Scale();
    const int left = int(view.Origin().X / n), top = int(view.Origin().Y / n);
    const int width = std::min(a.Width() - left, int(std::ceil(P.WindowWidth / s / n)) + 1);
    const int height = std::min(a.Height() - top, int(std::ceil(P.WindowHeight / s / n)) + 1);
    std::vector<Byte> row(size_t(width) * 4);
    for (auto _ : State) {
        for (const TPictureLevels* levels : {&P.A, &P.B}) {
            const TBitmap& source = levels->Level(level);
            for (int y = 0; y < height; ++y)
                std::memcpy(row.data(), source.ScanLine(top + y) + size_t(left) * 4, row.size());
            benchmark::DoNotOptimize(row.data());
        }
        for (int y = 0; y < P.WindowHeight; ++y) {
            std::memcpy(P.Base.ScanLine(y), P.FittedA->ScanLine(y), size_t(P.WindowWidth) * 4);
            std::memcpy(P.Reveal.ScanLine(y), P.FittedB->ScanLine(y), size_t(P.WindowWidth) * 4);
        }
        benchmark::DoNotOptimize(P.Base.ScanLine(0));
    }
}

void BuildLevels(benchmark::State& State, bool Bare)
{
    auto source = Noise(4000, 3000, 5);
    for (auto _ : State) {
        auto full = std::make_unique<TBitmap>();
        full->SetPixelFormat(pf32bit);
        full->SetSize(4000, 3000);
        for (int y = 0; y < 3000; ++y)
            std::memcpy(full->ScanLine(y), source->ScanLine(y), 4000 * 4);
        if (!Bare) {
            TPictureLevels levels(std::move(full));
            benchmark::DoNotOptimize(levels.Level(1).ScanLine(0));
        }
    }
}

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Reports) override
    {
        ConsoleReporter::ReportRuns(Reports);
        for (const Run& r : Reports)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                FMedians[r.run_name.function_name] = r.GetAdjustedRealTime();
                FCpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The render's CPU counts both bands' threads; the floor runs on one.
        std::printf("\n%-28s %10s %10s %10s %8s %10s %10s\n", "view step (both pictures)", "render us", "cpu us",
                    "copy us", "ratio", "floor us", "cpu/floor");
        for (const auto& [name, us] : FMedians) {
            const size_t slash = name.find('/');
            if (name.compare(0, slash, "copy") == 0 || name.compare(0, slash, "levels") == 0 ||
                name.compare(0, 5, "floor") == 0)
                continue;
            const double copy = FMedians["copy" + name.substr(name.rfind('/'))];
            std::printf("%-28s %10.1f %10.1f %10.1f %8.2f", name.c_str(), us, FCpu[name], copy, us / copy);
            const auto floor = FCpu.find("floor" + name.substr(3));
            if (name.compare(0, 3, "avg") == 0 && floor != FCpu.end())
                std::printf(" %10.1f %10.2f", floor->second, FCpu[name] / floor->second);
            std::printf("\n");
        }
        std::printf("%-28s %12.1f %12.1f %10.2f\n", "levels of 4000x3000 (ms)", FMedians["levels/build"] / 1000,
                    FMedians["levels/copy"] / 1000, FMedians["levels/build"] / FMedians["levels/copy"]);
    }

private:
    std::map<std::string, double> FMedians, FCpu;
};

void Tune(benchmark::internal::Benchmark* B)
{
    // The CPU column counts every thread of the process: the second band too.
    B->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.05)
        ->MeasureProcessCPUTime();
}

} // namespace

int main(int argc, char** argv)
{
    const TScenario scenarios[] = {
        {"fit", 0, true, true},       {"fitted-2:1", 4, false, false},   {"avg-2^(-7/4)", -7, false, true},
        {"avg-1:2", -4, false, true}, {"avg-2^(-3/4)", -3, false, true}, {"avg-2^(-1/4)", -1, false, true},
        {"1:1", 0, false, true},      {"2:1", 4, false, true},           {"8:1", 12, false, true},
    };
    for (auto [w, h] : {std::pair{1000, 750}, {3840, 2160}}) {
        const std::string size = "/" + std::to_string(w) + "x" + std::to_string(h);
        for (const TScenario& s : scenarios) {
            if (w == 3840 && (s.Step == -7 || s.Step == -4) && !s.Fit)
                continue; // at or below that pair's fit
            Tune(benchmark::RegisterBenchmark((s.Name + size).c_str(),
                                              [=](benchmark::State& st) { RenderStep(st, Pair(w, h), s); }));
            if (std::strncmp(s.Name, "avg", 3) == 0)
                Tune(benchmark::RegisterBenchmark(("floor" + std::string(s.Name + 3) + size).c_str(),
                                                  [=](benchmark::State& st) { FloorStep(st, Pair(w, h), s.Step); }));
        }
        Tune(benchmark::RegisterBenchmark(("copy" + size).c_str(),
                                          [=](benchmark::State& st) { CopyStep(st, Pair(w, h)); }));
    }
    Tune(benchmark::RegisterBenchmark("levels/build", [](benchmark::State& st) { BuildLevels(st, false); }));
    Tune(benchmark::RegisterBenchmark("levels/copy", [](benchmark::State& st) { BuildLevels(st, true); }));
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
