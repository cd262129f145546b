/*
 * Builds picture files in memory, or patches bytes of existing ones, so that tests get exact
 * inputs. Real JPEG and PNG files come from libjpeg and libpng; forged ones are assembled by hand
 * or made by overwriting size fields of a valid file. Find and TiffEntryValue return the file's
 * size when they find nothing, and Patched drops bytes past the end, so patching a field that is
 * absent leaves the file as it was. BigEndian serves the PNG and HEIF fields, Put the
 * little-endian TIFF ones.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <png.h>
#include <zlib.h>

std::vector<std::uint8_t> ReadBytes(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string& Path, const std::vector<std::uint8_t>& Bytes)
{
    std::ofstream out(Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return bool(out);
}

std::vector<std::uint8_t> EncodeJpegPixels(int Width, int Height, int Components,
                                           const std::vector<std::uint8_t>& Pixels, int Quality,
                                           const std::function<void(jpeg_compress_struct&)>& Configure,
                                           const std::vector<std::uint8_t>& App1, const std::vector<std::uint8_t>& Icc)
{
    // The order of the libjpeg calls matters: colour space before defaults, settings before the
    // start, markers between the start and the first row.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; it belongs
    // to this function, which frees it once copied.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(Width);
    cinfo.image_height = static_cast<JDIMENSION>(Height);
    cinfo.input_components = Components;
    // Any count other than 1 or 4 is taken as RGB, so Pixels must then hold three bytes a pixel.
    cinfo.in_color_space = Components == 1 ? JCS_GRAYSCALE : Components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, Quality, TRUE);
    // Runs after the defaults and the quality, which would otherwise overwrite what Configure
    // sets.
    if (Configure)
        Configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (!App1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, App1.data(), static_cast<unsigned>(App1.size()));
    if (!Icc.empty())
        jpeg_write_icc_profile(&cinfo, Icc.data(), static_cast<unsigned>(Icc.size()));
    const size_t rowBytes = static_cast<size_t>(Width * Components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but compression only reads the row. Rows are found by
        // next_scanline, which jpeg_write_scanlines advances.
        JSAMPROW r = const_cast<JSAMPROW>(&Pixels[cinfo.next_scanline * rowBytes]);
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components, const std::uint8_t* Pixel)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < Width * Height; ++i)
        pixels.insert(pixels.end(), Pixel, Pixel + Components);
    return EncodeJpegPixels(Width, Height, Components, pixels, 95);
}

namespace {

// libpng hands over the file in pieces, in order; the vector they gather in is the pointer given
// to png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

} // namespace

std::vector<std::uint8_t> EncodePng(const TPngLayout& Layout, const TPngTags& Tags)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(Layout.Width), png_uint_32(Layout.Height), Layout.BitDepth, Layout.ColourType,
                 Layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete triple at the end is left out: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < Layout.Palette.size(); i += 3)
        palette.push_back({Layout.Palette[i], Layout.Palette[i + 1], Layout.Palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!Layout.Transparency.empty())
        png_set_tRNS(png, info, Layout.Transparency.data(), int(Layout.Transparency.size()), nullptr);
    if (Tags.Srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!Tags.Icc.empty())
        png_set_iCCP(png, info, "Adobe RGB (1998)", PNG_COMPRESSION_TYPE_BASE, Tags.Icc.data(),
                     png_uint_32(Tags.Icc.size()));
    std::vector<png_bytep> rows;
    // The row length comes from the data, not from type and depth, so any layout works as long as
    // Rows holds Height rows of equal length: 4 RGB pixels of 16 bits are 24 bytes a row.
    const size_t rowBytes = Layout.Rows.size() / size_t(Layout.Height);
    for (int y = 0; y < Layout.Height; ++y)
        rows.push_back(const_cast<png_bytep>(&Layout.Rows[size_t(y) * rowBytes]));
    // Only the pointers are kept, so rows and Layout.Rows must stay in place until png_write_png
    // returns.
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Works on its own copy and never lengthens the file: a patch reaching past the end is cut short
// there, and a cut beyond the end does nothing.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> File, std::size_t Offset,
                                  const std::vector<std::uint8_t>& Bytes)
{
    if (Bytes.empty())
        File.resize(std::min(Offset, File.size()));
    for (std::size_t i = 0; i < Bytes.size() && Offset + i < File.size(); ++i)
        File[Offset + i] = Bytes[i];
    return File;
}

// Name must have at least four bytes; exactly four are compared, so a zero among them counts too.
// A From past the end finds nothing.
std::size_t Find(const std::vector<std::uint8_t>& File, const char* Name, std::size_t From)
{
    const std::string text(File.begin(), File.end());
    const std::size_t at = text.find(std::string(Name, 4), From);
    return at == std::string::npos ? File.size() : at;
}

namespace {

std::vector<std::uint8_t> BigEndian(std::uint32_t Value)
{
    return {std::uint8_t(Value >> 24), std::uint8_t(Value >> 16), std::uint8_t(Value >> 8), std::uint8_t(Value)};
}

} // namespace

std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& Bytes)
{
    // compressBound gives the worst case, so the buffer is large enough; compress then sets size
    // to the bytes used and the rest is trimmed.
    uLongf size = compressBound(uLong(Bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress(out.data(), &size, Bytes.data(), uLong(Bytes.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> WithIccpChunk(const std::vector<std::uint8_t>& Png,
                                        const std::vector<std::uint8_t>& Compressed)
{
    // Name, its terminating zero, compression method 0, then the data.
    std::vector<std::uint8_t> chunk = {'i', 'C', 'C', 'P', 'i', 'c', 'c', 0, 0};
    chunk.insert(chunk.end(), Compressed.begin(), Compressed.end());
    // A PNG chunk's length leaves out its four type bytes, while its CRC covers type and data. Ten
    // compressed bytes make a chunk of 19 here and a length of 15.
    const std::vector<std::uint8_t> length = BigEndian(std::uint32_t(chunk.size() - 4));
    const std::vector<std::uint8_t> crc = BigEndian(std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
    // The signature (8 bytes) and IHDR (25) come first.
    std::vector<std::uint8_t> out(Png.begin(), Png.begin() + 33);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), crc.begin(), crc.end());
    // An iCCP chunk has to precede the palette and the picture data, so right after IHDR suits
    // every PNG. Png must hold at least those 33 bytes.
    out.insert(out.end(), Png.begin() + 33, Png.end());
    return out;
}

std::vector<std::uint8_t> ForgedPngHeader(int Width, int Height, int ColourType)
{
    const int channels = ColourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<std::uint8_t> bytes =
        EncodePng(TPngLayout{1, 1, ColourType, 8, false, std::vector<std::uint8_t>(std::size_t(channels), 0), {}, {}});
    // IHDR's width and height sit at bytes 16..23; its CRC follows and is redone.
    bytes = Patched(bytes, 16, BigEndian(std::uint32_t(Width)));
    bytes = Patched(bytes, 20, BigEndian(std::uint32_t(Height)));
    // The CRC covers IHDR's type and its 13 data bytes, 17 from byte 12 on, and is stored at 29.
    // It has to be computed after both sizes are in place.
    return Patched(bytes, 29, BigEndian(std::uint32_t(crc32(0, &bytes[12], 17))));
}

std::vector<std::uint8_t> ForgedWebPHeader(int Side)
{
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 26,  0,  0, 0, 'W', 'E', 'B',
                                   'P', 'V', 'P', '8', 'L', 14, 0, 0, 0,   0x2f};
    // Width - 1 and height - 1 take 14 bits each, lowest first, so Side runs from 1 to 16384. Side
    // 2 gives 0x4001, stored as 01 40 00 00.
    const std::uint32_t bits = std::uint32_t(Side - 1) | std::uint32_t(Side - 1) << 14;
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(bits >> (8 * i)));
    // Zeros fill the file up to what its headers claim: 8 + 26 bytes for RIFF, and 20 + 14 for the
    // VP8L chunk.
    b.resize(34, 0);
    return b;
}

std::vector<std::uint8_t> ForgedJxlHeader(int Side)
{
    // Not div8; height - 1 in 18 bits (selector 2); width by the ratio 1:1; default metadata.
    const std::uint64_t bits = 0ull | 2ull << 1 | std::uint64_t(Side - 1) << 3 | 1ull << 21 | 1ull << 24;
    std::vector<std::uint8_t> b = {0xFF, 0x0A};
    // The format reads bits from the lowest of each byte up, hence low byte first: Side 1 gives
    // 0x1200004, stored as 04 00 20 01 and four zeros.
    for (int i = 0; i < 8; ++i)
        b.push_back(std::uint8_t(bits >> (8 * i)));
    return b;
}

std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> File, int Width, int Height)
{
    // SOF0: marker (2), length (2), precision (1), height (2), width (2), big-endian.
    for (std::size_t i = 2; i + 8 < File.size(); ++i)
        if (File[i] == 0xFF && File[i + 1] == 0xC0) {
            // Each size keeps its low 16 bits: a height of 40000 is stored as 9C 40. Only the
            // first FF C0 pair is patched.
            File[i + 5] = std::uint8_t(Height >> 8), File[i + 6] = std::uint8_t(Height);
            File[i + 7] = std::uint8_t(Width >> 8), File[i + 8] = std::uint8_t(Width);
            break;
        }
    return File;
}

std::vector<std::uint8_t> WithHeifSize(std::vector<std::uint8_t> File, std::uint32_t Width, std::uint32_t Height)
{
    std::vector<std::uint8_t> size = BigEndian(Width);
    for (std::uint8_t b : BigEndian(Height))
        size.push_back(b);
    // The sizes follow the box's name and four bytes of version and flags, hence + 8. Patching
    // keeps the file's length, so the search can go on past the name just handled.
    for (std::size_t at = Find(File, "ispe"); at < File.size(); at = Find(File, "ispe", at + 4))
        File = Patched(File, at + 8, size);
    return File;
}

std::size_t TiffEntryValue(const std::vector<std::uint8_t>& File, int Tag)
{
    const auto u16 = [&](std::size_t at) { return std::size_t(File.at(at) | File.at(at + 1) << 8); };
    // Bytes 4..7 hold the directory's offset. It starts with a two-byte entry count; each entry
    // has 12 bytes, its value in the last four. With the directory at 8, the second entry's value
    // is at 30. Reading past the end throws std::out_of_range.
    const std::size_t ifd = u16(4) | u16(6) << 16;
    for (std::size_t i = 0; i < u16(ifd); ++i)
        if (u16(ifd + 2 + i * 12) == std::size_t(Tag))
            return ifd + 2 + i * 12 + 8;
    return File.size();
}

std::vector<std::uint8_t> WithTiffTag(const std::vector<std::uint8_t>& File, int Tag, std::uint16_t Value)
{
    // A SHORT fills the first two bytes of the value field; the other two keep what they held.
    return Patched(File, TiffEntryValue(File, Tag), {std::uint8_t(Value), std::uint8_t(Value >> 8)});
}

namespace {

// Each strip's bytes as DirectoryFirstTiff stores them.
std::vector<std::vector<std::uint8_t>> TiffStrips(const TTiffLayout& L)
{
    std::vector<std::vector<std::uint8_t>> strips;
    const std::size_t rowBytes = std::size_t(L.Width) * std::size_t(L.Samples) * std::size_t(L.Bits) / 8;
    // The last strip takes the rows that remain: 48 rows by 20 make strips of 20, 20 and 8.
    // RowsPerStrip must be above 0, or the loop would not end.
    for (int top = 0; top < L.Height; top += L.RowsPerStrip) {
        // Decided before any row memory is allocated, so a forged picture may claim large strips.
        if (L.Forged) {
            strips.push_back({0});
            continue;
        }
        std::vector<std::uint8_t> raw(rowBytes * std::size_t(std::min(L.RowsPerStrip, L.Height - top)));
        // Starting from the strip's top row makes neighbouring strips begin with different bytes;
        // values wrap at 256.
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw[i] = std::uint8_t(i * 7 + std::size_t(top) * 3);
        if (!L.Deflate) {
            strips.push_back(raw);
            continue;
        }
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<std::uint8_t> packed(size);
        compress(packed.data(), &size, raw.data(), uLong(raw.size()));
        packed.resize(size);
        strips.push_back(packed);
    }
    return strips;
}

void Put(std::vector<std::uint8_t>& To, std::uint32_t Value, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        To.push_back(std::uint8_t(Value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> DirectoryFirstTiff(const TTiffLayout& L)
{
    const std::vector<std::vector<std::uint8_t>> strips =
        L.TileSide > 0 ? std::vector<std::vector<std::uint8_t>>{{0}} : TiffStrips(L);
    // Samples must be at least 3, as extra is unsigned and would wrap.
    const std::uint32_t n = std::uint32_t(strips.size()), extra = std::uint32_t(L.Samples - 3);
    const bool tiled = L.TileSide > 0;
    // Every offset below rests on this count, so it must match the entry calls: ten with strips;
    // tiles replace three strip entries by four.
    const std::uint32_t entries = 10 + (extra > 0 ? 1 : 0) + (tiled ? 1 : 0);
    // After the directory: the sample sizes, the extra samples' kinds, the strips'
    // offsets and byte counts, then the strips.
    const std::uint32_t bitsAt = 8 + 2 + entries * 12 + 4, extraAt = bitsAt + 2 * std::uint32_t(L.Samples);
    // With the default layout, 10 entries and 6 strips, the sample sizes lie at 134, the offsets
    // at 140, the counts at 164 and the strips at 188.
    const std::uint32_t offsetsAt = extraAt + 2 * extra, countsAt = offsetsAt + 4 * n, dataAt = countsAt + 4 * n;
    std::vector<std::uint32_t> offsets, counts;
    // Offsets advance by the real sizes even when ClaimedBytes changes the counts, so each strip
    // is still found where it lies.
    for (std::uint32_t i = 0, at = dataAt; i < n; at += std::uint32_t(strips[i].size()), ++i) {
        offsets.push_back(at);
        counts.push_back(L.ClaimedBytes != 0 ? L.ClaimedBytes : std::uint32_t(strips[i].size()));
    }
    std::vector<std::uint8_t> f{'I', 'I', 42, 0};
    Put(f, 8, 4);
    Put(f, entries, 2);
    const auto entry = [&](int Tag, int Type, std::uint32_t Count, std::uint32_t Value) {
        Put(f, std::uint32_t(Tag), 2), Put(f, std::uint32_t(Type), 2), Put(f, Count, 4), Put(f, Value, 4);
    };
    // A single LONG fits in the entry and must stand there itself; several are reached through
    // their offset.
    const auto values = [&](std::uint32_t At, const std::vector<std::uint32_t>& V) { return n == 1 ? V[0] : At; };
    // TIFF wants the entries in ascending order of tag, so a new one has to go in its place.
    entry(256, 4, 1, std::uint32_t(L.Width));
    entry(257, 4, 1, std::uint32_t(L.Height));
    entry(258, 3, std::uint32_t(L.Samples), bitsAt);
    entry(259, 3, 1, L.Deflate ? 8 : 1);
    entry(262, 3, 1, 2);
    if (!tiled)
        entry(273, 4, n, values(offsetsAt, offsets));
    entry(277, 3, 1, std::uint32_t(L.Samples));
    if (!tiled) {
        entry(278, 4, 1, std::uint32_t(L.RowsPerStrip));
        entry(279, 4, n, values(countsAt, counts));
    }
    entry(284, 3, 1, 1);
    if (tiled) {
        entry(322, 4, 1, std::uint32_t(L.TileSide));
        entry(323, 4, 1, std::uint32_t(L.TileSide));
        entry(324, 4, 1, offsets[0]);
        entry(325, 4, 1, counts[0]);
    }
    // Up to two SHORTs fit in the entry itself.
    if (extra > 0)
        entry(338, 3, extra, extra <= 2 ? 0 : extraAt);
    // No further directory follows. From here on the blocks must be written in the order in which
    // their offsets were computed above.
    Put(f, 0, 4);
    for (int i = 0; i < L.Samples; ++i)
        Put(f, std::uint32_t(L.Bits), 2);
    for (std::uint32_t i = 0; i < extra; ++i)
        Put(f, 0, 2);
    for (std::uint32_t v : offsets)
        Put(f, v, 4);
    for (std::uint32_t v : counts)
        Put(f, v, 4);
    for (const std::vector<std::uint8_t>& s : strips)
        f.insert(f.end(), s.begin(), s.end());
    return f;
}
