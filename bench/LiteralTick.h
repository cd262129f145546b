// The tick exactly as first written: one ScanLine per bitmap per row, one pixel at a
// time, a branch on m = 0. The benchmark's baseline and the exactness test's reference.
#pragma once

#include "platform/core/Graphics.h"

// Adds the brush's first channel, placed 75 left of and 50 above p, to the mask in reveal's fourth
// byte, capped at 255, then mixes base and reveal into view by that mask and lowers it. The mask
// carries over in reveal from call to call, and base and reveal must be at least as large as view.
inline void LiteralTick(TPoint p, TBitmap& brush, TBitmap& base, TBitmap& reveal, TBitmap& view)
{
    const int w = view.Width(), h = view.Height();
    TRect r{p.X - 75, p.Y - 50, p.X - 75 + brush.Width(), p.Y - 50 + brush.Height()};
    TPoint o{0, 0};
    // With p.X = 30, Left starts at -45, so o.X becomes 45 and column 0 takes brush column 45.
    if (r.Left < 0) {
        o.X = -r.Left;
        r.Left = 0;
    }
    if (r.Top < 0) {
        o.Y = -r.Top;
        r.Top = 0;
    }
    if (r.Right > w)
        r.Right = w;
    if (r.Bottom > h)
        r.Bottom = h;
    if (r.Right > r.Left && r.Bottom > r.Top)
        for (int y = r.Top; y < r.Bottom; ++y) {
            Byte* m = reveal.ScanLine(y);
            const Byte* d = brush.ScanLine(y - r.Top + o.Y);
            for (int x = r.Left; x < r.Right; ++x) {
                const int sum = m[x * 4 + 3] + d[(x - r.Left + o.X) * 4];
                m[x * 4 + 3] = static_cast<Byte>(sum < 255 ? sum : 255);
            }
        }
    for (int y = 0; y < h; ++y) {
        const Byte* a = base.ScanLine(y);
        Byte* b = reveal.ScanLine(y);
        Byte* v = view.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int m = b[x * 4 + 3];
            // view keeps its earlier pixel here, so it must persist between calls.
            if (m == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                v[x * 4 + k] = static_cast<Byte>(
                    (unsigned(a[x * 4 + k]) * unsigned(255 - m) + unsigned(b[x * 4 + k]) * unsigned(m)) >> 8);
            // A mask of 255 reaches 0 on the 26th tick.
            b[x * 4 + 3] = static_cast<Byte>(m > 10 ? m - 10 : 0);
        }
    }
}
