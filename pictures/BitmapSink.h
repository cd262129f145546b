// Where a decoder writes its rows: a TBitmap sized as the decode starts. The decoders'
// callbacks run inside a C library, so nothing here throws: a refusal leaves its
// reason in Failure, to be raised once the library has been left.
#pragma once

#include "platform/Graphics.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBitmapSink {
    TBitmap* Bitmap = nullptr;
    std::string Failure;
    // Set with Failure when the memory could not be had, so that the decode ends in
    // std::bad_alloc, not in a decoder's error.
    bool OutOfMemory = false;
    // The colour profile (ICC) the file carries, as the decoder found it; empty when
    // the picture is sRGB or says nothing, which is taken as sRGB.
    std::vector<std::uint8_t> Profile;
    // Byte 3 of each pf32bit pixel holds the picture's alpha, to be laid over the
    // background once the decode is done. Clear when byte 3 means nothing.
    bool Alpha = false;

    // Checks the size against the limits and sizes the bitmap in Format; false, with
    // Failure set, when the size is refused or the memory cannot be had.
    bool Start(int Width, int Height, TPixelFormat Format);
};

// The address of output row Y, for a sink passed as Context; null outside the bitmap.
std::uint8_t* BitmapSinkRow(void* Context, int Y);
