// Where a decoder writes its rows: a TBitmap sized as the decode starts. The decoders'
// callbacks run inside a C library, so nothing here throws: a refusal leaves its
// reason in Failure, to be raised once the library has been left.
#pragma once

#include "platform/Graphics.h"

#include <cstdint>
#include <string>

struct TBitmapSink {
    TBitmap* Bitmap = nullptr;
    std::string Failure;

    // Checks the size against the limits and sizes the bitmap in Format; false, with
    // Failure set, when the size is refused or the memory cannot be had.
    bool Start(int Width, int Height, TPixelFormat Format);
};

// The address of output row Y, for a sink passed as Context; null outside the bitmap.
std::uint8_t* BitmapSinkRow(void* Context, int Y);
