// The pair's background work, side by side with what it is held against: the full
// resolution of a 4000 x 3000 JPEG pair against the bare decode of both files at full
// size on two threads, a reload against the fitted decode it repeats, how long a
// decode at work takes to stop and be joined (the pair replaced, the window closed),
// and a step to a pair decoded ahead against the render of one zoom step and a tick.
#include "app/FullResolution.h"
#include "app/PairReload.h"
#include "app/PictureFiles.h"
#include "bench/PairSteps.h"
#include "pictures/FormatList.h"
#include "tests/TestFiles.h"
#include "tests/TestLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two 4000 x 3000 photo-like files, made once: JPEG, or PNG (a format decoded whole
// to fit it, whose fitted decode can keep it whole for full resolution).
const std::string& PairFile(bool B, bool Png = false)
{
    static const std::string dir = "/tmp/pair-bench-" + std::to_string(getpid()) + "/";
    static const bool made = [] {
        RegisterPictureClasses();
        mkdir(dir.c_str(), 0700);
        for (int p = 0; p < 2; ++p) {
            std::vector<std::uint8_t> pixels(size_t(4000) * 3000 * 3);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = std::uint8_t((i * 7 + (i / 12000) * 3 + size_t(p) * 50) ^ (i >> 9));
            WriteBytes(dir + (p == 0 ? "a.jpg" : "b.jpg"), EncodeJpegPixels(4000, 3000, 3, pixels, 90));
            TPngLayout png;
            png.Width = 4000, png.Height = 3000;
            png.Rows = std::move(pixels);
            WriteBytes(dir + (p == 0 ? "a.png" : "b.png"), EncodePng(png));
        }
        return true;
    }();
    static const std::string files[4] = {dir + "a.jpg", dir + "b.jpg", dir + "a.png", dir + "b.png"};
    (void)made;
    return files[(Png ? 2 : 0) + (B ? 1 : 0)];
}

void BareFullDecode(benchmark::State& State)
{
    const auto a = OpenPictureFile(PairFile(false)), b = OpenPictureFile(PairFile(true));
    for (auto _ : State) {
        TBitmap fullA, fullB;
        std::thread second([&] { b->DecodeInto(fullB, {}); });
        a->DecodeInto(fullA, {});
        second.join();
    }
}
BENCHMARK(BareFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void FullResolutionReady(benchmark::State& State)
{
    const auto a = OpenPictureFile(PairFile(false)), b = OpenPictureFile(PairFile(true));
    TTestLoop queue;
    for (auto _ : State) {
        std::unique_ptr<TFullPair> pair;
        TFullResolution full(*a, *b, "a.jpg", "b.jpg", queue.Post(),
                             [&](std::unique_ptr<TFullPair> Pair) { pair = std::move(Pair); });
        queue.RunOne();
        if (!pair)
            State.SkipWithError("no full resolution");
    }
}
BENCHMARK(FullResolutionReady)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the order to stop to the decode joined, a quarter of the way into it.
void StopAndJoin(benchmark::State& State)
{
    const auto a = OpenPictureFile(PairFile(false)), b = OpenPictureFile(PairFile(true));
    TTestLoop queue;
    for (auto _ : State) {
        auto full = std::make_unique<TFullResolution>(*a, *b, "a.jpg", "b.jpg", queue.Post(),
                                                      [](std::unique_ptr<TFullPair>) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(State.range(0)));
        const auto start = std::chrono::steady_clock::now();
        full.reset();
        State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(StopAndJoin)->Arg(0)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime();

// What a stop cannot cut short: one full-size bitmap made (its memory zeroed) and freed.
void FullSizeBitmap(benchmark::State& State)
{
    for (auto _ : State) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(4000, 3000);
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}
BENCHMARK(FullSizeBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fitted decode of the pair as start-up makes it, and a reload of the same pair.
void FittedDecode(benchmark::State& State)
{
    for (auto _ : State) {
        TBitmap base, reveal;
        benchmark::DoNotOptimize(OpenPair(PairFile(false), PairFile(true), {1904, 1016}, base, reveal));
    }
}
BENCHMARK(FittedDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void Reload(benchmark::State& State)
{
    TTestLoop queue;
    for (auto _ : State) {
        std::unique_ptr<TReloadedPair> pair;
        TPairReload reload(PairFile(false), PairFile(true), {1904, 1016}, true, queue.Post(),
                           [&](std::unique_ptr<TReloadedPair> Pair, const std::string&) { pair = std::move(Pair); });
        queue.RunOne();
        if (!pair)
            State.SkipWithError("not reloaded");
    }
}
BENCHMARK(Reload)->Unit(benchmark::kMillisecond)->UseRealTime();

// A PNG pair from start-up to full resolution ready: the fitted decode keeping both
// pictures whole (Arg 1) against decoding them again at full size (Arg 0); beside it
// the bare fitted decode and the bare full decode of the same files.
void PngStartToFullResolution(benchmark::State& State)
{
    const bool keep = State.range(0) != 0;
    TTestLoop queue;
    for (auto _ : State) {
        auto base = std::make_unique<TBitmap>(), reveal = std::make_unique<TBitmap>();
        TPairFiles files =
            OpenPair(PairFile(false, true), PairFile(true, true), {1904, 1016}, *base, *reveal, false, nullptr, keep);
        if (keep != (files.WholeA != nullptr))
            State.SkipWithError("the pictures were not kept whole as asked");
        std::unique_ptr<TFullPair> pair;
        TFullResolution full(
            *files.A, *files.B, "a.png", "b.png", queue.Post(),
            [&](std::unique_ptr<TFullPair> Pair) { pair = std::move(Pair); }, std::move(files.WholeA),
            std::move(files.WholeB), std::move(files.WholeRestA), std::move(files.WholeRestB));
        queue.RunOne();
        if (!pair)
            State.SkipWithError("no full resolution");
    }
}
BENCHMARK(PngStartToFullResolution)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PngBareFittedAndFullDecode(benchmark::State& State)
{
    const auto a = OpenPictureFile(PairFile(false, true)), b = OpenPictureFile(PairFile(true, true));
    for (auto _ : State) {
        TBitmap fullA, fullB;
        std::thread second([&] { b->DecodeInto(fullB, State.range(0) ? TPictureScale{} : TPictureScale{2, 8}); });
        a->DecodeInto(fullA, State.range(0) ? TPictureScale{} : TPictureScale{2, 8});
        second.join();
    }
}
BENCHMARK(PngBareFittedAndFullDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two pairs of 2400 x 1600 photo-like JPEG files, shown fitted at 1500 x 1000.
const std::string& MidFile(int Pair, bool B)
{
    static const std::string dir = "/tmp/pair-bench-mid-" + std::to_string(getpid()) + "/";
    static const bool made = [] {
        RegisterPictureClasses();
        mkdir(dir.c_str(), 0700);
        for (int p = 0; p < 4; ++p)
            WritePhoto(dir + std::to_string(p) + ".jpg", 2400, 1600, p);
        return true;
    }();
    static const std::string files[4] = {dir + "0.jpg", dir + "1.jpg", dir + "2.jpg", dir + "3.jpg"};
    (void)made;
    return files[Pair * 2 + (B ? 1 : 0)];
}

const TPoint Room{1904, 1016};

// From the key to the next pair on the screen when it was decoded ahead: as the window
// steps, the pair shown (its full resolution held) is let go of, the one ahead takes
// its place and its files are watched, and both pictures are rendered through the view
// for the next tick. A tick is 10 ms; the goal is two.
void StepToPairDecodedAhead(benchmark::State& State)
{
    TTestLoop loop;
    TShownPair shown(loop);
    shown.Show(OpenWaiting(loop, MidFile(0, false), MidFile(0, true), Room, false, false));
    int next = 1;
    for (auto _ : State) {
        shown.DecodeFullResolution();
        auto ahead = OpenWaiting(loop, MidFile(next, false), MidFile(next, true), Room, false, true);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ChangedTime(MidFile(next, false)) == ChangedTime(MidFile(next, true)));
        shown.Show(std::move(ahead));
        ahead.reset();
        State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        next = 1 - next;
    }
    shown.Release();
    loop.RunQueued();
}
BENCHMARK(StepToPairDecodedAhead)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

// Beside it: one zoom step's render of the same pair at full resolution, the least a
// change of the view costs.
void ZoomStepRender(benchmark::State& State)
{
    TTestLoop loop;
    TShownPair shown(loop);
    shown.Show(OpenWaiting(loop, MidFile(0, false), MidFile(0, true), Room, false, false));
    shown.DecodeFullResolution();
    int step = 0;
    for (auto _ : State) {
        shown.Pair().DoAction(step++ % 2 ? vaZoomOut : vaZoomIn, {750, 500}, {0, 0}, 0);
        shown.Pair().Render(shown.Base, shown.Reveal);
    }
    shown.Release();
    loop.RunQueued();
}
BENCHMARK(ZoomStepRender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
