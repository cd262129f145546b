// Turns a stored picture into a 32-bit bitmap.
#pragma once

#include "platform/ExtCtrls.h"

// Decodes Image's picture once into Target and widens it to pf32bit. Raises
// EConvertError when the picture is not a JPEG picture, EJPEG when it cannot be decoded.
void LoadPicture(TImage& Image, TBitmap& Target);
