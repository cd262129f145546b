// The pair the window shows, stepped as the window steps it but without a window, for
// the benchmarks of stepping and reloading: the next pair opened in the background,
// then put in the place of the one shown (its view kept when of one size), its files
// watched, both pictures rendered through the view, and its full resolution decoded.
#pragma once

#include "app/FileWatch.h"
#include "app/PairReload.h"
#include "app/PairView.h"
#include "pictures/FormatList.h"
#include "tests/TestFiles.h"
#include "tests/TestLoop.h"

#include <cstdio>
#include <memory>
#include <string>

// A photo-like JPEG of Width x Height, its grain set by Seed.
inline void WritePhoto(const std::string& Path, int Width, int Height, int Seed)
{
    std::vector<std::uint8_t> pixels(size_t(Width) * size_t(Height) * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t((i * 7 + (i / size_t(Width * 3)) * 3 + size_t(Seed) * 50) ^ (i >> 9));
    if (!WriteBytes(Path, EncodeJpegPixels(Width, Height, 3, pixels, 90)))
        std::fprintf(stderr, "%s: cannot be written\n", Path.c_str());
}

// A pair opened in the background (a step, a reload, or the next pair ahead), waited
// for; null when it failed.
inline std::unique_ptr<TReloadedPair> OpenWaiting(TTestLoop& Loop, const std::string& A, const std::string& B,
                                                  TPoint Room, bool Reloading, bool Ahead)
{
    std::unique_ptr<TReloadedPair> pair;
    bool ended = false;
    TPairReload reload(
        A, B, Room, Reloading, Loop.Post(),
        [&](std::unique_ptr<TReloadedPair> Pair, const std::string& Failure) {
            pair = std::move(Pair);
            ended = true;
            if (!Failure.empty())
                std::fprintf(stderr, "%s\n", Failure.c_str());
        },
        Ahead);
    while (!ended && Loop.RunOne()) { }
    return pair;
}

class TShownPair {
public:
    explicit TShownPair(TTestLoop& Loop)
        : FLoop(Loop)
    {
    }

    // What the window does with a pair opened: it takes the place of the one shown, and
    // the next tick renders it.
    void Show(std::unique_ptr<TReloadedPair> Opened)
    {
        const bool keep = FPair && Opened->Base->Width() == Base.Width() && Opened->Base->Height() == Base.Height();
        auto next = std::make_unique<TPairView>(std::move(Opened->Files), std::move(Opened->Base),
                                                std::move(Opened->Reveal));
        if (keep)
            next->TakeViewFrom(*FPair);
        const bool renamed = !FPair || FPair->NameA() != next->NameA() || FPair->NameB() != next->NameB();
        FPair.reset();
        FPair = std::move(next);
        if (renamed)
            FWatch = std::make_unique<TFileWatch>(std::vector<std::string>{FPair->NameA(), FPair->NameB()},
                                                  FLoop.Post(), [](std::size_t) {});
        // At fit the pair's pixels are handed to Base and Reveal, resized to them.
        FPair->Render(Base, Reveal);
    }

    // Its full resolution, decoded and waited for, as the window asks for it after a tick.
    void DecodeFullResolution()
    {
        FPair->StartFullResolution(FLoop.Post());
        while (!FPair->FullResolutionEnded() && FLoop.RunOne()) { }
    }

    TPairView& Pair() { return *FPair; }
    void Release()
    {
        FWatch.reset();
        FPair.reset();
    }

    TBitmap Base, Reveal;

private:
    TTestLoop& FLoop;
    std::unique_ptr<TPairView> FPair;
    std::unique_ptr<TFileWatch> FWatch;
};
