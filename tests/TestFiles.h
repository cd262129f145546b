// Picture files the tests write: PNG and JPEG files from pixels, and forged headers of
// pictures too large to make. Plain functions, without gtest or the program's classes,
// so that the headless tests, the window tests and make_fixtures share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

// The file's bytes, empty when it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::string& Path);
// Writes Bytes as the file at Path; false when it cannot.
bool WriteBytes(const std::string& Path, const std::vector<std::uint8_t>& Bytes);

// A JPEG of Width x Height from Pixels (Components bytes each: 1 grey, 3 RGB, 4 CMYK;
// top row first) at Quality; Configure may change libjpeg's settings after the
// defaults; App1, when given, is written as an APP1 marker (an Exif block) and Icc as
// the colour profile's APP2 markers.
std::vector<std::uint8_t> EncodeJpegPixels(int Width, int Height, int Components,
                                           const std::vector<std::uint8_t>& Pixels, int Quality,
                                           const std::function<void(jpeg_compress_struct&)>& Configure = {},
                                           const std::vector<std::uint8_t>& App1 = {},
                                           const std::vector<std::uint8_t>& Icc = {});
// A baseline JPEG of Width x Height, every pixel Pixel (Components bytes).
std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components, const std::uint8_t* Pixel);

// A PNG file of Width x Height from raw rows as the colour type and depth lay them out
// (Rows holds Height rows, each of the right number of bytes, 16-bit samples
// big-endian); Palette (RGB triples) and Transparency for colour type 3 or a tRNS
// chunk. Tags adds an sRGB chunk when Srgb, an iCCP chunk when Icc is given.
struct TPngLayout {
    int Width = 1, Height = 1, ColourType = 2, BitDepth = 8;
    bool Interlaced = false;
    std::vector<std::uint8_t> Rows, Palette, Transparency;
};
struct TPngTags {
    bool Srgb = false;
    std::vector<std::uint8_t> Icc;
};
std::vector<std::uint8_t> EncodePng(const TPngLayout& Layout, const TPngTags& Tags = {});

// Bytes compressed by zlib, as a PNG's iCCP chunk holds a profile.
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& Bytes);
// The PNG file with an iCCP chunk right after its header, holding Compressed as the
// profile's compressed bytes as they are (damaged ones too), its CRC right: libpng
// checks a profile before writing it, so a bad one is put in by hand.
std::vector<std::uint8_t> WithIccpChunk(const std::vector<std::uint8_t>& Png,
                                        const std::vector<std::uint8_t>& Compressed);

// The file's bytes with as many bytes from Offset on replaced by Bytes (or the file cut
// after Offset when Bytes is empty).
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> File, std::size_t Offset,
                                  const std::vector<std::uint8_t>& Bytes);
// Where the four bytes of a box or tag name first occur in File from From on;
// File.size() if nowhere.
std::size_t Find(const std::vector<std::uint8_t>& File, const char* Name, std::size_t From = 0);

// --- forged headers: what a picture too large to make says of its size -----------------

// A PNG of one pixel whose header says Width x Height, its checksum redone: it passes
// every check made before the pixel memory is asked for.
std::vector<std::uint8_t> ForgedPngHeader(int Width, int Height, int ColourType = 2);
// The header alone of a lossless WebP of Side x Side pixels.
std::vector<std::uint8_t> ForgedWebPHeader(int Side);
// A JPEG XL codestream's size header alone, Side x Side (at most 2^18), then default
// metadata.
std::vector<std::uint8_t> ForgedJxlHeader(int Side);
// A JPEG file whose frame header (SOF0) says Width x Height; the file unchanged
// without one.
std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> File, int Width, int Height);
// A HEIC or AVIF file each of whose ispe boxes says Width x Height.
std::vector<std::uint8_t> WithHeifSize(std::vector<std::uint8_t> File, std::uint32_t Width, std::uint32_t Height);
// Where the value of the first page's entry for Tag lies in a little-endian TIFF
// file; File.size() when it has none.
std::size_t TiffEntryValue(const std::vector<std::uint8_t>& File, int Tag);
// The TIFF file with the first page's entry for Tag set to Value (a SHORT).
std::vector<std::uint8_t> WithTiffTag(const std::vector<std::uint8_t>& File, int Tag, std::uint16_t Value);

// A little-endian RGB TIFF file (with Samples - 3 extra samples) whose directory comes
// first and its strips after it, so that a cut falls in the picture's data; each strip
// holds RowsPerStrip rows of a pattern, uncompressed or deflated. ClaimedBytes, when
// not 0, is what each strip's byte count says instead of its size. Forged, each strip
// (or the one tile of TileSide x TileSide) holds a single byte: only the tags count.
struct TTiffLayout {
    int Width = 64, Height = 48, Samples = 3, Bits = 8, RowsPerStrip = 8;
    bool Deflate = false;
    std::uint32_t ClaimedBytes = 0;
    bool Forged = false;
    int TileSide = 0;
};
std::vector<std::uint8_t> DirectoryFirstTiff(const TTiffLayout& Layout);
