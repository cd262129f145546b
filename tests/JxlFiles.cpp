/*
 * Builds a JPEG XL file in memory from a TJxlFile description, for tests to decode. EncodeJxl
 * declares the whole image first, then its colours and settings, has AddFrames queue the pixels,
 * and at last drains the encoder into a growing buffer. Each encoder call that returns a status is
 * checked with EXPECT_EQ, so a failure is recorded in the running test but the encoding goes on.
 */
#include "JxlFiles.h"

#include <jxl/encode.h>

#include <gtest/gtest.h>

namespace {

// The frames' header: a layer of the still picture when they have no duration.
void AddFrames(JxlEncoderFrameSettings* Settings, const TJxlFile& F)
{
    const JxlPixelFormat format{unsigned(F.Channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (const std::vector<std::uint8_t>& frame : F.Frames) {
        JxlFrameHeader header;
        JxlEncoderInitFrameHeader(&header);
        header.duration = F.Duration;
        // Without a crop the frame covers the whole image; with one, its pixels are a LayerSide x
        // LayerSide square.
        if (F.LayerSide > 0) {
            header.layer_info.have_crop = JXL_TRUE;
            header.layer_info.xsize = header.layer_info.ysize = unsigned(F.LayerSide);
        }
        EXPECT_EQ(JxlEncoderSetFrameHeader(Settings, &header), JXL_ENC_SUCCESS);
        EXPECT_EQ(JxlEncoderAddImageFrame(Settings, &format, frame.data(), frame.size()), JXL_ENC_SUCCESS);
        if (F.Black) {
            const JxlPixelFormat one{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
            const std::vector<std::uint8_t> black(size_t(F.Width) * size_t(F.Height), F.BlackLevel);
            EXPECT_EQ(JxlEncoderSetExtraChannelBuffer(Settings, &one, black.data(), black.size(), 0), JXL_ENC_SUCCESS);
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodeJxl(const TJxlFile& F)
{
    JxlEncoder* enc = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = unsigned(F.Width), info.ysize = unsigned(F.Height);
    info.bits_per_sample = 8;
    info.num_color_channels = F.Channels >= 3 ? 3 : 1;
    info.alpha_bits = F.Channels == 4 ? 8 : 0;
    // Alpha is an extra channel too, so four channels give three colours plus one extra.
    info.num_extra_channels = F.Channels == 4 || F.Black ? 1 : 0;
    info.orientation = JxlOrientation(F.Orientation);
    // Lossless needs the original colour space kept; otherwise libjxl converts to XYB, which does
    // not round-trip exactly.
    info.uses_original_profile = F.Lossless;
    info.have_animation = F.Frames.size() > 1 && F.Duration > 0;
    // Ten ticks a second: a Duration of 5 lasts half a second.
    info.animation.tps_numerator = 10, info.animation.tps_denominator = 1;
    EXPECT_EQ(JxlEncoderSetBasicInfo(enc, &info), JXL_ENC_SUCCESS);
    if (F.Black) {
        JxlExtraChannelInfo black;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_BLACK, &black);
        black.bits_per_sample = 8;
        EXPECT_EQ(JxlEncoderSetExtraChannelInfo(enc, 0, &black), JXL_ENC_SUCCESS);
    }
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, F.Channels < 3);
    // Set after the sRGB call, which fills the whole struct and would overwrite it.
    colour.primaries = F.Primaries;
    EXPECT_EQ(JxlEncoderSetColorEncoding(enc, &colour), JXL_ENC_SUCCESS);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    if (F.Lossless) {
        EXPECT_EQ(JxlEncoderSetFrameLossless(settings, JXL_TRUE), JXL_ENC_SUCCESS);
    }
    AddFrames(settings, F);
    // Tells the encoder no frame follows, so it can finish the file.
    JxlEncoderCloseInput(enc);
    std::vector<std::uint8_t> out(4096);
    size_t used = 0;
    for (;;) {
        // Recomputed each pass, since resize may move the buffer; only the offset in used
        // survives. With 4096 bytes filled, the next pass writes at 4096 of 8192.
        std::uint8_t* next = out.data() + used;
        size_t avail = out.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
        used = size_t(next - out.data());
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            EXPECT_EQ(status, JXL_ENC_SUCCESS);
            break;
        }
        out.resize(out.size() * 2);
    }
    out.resize(used);
    JxlEncoderDestroy(enc);
    return out;
}
