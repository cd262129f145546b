// make_jxl_layers OUT WIDTH HEIGHT LAYERS [LAYER_SIDE]: writes a JPEG XL still of LAYERS
// flat grey layers of no duration over WIDTH x HEIGHT, each the whole picture or a
// LAYER_SIDE square at its top left, for scripts/bench's worst cases (ImageMagick and
// cjxl take minutes over 100 frames of 2000 x 2000).
#include <jxl/encode.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

namespace {

// Turns the sizes on the command line into an encoded file held in memory, then on disk. Encode
// describes the picture first, since the frames rely on its size and colour, has AddLayers queue
// one frame per layer, and then drains the encoder into a growing buffer. main owns the encoder
// and writes the bytes only when every step succeeded.
bool AddLayers(JxlEncoderFrameSettings* Settings, unsigned Width, unsigned Height, int Layers, unsigned Side)
{
    const JxlPixelFormat format{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // One byte per pixel, as the format says. Widening before the multiplication keeps large sizes
    // from wrapping at 32 bits.
    std::vector<unsigned char> pixels(std::size_t(Side > 0 ? Side : Width) * (Side > 0 ? Side : Height));
    for (int i = 0; i < Layers; ++i) {
        JxlFrameHeader header;
        JxlEncoderInitFrameHeader(&header);
        if (Side > 0) {
            header.layer_info.have_crop = JXL_TRUE;
            header.layer_info.xsize = header.layer_info.ysize = Side;
        }
        // The cast wraps at 256: layer 6 is 222, layer 7 is 259 - 256 = 3.
        std::fill(pixels.begin(), pixels.end(), static_cast<unsigned char>(i * 37));
        if (JxlEncoderSetFrameHeader(Settings, &header) != JXL_ENC_SUCCESS ||
            JxlEncoderAddImageFrame(Settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
            return false;
    }
    return true;
}

bool Encode(JxlEncoder* Encoder, unsigned Width, unsigned Height, int Layers, unsigned Side,
            std::vector<unsigned char>* Out)
{
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = Width, info.ysize = Height, info.bits_per_sample = 8, info.num_color_channels = 1;
    // Lossless frames need this; otherwise libjxl converts the pixels to its own lossy colour
    // space.
    info.uses_original_profile = JXL_TRUE;
    JxlColorEncoding grey;
    JxlColorEncodingSetToSRGB(&grey, JXL_TRUE);
    if (JxlEncoderSetBasicInfo(Encoder, &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(Encoder, &grey) != JXL_ENC_SUCCESS)
        return false;
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(Encoder, nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1);
    if (!AddLayers(settings, Width, Height, Layers, Side))
        return false;
    // Without this the encoder would wait for further frames and not finish the stream.
    JxlEncoderCloseInput(Encoder);
    Out->resize(1 << 16);
    std::size_t used = 0;
    for (;;) {
        // Worked out anew each round, because the resize below may move the buffer; the call
        // advances next past what it wrote.
        unsigned char* next = Out->data() + used;
        std::size_t room = Out->size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(Encoder, &next, &room);
        used = std::size_t(next - Out->data());
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            Out->resize(used);
            return status == JXL_ENC_SUCCESS;
        }
        Out->resize(Out->size() * 2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_jxl_layers OUT WIDTH HEIGHT LAYERS [LAYER_SIDE]\n");
        return 2;
    }
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    std::vector<unsigned char> bytes;
    const bool made = Encode(encoder, unsigned(std::atoi(argv[2])), unsigned(std::atoi(argv[3])), std::atoi(argv[4]),
                             unsigned(argc > 5 ? std::atoi(argv[5]) : 0), &bytes);
    JxlEncoderDestroy(encoder);
    // A failed encode leaves OUT unopened, so an existing file is not truncated.
    FILE* out = made ? std::fopen(argv[1], "wb") : nullptr;
    // fclose counts too, since buffered bytes may fail to reach the disk only then.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_jxl_layers: %s cannot be made\n", argv[1]);
        return 1;
    }
    return 0;
}
