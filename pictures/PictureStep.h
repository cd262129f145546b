// Turns a stored or opened picture into a 32-bit bitmap.
#pragma once

#include "ReadFile.h"
#include "Scaling.h"
#include "platform/core/ExtCtrls.h"

#include <cstdint>
#include <exception>
#include <string>

class TFileGraphic;

// Decodes Image's picture (any picture read from a file) once into Target, upright and
// reduced by Scale, and widens it to pf32bit. Raises EConvertError when the picture
// is of no such class, EJPEG or EInvalidGraphic when it cannot be decoded. Warning, when
// given, receives what DecodeInto warns of (empty when nothing).
void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale = {}, std::string* Warning = nullptr);

// Makes each pixel of a pf32bit Bitmap a Scale x Scale block of the same pixel: a
// picture shown at Scale times its size with nothing made up between its pixels.
// Nothing changes at Scale 1.
void EnlargeInBlocks(TBitmap& Bitmap, int Scale);

// Reads the file at Path into Picture, the class chosen by the file's first bytes;
// nothing is decoded beyond the header, and the file is only read. The message of
// what it raises says what is wrong without naming the file: the caller does.
// Returns the picture read, for what its format can do (TFileGraphic's capabilities).
const TFileGraphic& LoadPictureFile(const std::string& Path, TPicture& Picture);

// What is wrong with a file, in words that follow its name: a decoder's own words in
// "cannot be decoded (...)", memory that could not be had as such, never an
// exception's bare class name.
std::string DescribePictureFault(const std::exception& E);
