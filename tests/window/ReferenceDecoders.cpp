/*
 * Decodes pictures with outside libraries and command-line tools so that tests can hold them
 * against the screen. The Try functions do the work and answer with a bool, filling a Picture the
 * caller passes in. Two groups of callers use that answer in opposite ways: the Decode functions
 * turn a failure into a gtest failure and still return a Picture, while ReferenceRefuses hands the
 * failure back as its result. A tool's output goes through a temporary PNG file and then the same
 * PNG path as any other.
 */
#include "ReferenceDecoders.h"

// gtest first: it is included by the test support that uses these decodes.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The shift divides by 256 while the weights add up to 255, so even m = 255 does not give b back
// exactly: a channel of 200 becomes 200 * 255 >> 8 = 199.
Rgb Blend(const Rgb& a, const Rgb& b, int m)
{
    return {(a.r * (255 - m) + b.r * m) >> 8, (a.g * (255 - m) + b.g * m) >> 8, (a.b * (255 - m) + b.b * m) >> 8};
}

// Nothing is checked here: x and y must lie inside the picture. In one 400 wide, (5, 2) is pixel
// 805 and starts at byte 2415.
Rgb Picture::At(int x, int y) const
{
    const std::uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, and JumpOut casts
// that to the whole struct to reach the jump buffer.
struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's error_exit must not return to its caller, hence the jump back into DecodeJpeg's frame,
// which has to be still active.
void JumpOut(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->jump, 1);
}

// Decodes File into Pic through libjpeg; false when libjpeg gives up, with the count
// of its warnings (a file cut short is still decoded, with one). The error manager
// jumps back here, past nothing that needs destroying.
bool DecodeJpeg(std::FILE* File, int Eighths, Picture* Pic, long* Warnings)
{
    jpeg_decompress_struct cinfo;
    TJpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOut;
    // Set before the first libjpeg call that can fail. Returns 0 at first and 1 when JumpOut comes
    // back, and then the decoder is released here.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, File);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.out_color_space = JCS_RGB;
    // With 4 eighths a picture 401 wide comes out 201 wide, as libjpeg rounds up. The output size
    // is read after jpeg_start_decompress, which settles it.
    cinfo.scale_num = unsigned(Eighths);
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    Pic->width = int(cinfo.output_width);
    Pic->height = int(cinfo.output_height);
    Pic->rgb.resize(size_t(Pic->width) * size_t(Pic->height) * 3);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and picks the
    // next row's place in the buffer.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &Pic->rgb[size_t(cinfo.output_scanline) * size_t(Pic->width) * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    *Warnings = error.manager.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// DecodeJpeg returns normally even after a libjpeg error, so the file is closed on both outcomes.
// Warnings is written on success alone.
bool TryJpeg(const std::string& Path, int Eighths, Picture* Pic, std::string* Problem, long* Warnings)
{
    std::FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f) {
        *Problem = "cannot open " + Path;
        return false;
    }
    const bool decoded = DecodeJpeg(f, Eighths, Pic, Warnings);
    std::fclose(f);
    if (!decoded)
        *Problem = Path + ": libjpeg cannot decode it";
    return decoded;
}

// Pixels are appended, so Pic must come in empty.
bool TryPng(const std::string& Path, Picture* Pic, std::string* Problem)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, Path.c_str())) {
        *Problem = Path + ": " + image.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer from it: four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        *Problem = Path + ": " + image.message;
        return false;
    }
    Pic->width = int(image.width);
    Pic->height = int(image.height);
    // Steps through whole RGBA pixels, with the opacity at i + 3. A channel of 200 at opacity 128
    // gives (25600 + 16256 + 127) / 255 = 164; at opacity 0 it gives 128 whatever the colour.
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            Pic->rgb.push_back(std::uint8_t((rgba[i + k] * rgba[i + 3] + 128 * (255 - rgba[i + 3]) + 127) / 255));
    return true;
}

// Appends to Pic as TryPng does, so it must come in empty. A failed read leaves it untouched.
bool TryTiff(const std::string& Path, Picture* Pic)
{
    // These handlers belong to the whole process and stay silenced after the return; a failure
    // shows in the result alone.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(Path.c_str(), "r");
    if (tiff == nullptr)
        return false;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    // The orientation is asked for because libtiff's plain call puts the bottom row first. The
    // last argument makes it stop at an error rather than carry on with a partial picture.
    const bool read = TIFFReadRGBAImageOriented(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
    if (read) {
        Pic->width = int(w), Pic->height = int(h);
        for (std::uint32_t v : raster)
            Pic->rgb.insert(Pic->rgb.end(),
                            {std::uint8_t(TIFFGetR(v)), std::uint8_t(TIFFGetG(v)), std::uint8_t(TIFFGetB(v))});
    }
    TIFFClose(tiff);
    return read;
}

// Runs a Debian decoder that writes Path as a PNG file; true when it succeeded, with
// the PNG file read into Pic.
bool TryTool(TReference Reference, const std::string& Path, int Width, int Height, Picture* Pic)
{
    // One file for each test process: ctest runs several at once.
    const std::string png = testing::TempDir() + "tool-decoded-" + std::to_string(getpid()) + ".png";
    const std::string in = " '" + Path + "' ", out = " '" + png + "'", quiet = " >/dev/null 2>&1";
    // A Width of 0 means no scaling, whatever Height is. Of the commands below, dwebp's alone
    // takes this.
    const std::string scale = Width > 0 ? " -scale " + std::to_string(Width) + " " + std::to_string(Height) : "";
    std::string command;
    switch (Reference) {
    case TReference::Dwebp: command = "dwebp -quiet" + scale + in + "-o" + out + quiet; break;
    case TReference::Djxl: command = "djxl" + in + out + quiet; break;
    case TReference::HeifConvert: command = "heif-convert" + in + out + quiet; break;
    case TReference::Avifdec: command = "avifdec" + in + out + quiet; break;
    default: return false;
    }
    // A file left by an earlier run must not pass for this one's output.
    std::remove(png.c_str());
    std::string problem;
    // The PNG file is read once the tool has exited with 0; the reason for a failed read is
    // dropped, and callers word their own message.
    const bool decoded = std::system(command.c_str()) == 0 && TryPng(png, Pic, &problem);
    std::remove(png.c_str());
    return decoded;
}

// Path must be longer than End, so a bare ".webp" does not match; the same test keeps the
// subtraction from wrapping below zero. Case counts.
bool EndsWith(const std::string& Path, const std::string& End)
{
    return Path.size() > End.size() && Path.compare(Path.size() - End.size(), End.size(), End) == 0;
}

} // namespace

// The failure is non-fatal: the test runs on with a picture that may be empty or partly filled.
// Warnings are ignored here, so a file cut short can pass, unlike in ReferenceRefuses.
Picture DecodeJpegFile(const std::string& path, int eighths)
{
    Picture pic;
    std::string problem;
    long warnings = 0;
    if (!TryJpeg(path, eighths, &pic, &problem, &warnings))
        ADD_FAILURE() << problem;
    return pic;
}

Picture DecodePngFile(const std::string& path)
{
    Picture pic;
    std::string problem;
    if (!TryPng(path, &pic, &problem))
        ADD_FAILURE() << problem;
    return pic;
}

Picture DecodeWithTool(const std::string& path, int width, int height)
{
    Picture pic;
    // Any ending but .webp goes to djxl, for which width and height have no effect.
    const TReference tool = EndsWith(path, ".webp") ? TReference::Dwebp : TReference::Djxl;
    if (!TryTool(tool, path, width, height, &pic))
        ADD_FAILURE() << ReferenceName(tool) << " cannot decode " << path;
    return pic;
}

Picture DecodeTiffFile(const std::string& Path)
{
    Picture pic;
    if (!TryTiff(Path, &pic))
        ADD_FAILURE() << "libtiff cannot decode " << Path;
    return pic;
}

const char* ReferenceName(TReference Reference)
{
    switch (Reference) {
    case TReference::NoDecoder: return "none";
    case TReference::Libjpeg: return "libjpeg";
    case TReference::Libpng: return "libpng";
    case TReference::Dwebp: return "dwebp";
    case TReference::Djxl: return "djxl";
    case TReference::HeifConvert: return "heif-convert";
    case TReference::Avifdec: return "avifdec";
    case TReference::Libtiff: return "libtiff";
    }
    return "?";
}

Picture DecodeByReference(TReference Reference, const std::string& Path, const std::string& Made)
{
    switch (Reference) {
    case TReference::Libjpeg: return DecodeJpegFile(Path);
    case TReference::Libpng: return DecodePngFile(Path);
    // The tool follows from the path's ending, not from which of these two was asked for.
    case TReference::Dwebp:
    case TReference::Djxl: return DecodeWithTool(Path);
    // Made is what gets decoded; the tool is not run here, and Path plays no part.
    case TReference::HeifConvert:
    case TReference::Avifdec: return DecodePngFile(Made);
    case TReference::Libtiff: return DecodeTiffFile(Path);
    case TReference::NoDecoder: break;
    }
    ADD_FAILURE() << "no reference decoder for " << Path;
    return {};
}

bool ReferenceRefuses(TReference Reference, const std::string& Path)
{
    Picture pic;
    std::string problem;
    switch (Reference) {
    case TReference::Libjpeg: {
        long warnings = 0;
        // A warning counts as a refusal, since libjpeg decodes a damaged file with warnings where
        // other decoders fail outright.
        return !TryJpeg(Path, 8, &pic, &problem, &warnings) || warnings > 0;
    }
    case TReference::Libpng: return !TryPng(Path, &pic, &problem);
    case TReference::Libtiff: return !TryTiff(Path, &pic);
    // With no decoder to disagree, the refusal stands.
    case TReference::NoDecoder: return true;
    // The four tools are run on Path itself, so HEIC and AVIF files are really decoded here, at
    // full size.
    default: return !TryTool(Reference, Path, 0, 0, &pic);
    }
}
