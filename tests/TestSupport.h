// Helpers shared by the headless tests.
#pragma once

#include "platform/Graphics.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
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

// A baseline JPEG of Width x Height, every pixel Rgb (or a grey level when Components is 1).
std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components, const std::uint8_t* Pixel);

// A JPEG of Width x Height from Pixels (Components bytes each, top row first) at
// Quality; Configure may change libjpeg's settings after the defaults, and App1, when
// given, is written as an APP1 marker (an Exif block).
std::vector<std::uint8_t> EncodeJpegPixels(int Width, int Height, int Components,
                                           const std::vector<std::uint8_t>& Pixels, int Quality,
                                           const std::function<void(jpeg_compress_struct&)>& Configure = {},
                                           const std::vector<std::uint8_t>& App1 = {});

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

// A PNG file of Width x Height from raw rows as the colour type and depth lay them out
// (Rows holds Height rows, each of the right number of bytes, 16-bit samples
// big-endian); Palette (RGB triples) and Transparency for colour type 3 or a tRNS chunk.
struct TPngSpec {
    int Width = 1, Height = 1, ColourType = 2, BitDepth = 8;
    bool Interlaced = false;
    std::vector<std::uint8_t> Rows, Palette, Transparency;
};
std::vector<std::uint8_t> EncodePng(const TPngSpec& Spec);
