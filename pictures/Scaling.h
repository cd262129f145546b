// Showing a pair of pictures that is larger than the room for it: both are reduced by
// one factor, the largest of 8/8, 7/8 ... 1/8 (then 1/16, 1/24 ...) that fits.
#pragma once

#include "pictures/CoverPlan.h"
#include "platform/core/Graphics.h"

#include <vector>

// The largest factor at which Width x Height fits RoomWidth x RoomHeight: M/8 for
// M = 8 down to 1, then 1/(8k). EInvalidGraphic when the room is empty.
TPictureScale FitScale(int Width, int Height, int RoomWidth, int RoomHeight);

// Reduces a pf32bit bitmap by an exact box filter: each output pixel is the mean of the
// source area it covers, partly covered pixels weighted by the part, rounded to nearest.
// Byte 3 is reduced like the colours.
void BoxReduce(TBitmap& Bitmap, TPictureScale Scale);

// The plan for picture B of Width x Height to cover a frame (TCoverPlan).
TCoverPlan PlanCover(int Width, int Height, int FrameWidth, int FrameHeight);

// Makes a pf32bit bitmap of the plan's stored size into the frame, each side on its own
// in one resampling: reduced by the exact box filter, enlarged bilinearly (each shown
// pixel's centre between the two nearest source pixels, weighted by nearness, the
// outermost pixels repeated at the edges), rounded to nearest; only the frame is made.
void ScaleToCover(TBitmap& Bitmap, const TCoverPlan& Plan);

// The same box filter fed one source row at a time, top row first, so that the source
// never needs to be held whole: each output row is written to Target as soon as its
// last source row has come. Rows are blue, green, red (pf24bit) or the same and a
// fourth byte (pf32bit) that is not read; Target is pf32bit of the reduced size, its
// fourth byte 0. The result equals BoxReduce of the whole picture widened to pf32bit
// with its fourth byte 0.
class TBoxRows {
public:
    TBoxRows(int Width, int Height, TPixelFormat Format, TPictureScale Scale, TBitmap& Target);
    void Add(const Byte* Row);

private:
    struct TSlot {
        std::vector<unsigned long long> Sums;
        unsigned long long Weight = 0;
    };
    void Emit(int OutputRow, TSlot& Slot);

    TBitmap& FTarget;
    int FHeight, FStep, FNext = 0;
    // Across: for each output column, its first source column and the weights from there.
    std::vector<int> FFirst, FCount, FColumnWeights;
    std::vector<int> FColumnTotals;
    // Down: for each output row, its first source row and the weights from there.
    std::vector<int> FRowFirst;
    std::vector<std::vector<int>> FRowWeights;
    TSlot FSlots[2];
    std::vector<unsigned long long> FAcross;
};
