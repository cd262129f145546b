// Showing a pair of pictures that is larger than the room for it: both are reduced by
// one factor, the largest of 8/8, 7/8 ... 1/8 (then 1/16, 1/24 ...) that fits.
#pragma once

#include "platform/Graphics.h"

// A reduction to Numerator / Denominator: a side of S pixels becomes
// ceil(S x Numerator / Denominator). 1 / 1 shows the picture pixel for pixel.
struct TPictureScale {
    int Numerator = 1;
    int Denominator = 1;
    bool Full() const { return Numerator == Denominator; }
    int Side(int Stored) const;
    bool operator==(const TPictureScale& o) const { return Numerator == o.Numerator && Denominator == o.Denominator; }
};

// The largest factor at which Width x Height fits RoomWidth x RoomHeight: M/8 for
// M = 8 down to 1, then 1/(8k). EInvalidGraphic when the room is empty.
TPictureScale FitScale(int Width, int Height, int RoomWidth, int RoomHeight);

// Reduces a pf32bit bitmap by an exact box filter: each output pixel is the mean of the
// source area it covers, partly covered pixels weighted by the part, rounded to nearest.
// Byte 3 is reduced like the colours.
void BoxReduce(TBitmap& Bitmap, TPictureScale Scale);
