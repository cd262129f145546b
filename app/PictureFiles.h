// The opening of the two picture files named on the command line.
#pragma once

#include "platform/core/ExtCtrls.h"
#include "platform/core/Graphics.h"
#include "pictures/FileGraphic.h"

#include <memory>

// The pair's files, kept after the fitted decode for the full-resolution one.
struct TFullPictureFiles {
    std::unique_ptr<TFileGraphic> A, B;
    // The fitted decode's reduction of picture A.
    TPictureScale Fit;
};

// Reads and decodes the two pictures named on the command line into Base and Reveal,
// reduced together when the pair is larger than the screen; picture B of another size
// than A is scaled to cover A and cropped to it. A fault ends the program before its
// window shows; false then. Full, when given, keeps the files (sharing their bytes)
// for the full-resolution decode.
bool OpenPictureFiles(TImage& Image1, TImage& Image2, TBitmap& Base, TBitmap& Reveal,
                      TFullPictureFiles* Full = nullptr);
