// What each fuzz target does with one input; the unit tests replay every input that
// ever failed through the same code. Each says how the input ended: the message it
// was refused with, or what became of it ("shown", "read", "turned by orientation N",
// "too short" for an input without its leading byte); the JPEG and PNG bodies add the
// warning a picture is shown with ("shown, warning: ...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads Data as a stored window description into a recording root named TForm1,
// with the real picture and timer components. Clean failures are exceptions.
std::string FuzzFormReader(const std::uint8_t* Data, std::size_t Size);

// Reads Data's JPEG header and decodes it into a bitmap, then widens it; the first
// byte picks the colour depth of the screen (a palette screen or not).
std::string FuzzPicture(const std::uint8_t* Data, std::size_t Size);

// Reads Data as a PNG file and decodes it into a bitmap; the first byte picks a
// reduction (0 full size, else 1/(byte + 1) squared down by the box filter).
std::string FuzzPng(const std::uint8_t* Data, std::size_t Size);

// Reads Data as a WebP (or JPEG XL) file and decodes it into a bitmap; the first byte
// picks a reduction (M/8 for M = 1 to 8, then 1/16, 1/24 ...), which libwebp makes
// while decoding and the box filter makes after libjxl.
std::string FuzzWebP(const std::uint8_t* Data, std::size_t Size);
std::string FuzzJxl(const std::uint8_t* Data, std::size_t Size);

// Reads Data's Exif orientation as a JPEG file's would be read, then turns a small
// bitmap, of a size and pixel format taken from the first bytes, by it.
std::string FuzzOrientation(const std::uint8_t* Data, std::size_t Size);

// Reads Data as a HEIC or AVIF file and decodes it, reduced as FuzzPng does. libheif
// refuses sides over 512 here, so that no input keeps the decoders busy for long.
std::string FuzzHeif(const std::uint8_t* Data, std::size_t Size);

// Hands Data to our HEVC decoder for libheif as libheif would (NAL units, each after
// its length in 4 bytes) and decodes it, without libheif's checks before it.
std::string FuzzHeifHevc(const std::uint8_t* Data, std::size_t Size);

// Reads Data as a TIFF file and decodes it, reduced as FuzzPng does; pictures over a
// megapixel by their header are read but not decoded, for the same reason.
std::string FuzzTiff(const std::uint8_t* Data, std::size_t Size);
