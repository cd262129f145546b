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

void StampBrush(TPoint Pointer, const TBitmap& Brush, TBitmap& Reveal, int Width, int Height)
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
        const Byte* d = Brush.ScanLine(y - r.Top + offset.Y) + offset.X * 4;
        Byte* m = Reveal.ScanLine(y) + r.Left * 4 + 3;
        for (int x = r.Left; x < r.Right; ++x, d += 4, m += 4) {
            const unsigned sum = unsigned(*m) + unsigned(*d);
            *m = static_cast<Byte>(sum > 255 ? 255 : sum);
        }
    }
}

void BlendAndFade(const TBitmap& Base, TBitmap& Reveal, TBitmap& View)
{
    const int width = View.Width();
    for (int y = 0; y < View.Height(); ++y) {
        const Byte* a = Base.ScanLine(y);
        Byte* b = Reveal.ScanLine(y);
        Byte* v = View.ScanLine(y);
        for (int x = 0; x < width; ++x, a += 4, b += 4, v += 4) {
            const unsigned m = b[3];
            if (m == 0)
                continue;
            const unsigned n = 255 - m;
            v[0] = static_cast<Byte>((a[0] * n + b[0] * m) >> 8);
            v[1] = static_cast<Byte>((a[1] * n + b[1] * m) >> 8);
            v[2] = static_cast<Byte>((a[2] * n + b[2] * m) >> 8);
            b[3] = static_cast<Byte>(m > FadeStep ? m - FadeStep : 0);
        }
    }
}

void RevealTick(TPoint Pointer, const TBitmap& Brush, const TBitmap& Base, TBitmap& Reveal, TBitmap& View)
{
    StampBrush(Pointer, Brush, Reveal, View.Width(), View.Height());
    BlendAndFade(Base, Reveal, View);
}
