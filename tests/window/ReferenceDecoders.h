// The pictures the window tests compare the screen with, decoded here by each format's
// own library or Debian tool rather than by the program.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// (A x (255 - m) + B x m) >> 8 per channel.
Rgb Blend(const Rgb& a, const Rgb& b, int m);

// A decoded picture, three bytes a pixel, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb At(int x, int y) const;
};

// A JPEG file straight through libjpeg with the program's settings; eighths is
// libjpeg's reduced decode, in eighths (8 is full size).
Picture DecodeJpegFile(const std::string& path, int eighths = 8);
// A PNG file through libpng, laid over the mid grey (128, 128, 128) by its opacity:
// c x a + 128 x (255 - a), over 255, rounded to nearest.
Picture DecodePngFile(const std::string& path);
// A WebP or JPEG XL file decoded by the Debian tool (dwebp, djxl) to a PNG file, then
// read as DecodePngFile reads one; a WebP file scaled by dwebp to Width x Height when given.
Picture DecodeWithTool(const std::string& path, int width = 0, int height = 0);
// A TIFF file through libtiff's own whole-picture reader, top row first.
Picture DecodeTiffFile(const std::string& Path);

// Which library or tool stands for a format's reference decode. HEIC and AVIF files
// are compared with heif-convert's and avifdec's PNG files, made with the fixtures.
enum class TReference { NoDecoder, Libjpeg, Libpng, Dwebp, Djxl, HeifConvert, Avifdec, Libtiff };
const char* ReferenceName(TReference Reference);

// Path decoded by Reference (Made: the PNG file heif-convert or avifdec wrote of it);
// fails the test when the reference cannot decode it.
Picture DecodeByReference(TReference Reference, const std::string& Path, const std::string& Made = "");
// Whether Reference refuses Path too, without failing the test: a fault the program
// refuses must be one its format's own decoder finds.
bool ReferenceRefuses(TReference Reference, const std::string& Path);
