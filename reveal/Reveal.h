// The reveal effect: picture A in BaseBitmap, picture B in RevealBitmap with the reveal
// mask in byte 3 of each pixel, the composite in ViewBitmap, and the brush whose blue
// byte is added to the mask under the pointer on every tick.
#pragma once

#include "Kernels.h"
#include "platform/core/Graphics.h"

#include <vector>

// The picture size, taken from picture A at set-up; the window is sized from it.
extern int PictureWidth;
extern int PictureHeight;

constexpr int BrushWidth = 150;
constexpr int BrushHeight = 100;
// The brush is centred on the pointer: half its size (of any size) lies before it.
constexpr int BrushOffsetX = BrushWidth / 2;
constexpr int BrushOffsetY = BrushHeight / 2;

// Takes the picture size from picture A.
void TakePictureSize(const TBitmap& Base);
// Sizes the view to the picture; its pixels are all written by the first tick.
void PrepareView(TBitmap& View);
// Sizes the brush, Scale times BrushWidth x BrushHeight (the device pixels of a brush
// of that many points), and fills it black: until rings are painted it stamps nothing.
void PrepareBrush(TBitmap& Brush, int Scale = 1);
// Every mask to 1, so the first tick blends every pixel once. Runs after the last
// conversion of Reveal, which would overwrite byte 3.
void InitialiseMask(TBitmap& Reveal);

// Where masks may be non-zero: for each row a span of columns (a superset of the
// non-zero masks; empty when every mask of the row is 0). It is derived from the masks
// and only lets a tick skip what is at rest; it never changes a result.
struct TActiveArea {
    std::vector<TSpan> Rows;
    // The client point of the last tick, and whether that tick left every mask as it
    // found it (then the same tick again writes exactly what it wrote: nothing changes).
    TPoint LastPointer{0, 0};
    bool Settled = false;
    // Every pixel may be non-zero, as after InitialiseMask.
    void SetAll(int Width, int Height);
    bool AllZero() const;
};

// Whether a tick at the client point Pointer would leave every mask and every view
// byte as they are: every mask is 0 and the brush at Pointer lies off the picture, or
// the last tick was at Pointer and left every mask as it found it. Never true for a
// tick that would change something; under a resting pointer it becomes true within
// 250 ticks (a rim pixel that gains 11 a tick and fades 10 takes that long to fill).
bool TickChangesNothing(TPoint Pointer, const TActiveArea& Active, int Width, int Height,
                        TPoint BrushSize = {BrushWidth, BrushHeight});

// Adds the brush, centred on the client point Pointer, to the masks it covers,
// saturating at 255. The brush rectangle is clipped to Width x Height; where it
// overhangs the left or top edge the brush is entered at the matching offset. The
// stamped columns join Active's spans.
void StampBrush(TPoint Pointer, const TBitmap& Brush, TBitmap& Reveal, int Width, int Height,
                TActiveArea* Active = nullptr);

// Over the whole view: every pixel whose mask m is non-zero becomes
// (A x (255 - m) + B x m) >> 8 per colour byte, and its mask falls by FadeStep, not
// below 0. Pixels whose mask is 0 are left alone. All three bitmaps have the view's
// size. Only Active's spans are visited, and they shrink to what is still non-zero;
// the view's rows that were written are marked modified.
void BlendAndFade(const TBitmap& Base, TBitmap& Reveal, TBitmap& View, TActiveArea& Active);

// Stamp, then blend and fade: one tick without reading the pointer or presenting.
// Active also learns whether the tick left every mask as it found it.
void RevealTick(TPoint Pointer, const TBitmap& Brush, const TBitmap& Base, TBitmap& Reveal, TBitmap& View,
                TActiveArea& Active);

// Which loops the tick runs; the best for this processor unless told otherwise.
void UseKernels(const TKernels& Kernels);
