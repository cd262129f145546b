#include "Scaling.h"

#include <algorithm>
#include <vector>

int TPictureScale::Side(int Stored) const
{
    return static_cast<int>((static_cast<long long>(Stored) * Numerator + Denominator - 1) / Denominator);
}

TPictureScale FitScale(int Width, int Height, int RoomWidth, int RoomHeight)
{
    if (RoomWidth <= 0 || RoomHeight <= 0)
        throw EInvalidGraphic(Format("There is no room on the screen for a picture (%d x %d)", RoomWidth, RoomHeight));
    for (int m = 8; m >= 1; --m) {
        const TPictureScale scale = m == 8 ? TPictureScale{1, 1} : TPictureScale{m, 8};
        if (scale.Side(Width) <= RoomWidth && scale.Side(Height) <= RoomHeight)
            return scale;
    }
    for (int k = 2;; ++k) {
        const TPictureScale scale{1, 8 * k};
        if (scale.Side(Width) <= RoomWidth && scale.Side(Height) <= RoomHeight)
            return scale;
    }
}

namespace {

// Output pixel i covers [i x D, (i + 1) x D) and source pixel s covers [s x N, (s + 1) x N)
// in units of 1 / (N x D) source pixels; the weight is their overlap.
struct TTap {
    int First = 0;
    std::vector<int> Weights;
};

std::vector<TTap> Taps(int stored, int out, TPictureScale scale)
{
    const long long n = scale.Numerator, d = scale.Denominator, end = stored * n;
    std::vector<TTap> taps(static_cast<size_t>(out));
    for (int i = 0; i < out; ++i) {
        const long long from = i * d, to = (i + 1) * d < end ? (i + 1) * d : end;
        TTap& tap = taps[size_t(i)];
        tap.First = static_cast<int>(from / n);
        for (long long s = tap.First; s * n < to; ++s) {
            const long long lo = s * n > from ? s * n : from, hi = (s + 1) * n < to ? (s + 1) * n : to;
            tap.Weights.push_back(static_cast<int>(hi - lo));
        }
    }
    return taps;
}

} // namespace

void BoxReduce(TBitmap& Bitmap, TPictureScale Scale)
{
    if (Scale.Full() || Bitmap.Empty())
        return;
    if (Bitmap.PixelFormat() != pf32bit)
        throw EInvalidGraphicOperation(
            Format("Box reduction takes pf32bit bitmaps, not %s", PixelFormatName(Bitmap.PixelFormat())));
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const int outW = Scale.Side(w), outH = Scale.Side(h);
    const std::vector<TTap> across = Taps(w, outW, Scale), down = Taps(h, outH, Scale);
    TBitmap reduced;
    reduced.SetPixelFormat(pf32bit);
    reduced.SetSize(outW, outH);
    std::vector<unsigned long long> sums(static_cast<size_t>(outW) * 4);
    std::vector<unsigned long long> weights(static_cast<size_t>(outW));
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(weights.begin(), weights.end(), 0);
        const TTap& rows = down[size_t(oy)];
        for (size_t r = 0; r < rows.Weights.size(); ++r) {
            const Byte* src = Bitmap.ScanLine(rows.First + int(r));
            for (int ox = 0; ox < outW; ++ox) {
                const TTap& columns = across[size_t(ox)];
                for (size_t c = 0; c < columns.Weights.size(); ++c) {
                    const unsigned long long weight =
                        static_cast<unsigned long long>(rows.Weights[r]) * unsigned(columns.Weights[c]);
                    const Byte* p = src + size_t(columns.First + int(c)) * 4;
                    for (int k = 0; k < 4; ++k)
                        sums[size_t(ox) * 4 + size_t(k)] += weight * p[k];
                    weights[size_t(ox)] += weight;
                }
            }
        }
        Byte* to = reduced.ScanLine(oy);
        for (int ox = 0; ox < outW; ++ox)
            for (int k = 0; k < 4; ++k)
                to[ox * 4 + k] =
                    Byte((sums[size_t(ox) * 4 + size_t(k)] + weights[size_t(ox)] / 2) / weights[size_t(ox)]);
    }
    // Let go of the full-size pixels first: a copy into them would keep their memory.
    Bitmap.Assign(nullptr);
    Bitmap.Assign(&reduced);
}
