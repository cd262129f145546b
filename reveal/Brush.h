// The brush: 351 concentric filled ellipses of rising colour, so that the value added
// to the mask rises from nothing at the rim to a flat 85 in the core.
#pragma once

#include "platform/core/Graphics.h"

constexpr int BrushRings = 351;

// Ring I: its rectangle (right and bottom exclusive) and its colour.
TRect BrushRingRect(int I);
TColor BrushRingColor(int I);

// Paints the rings, outermost first, into a prepared 150 x 100 black brush.
void PaintBrushRings(TBitmap& Brush);
