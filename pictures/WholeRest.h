// What a picture kept whole for full resolution still needs once the fitted decode is
// done, left by that decode so that the first picture is on the screen sooner, and
// made on the full resolution's thread: its pixels laid in from the decoder's own
// picture (held until then), turned upright, and its colours converted to sRGB.
#pragma once

#include "ColourProfile.h"
#include "platform/core/Graphics.h"

#include <functional>
#include <memory>

struct TWholeRest {
    // Sizes the whole picture, pf32bit, and lays the decoder's pixels into it as the
    // sink would have written them (stored as they are, the upright turn left); holds
    // the decoder's picture until then. Empty when the decode wrote the pixels itself.
    std::function<void(TBitmap& Whole)> Pixels;
    // The turn that makes Pixels' picture upright (Exif orientation, 1 to 8).
    int Orientation = 1;
    // The conversion to sRGB still to be made; null when none is.
    std::unique_ptr<TColourConversion> Colour;

    // Whether the whole picture is still to come from the decoder's own.
    bool HoldsPixels() const { return static_cast<bool>(Pixels); }
    // Makes Whole the picture as a decode at full size gives it, upright and pf32bit;
    // the decoder's picture is let go as soon as its pixels are laid in. Raises
    // std::bad_alloc when the memory cannot be had. Nothing is left to do after.
    void Make(TBitmap& Whole);
};
