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
//
// A profile comes with the file, from anywhere, so what Little CMS may spend on it is
// bounded: its size (MaxProfileBytes), what Little CMS allocates for it
// (MaxProfileMemory), and the tables it is read from (the integer ones, A2Bx, whose
// shape is fixed; not the floating-point D2Bx ones, whose chains of steps and curve
// segments have no bound: a 0.8 MB one took 19 s to build a conversion from). A profile
// over a limit, or one whose colour space does not fit the pixels, is not used.
#pragma once

#include "platform/core/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Real embedded profiles are small: matrix profiles (sRGB, Display P3, Adobe RGB) take
// 0.5 to 4 KB; camera and printer LUT profiles up to 2 or 3 MB. Over 4 MiB is refused
// before Little CMS sees it (a lut16 profile of 199 MB took 14 to 24 s and 1.15 GB).
constexpr std::size_t MaxProfileBytes = std::size_t(4) << 20;
// What Little CMS may allocate, all told, while it reads one profile and builds the
// conversion from it: its copy of the profile, the tables as read (16 bits an entry,
// twice the bytes of an 8-bit table) and the conversion's own. A 4 MiB lut16 profile
// takes about 12 MB; a table whose grid is declared larger than its data is refused
// here, before Little CMS has filled it.
constexpr std::size_t MaxProfileMemory = std::size_t(64) << 20;

// What Little CMS has allocated for one conversion, and whether it asked for more than
// MaxProfileMemory (and was refused).
struct TProfileBudget {
    std::size_t Spent = 0;
    bool Exceeded = false;
};

class TColourConversion {
public:
    ~TColourConversion();
    TColourConversion(const TColourConversion&) = delete;
    TColourConversion& operator=(const TColourConversion&) = delete;

    // The conversion from Profile to sRGB for pixels of Format (pf24bit: blue, green,
    // red; pf32bit: the same and a fourth byte that is kept; pf8bit: the palette only),
    // stored as grey (Grey: blue, green and red alike) or as colour. Null, with Problem
    // set to why, when the profile is over a limit, does not fit the pixels (a grey one
    // for colour, an RGB one for grey, a CMYK or Lab one), or Little CMS cannot read it
    // or build a conversion from it.
    static std::unique_ptr<TColourConversion> Create(const std::vector<std::uint8_t>& Profile, TPixelFormat Format,
                                                     bool Grey, std::string* Problem);

    // Converts Count pixels of the format given at Create, in place.
    void Row(Byte* Pixels, int Count) const;
    // Converts a pf8bit bitmap's palette.
    void Palette(TBitmap& Bitmap) const;
    // Converts every row of Bitmap, or its palette.
    void Bitmap(TBitmap& Bitmap) const;

private:
    TColourConversion() = default;
    bool BuildGreyTable(void* From, void* To);
    TProfileBudget FBudget;
    void* FContext = nullptr;   // Little CMS's cmsContext, whose memory handler keeps FBudget
    void* FTransform = nullptr; // Little CMS's cmsHTRANSFORM, for colour profiles
    // For grey profiles: the sRGB blue, green, red of each grey level; pixels are grey
    // (blue, green and red alike), so each is looked up by its green.
    std::vector<std::uint8_t> FGreyTable;
    TPixelFormat FFormat = pf24bit;
};

// Why a profile of Size bytes is not used (over MaxProfileBytes); empty when it may be.
std::string ProfileSizeProblem(std::size_t Size);

// The warning for a file whose profile cannot be used, after the file's name; Problem
// says why.
std::string ProfileWarning(const std::string& Problem);
