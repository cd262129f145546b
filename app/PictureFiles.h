// The opening of the two picture files named on the command line.
#pragma once

#include "platform/core/ExtCtrls.h"
#include "platform/core/Graphics.h"

// Reads and decodes the two pictures named on the command line into Base and Reveal,
// reduced together when the pair is larger than the screen; picture B of another size
// than A is scaled to cover A and cropped to it. A fault ends the program before its
// window shows; false then.
bool OpenPictureFiles(TImage& Image1, TImage& Image2, TBitmap& Base, TBitmap& Reveal);
