// The libpng boundary. Everything that can longjmp stays inside PngDecoder.cpp, in
// functions whose locals are plain data; a failure comes back as libpng's message
// and becomes a C++ exception only after libpng has been left.
#pragma once

#include <cstddef>
#include <cstdint>

struct TPngHeader {
    int Width = 0;
    int Height = 0;
    bool Interlaced = false;
    // A grey colour type (with or without alpha).
    bool Grey = false;
};

// Where decoded rows go: blue, green, red, alpha, 8 bits each, every colour type and
// depth expanded to that. Profile is called before Start with the file's ICC profile
// (iCCP), unless the file says it is sRGB or has none; false refuses it. Start is
// called once with the size before any row is asked for; false refuses it. Row
// returns the address of output row Y (top row first); an interlaced file (Interlaced
// at Start) asks for each row once a pass, adding the pass's pixels to it. Alpha at
// Start says whether the fourth byte is transparency; else it is 0. ProfileRefused is
// called instead of Profile when libpng set the file's iCCP chunk aside (damaged, or a
// profile that does not fit the pixels), with libpng's words; false refuses the file.
struct TPngSink {
    void* Context = nullptr;
    bool (*Profile)(void* Context, const std::uint8_t* Data, std::size_t Size) = nullptr;
    bool (*ProfileRefused)(void* Context, const char* Why) = nullptr;
    bool (*Start)(void* Context, int Width, int Height, bool Interlaced, bool Alpha) = nullptr;
    std::uint8_t* (*Row)(void* Context, int Y) = nullptr;
};

// Room for libpng's message; longer ones are cut.
struct TPngMessage {
    char Text[200] = {};
};

// True when Data begins with the eight-byte PNG signature.
bool IsPngSignature(const std::uint8_t* Data, std::size_t Size);

// 0 on success; else 1 with Message holding libpng's words, or PngSinkFailed when the
// sink refused. Sides beyond Limit are refused by libpng itself while reading the header.
int ReadPngHeader(const std::uint8_t* Data, std::size_t Size, int Limit, TPngHeader* Header, TPngMessage* Message);
int DecodePng(const std::uint8_t* Data, std::size_t Size, int Limit, const TPngSink* Sink, TPngMessage* Message);

constexpr int PngSinkFailed = -1;
