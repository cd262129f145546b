#include "Brush.h"

#include "Reveal.h"

TRect BrushRingRect(int I)
{
    const int left = (BrushOffsetX * I) / (BrushRings - 1);
    const int top = (BrushOffsetY * I) / (BrushRings - 1);
    return Bounds(left, top, BrushWidth - 2 * left, BrushHeight - 2 * top);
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
        canvas.Ellipse(BrushRingRect(i));
    }
}
