/*
 * Paints the brush as nested ellipses, largest first, so each smaller one covers the middle of the
 * last and leaves only a thin rim of it showing.
 */
#include "Brush.h"

#include "Reveal.h"

TRect BrushRingRect(int I, int Width, int Height)
{
    // Multiplying before dividing keeps precision: at width 150, ring 255 starts at 75 * 255 / 350
    // = 54.
    const int left = (Width / 2 * I) / (BrushRings - 1);
    const int top = (Height / 2 * I) / (BrushRings - 1);
    return Bounds(left, top, Width - 2 * left, Height - 2 * top);
}

TColor BrushRingColor(int I)
{
    // From ring 255 on the colour stays where ring 255 put it.
    return I <= 255 ? RGB(I, I / 2, I / 3) : RGB(255, 127, 85);
}

void PaintBrushRings(TBitmap& Brush)
{
    TCanvas& canvas = Brush.Canvas();
    for (int i = 0; i < BrushRings; ++i) {
        const TColor colour = BrushRingColor(i);
        canvas.Pen.Color = colour;
        canvas.Brush.Color = colour;
        canvas.Ellipse(BrushRingRect(i, Brush.Width(), Brush.Height()));
    }
}
