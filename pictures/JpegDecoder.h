// The libjpeg boundary. Everything that can longjmp stays inside JpegDecoder.cpp, in
// functions whose locals are plain data; failures come back as a libjpeg message code
// and become C++ exceptions only after libjpeg has been left.
#pragma once

#include <cstddef>
#include <cstdint>

struct TJpegHeader {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};

// What libjpeg said, in its own words (its format_message): the fatal error's message
// when a call fails, else the first warning's; and how many warnings there were.
struct TJpegMessages {
    char Text[200] = {}; // JMSG_LENGTH_MAX
    int Warnings = 0;
    // Set by the caller: a file that ends before its picture does is an error
    // (JpegEndsEarly), not a warning answered with an end-of-image marker.
    bool EndsEarlyIsFault = false;
};

// Where decoded rows go. Row returns the address for output row Y (top row first).
// Palette is called once before the first row when the output is quantised.
struct TJpegSink {
    void* Context = nullptr;
    // Called before Start with the file's ICC profile (its APP2 "ICC_PROFILE" markers
    // put together in order), when it has one. False refuses it.
    bool (*Profile)(void* Context, const std::uint8_t* Data, std::size_t Size) = nullptr;
    // Called after the decompression has started: the output size and whether each
    // pixel is one palette byte (true) or blue, green, red (false). False refuses it.
    bool (*Start)(void* Context, int Width, int Height, bool Quantised) = nullptr;
    void (*Palette)(void* Context, int Count, const std::uint8_t* Red, const std::uint8_t* Green,
                    const std::uint8_t* Blue) = nullptr;
    std::uint8_t* (*Row)(void* Context, int Y) = nullptr;
};

// 0 on success, else the libjpeg message code of the fatal error. Warnings go to
// Messages when given, else are dropped.
// A sink callback must not throw: it runs inside libjpeg; it reports a failure by
// returning false from Start or nullptr from Row, which ends the decode with JpegSinkFailed.
int ReadJpegHeader(const std::uint8_t* Data, std::size_t Size, TJpegHeader* Header, TJpegMessages* Messages = nullptr);
// Eighths is the output scale in eighths of the stored size, 1 to 8 (libjpeg's own
// reduced decode: a side S comes out as ceil(S x Eighths / 8)). A one-component file
// comes out as three equal bytes unless QuantiseGrey (or QuantiseForScreen) asks for a palette.
int DecodeJpeg(const std::uint8_t* Data, std::size_t Size, bool QuantiseForScreen, bool QuantiseGrey, int Eighths,
               const TJpegSink* Sink, TJpegMessages* Messages = nullptr);

// Code returned when the sink refused a row or a size; not one of libjpeg's.
constexpr int JpegSinkFailed = -1;
// Code returned for a progressive file of more scans than MaxJpegScans: far more than
// any encoder writes (a full successive-approximation script has a few dozen).
constexpr int JpegTooManyScans = -2;
constexpr int MaxJpegScans = 500;
// Code returned when the data ends before the picture does and Messages asks for that
// to be an error.
constexpr int JpegEndsEarly = -3;
