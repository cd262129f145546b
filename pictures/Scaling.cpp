#include "Scaling.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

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

std::vector<TTap> Taps(int stored, int from, int count, TPictureScale scale)
{
    const long long n = scale.Numerator, d = scale.Denominator, end = stored * n;
    std::vector<TTap> taps(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const long long i = from + k;
        const long long lo0 = i * d, hi0 = (i + 1) * d < end ? (i + 1) * d : end;
        TTap& tap = taps[size_t(k)];
        tap.First = static_cast<int>(lo0 / n);
        for (long long s = tap.First; s * n < hi0; ++s) {
            const long long lo = s * n > lo0 ? s * n : lo0, hi = (s + 1) * n < hi0 ? (s + 1) * n : hi0;
            tap.Weights.push_back(static_cast<int>(hi - lo));
        }
    }
    return taps;
}

std::vector<TTap> Taps(int stored, int out, TPictureScale scale)
{
    return Taps(stored, 0, out, scale);
}

} // namespace

namespace {

// Enlarging: output pixel i's centre, (i + 1/2) x D / N - 1/2 in source pixels, between
// two source pixels weighted by nearness (bilinear), in units of 1 / (2 x N); the
// edges repeat the outermost pixels. Only outputs From .. From + Count - 1 are made.
std::vector<TTap> BilinearTaps(int stored, int from, int count, TPictureScale scale)
{
    const long long n = scale.Numerator, d = scale.Denominator;
    std::vector<TTap> taps(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const long long i = from + k;
        const long long at = (2 * i + 1) * d - n;
        TTap& tap = taps[size_t(k)];
        if (at <= 0 || at / (2 * n) >= stored - 1) {
            tap.First = at <= 0 ? 0 : stored - 1;
            tap.Weights = {1};
            continue;
        }
        tap.First = static_cast<int>(at / (2 * n));
        const int part = static_cast<int>(at % (2 * n));
        tap.Weights = {static_cast<int>(2 * n) - part, part};
    }
    return taps;
}

// Each axis on its own: the box filter to reduce, bilinear to enlarge; only the outputs
// From .. From + Count - 1, so that a frame cut from a picture scaled up many times
// costs the frame, not the whole enlargement.
std::vector<TTap> AxisTaps(int stored, int from, int count, TPictureScale scale)
{
    return scale.Numerator > scale.Denominator ? BilinearTaps(stored, from, count, scale)
                                               : Taps(stored, from, count, scale);
}

// Target's pixels from Source's: output (x, y) is the weighted mean over the source
// pixels Across[x] and Down[y] name, rounded to nearest; all four bytes.
void Resample(const TBitmap& Source, TBitmap& Target, const std::vector<TTap>& Across, const std::vector<TTap>& Down)
{
    const int outW = int(Across.size()), outH = int(Down.size());
    Target.SetPixelFormat(pf32bit);
    Target.SetSize(outW, outH);
    std::vector<unsigned long long> sums(static_cast<size_t>(outW) * 4);
    std::vector<unsigned long long> weights(static_cast<size_t>(outW));
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(weights.begin(), weights.end(), 0);
        const TTap& rows = Down[size_t(oy)];
        for (size_t r = 0; r < rows.Weights.size(); ++r) {
            const Byte* src = Source.ScanLine(rows.First + int(r));
            for (int ox = 0; ox < outW; ++ox) {
                const TTap& columns = Across[size_t(ox)];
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
        Byte* to = Target.ScanLine(oy);
        for (int ox = 0; ox < outW; ++ox)
            for (int k = 0; k < 4; ++k)
                to[ox * 4 + k] =
                    Byte((sums[size_t(ox) * 4 + size_t(k)] + weights[size_t(ox)] / 2) / weights[size_t(ox)]);
    }
}

void CheckPf32bit(const TBitmap& Bitmap, const char* What)
{
    if (Bitmap.PixelFormat() != pf32bit)
        throw EInvalidGraphicOperation(
            Format("%s takes pf32bit bitmaps, not %s", What, PixelFormatName(Bitmap.PixelFormat())));
}

} // namespace

void BoxReduce(TBitmap& Bitmap, TPictureScale Scale)
{
    if (Scale.Full() || Bitmap.Empty())
        return;
    CheckPf32bit(Bitmap, "Box reduction");
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TBitmap reduced;
    Resample(Bitmap, reduced, Taps(w, Scale.Side(w), Scale), Taps(h, Scale.Side(h), Scale));
    // Let go of the full-size pixels first: a copy into them would keep their memory.
    Bitmap.Assign(nullptr);
    Bitmap.Assign(&reduced);
}

TCoverPlan PlanCover(int Width, int Height, int FrameWidth, int FrameHeight)
{
    if (Width <= 0 || Height <= 0 || FrameWidth <= 0 || FrameHeight <= 0)
        throw EInvalidGraphic(
            Format("A picture of %d x %d cannot cover a frame of %d x %d", Width, Height, FrameWidth, FrameHeight));
    TCoverPlan plan;
    plan.SourceWidth = Width;
    plan.SourceHeight = Height;
    plan.FrameWidth = FrameWidth;
    plan.FrameHeight = FrameHeight;
    const long long wide = 1LL * FrameWidth * Height, tall = 1LL * FrameHeight * Width;
    if (wide >= tall) {
        // The width decides: Height x FrameWidth / Width, rounded, is at least FrameHeight.
        plan.Factor = double(FrameWidth) / Width;
        plan.ScaledWidth = FrameWidth;
        plan.ScaledHeight = static_cast<int>((2LL * Height * FrameWidth + Width) / (2LL * Width));
    } else {
        plan.Factor = double(FrameHeight) / Height;
        plan.ScaledHeight = FrameHeight;
        plan.ScaledWidth = static_cast<int>((2LL * Width * FrameHeight + Height) / (2LL * Height));
    }
    plan.CropX = (plan.ScaledWidth - FrameWidth) / 2;
    plan.CropY = (plan.ScaledHeight - FrameHeight) / 2;
    plan.Across = {plan.ScaledWidth, Width};
    plan.Down = {plan.ScaledHeight, Height};
    return plan;
}

void ScaleToCover(TBitmap& Bitmap, const TCoverPlan& Plan)
{
    CheckPf32bit(Bitmap, "Scaling to cover");
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Plan.SourceWidth != w || Plan.SourceHeight != h)
        throw EInvalidGraphicOperation(
            Format("A plan for %d x %d cannot scale a bitmap of %d x %d", Plan.SourceWidth, Plan.SourceHeight, w, h));
    // Only the columns and rows inside the frame are made.
    const std::vector<TTap> across = AxisTaps(w, Plan.CropX, Plan.FrameWidth, Plan.Across);
    const std::vector<TTap> down = AxisTaps(h, Plan.CropY, Plan.FrameHeight, Plan.Down);
    TBitmap scaled;
    Resample(Bitmap, scaled, across, down);
    Bitmap.Assign(nullptr);
    Bitmap.Assign(&scaled);
}

TBoxRows::TBoxRows(int Width, int Height, TPixelFormat Format, TPictureScale Scale, TBitmap& Target)
    : FTarget(Target)
    , FHeight(Height)
    , FStep(BytesPerPixel(Format))
{
    if (Format == pf8bit)
        throw EInvalidGraphicOperation("Box reduction row by row takes pf24bit or pf32bit rows");
    const int outW = Scale.Side(Width), outH = Scale.Side(Height);
    for (const TTap& tap : Taps(Width, outW, Scale)) {
        FFirst.push_back(tap.First);
        FCount.push_back(int(tap.Weights.size()));
        int total = 0;
        for (int w : tap.Weights)
            FColumnWeights.push_back(w), total += w;
        FColumnTotals.push_back(total);
    }
    for (TTap& tap : Taps(Height, outH, Scale)) {
        FRowFirst.push_back(tap.First);
        FRowWeights.push_back(std::move(tap.Weights));
    }
    for (TSlot& slot : FSlots)
        slot.Sums.assign(size_t(outW) * 3, 0);
    FAcross.resize(size_t(outW) * 3);
    FTarget.Assign(nullptr);
    FTarget.SetPixelFormat(pf32bit);
    FTarget.SetSize(outW, outH);
}

void TBoxRows::Add(const Byte* Row)
{
    if (FNext >= FHeight)
        throw EInvalidGraphicOperation("Box reduction was given more rows than the picture has");
    // The row reduced across first: each output column's weighted sums.
    const int outW = int(FFirst.size());
    const int* weight = FColumnWeights.data();
    for (int ox = 0; ox < outW; ++ox) {
        unsigned long long b = 0, g = 0, r = 0;
        const Byte* p = Row + size_t(FFirst[size_t(ox)]) * size_t(FStep);
        for (int c = 0; c < FCount[size_t(ox)]; ++c, p += FStep) {
            const unsigned long long w = unsigned(*weight++);
            b += w * p[0], g += w * p[1], r += w * p[2];
        }
        FAcross[size_t(ox) * 3] = b, FAcross[size_t(ox) * 3 + 1] = g, FAcross[size_t(ox) * 3 + 2] = r;
    }
    // Then added, by its weight down, to the one or two output rows it lies in.
    const int s = FNext++;
    const int last = int(FRowFirst.size()) - 1;
    int oy = int(std::upper_bound(FRowFirst.begin(), FRowFirst.end(), s) - FRowFirst.begin()) - 1;
    for (; oy >= 0 && oy <= last; --oy) {
        const int at = s - FRowFirst[size_t(oy)];
        const std::vector<int>& rows = FRowWeights[size_t(oy)];
        if (at < 0 || at >= int(rows.size()))
            break;
        TSlot& slot = FSlots[oy & 1];
        const unsigned long long w = unsigned(rows[size_t(at)]);
        for (size_t i = 0; i < slot.Sums.size(); ++i)
            slot.Sums[i] += w * FAcross[i];
        slot.Weight += w;
        if (at + 1 == int(rows.size()))
            Emit(oy, slot);
    }
}

void TBoxRows::Emit(int OutputRow, TSlot& Slot)
{
    Byte* to = FTarget.ScanLine(OutputRow);
    for (size_t ox = 0; ox < FColumnTotals.size(); ++ox, to += 4) {
        const unsigned long long weight = Slot.Weight * unsigned(FColumnTotals[ox]);
        for (size_t k = 0; k < 3; ++k)
            to[k] = Byte((Slot.Sums[ox * 3 + k] + weight / 2) / weight);
        to[3] = 0;
    }
    std::fill(Slot.Sums.begin(), Slot.Sums.end(), 0);
    Slot.Weight = 0;
}
