// One zoom or pan step re-renders both pictures' views (A into the base bitmap, B into
// the reveal bitmap keeping its mask byte). Measured side by side with a bare copy of
// the same two window-size bitmaps, at 1000 x 750 from a 4000 x 3000 pair and at
// 3840 x 2160 from a 7680 x 4320 pair, at each kind of view; and the building of a
// picture's levels against a bare copy of the picture. Prints medians and ratios.
#include "view/View.h"

#include <benchmark/benchmark.h>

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
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                FMedians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s %12s %10s\n", "view step (both pictures)", "render us", "copy us", "ratio");
        for (const auto& [name, us] : FMedians) {
            const size_t slash = name.find('/');
            if (name.compare(0, slash, "copy") == 0 || name.compare(0, slash, "levels") == 0)
                continue;
            const double copy = FMedians["copy" + name.substr(name.rfind('/'))];
            std::printf("%-28s %12.1f %12.1f %10.2f\n", name.c_str(), us, copy, us / copy);
        }
        std::printf("%-28s %12.1f %12.1f %10.2f\n", "levels of 4000x3000 (ms)", FMedians["levels/build"] / 1000,
                    FMedians["levels/copy"] / 1000, FMedians["levels/build"] / FMedians["levels/copy"]);
    }

private:
    std::map<std::string, double> FMedians;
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
        {"fit", 0, true, true},
        {"fitted-2:1", 4, false, false},
        {"avg-2^(-7/4)", -7, false, true},
        {"avg-2^(-3/4)", -3, false, true},
        {"avg-2^(-1/4)", -1, false, true},
        {"1:1", 0, false, true},
        {"2:1", 4, false, true},
        {"8:1", 12, false, true},
    };
    for (auto [w, h] : {std::pair{1000, 750}, {3840, 2160}}) {
        const std::string size = "/" + std::to_string(w) + "x" + std::to_string(h);
        for (const TScenario& s : scenarios) {
            if (w == 3840 && s.Step == -7 && !s.Fit)
                continue; // below that pair's fit
            Tune(benchmark::RegisterBenchmark((s.Name + size).c_str(),
                                              [=](benchmark::State& st) { RenderStep(st, Pair(w, h), s); }));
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
