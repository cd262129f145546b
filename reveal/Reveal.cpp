#include "Reveal.h"

int PictureWidth = 0;
int PictureHeight = 0;

void TakePictureSize(const TBitmap& Base)
{
    PictureWidth = Base.Width();
    PictureHeight = Base.Height();
}

void PrepareView(TBitmap& View)
{
    View.SetWidth(PictureWidth);
    View.SetHeight(PictureHeight);
    View.SetPixelFormat(pf32bit);
}

void PrepareBrush(TBitmap& Brush, int Scale)
{
    Brush.SetWidth(BrushWidth * Scale);
    Brush.SetHeight(BrushHeight * Scale);
    Brush.Canvas().Brush.Color = RGB(0, 0, 0);
    Brush.Canvas().FillRect(Rect(0, 0, BrushWidth * Scale, BrushHeight * Scale));
    Brush.SetPixelFormat(pf32bit);
}

void InitialiseMask(TBitmap& Reveal)
{
    for (int y = 0; y < Reveal.Height(); ++y) {
        Byte* p = Reveal.ScanLine(y);
        for (int x = 0; x < Reveal.Width(); ++x)
            p[x * 4 + 3] = 1;
    }
}

namespace {
// The loops the tick runs.
TKernels TickKernels = BestKernels();
} // namespace

void UseKernels(const TKernels& Kernels)
{
    TickKernels = Kernels;
}

void TActiveArea::SetAll(int Width, int Height)
{
    Rows.assign(static_cast<size_t>(Height), TSpan{0, Width});
    Settled = false;
}

bool TActiveArea::AllZero() const
{
    for (const TSpan& span : Rows)
        if (!span.Empty())
            return false;
    return true;
}

namespace {

// The rectangle of a brush of BrushSize centred on Pointer, clipped to Width x Height;
// Offset is where its top-left corner enters the brush. Empty when the brush lies off
// the picture.
TRect BrushRect(TPoint Pointer, TPoint BrushSize, int Width, int Height, TPoint* Offset)
{
    TRect r{Pointer.X - BrushSize.X / 2, Pointer.Y - BrushSize.Y / 2, 0, 0};
    r.Right = r.Left + BrushSize.X;
    r.Bottom = r.Top + BrushSize.Y;
    *Offset = {0, 0};
    if (r.Left < 0) {
        Offset->X = -r.Left;
        r.Left = 0;
    }
    if (r.Top < 0) {
        Offset->Y = -r.Top;
        r.Top = 0;
    }
    if (r.Right > Width)
        r.Right = Width;
    if (r.Bottom > Height)
        r.Bottom = Height;
    return r;
}

// A mask after one tick that adds D to it: stamp, saturating, then the fade.
inline int MaskAfterTick(int M, int D)
{
    const int m = M + D > 255 ? 255 : M + D;
    const int fade = int(FadeStep);
    return m > fade ? m - fade : 0;
}

// Whether a tick at Pointer would leave every mask as it is: every mask outside the
// brush rectangle is 0, and under it each mask plus its brush value, less the fade,
// comes back to itself.
bool MasksStay(TPoint Pointer, const TBitmap& Brush, const TBitmap& Reveal, const TActiveArea& Area)
{
    TPoint offset;
    const TRect r = BrushRect(Pointer, {Brush.Width(), Brush.Height()}, Reveal.Width(), Reveal.Height(), &offset);
    for (int y = 0; y < Reveal.Height(); ++y) {
        const TSpan span = Area.Rows[static_cast<size_t>(y)];
        const Byte* mask = Reveal.ScanLine(y);
        const bool brushRow = y >= r.Top && y < r.Bottom && r.Right > r.Left;
        for (int x = span.Left; x < span.Right; ++x)
            if ((!brushRow || x < r.Left || x >= r.Right) && mask[x * 4 + 3] != 0)
                return false;
        if (!brushRow)
            continue;
        const Byte* brush = Brush.ScanLine(y - r.Top + offset.Y);
        for (int x = r.Left; x < r.Right; ++x)
            if (MaskAfterTick(mask[x * 4 + 3], brush[(x - r.Left + offset.X) * 4]) != mask[x * 4 + 3])
                return false;
    }
    return true;
}

} // namespace

bool TickChangesNothing(TPoint Pointer, const TActiveArea& Area, int Width, int Height, TPoint BrushSize)
{
    if (Area.Settled && Pointer == Area.LastPointer)
        return true;
    TPoint offset;
    const TRect r = BrushRect(Pointer, BrushSize, Width, Height, &offset);
    const bool offPicture = r.Right <= r.Left || r.Bottom <= r.Top;
    return offPicture && Area.AllZero();
}

void StampBrush(TPoint Pointer, const TBitmap& Brush, TBitmap& Reveal, int Width, int Height, TActiveArea* Area)
{
    TPoint offset;
    const TRect r = BrushRect(Pointer, {Brush.Width(), Brush.Height()}, Width, Height, &offset);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    // Clipped once; the rows below trust it.
    for (int y = r.Top; y < r.Bottom; ++y) {
        TickKernels.Stamp(Brush.ScanLine(y - r.Top + offset.Y) + offset.X * 4, Reveal.ScanLine(y) + r.Left * 4,
                          r.Right - r.Left);
        if (Area) {
            TSpan& span = Area->Rows[static_cast<size_t>(y)];
            span = span.Empty() ? TSpan{r.Left, r.Right} : TSpan{Min(span.Left, r.Left), Max(span.Right, r.Right)};
        }
    }
}

void BlendAndFade(const TBitmap& Base, TBitmap& Reveal, TBitmap& View, TActiveArea& Area)
{
    int firstRow = View.Height(), lastRow = 0;
    for (int y = 0; y < View.Height(); ++y) {
        TSpan& span = Area.Rows[static_cast<size_t>(y)];
        if (span.Empty())
            continue;
        const int left = span.Left;
        const TBlendResult r = TickKernels.Blend(Base.ScanLine(y) + left * 4, Reveal.ScanLine(y) + left * 4,
                                                 View.ScanLine(y) + left * 4, span.Right - left);
        span = r.Last > r.First ? TSpan{left + r.First, left + r.Last} : TSpan{};
        if (r.Blended) {
            firstRow = Min(firstRow, y);
            lastRow = y + 1;
        }
    }
    if (lastRow > firstRow)
        View.Modified(firstRow, lastRow);
}

void RevealTick(TPoint Pointer, const TBitmap& Brush, const TBitmap& Base, TBitmap& Reveal, TBitmap& View,
                TActiveArea& Area)
{
    // Only a tick at the last tick's point can come back to where it started; the
    // check is made there alone, so a moving pointer never pays for it, and once it
    // has held the same tick again changes nothing, so it holds without checking.
    Area.Settled = Pointer == Area.LastPointer && (Area.Settled || MasksStay(Pointer, Brush, Reveal, Area));
    Area.LastPointer = Pointer;
    StampBrush(Pointer, Brush, Reveal, View.Width(), View.Height(), &Area);
    BlendAndFade(Base, Reveal, View, Area);
}
