// Turning a picture upright from the orientation its camera recorded (the Exif tag
// Orientation, values 1 to 8: 1 is upright, 2 to 4 mirror or turn it half round,
// 5 to 8 turn it a quarter and swap its sides).
#pragma once

#include "platform/core/Graphics.h"

#include <cstddef>
#include <cstdint>

// The orientation a JPEG file's Exif block records, read with libexif; 1 when there
// is no Exif block, no such tag, or a value outside 1 to 8.
int ReadExifOrientation(const std::uint8_t* Data, std::size_t Size);

// Whether turning upright swaps width and height (orientations 5 to 8).
bool SwapsSides(int Orientation);

// Turns the stored bitmap (any pixel format) upright in place.
void OrientBitmap(TBitmap& Bitmap, int Orientation);
