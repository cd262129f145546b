#include "WholeRest.h"

#include "Orientation.h"

void TWholeRest::Make(TBitmap& Whole)
{
    if (Pixels) {
        // Moved out, so that the decoder's picture goes as this block ends, before the
        // conversion and the levels that follow meet their memory.
        const std::function<void(TBitmap&)> pixels = std::move(Pixels);
        Pixels = nullptr;
        pixels(Whole);
        OrientBitmap(Whole, Orientation);
    }
    if (Colour)
        Colour->Bitmap(Whole);
    Colour.reset();
}
