/*
 * Reads PNG headers and pictures from memory through libpng. DecodePng offers its sink the colour
 * profile or the reason it was set aside, calls Start once, then asks Row for memory for each row
 * of each pass and has libpng write 8-bit BGRA there. libpng's errors go through OnError, which
 * jumps back to the setjmp of the running function, where png and info are destroyed. Sink
 * failures take the same jump with PngSinkFailed as the result.
 */
#include "PngDecoder.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

struct ErrorState {
    TPngMessage* message;
    // libpng's first warning about the iCCP chunk, which it then sets aside.
    TPngMessage profile;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // offset never passes size, so this subtraction cannot wrap, as offset + count could.
    // png_error does not return, so the copy runs only when all the bytes are there.
    if (count > reader->size - reader->offset)
        png_error(png, "the file ends before the picture does");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

void OnError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    // libpng's error handler must not return, so the text is saved before the jump. The last byte
    // of Text is never written here and must already be zero.
    std::strncpy(state->message->Text, text ? text : "unknown error", sizeof state->message->Text - 1);
    png_longjmp(png, 1);
}

// Warnings are dropped, libpng goes on, as a viewer does; but the first about the
// colour profile is kept, for the warning that it is not used.
void OnWarning(png_structp png, png_const_charp text)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    if (text != nullptr && std::strncmp(text, "iCCP", 4) == 0 && state->profile.Text[0] == 0)
        std::strncpy(state->profile.Text, text, sizeof state->profile.Text - 1);
}

// Limits before any pixel memory: the sides, and what one ancillary chunk may take.
void SetLimits(png_structp png, int limit)
{
    png_set_user_limits(png, static_cast<png_uint_32>(limit), static_cast<png_uint_32>(limit));
    png_set_chunk_cache_max(png, 128);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
}

// Every colour type and depth to 8-bit blue, green, red, alpha; a picture without
// transparency gets 0 as its fourth byte (what laying it over the grey would leave
// there) and *Alpha clear.
int ExpandToBgra(png_structp png, png_infop info, bool* alpha)
{
    // This is the file's own type, before any conversion. A 16-bit grey picture without
    // transparency goes from 2 bytes a pixel to 1, then 3 as RGB, then 4 with the filler.
    const int colourType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    *alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!*alpha)
        png_set_filler(png, 0x00, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Has to come before png_read_update_info, which settles the row layout DecodePng checks. An
    // interlaced file gives 7 passes, any other 1.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return passes;
}

} // namespace

bool IsPngSignature(const std::uint8_t* Data, std::size_t Size)
{
    return Size >= 8 && png_sig_cmp(Data, 0, 8) == 0;
}

int ReadPngHeader(const std::uint8_t* Data, std::size_t Size, int Limit, TPngHeader* Header, TPngMessage* Message)
{
    ErrorState state{Message, {}};
    MemoryReader reader{Data, Size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (png == nullptr)
        return std::strncpy(Message->Text, "libpng cannot start", sizeof Message->Text - 1), 1;
    png_infop info = png_create_info_struct(png);
    // setjmp first returns 0; an error in a later libpng call comes back here, with Message
    // already filled by OnError.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    SetLimits(png, Limit);
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    Header->Width = static_cast<int>(png_get_image_width(png, info));
    Header->Height = static_cast<int>(png_get_image_height(png, info));
    Header->Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    Header->Grey = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

int DecodePng(const std::uint8_t* Data, std::size_t Size, int Limit, const TPngSink* Sink, TPngMessage* Message)
{
    ErrorState state{Message, {}};
    MemoryReader reader{Data, Size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (png == nullptr)
        return std::strncpy(Message->Text, "libpng cannot start", sizeof Message->Text - 1), 1;
    png_infop info = png_create_info_struct(png);
    // volatile: it changes between setjmp and a possible longjmp.
    volatile int result = 1;
    // png and info are not changed between setjmp and a jump, so they still hold here. A jump runs
    // no destructors, so locals below must not need one.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    }
    SetLimits(png, Limit);
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    // An sRGB chunk outranks an embedded profile. The profile's bytes belong to libpng and go when
    // png is destroyed, so the sink must copy what it keeps.
    if (!png_get_valid(png, info, PNG_INFO_sRGB) && png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == PNG_INFO_iCCP && profile != nullptr &&
            !Sink->Profile(Sink->Context, profile, length)) {
            result = PngSinkFailed;
            // Jumping directly, not through png_error, leaves Message untouched: the reason is the
            // sink's to give.
            png_longjmp(png, 1);
        }
    }
    if (!png_get_valid(png, info, PNG_INFO_sRGB) && !png_get_valid(png, info, PNG_INFO_iCCP) &&
        state.profile.Text[0] != 0 && !Sink->ProfileRefused(Sink->Context, state.profile.Text)) {
        result = PngSinkFailed;
        png_longjmp(png, 1);
    }
    bool alpha = false;
    const int passes = ExpandToBgra(png, info, &alpha);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    // png_read_row writes this many bytes into the sink's row, so 100 pixels must come to exactly
    // 400 bytes.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        png_error(png, "unexpected row layout after expansion");
    if (!Sink->Start(Sink->Context, width, height, passes > 1, alpha)) {
        result = PngSinkFailed;
        png_longjmp(png, 1);
    }
    // Each pass of an interlaced picture fills in only some pixels, so Row must return the same
    // row with its earlier contents every time.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = Sink->Row(Sink->Context, y);
            if (row == nullptr) {
                result = PngSinkFailed;
                png_longjmp(png, 1);
            }
            png_read_row(png, row, nullptr);
        }
    // Reads on to the end chunk, so a file cut off after its last row still fails, with result 1.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}
