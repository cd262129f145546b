#include "TestSupport.h"

#include "pictures/ColourProfile.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureStep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <jpeglib.h>
#include <png.h>

std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components, const std::uint8_t* Pixel)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < Width * Height; ++i)
        pixels.insert(pixels.end(), Pixel, Pixel + Components);
    return EncodeJpegPixels(Width, Height, Components, pixels, 95);
}

std::vector<std::uint8_t> EncodeJpegPixels(int Width, int Height, int Components,
                                           const std::vector<std::uint8_t>& Pixels, int Quality,
                                           const std::function<void(jpeg_compress_struct&)>& Configure,
                                           const std::vector<std::uint8_t>& App1)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(Width);
    cinfo.image_height = static_cast<JDIMENSION>(Height);
    cinfo.input_components = Components;
    cinfo.in_color_space = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, Quality, TRUE);
    if (Configure)
        Configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (!App1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, App1.data(), static_cast<unsigned>(App1.size()));
    const size_t rowBytes = static_cast<size_t>(Width * Components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = const_cast<JSAMPROW>(&Pixels[cinfo.next_scanline * rowBytes]);
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

} // namespace

std::vector<std::uint8_t> EncodePng(const TPngLayout& Layout)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(Layout.Width), png_uint_32(Layout.Height), Layout.BitDepth, Layout.ColourType,
                 Layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < Layout.Palette.size(); i += 3)
        palette.push_back({Layout.Palette[i], Layout.Palette[i + 1], Layout.Palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!Layout.Transparency.empty())
        png_set_tRNS(png, info, Layout.Transparency.data(), int(Layout.Transparency.size()), nullptr);
    std::vector<png_bytep> rows;
    const size_t rowBytes = Layout.Rows.size() / size_t(Layout.Height);
    for (int y = 0; y < Layout.Height; ++y)
        rows.push_back(const_cast<png_bytep>(&Layout.Rows[size_t(y) * rowBytes]));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::unique_ptr<TBitmap> DecodePictureFile(const std::string& Path)
{
    static const bool registered = (RegisterPictureClasses(), true);
    (void)registered;
    TPicture picture;
    LoadPictureFile(Path, picture);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(picture.Graphic());
    return bitmap;
}

std::unique_ptr<TBitmap> DecodeInProfile(const std::string& Path, const std::string& ProfilePath)
{
    auto bitmap = DecodePictureFile(Path);
    std::string problem;
    const auto conversion = TColourConversion::Create(ReadFileBytes(ProfilePath), bitmap->PixelFormat(), &problem);
    if (!conversion)
        throw std::runtime_error(ProfilePath + ": " + problem);
    conversion->Bitmap(*bitmap);
    return bitmap;
}

std::vector<std::uint8_t> Pattern(int Width, int Height, int Channels, int Seed)
{
    std::vector<std::uint8_t> p;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t all[4] = {Byte(x * 17 + y + Seed), Byte(y * 23 + Seed), Byte(200 - x * 3 - y * 5),
                                         Byte((x * 41 + y * 13) % 256)};
            p.insert(p.end(), all, all + Channels);
        }
    return p;
}

std::vector<std::uint8_t> Bgr(const TBitmap& B)
{
    std::vector<std::uint8_t> v;
    const int step = BytesPerPixel(B.PixelFormat());
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            v.insert(v.end(), B.ScanLine(y) + x * step, B.ScanLine(y) + x * step + 3);
    return v;
}

int LargestDifference(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return -1;
    const int stepA = BytesPerPixel(A.PixelFormat()), stepB = BytesPerPixel(B.PixelFormat());
    int largest = 0;
    for (int y = 0; y < A.Height(); ++y) {
        const Byte* a = A.ScanLine(y);
        const Byte* b = B.ScanLine(y);
        for (int x = 0; x < A.Width(); ++x, a += stepA, b += stepB)
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(a[k] - b[k]));
    }
    return largest;
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> File, std::size_t Offset,
                                  const std::vector<std::uint8_t>& Bytes)
{
    if (Bytes.empty())
        File.resize(std::min(Offset, File.size()));
    for (std::size_t i = 0; i < Bytes.size() && Offset + i < File.size(); ++i)
        File[Offset + i] = Bytes[i];
    return File;
}

std::size_t Find(const std::vector<std::uint8_t>& File, const char* Name)
{
    const std::string text(File.begin(), File.end());
    const std::size_t at = text.find(std::string(Name, 4));
    return at == std::string::npos ? File.size() : at;
}
