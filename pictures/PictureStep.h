// Turns a stored or opened picture into a 32-bit bitmap.
#pragma once

#include "Scaling.h"
#include "platform/core/ExtCtrls.h"

#include <cstdint>
#include <exception>
#include <string>

class TFileGraphic;
struct TPictureFormat;

// The largest picture file read: far above what the largest picture the limits allow
// takes in any format (50 megapixels of 16-bit RGBA without compression is 400 MB).
constexpr std::uint64_t MaxPictureFileSize = 1ull << 30;

// A file's bytes and the format its first bytes name.
struct TPictureFile {
    TBytes Bytes;
    const TPictureFormat* Format = nullptr;
};

// Reads the file at Path: the first SignatureSize bytes decide the format before the
// rest is read, and a file over Limit is refused, a regular file by its size before
// any read, a pipe or device once that much has come. Raises EInvalidGraphic saying
// what is wrong, without the file's name.
TPictureFile ReadPictureFile(const std::string& Path, std::uint64_t Limit = MaxPictureFileSize);

// "1 GiB", "64 MiB", "1000 bytes".
std::string DescribeFileSize(std::uint64_t Bytes);

// Decodes Image's picture (any picture read from a file) once into Target, upright and
// reduced by Scale, and widens it to pf32bit. Raises EConvertError when the picture
// is of no such class, EJPEG or EInvalidGraphic when it cannot be decoded. Warning, when
// given, receives what DecodeInto warns of (empty when nothing).
void LoadPicture(TImage& Image, TBitmap& Target, TPictureScale Scale = {}, std::string* Warning = nullptr);

// Reads the file at Path into Picture, the class chosen by the file's first bytes;
// nothing is decoded beyond the header, and the file is only read. The message of
// what it raises says what is wrong without naming the file: the caller does.
// Returns the picture read, for what its format can do (TFileGraphic's capabilities).
const TFileGraphic& LoadPictureFile(const std::string& Path, TPicture& Picture);

// What is wrong with a file, in words that follow its name: a decoder's own words in
// "cannot be decoded (...)", memory that could not be had as such, never an
// exception's bare class name.
std::string DescribePictureFault(const std::exception& E);
