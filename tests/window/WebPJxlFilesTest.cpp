// WebP and JPEG XL pairs named on the command line, against dwebp's and djxl's own
// decodes, and each fault of either format refused before a window shows.
#include "WindowFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

const std::string Made = FIXTURES "/webp-jxl";

struct ToolPair {
    const char* name;
    std::string a, b;
};
std::ostream& operator<<(std::ostream& os, const ToolPair& p)
{
    return os << p.name;
}
struct WebPJxlPair : WindowTest, ::testing::WithParamInterface<ToolPair> { };

} // namespace

// Every pixel exactly, lossy files too: dwebp and djxl decode through the same libwebp
// and libjxl, and djxl's 8-bit PNG of a lossy file equals libjxl's 8-bit output.
TEST_P(WebPJxlPair, ShowsTheFirstTickOfTheToolsDecode)
{
    const ToolPair& p = GetParam();
    const Picture a = DecodeWithTool(p.a), b = DecodeWithTool(p.b);
    ASSERT_EQ(a.width, PictureW);
    MovePointer(0, 0);
    Program program(REVEAL_EXE, {p.a, p.b});
    const Window w = program.FindWindow(Patience);
    ASSERT_NE(w, 0u) << program.Stderr();
    std::string difference;
    EXPECT_TRUE(Eventually(Patience, [&] { return ShowsFirstTick(w, &difference, a, b); })) << difference;
    CloseWithF12(program, w);
}

INSTANTIATE_TEST_SUITE_P(Files, WebPJxlPair,
                         ::testing::Values(ToolPair{"WebPLossyAndLosslessWithAlpha", Made + "/a.webp",
                                                    Made + "/b.webp"},
                                           ToolPair{"JxlLosslessWithAlphaAndLossy", Made + "/b.jxl", Made + "/a.jxl"},
                                           ToolPair{"JxlLosslessBoth", Made + "/b.jxl", Made + "/a-lossless.jxl"},
                                           ToolPair{"WebPAndJxl", Made + "/a.webp", Made + "/b.jxl"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

std::vector<char> Bytes(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes Bytes as a file of the test's own; its path.
std::string Write(const std::string& Name, const std::vector<char>& Bytes)
{
    const std::string path = testing::TempDir() + Name;
    std::ofstream(path, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
    return path;
}

std::vector<char> Cut(std::vector<char> Bytes)
{
    Bytes.resize(Bytes.size() / 2);
    return Bytes;
}

std::vector<char> Damaged(std::vector<char> Bytes)
{
    for (size_t i = 30; i < Bytes.size(); i += 3)
        Bytes[i] = char(~Bytes[i]);
    return Bytes;
}

// Headers alone, of pictures over the size limit: a lossless WebP of 16000 x 16000 and
// a JPEG XL codestream of 20000 x 20000.
std::vector<char> HugeWebP()
{
    std::vector<char> b = {'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 14, 0, 0, 0, 0x2f};
    const unsigned bits = (16000u - 1) | (16000u - 1) << 14;
    for (int i = 0; i < 4; ++i)
        b.push_back(char(bits >> (8 * i)));
    b.resize(34, 0);
    return b;
}
std::vector<char> HugeJxl()
{
    // Not div8; height - 1 in 18 bits (selector 2); width by the ratio 1:1; default metadata.
    const unsigned long long bits = 0ull | 2ull << 1 | 19999ull << 3 | 1ull << 21 | 1ull << 24;
    std::vector<char> b = {char(0xFF), 0x0A};
    for (int i = 0; i < 8; ++i)
        b.push_back(char(bits >> (8 * i)));
    return b;
}

struct Fault {
    const char* name;
    std::string path;
    std::string message; // what the last line of stderr says after "reveal: PATH: "
};
std::ostream& operator<<(std::ostream& os, const Fault& f)
{
    return os << f.name;
}
struct WebPJxlFault : WindowTest, ::testing::WithParamInterface<Fault> { };

std::vector<Fault> Faults()
{
    const std::vector<char> webp = Bytes(Made + "/b.webp"), jxl = Bytes(Made + "/b.jxl");
    auto over = [](int Side) {
        const std::string side = std::to_string(Side);
        return "Picture of " + side + " x " + side +
               " pixels is over the size limit (16384 pixels a side, 50 megapixels)";
    };
    return {
        {"EmptyWebP", Write("empty.webp", {}), "is empty"},
        {"CutWebP", Write("cut.webp", Cut(webp)), "cannot be decoded (WebP error: not enough data)"},
        {"DamagedWebP", Write("damaged.webp", Damaged(webp)), "cannot be decoded (WebP error: bitstream error)"},
        {"HugeWebP", Write("huge.webp", HugeWebP()), over(16000)},
        {"EmptyJxl", Write("empty.jxl", {}), "is empty"},
        {"CutJxl", Write("cut.jxl", Cut(jxl)),
         "cannot be decoded (JPEG XL error: the file ends before the picture does)"},
        {"DamagedJxl", Write("damaged.jxl", Damaged(jxl)),
         "cannot be decoded (JPEG XL error: the codestream cannot be decoded)"},
        {"HugeJxl", Write("huge.jxl", HugeJxl()), over(20000)},
    };
}

} // namespace

// As every file fault: its message on stderr's last line (libjxl may have printed its
// own diagnostics before it), an error box, status 2 once dismissed, and no window.
TEST_P(WebPJxlFault, IsRefusedNamingTheFileWithoutAWindow)
{
    const Fault& f = GetParam();
    ExpectRefused(PICTURE_A, f.path, f.path + ": " + f.message, false);
}

INSTANTIATE_TEST_SUITE_P(Files, WebPJxlFault, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return std::string(info.param.name); });
