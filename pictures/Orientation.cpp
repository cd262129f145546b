/*
 * Reads the Exif orientation of a picture and turns stored pixels upright. OrientBitmap walks the
 * upright pixels and has Source name the stored pixel each comes from, with SwapsSides deciding
 * whether the bitmap changes shape first. Nothing is kept between calls, so the caller carries the
 * orientation from the one to the other.
 */
#include "Orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <vector>

int ReadExifOrientation(const std::uint8_t* Data, std::size_t Size)
{
    ExifData* exif = exif_data_new();
    if (exif == nullptr)
        return 1;
    // Read only: no adding of missing tags, no maker notes.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(exif, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(exif, Data, static_cast<unsigned int>(Size > 0xFFFFFFFFu ? 0xFFFFFFFFu : Size));
    int orientation = 1;
    // The entry belongs to exif, so its value is taken before exif_data_unref. Format and size are
    // checked first because exif_get_short reads two bytes.
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8)
            orientation = value;
    }
    exif_data_unref(exif);
    return orientation;
}

bool SwapsSides(int Orientation)
{
    return Orientation >= 5 && Orientation <= 8;
}

namespace {

// For upright pixel (x, y), the stored column and row it comes from.
void Source(int orientation, int x, int y, int storedW, int storedH, int* column, int* row)
{
    // With orientation 6 and a stored picture 4 wide and 3 high, upright (0, 0) comes from column
    // 0, row 3 - 1 - 0 = 2: the bottom left corner becomes the top left.
    switch (orientation) {
    case 2: *column = storedW - 1 - x, *row = y; return;
    case 3: *column = storedW - 1 - x, *row = storedH - 1 - y; return;
    case 4: *column = x, *row = storedH - 1 - y; return;
    case 5: *column = y, *row = x; return;
    case 6: *column = y, *row = storedH - 1 - x; return;
    case 7: *column = storedW - 1 - y, *row = storedH - 1 - x; return;
    case 8: *column = storedW - 1 - y, *row = x; return;
    default: *column = x, *row = y; return;
    }
}

} // namespace

void OrientBitmap(TBitmap& Bitmap, int Orientation)
{
    if (Orientation < 2 || Orientation > 8 || Bitmap.Empty())
        return;
    const int storedW = Bitmap.Width(), storedH = Bitmap.Height();
    const int bytes = BytesPerPixel(Bitmap.PixelFormat());
    const int stride = Bitmap.Stride();
    // The pixels are copied out before SetSize and the loop overwrite them, and the old stride
    // goes with the copy. One memcpy takes the rows to follow one another from ScanLine(0).
    std::vector<Byte> stored(size_t(stride) * size_t(storedH));
    std::memcpy(stored.data(), Bitmap.ScanLine(0), stored.size());
    if (SwapsSides(Orientation))
        Bitmap.SetSize(storedH, storedW);
    for (int y = 0; y < Bitmap.Height(); ++y) {
        Byte* to = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x) {
            int column = 0, row = 0;
            Source(Orientation, x, y, storedW, storedH, &column, &row);
            std::memcpy(to + size_t(x) * size_t(bytes),
                        &stored[size_t(row) * size_t(stride) + size_t(column) * size_t(bytes)], size_t(bytes));
        }
    }
    Bitmap.Modified(0, Bitmap.Height());
}
