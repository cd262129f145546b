// What each format's library costs on its own: decodes two picture files at once, one
// on each of two threads, straight into memory, and prints the wall time from the
// program's start, the CPU time of all its threads and its peak resident memory:
//   bare_decode A B  ->  "wall-ms cpu-ms peak-KiB"
// The reduction is the one the program makes for a screen of SCREEN_W x SCREEN_H
// (1920 x 1080 unless given as the third and fourth arguments): JPEG decoded by
// libjpeg's DCT scaling at M/8, WebP by libwebp's own scaling, every other format at
// full size and then left as it is. Nothing is drawn, converted or kept.
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using TBuffer = std::vector<std::uint8_t>;

// The room the program leaves for a window's frame.
int ScreenWidth = 1920 - 16, ScreenHeight = 1080 - 64;

// The largest M/8 (then 1/16, 1/24 ...) at which Width x Height fits the screen.
void FitEighths(int Width, int Height, int* Num, int* Den)
{
    // Rounds up, as libjpeg does for its scaled output, so the size tested is not a pixel short of
    // the real one. The product is formed in 64 bits because a side times N could overflow an int.
    // A 6000 x 4000 picture on the default 1904 x 1016 room fails at 3/8 by its height of 1500 and
    // is taken at 2/8, 1500 x 1000.
    auto side = [](int S, int N, int D) { return int((std::int64_t(S) * N + D - 1) / D); };
    for (int m = 8; m >= 1; --m)
        if (side(Width, m, 8) <= ScreenWidth && side(Height, m, 8) <= ScreenHeight) {
            *Num = m, *Den = 8;
            return;
        }
    // Reached when even 1/8 is too large: 20000 x 10000 is still 2500 x 1250 there, and fits at
    // 1/16 as 1250 x 625.
    for (int d = 16;; d += 8)
        if (side(Width, 1, d) <= ScreenWidth && side(Height, 1, d) <= ScreenHeight) {
            *Num = 1, *Den = d;
            return;
        }
}

// Ends one file's decoding only: the exception is caught in main's per-thread lambda, which keeps
// the text. C libraries' handles must be released before the call, since nothing here releases
// them on unwinding.
[[noreturn]] void Fail(const std::string& What)
{
    throw std::runtime_error(What);
}

// Pub has to stay the first member: libjpeg hands back only a pointer to it, and error_exit casts
// that pointer to the whole struct to reach Jump.
struct TJpegError {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

// Plain data only between setjmp and longjmp.
bool DecodeJpegRaw(const TBuffer& File, TBuffer& Out)
{
    jpeg_decompress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.Pub);
    // libjpeg's default handler ends the process, and a replacement must not return to the
    // library. This one jumps back to the setjmp below, which then yields 1 and takes the failure
    // branch.
    err.Pub.error_exit = [](j_common_ptr C) { std::longjmp(reinterpret_cast<TJpegError*>(C->err)->Jump, 1); };
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, File.data(), static_cast<unsigned long>(File.size()));
    jpeg_read_header(&cinfo, TRUE);
    int num = 8, den = 8;
    FitEighths(int(cinfo.image_width), int(cinfo.image_height), &num, &den);
    cinfo.scale_num = unsigned(num);
    cinfo.scale_denom = unsigned(den);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // The size comes from what libjpeg settled on in jpeg_start_decompress, not from the fraction
    // asked for, so the rows fit whatever scale it chose. Three bytes a pixel match JCS_EXT_BGR.
    const std::size_t stride = std::size_t(cinfo.output_width) * 3;
    Out.resize(stride * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline itself, so the row's address is worked out
    // afresh on each turn.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = Out.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The exception is thrown here, once the function holding setjmp has returned, which keeps C++
// unwinding apart from the jump.
void DecodeJpeg(const TBuffer& File, TBuffer& Out)
{
    if (!DecodeJpegRaw(File, Out))
        Fail("libjpeg failed");
}

void DecodePng(const TBuffer& File, TBuffer& Out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, File.data(), File.size()))
        Fail(image.message);
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer's size from it: four
    // bytes a pixel here. The row stride of 0 passed below means rows packed without gaps.
    image.format = PNG_FORMAT_BGRA;
    Out.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, Out.data(), 0, nullptr))
        Fail(image.message);
}

void DecodeWebP(const TBuffer& File, TBuffer& Out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(File.data(), File.size(), &config.input) != VP8_STATUS_OK)
        Fail("libwebp cannot read the header");
    // libwebp takes a target size rather than a fraction, so the fraction is turned into pixels
    // with the same rounding up as in FitEighths. For 4001 x 3000 the default room gives 2/8,
    // hence 1001 x 750.
    int num = 8, den = 8;
    FitEighths(config.input.width, config.input.height, &num, &den);
    const int width = int((std::int64_t(config.input.width) * num + den - 1) / den);
    const int height = int((std::int64_t(config.input.height) * num + den - 1) / den);
    if (width != config.input.width) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    const bool alpha = config.input.has_alpha != 0;
    const int step = alpha ? 4 : 3;
    Out.resize(std::size_t(width) * height * step);
    config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
    // libwebp writes straight into Out and does not own it, so there is no output buffer to free
    // afterwards. Stride and size must agree with the resize above.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = Out.data();
    config.output.u.RGBA.stride = width * step;
    config.output.u.RGBA.size = Out.size();
    if (WebPDecode(File.data(), File.size(), &config) != VP8_STATUS_OK)
        Fail("libwebp failed");
}

void DecodeHeif(const TBuffer& File, TBuffer& Out)
{
    // The context reads File in place, so File must outlive it. Handle and image start as null
    // because the releases at the end run on every path, also when an earlier step failed.
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    bool ok =
        heif_context_read_from_memory_without_copy(context, File.data(), File.size(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    if (ok) {
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        ok = heif_decode_image(handle, &image, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                 .code == heif_error_Ok;
    }
    // The decoded picture is the memory: touched once so it counts as it does in use.
    int stride = 0;
    if (ok && heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride) != nullptr)
        Out.assign(1, 0);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    if (!ok)
        Fail("libheif failed");
}

void DecodeTiff(const TBuffer& File, TBuffer& Out)
{
    // libtiff reads through callbacks; this is the file they see, a buffer and a position, passed
    // to each of them as the handle.
    struct TMemory {
        const TBuffer* File;
        toff_t At = 0;
    } memory{&File};
    auto read = [](thandle_t H, tdata_t To, tmsize_t Size) -> tmsize_t {
        auto* m = static_cast<TMemory*>(H);
        // Clamped to the bytes left: at position 90 of a 100-byte file a request for 16 copies 10,
        // and libtiff sees a short read.
        const tmsize_t n =
            std::min<tmsize_t>(Size, tmsize_t(m->File->size() - std::min<toff_t>(m->At, m->File->size())));
        std::memcpy(To, m->File->data() + m->At, std::size_t(n));
        m->At += toff_t(n);
        return n;
    };
    auto write = [](thandle_t, tdata_t, tmsize_t) -> tmsize_t { return -1; };
    auto seek = [](thandle_t H, toff_t Off, int Whence) -> toff_t {
        auto* m = static_cast<TMemory*>(H);
        m->At = Whence == SEEK_SET ? Off : Whence == SEEK_CUR ? m->At + Off : m->File->size() + Off;
        return m->At;
    };
    auto close = [](thandle_t) { return 0; };
    auto size = [](thandle_t H) -> toff_t { return static_cast<TMemory*>(H)->File->size(); };
    // Returning 0 says that the file cannot be mapped, so libtiff goes through the read callback.
    // The "m" in the open mode asks for the same.
    auto map = [](thandle_t, tdata_t*, toff_t*) { return 0; };
    auto unmap = [](thandle_t, tdata_t, toff_t) {};
    TIFF* tiff = TIFFClientOpen("bench", "rm", &memory, read, write, seek, close, size, map, unmap);
    if (tiff == nullptr)
        Fail("libtiff cannot open it");
    const tstrip_t strips = TIFFNumberOfStrips(tiff);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    // Room for whole strips, although the last may hold fewer rows: 100 rows in strips of 64 take
    // two strips, room for 128. Each strip can then be placed at a fixed multiple of stripSize.
    Out.resize(std::size_t(stripSize) * strips);
    // A tiled file skips the loop and is reported as a failure, after the handle is closed.
    bool ok = !TIFFIsTiled(tiff);
    for (tstrip_t s = 0; ok && s < strips; ++s)
        ok = TIFFReadEncodedStrip(tiff, s, Out.data() + std::size_t(stripSize) * s, stripSize) >= 0;
    TIFFClose(tiff);
    if (!ok)
        Fail("libtiff failed (tiled files are not measured)");
}

void DecodeJxl(const TBuffer& File, TBuffer& Out)
{
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    void* runner = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // The chain stops at the first step that fails, and the loop below is then not entered, while
    // both objects are still destroyed.
    bool ok = decoder != nullptr && runner != nullptr &&
              JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner) == JXL_DEC_SUCCESS &&
              JxlDecoderSubscribeEvents(decoder, JXL_DEC_FULL_IMAGE) == JXL_DEC_SUCCESS &&
              JxlDecoderSetInput(decoder, File.data(), File.size()) == JXL_DEC_SUCCESS;
    // The decoder first asks for an output buffer, gets one, and on a later turn reports the full
    // image. Any other status, such as an error or a want of more input from a cut-off file, ends
    // the loop as a failure. An animation stops at its first full frame.
    for (bool done = !ok; !done;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            ok = JxlDecoderImageOutBufferSize(decoder, &format, &size) == JXL_DEC_SUCCESS;
            Out.resize(size);
            ok = ok && JxlDecoderSetImageOutBuffer(decoder, &format, Out.data(), size) == JXL_DEC_SUCCESS;
            done = !ok;
        } else {
            ok = status == JXL_DEC_FULL_IMAGE;
            done = true;
        }
    }
    // The decoder goes first, since it holds a pointer to the runner.
    JxlDecoderDestroy(decoder);
    if (runner != nullptr)
        JxlThreadParallelRunnerDestroy(runner);
    if (!ok)
        Fail("libjxl failed");
}

// By the first bytes, as the program decides.
void Decode(const TBuffer& File, TBuffer& Out)
{
    // Each test checks the length before it looks at the bytes, so short files fall through. RIFF
    // heads other kinds of file too, hence the second look at offset 8. The four bytes compared
    // for TIFF include a zero: in "II*" it is the literal's own terminator.
    const std::uint8_t* d = File.data();
    const std::size_t n = File.size();
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        DecodeJpeg(File, Out);
    else if (n >= 8 && std::memcmp(d, "\x89PNG", 4) == 0)
        DecodePng(File, Out);
    else if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0)
        DecodeWebP(File, Out);
    else if (n >= 12 && std::memcmp(d + 4, "ftyp", 4) == 0)
        DecodeHeif(File, Out);
    else if (n >= 4 && (std::memcmp(d, "II*", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0))
        DecodeTiff(File, Out);
    else if (JxlSignatureCheck(d, n) >= JXL_SIG_CODESTREAM)
        DecodeJxl(File, Out);
    else
        Fail("not a format this measures");
}

TBuffer ReadFile(const char* Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        Fail(std::string("cannot read ") + Path);
    // Stream buffer iterators take the bytes raw, where formatted reading would skip those that
    // look like white space.
    return TBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long PeakKiB()
{
    // VmHWM is the kernel's high-water mark, so memory already freed still counts. atol skips the
    // blanks after the six-character label and stops at the unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: bare_decode A B [SCREEN_W SCREEN_H]\n");
        return 2;
    }
    // Set before the second thread starts, because both threads read these globals without a lock.
    if (argc == 5)
        ScreenWidth = std::atoi(argv[3]) - 16, ScreenHeight = std::atoi(argv[4]) - 64;
    // One slot for each thread, so neither needs a lock; main reads them only after the join.
    std::string failure[2];
    auto one = [&](int I) {
        try {
            TBuffer out;
            // The file's bytes are a temporary that lives until Decode returns, which the
            // libraries reading it in place depend on.
            Decode(ReadFile(argv[1 + I]), out);
        } catch (const std::exception& e) {
            failure[I] = std::string(argv[1 + I]) + ": " + e.what();
        }
    };
    // The main thread decodes the first file itself, so two threads do the work, besides those a
    // library starts.
    std::thread second(one, 1);
    one(0);
    second.join();
    for (const std::string& f : failure)
        if (!f.empty()) {
            std::fprintf(stderr, "bare_decode: %s\n", f.c_str());
            return 2;
        }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Sums user and system time over all the process's threads, so it can exceed the wall time.
    // Seconds and microseconds both become milliseconds: 1 s and 250000 us make 1250.
    const double cpu =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%.1f %.0f %ld\n", wall, cpu, PeakKiB());
    return 0;
}
