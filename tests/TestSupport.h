// Helpers shared by the headless tests.
#pragma once

#include "TestFiles.h"

#include "pictures/FileGraphic.h"
#include "platform/core/Graphics.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline TBytes Shared(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// A pf32bit bitmap with every pixel set to (b, g, r, x).
inline void Fill32(TBitmap& bitmap, int width, int height, Byte b, Byte g, Byte r, Byte x)
{
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            Byte* p = bitmap.ScanLine(y) + i * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = x;
        }
}

// A walk that jumps, rests, sweeps and visits every edge, corner and far outside.
class PointerWalk {
public:
    PointerWalk(int w, int h, std::mt19937& rng)
        : W(w)
        , H(h)
        , Rng(rng)
    {
    }
    TPoint Next()
    {
        if (Steps-- <= 0) {
            Steps = int(Rng() % 40);
            Mode = int(Rng() % 4);
            switch (Mode) {
            case 0: P = {Uniform(-200, W + 200), Uniform(-200, H + 200)}; break;
            case 1: P = {Pick({-76, -75, -74, -1, 0, 1, W - 1, W, W + 74, W + 75}), Uniform(-60, H + 60)}; break;
            case 2: P = {Uniform(-90, W + 90), Pick({-51, -50, -49, 0, H - 1, H, H + 49, H + 50})}; break;
            default: Dir = {Uniform(-9, 9), Uniform(-6, 6)}; break;
            }
            if (Rng() % 50 == 0)
                P = {Pick({-100000, 100000}), Pick({-100000, 100000})};
        }
        if (Mode == 3)
            P = {P.X + Dir.X, P.Y + Dir.Y};
        return P;
    }

private:
    int Uniform(int lo, int hi) { return lo + int(Rng() % unsigned(hi - lo + 1)); }
    int Pick(std::initializer_list<int> v) { return *(v.begin() + Rng() % v.size()); }
    int W, H;
    std::mt19937& Rng;
    int Steps = 0, Mode = 0;
    TPoint P{0, 0}, Dir{0, 0};
};
// A picture file decoded as the program decodes one: the class chosen by its first
// bytes, at full size, upright, transparency over the grey.
std::unique_ptr<TBitmap> DecodePictureFile(const std::string& Path);

// The PNG file at Path as it shows when its pixels are taken to be in the colour space
// of the ICC profile at ProfilePath: turned into sRGB as any tagged picture is.
std::unique_ptr<TBitmap> DecodeInProfile(const std::string& Path, const std::string& ProfilePath);

// Width x Height pixels of Channels bytes (1 grey, 3 RGB, 4 RGBA), each a different
// mix; Seed shifts the mix, for a second picture.
std::vector<std::uint8_t> Pattern(int Width, int Height, int Channels, int Seed = 0);

// Blue, green, red of every pixel of a pf24bit or pf32bit bitmap, row by row.
std::vector<std::uint8_t> Bgr(const TBitmap& B);

// The largest difference of any colour of any pixel of two bitmaps (pf24bit or
// pf32bit; byte 3 is not compared); -1 when their sizes differ.
int LargestDifference(const TBitmap& A, const TBitmap& B);

// Graphic loaded from the file at Path, decoded by DecodeInto at Scale.
template <class TGraphicClass> std::unique_ptr<TBitmap> DecodeFileAt(const std::string& Path, TPictureScale Scale)
{
    TGraphicClass graphic;
    graphic.LoadFromBytes(Shared(ReadFileBytes(Path)));
    auto bitmap = std::make_unique<TBitmap>();
    graphic.DecodeInto(*bitmap, Scale);
    return bitmap;
}

// AddressSanitizer reserves terabytes of address space for itself and has an allocator
// of its own that adds to every block: a limit on the address space cannot stand for
// too little memory there, nor a count of resident memory for what the code holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool AddressSpaceIsLimitable = false;
#else
constexpr bool AddressSpaceIsLimitable = true;
#endif

// In a child process: limits its address space to what it has now plus Room bytes.
// False when the limit cannot be set.
bool LimitAddressSpace(unsigned long long Room);
