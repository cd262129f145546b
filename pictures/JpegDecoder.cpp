#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The data source hands libjpeg the in-memory file in blocks of 4,096 bytes, as a
// file reader would; running out after at least one byte is a warning answered with
// an end-of-image marker, so a truncated picture still decodes at full size, unless
// the caller asks for that to be an error.
constexpr std::size_t BlockSize = 4096;

struct MemorySource {
    jpeg_source_mgr pub;
    const JOCTET* data;
    std::size_t size;
    std::size_t offset;
    bool startOfFile;
};

const JOCTET FakeEndOfImage[2] = {0xFF, JPEG_EOI};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    int failure; // one of our own codes, or 0 for libjpeg's msg_code
    TJpegMessages* messages;
};

[[noreturn]] void Fail(j_common_ptr cinfo, int Code)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->failure = Code;
    std::longjmp(err->escape, 1);
}

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    const std::size_t left = src->size - src->offset;
    if (left == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        const TJpegMessages* messages = reinterpret_cast<ErrorManager*>(cinfo->err)->messages;
        if (messages != nullptr && messages->EndsEarlyIsFault)
            Fail(reinterpret_cast<j_common_ptr>(cinfo), JpegEndsEarly);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->pub.next_input_byte = FakeEndOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t take = left < BlockSize ? left : BlockSize;
    src->pub.next_input_byte = src->data + src->offset;
    src->pub.bytes_in_buffer = take;
    src->offset += take;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void TermSource(j_decompress_ptr) { }

// Each scan of a progressive file makes the decoder go over the whole picture again,
// so a few kilobytes of scans can cost minutes; libjpeg-turbo leaves the limit to the
// application. The progress monitor runs as the input is taken in.
void CheckScans(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxJpegScans)
        Fail(cinfo, JpegTooManyScans);
}

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->messages != nullptr)
        err->pub.format_message(cinfo, err->messages->Text);
    std::longjmp(err->escape, 1);
}

// Warnings (level -1) are counted and the first kept in libjpeg's words; trace
// messages are dropped. Decoding goes on.
void EmitMessage(j_common_ptr cinfo, int Level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (Level >= 0 || err->messages == nullptr)
        return;
    if (err->messages->Warnings++ == 0)
        err->pub.format_message(cinfo, err->messages->Text);
}
void OutputMessage(j_common_ptr) { }

void Attach(jpeg_decompress_struct* cinfo, ErrorManager* err, MemorySource* src, const std::uint8_t* data,
            std::size_t size, TJpegMessages* messages)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->failure = 0;
    err->messages = messages;
    err->pub.error_exit = ErrorExit;
    err->pub.emit_message = EmitMessage;
    err->pub.output_message = OutputMessage;
    jpeg_create_decompress(cinfo);
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    src->data = data;
    src->size = size;
    src->offset = 0;
    cinfo->src = &src->pub;
}

// The decoder's settings: the given scale (full unless the picture must shrink to fit), the accurate integer inverse
// DCT, interpolated chroma, block smoothing, no buffered image. Pixels come out blue, green, red, the bitmap's own
// order (grey widened to three equal bytes, exactly); on a palette screen, or for a one-component file when asked (the
// class library's setting for the program's own pictures), they are quantised to 236 colours with two-pass selection
// and Floyd-Steinberg dithering.
void SetParameters(jpeg_decompress_struct* cinfo, bool quantiseForScreen, bool quantiseGrey, int eighths)
{
    cinfo->scale_num = eighths >= 8 ? 1 : static_cast<unsigned>(eighths);
    cinfo->scale_denom = eighths >= 8 ? 1 : 8;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    cinfo->buffered_image = FALSE;
    const bool grey = cinfo->num_components == 1;
    if (!grey || !(quantiseForScreen || quantiseGrey))
        cinfo->out_color_space = JCS_EXT_BGR;
    if (quantiseForScreen || (grey && quantiseGrey)) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
        cinfo->two_pass_quantize = TRUE;
        cinfo->dither_mode = JDITHER_FS;
    }
}

} // namespace

int ReadJpegHeader(const std::uint8_t* Data, std::size_t Size, TJpegHeader* Header, TJpegMessages* Messages)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    MemorySource src;
    Attach(&cinfo, &err, &src, Data, Size, Messages);
    if (setjmp(err.escape)) {
        const int code = err.failure != 0 ? err.failure : err.pub.msg_code;
        jpeg_destroy_decompress(&cinfo);
        return code;
    }
    jpeg_read_header(&cinfo, TRUE);
    Header->Width = static_cast<int>(cinfo.image_width);
    Header->Height = static_cast<int>(cinfo.image_height);
    Header->Components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

int DecodeJpeg(const std::uint8_t* Data, std::size_t Size, bool QuantiseForScreen, bool QuantiseGrey, int Eighths,
               const TJpegSink* Sink, TJpegMessages* Messages)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    MemorySource src;
    jpeg_progress_mgr limit;
    Attach(&cinfo, &err, &src, Data, Size, Messages);
    limit.progress_monitor = CheckScans;
    cinfo.progress = &limit;
    // volatile: it changes between setjmp and a possible longjmp.
    volatile int result = 0;
    if (setjmp(err.escape)) {
        const int code = result != 0 ? result : err.failure != 0 ? err.failure : err.pub.msg_code;
        jpeg_destroy_decompress(&cinfo);
        return code;
    }
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    if (jpeg_read_icc_profile(&cinfo, &profile, &profileSize)) {
        const bool taken = Sink->Profile(Sink->Context, profile, profileSize);
        std::free(profile);
        if (!taken) {
            result = JpegSinkFailed;
            std::longjmp(err.escape, 1);
        }
    }
    SetParameters(&cinfo, QuantiseForScreen, QuantiseGrey, Eighths < 1 ? 1 : Eighths);
    jpeg_start_decompress(&cinfo);
    const bool quantised = cinfo.quantize_colors != 0;
    if (!Sink->Start(Sink->Context, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                     quantised)) {
        result = JpegSinkFailed;
        std::longjmp(err.escape, 1);
    }
    if (quantised) {
        // Planes are red, green, blue when there are three; one plane is grey.
        JSAMPARRAY map = cinfo.colormap;
        const int planes = cinfo.out_color_components;
        const int blue = planes == 3 && cinfo.out_color_space == JCS_EXT_BGR ? 0 : planes - 1;
        const int red = planes == 3 && cinfo.out_color_space == JCS_EXT_BGR ? 2 : 0;
        Sink->Palette(Sink->Context, cinfo.actual_number_of_colors, map[red], map[planes == 3 ? 1 : 0], map[blue]);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = Sink->Row(Sink->Context, static_cast<int>(cinfo.output_scanline));
        if (row == nullptr) {
            result = JpegSinkFailed;
            std::longjmp(err.escape, 1);
        }
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}
