// Turning a picture's colours from the colour profile (ICC) its file carries into sRGB,
// the colours the screen is taken to show, with Little CMS.
//
// Rendering intent: relative colorimetric with black-point compensation. Most embedded
// profiles (Adobe RGB, Display P3, ProPhoto, a camera's) are matrix-and-curve profiles
// that hold no perceptual table, for which Little CMS falls back to colorimetric
// anyway; relative colorimetric keeps every colour that sRGB can show exactly where the
// profile puts it and clips only those outside; black-point compensation maps the
// profile's black to sRGB's, so shadows of a profile with a raised black (print and
// some LUT profiles) keep their detail instead of being crushed or greyed.
#pragma once

#include "platform/core/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TColourConversion {
public:
    ~TColourConversion();
    TColourConversion(const TColourConversion&) = delete;
    TColourConversion& operator=(const TColourConversion&) = delete;

    // The conversion from Profile to sRGB for pixels of Format (pf24bit: blue, green,
    // red; pf32bit: the same and a fourth byte that is kept; pf8bit: the palette only).
    // Null, with Problem set, when Little CMS cannot read the profile or cannot build a
    // conversion from it (a damaged profile, or one for CMYK or Lab pixels).
    static std::unique_ptr<TColourConversion> Create(const std::vector<std::uint8_t>& Profile, TPixelFormat Format,
                                                     std::string* Problem);

    // Converts Count pixels of the format given at Create, in place.
    void Row(Byte* Pixels, int Count) const;
    // Converts a pf8bit bitmap's palette.
    void Palette(TBitmap& Bitmap) const;
    // Converts every row of Bitmap, or its palette.
    void Bitmap(TBitmap& Bitmap) const;

private:
    TColourConversion() = default;
    void* FTransform = nullptr; // Little CMS's cmsHTRANSFORM, for colour profiles
    // For grey profiles: the sRGB blue, green, red of each grey level; pixels are grey
    // (blue, green and red alike), so each is looked up by its green.
    std::vector<std::uint8_t> FGreyTable;
    TPixelFormat FFormat = pf24bit;
};

// The warning for a file whose profile cannot be used, after the file's name.
constexpr const char* ProfileWarning = "warning: its colour profile cannot be read; shown as sRGB";
