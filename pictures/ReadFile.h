// Reading a picture file whole, from anywhere: a regular file, a pipe, a device.
#pragma once

#include "platform/core/Classes.h"

#include <cstdint>
#include <string>

struct TPictureFormat;

// The largest picture file read: what the largest picture the limits allow can take in
// any format (50 megapixels of 16-bit RGBA stored without compression is 400 MB), and
// a little more.
constexpr std::uint64_t MaxPictureFileSize = 512ull << 20;

// A file's bytes and the format its first bytes name.
struct TPictureFile {
    TBytes Bytes;
    const TPictureFormat* Format = nullptr;
};

// Reads the file at Path: the first SignatureSize bytes decide the format before the
// rest is read, and a file over Limit is refused, a regular file by its size before
// any read, a pipe or device the moment more than that has come. The memory taken is
// the file's size and at most one block of 4 MiB more: a regular file is read once
// into memory of its size, a pipe in blocks put together as each is let go of. Raises
// EInvalidGraphic saying what is wrong, without the file's name.
TPictureFile ReadPictureFile(const std::string& Path, std::uint64_t Limit = MaxPictureFileSize);

// "1 GiB", "64 MiB", "1000 bytes".
std::string DescribeFileSize(std::uint64_t Bytes);
