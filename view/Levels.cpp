#include "view/View.h"

#include "pictures/CoverPlan.h"

#include <cstdint>
#include <cstring>

namespace {

// One channel byte of the 2 x 2 mean over Count pixels whose bytes sum to Sum, rounded
// to nearest.
inline Byte Mean(unsigned Sum, unsigned Count)
{
    return static_cast<Byte>((Sum + Count / 2) / Count);
}

inline std::uint32_t Pixel(const Byte* At)
{
    std::uint32_t p;
    std::memcpy(&p, At, 4);
    return p;
}

// Count pixels of To := the 2 x 2 means of Count pixel pairs of rows A and B, rounded
// to nearest. Bytes 0 and 2, then 1 and 3, of four pixels are summed at once in the
// halves of a 32-bit word (at most 4 x 255 each), so the loop vectorises.
void HalveRowPair(const Byte* A, const Byte* B, Byte* To, int Count)
{
    constexpr std::uint32_t Low = 0x00FF00FF, Half = 0x00020002;
    for (int x = 0; x < Count; ++x, A += 8, B += 8, To += 4) {
        const std::uint32_t a0 = Pixel(A), a1 = Pixel(A + 4), b0 = Pixel(B), b1 = Pixel(B + 4);
        const std::uint32_t even = (a0 & Low) + (a1 & Low) + (b0 & Low) + (b1 & Low) + Half;
        const std::uint32_t odd = (a0 >> 8 & Low) + (a1 >> 8 & Low) + (b0 >> 8 & Low) + (b1 >> 8 & Low) + Half;
        const std::uint32_t mean = (even >> 2 & Low) | (odd >> 2 & Low) << 8;
        std::memcpy(To, &mean, 4);
    }
}

// Target := the 2 x 2 box mean of Source, (w + 1) / 2 x (h + 1) / 2; an odd last column
// or row is the mean of the pixels there are.
void HalveInto(const TBitmap& Source, TBitmap& Target)
{
    const int w = Source.Width(), h = Source.Height();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    Target.SetPixelFormat(pf32bit);
    Target.SetSize(hw, hh);
    const int pairs = w / 2;
    for (int y = 0; y < hh; ++y) {
        const Byte* a = Source.ScanLine(2 * y);
        const bool two = 2 * y + 1 < h;
        const Byte* b = two ? Source.ScanLine(2 * y + 1) : a;
        Byte* t = Target.ScanLine(y);
        if (two) {
            HalveRowPair(a, b, t, pairs);
        } else {
            for (int i = 0; i < pairs * 4; ++i) {
                const int c = (i >> 2) * 8 + (i & 3);
                t[i] = Mean(unsigned(a[c]) + a[c + 4], 2);
            }
        }
        if (w % 2 == 1) {
            const int c = (w - 1) * 4;
            for (int k = 0; k < 4; ++k)
                t[pairs * 4 + k] = two ? Mean(unsigned(a[c + k]) + b[c + k], 2) : a[c + k];
        }
    }
    Target.ClearModified();
}

} // namespace

TPictureLevels::TPictureLevels(std::unique_ptr<TBitmap> Full)
{
    if (!Full || Full->Empty())
        throw EInvalidGraphicOperation("A picture's levels are built from an empty bitmap");
    if (Full->PixelFormat() != pf32bit)
        Full->SetPixelFormat(pf32bit);
    FLevels.push_back(std::move(Full));
    // Rounding up keeps each side at least 1, so the loop ends: 5 x 3 gives 3 x 2, 2 x 1 and 1 x
    // 1.
    while (FLevels.back()->Width() > 1 || FLevels.back()->Height() > 1) {
        auto next = std::make_unique<TBitmap>();
        HalveInto(*FLevels.back(), *next);
        FLevels.push_back(std::move(next));
    }
}

size_t TPictureLevels::MemoryBytes() const
{
    size_t bytes = 0;
    for (const auto& level : FLevels)
        bytes += size_t(level->Stride()) * size_t(level->Height());
    return bytes;
}

TCoverMap TCoverMap::FromPlan(const TCoverPlan& Plan)
{
    TCoverMap map;
    // The plan's fraction is inverted: 2/3 gives 1.5. The cast comes first to keep the fractional
    // part.
    map.ScaleX = double(Plan.Across.Denominator) / Plan.Across.Numerator;
    map.ScaleY = double(Plan.Down.Denominator) / Plan.Down.Numerator;
    map.CropX = Plan.CropX;
    map.CropY = Plan.CropY;
    return map;
}
