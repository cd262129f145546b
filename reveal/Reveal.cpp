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

void PrepareBrush(TBitmap& Brush)
{
    Brush.SetWidth(BrushWidth);
    Brush.SetHeight(BrushHeight);
    Brush.Canvas().Brush.Color = RGB(0, 0, 0);
    Brush.Canvas().FillRect(Rect(0, 0, BrushWidth, BrushHeight));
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
TKernels Active = BestKernels();
} // namespace

void UseKernels(const TKernels& Kernels)
{
    Active = Kernels;
}

void TActiveArea::SetAll(int Width, int Height)
{
    Rows.assign(static_cast<size_t>(Height), TSpan{0, Width});
}

void StampBrush(TPoint Pointer, const TBitmap& Brush, TBitmap& Reveal, int Width, int Height, TActiveArea* Area)
{
    TRect r{Pointer.X - BrushOffsetX, Pointer.Y - BrushOffsetY, 0, 0};
    r.Right = r.Left + Brush.Width();
    r.Bottom = r.Top + Brush.Height();
    TPoint offset{0, 0};
    if (r.Left < 0) {
        offset.X = -r.Left;
        r.Left = 0;
    }
    if (r.Top < 0) {
        offset.Y = -r.Top;
        r.Top = 0;
    }
    if (r.Right > Width)
        r.Right = Width;
    if (r.Bottom > Height)
        r.Bottom = Height;
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    // Clipped once; the rows below trust it.
    for (int y = r.Top; y < r.Bottom; ++y) {
        Active.Stamp(Brush.ScanLine(y - r.Top + offset.Y) + offset.X * 4, Reveal.ScanLine(y) + r.Left * 4,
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
        const TBlendResult r = Active.Blend(Base.ScanLine(y) + left * 4, Reveal.ScanLine(y) + left * 4,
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
    StampBrush(Pointer, Brush, Reveal, View.Width(), View.Height(), &Area);
    BlendAndFade(Base, Reveal, View, Area);
}
