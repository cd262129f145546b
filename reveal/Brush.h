// The brush: 351 concentric filled ellipses of rising colour, so that the value added
// to the mask rises from nothing at the rim to a flat 85 in the core.
#pragma once

#include "Reveal.h"
#include "platform/core/Graphics.h"

constexpr int BrushRings = 351;

// Ring I of a brush of Width x Height: its rectangle (right and bottom exclusive), and
// its colour, the same at any size.
TRect BrushRingRect(int I, int Width = BrushWidth, int Height = BrushHeight);
TColor BrushRingColor(int I);

// Paints the rings, outermost first, into a prepared black brush of any size.
void PaintBrushRings(TBitmap& Brush);
