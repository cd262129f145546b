// Rendering a picture through the view: a copy at fit and at 1:1, nearest neighbour
// above 1:1 (and for the fitted pixels enlarged), area averaging from a level between.
// Each path computes its clip (source indices and weights) once per view, then runs
// row loops that trust it.
#include "view/View.h"

#include "view/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace {

constexpr double Slack = 1e-9;

// One axis of the mapping from the window to a source bitmap: window position w shows
// source position Origin + w / Scale.
struct TAxis {
    double Scale = 1, Origin = 0;
    int Size = 0;   // the source's side
    int Window = 0; // the window's side
};

// Source index of each window pixel's centre, clamped to the source.
std::vector<int> NearestIndices(const TAxis& Axis)
{
    std::vector<int> indices(size_t(Axis.Window));
    for (int w = 0; w < Axis.Window; ++w) {
        const double at = std::floor(Axis.Origin + (w + 0.5) / Axis.Scale);
        indices[size_t(w)] = static_cast<int>(std::clamp(at, 0.0, double(Axis.Size - 1)));
    }
    return indices;
}

// Whether the window is the source's crop at a whole offset, one to one.
bool IsCrop(const TAxis& Axis)
{
    return Axis.Scale == 1 && Axis.Origin == std::floor(Axis.Origin) && Axis.Origin >= 0 &&
           Axis.Origin + Axis.Window <= Axis.Size;
}

void RenderCrop(const TBitmap& Source, const TAxis& X, const TAxis& Y, TBitmap& Target, bool KeepByte3)
{
    const int left = static_cast<int>(X.Origin), top = static_cast<int>(Y.Origin);
    for (int y = 0; y < Y.Window; ++y)
        StoreRow(Source.ScanLine(top + y) + size_t(left) * 4, Target.ScanLine(y), X.Window, KeepByte3);
}

void RenderNearest(const TBitmap& Source, const TAxis& X, const TAxis& Y, TBitmap& Target, bool KeepByte3)
{
    const std::vector<int> columns = NearestIndices(X), rows = NearestIndices(Y);
    // With the mask byte kept, rows are made aside and merged; else straight in place.
    std::vector<Byte> aside(KeepByte3 ? size_t(X.Window) * 4 : 0);
    const Byte* last = nullptr;
    for (int y = 0; y < Y.Window; ++y) {
        Byte* target = Target.ScanLine(y);
        Byte* row = KeepByte3 ? aside.data() : target;
        // A row repeated (enlarged) is copied from the one made before.
        if (y > 0 && rows[size_t(y)] == rows[size_t(y) - 1]) {
            if (!KeepByte3)
                std::memcpy(target, last, size_t(X.Window) * 4);
        } else {
            // Pixels as 4-byte copies: the rows are bytes, not 32-bit words.
            const Byte* source = Source.ScanLine(rows[size_t(y)]);
            for (int x = 0; x < X.Window; ++x)
                std::memcpy(row + size_t(x) * 4, source + size_t(columns[size_t(x)]) * 4, 4);
        }
        if (KeepByte3)
            StoreRow(row, target, X.Window, true);
        last = target;
    }
}

// Area weights of each window pixel's footprint [Origin + w / Scale, Origin + (w + 1) /
// Scale) over the source pixels, clipped to the source; a footprint wholly outside takes
// the nearest edge pixel. Every entry has the same count of taps, the unused ones 0.
TTaps AreaTaps(const TAxis& Axis)
{
    const double r = 1 / Axis.Scale;
    TTaps taps;
    taps.Count = std::min(Axis.Size, static_cast<int>(std::ceil(r - Slack)) + 1);
    // The level is chosen so that a footprint is at most about two level pixels.
    if (taps.Count > MaxTaps)
        throw EInvalidGraphicOperation(Format("A view's footprint of %g pixels is too wide to average", r));
    taps.First.resize(size_t(Axis.Window));
    taps.Weights.assign(size_t(Axis.Window) * size_t(taps.Count), 0);
    for (int w = 0; w < Axis.Window; ++w) {
        double lo = std::max(Axis.Origin + w * r, 0.0), hi = std::min(Axis.Origin + (w + 1) * r, double(Axis.Size));
        if (hi <= lo) {
            lo = std::clamp(std::floor(lo), 0.0, double(Axis.Size - 1));
            hi = lo + 1;
        }
        const int first = std::min(static_cast<int>(std::floor(lo)), Axis.Size - taps.Count);
        taps.First[size_t(w)] = first;
        // Weights from the rounded running total, so that they sum to WeightTotal exactly.
        double covered = 0;
        long done = 0;
        for (int t = 0; t < taps.Count; ++t) {
            const int i = first + t;
            covered += std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i)));
            const long upTo = std::lround(covered / (hi - lo) * WeightTotal);
            taps.Weights[size_t(w) * size_t(taps.Count) + size_t(t)] = static_cast<std::uint16_t>(upTo - done);
            done = upTo;
        }
    }
    return taps;
}

// Window rows Top to Bottom (exclusive) of the average.
void AverageBand(const TBitmap& Source, const TTaps& Columns, const TTaps& Rows, int Top, int Bottom, bool Wide,
                 TBitmap& Target, bool KeepByte3)
{
    const int width = Target.Width();
    TAverageRows average(Columns, width, Wide);
    std::vector<const Byte*> sources(size_t(Rows.Count));
    for (int y = Top; y < Bottom; ++y) {
        // Most footprints reach one row fewer than the widest: those rows are not read.
        const std::uint16_t* weights = &Rows.Weights[size_t(y) * size_t(Rows.Count)];
        int count = Rows.Count;
        while (count > 1 && weights[count - 1] == 0)
            --count;
        for (int t = 0; t < count; ++t)
            sources[size_t(t)] = Source.ScanLine(Rows.First[size_t(y)] + t);
        // The next window row's new rows are mostly on their way already: ask for the two
        // after them, so that the memory is read ahead of the sums.
        const int next = Rows.First[size_t(y)] + count + 1, last = Source.Height() - 1;
        const Byte* ahead[2] = {Source.ScanLine(std::min(next, last)), Source.ScanLine(std::min(next + 1, last))};
        average.Run(sources.data(), weights, count, ahead, Target.ScanLine(y), KeepByte3);
    }
}

// Windows of this many pixels or more are averaged in two bands at once, one on a
// second thread: a zoom step on a large screen then takes about half the time.
constexpr long SplitPixels = 500000;

void RenderAveraged(const TBitmap& Source, const TAxis& X, const TAxis& Y, TBitmap& Target, bool KeepByte3)
{
    const TTaps columns = AreaTaps(X), rows = AreaTaps(Y);
    // Read once, so that both bands run the same loops.
    const bool wide = WideLoops();
    const int middle = long(X.Window) * Y.Window >= SplitPixels ? Y.Window / 2 : 0;
    std::exception_ptr failure;
    std::thread second;
    if (middle > 0) {
        try {
            second = std::thread([&] {
                try {
                    AverageBand(Source, columns, rows, 0, middle, wide, Target, KeepByte3);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: this one does it all.
        }
    }
    try {
        AverageBand(Source, columns, rows, second.joinable() ? middle : 0, Y.Window, wide, Target, KeepByte3);
    } catch (...) {
        if (second.joinable())
            second.join();
        throw;
    }
    if (second.joinable())
        second.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The axes in level Level of Levels.
void AtLevel(const TPictureLevels& Levels, int Level, TAxis& X, TAxis& Y)
{
    for (TAxis* a : {&X, &Y}) {
        a->Scale = std::ldexp(a->Scale, Level);
        a->Origin = std::ldexp(a->Origin, -Level);
    }
    X.Size = Levels.Level(Level).Width();
    Y.Size = Levels.Level(Level).Height();
}

// Whether an axis shows its level one to one but off the level's pixel grid: each window
// pixel would then mix two level pixels, themselves means, and look soft.
bool OffGrid(const TAxis& Axis)
{
    return std::abs(Axis.Scale - 1) <= Slack && std::abs(Axis.Origin - std::round(Axis.Origin)) > Slack;
}

// The finest level at most as fine as the window along both axes, or the one finer
// where that level would be shown one to one off its grid (at 1:2, 1:4 ...); and the
// axes in it.
int ChooseLevel(const TPictureLevels& Levels, TAxis& X, TAxis& Y)
{
    int level = 0;
    const double finer = std::max(X.Scale, Y.Scale);
    while (level + 1 < Levels.Count() && std::ldexp(finer, level + 1) <= 1 + Slack)
        ++level;
    TAxis x = X, y = Y;
    AtLevel(Levels, level, x, y);
    if (level > 0 && (OffGrid(x) || OffGrid(y))) {
        x = X, y = Y;
        AtLevel(Levels, --level, x, y);
    }
    X = x, Y = y;
    return level;
}

void SizeTarget(const TView& View, TBitmap& Target)
{
    if (Target.PixelFormat() != pf32bit)
        Target.SetPixelFormat(pf32bit);
    if (Target.Width() != View.WindowWidth() || Target.Height() != View.WindowHeight())
        Target.SetSize(View.WindowWidth(), View.WindowHeight());
}

// A view whose picture fills its window.
TViewPixels RenderFilled(const TView& View, const TViewSource& Source, TBitmap& Target, bool KeepByte3)
{
    TAxis x{1, 0, 0, View.WindowWidth()}, y{1, 0, 0, View.WindowHeight()};
    TViewPixels pixels;
    if (Source.Levels == nullptr || Source.Levels->Empty() || (View.AtFit() && Source.Fitted != nullptr)) {
        // The fitted bitmap, in A's frame at the fit scale.
        const TBitmap& fitted = *Source.Fitted;
        const double s = View.Scale() / View.FitScale();
        x = {s, View.Origin().X * View.FitScale(), fitted.Width(), View.WindowWidth()};
        y = {s, View.Origin().Y * View.FitScale(), fitted.Height(), View.WindowHeight()};
        pixels = View.AtFit() ? TViewPixels::Fitted : TViewPixels::FittedEnlarged;
        if (IsCrop(x) && IsCrop(y))
            RenderCrop(fitted, x, y, Target, KeepByte3);
        else
            RenderNearest(fitted, x, y, Target, KeepByte3);
    } else {
        const TPictureLevels& levels = *Source.Levels;
        const TCoverMap& c = Source.Cover;
        x = {View.Scale() / c.ScaleX, (View.Origin().X + c.CropX) * c.ScaleX, levels.Width(), View.WindowWidth()};
        y = {View.Scale() / c.ScaleY, (View.Origin().Y + c.CropY) * c.ScaleY, levels.Height(), View.WindowHeight()};
        if (x.Scale >= 1 - Slack && y.Scale >= 1 - Slack) {
            const bool crop = IsCrop(x) && IsCrop(y);
            pixels = crop ? TViewPixels::Exact : TViewPixels::Nearest;
            if (crop)
                RenderCrop(levels.Level(0), x, y, Target, KeepByte3);
            else
                RenderNearest(levels.Level(0), x, y, Target, KeepByte3);
        } else {
            const int level = ChooseLevel(levels, x, y);
            pixels = TViewPixels::Averaged;
            // On a level's own grid at 1:2, 1:4 ...: its pixels are the averages.
            if (IsCrop(x) && IsCrop(y))
                RenderCrop(levels.Level(level), x, y, Target, KeepByte3);
            else
                RenderAveraged(levels.Level(level), x, y, Target, KeepByte3);
        }
    }
    return pixels;
}

// A picture smaller than the window: rendered alone into its area, the background
// around it, the same in both pictures so that the brush reveals nothing there.
TViewPixels RenderWithBackground(const TView& View, const TRect& Area, const TViewSource& Source, TBitmap& Target,
                                 bool KeepByte3)
{
    const TView inner = View.OfPictureArea();
    TBitmap picture;
    SizeTarget(inner, picture);
    const TViewPixels pixels = RenderFilled(inner, Source, picture, false);
    std::vector<Byte> background(size_t(View.WindowWidth()) * 4, 0);
    for (size_t i = 0; i < background.size(); i += 4) {
        background[i] = Byte(GetBValue(ViewBackground));
        background[i + 1] = Byte(GetGValue(ViewBackground));
        background[i + 2] = Byte(GetRValue(ViewBackground));
    }
    for (int y = 0; y < View.WindowHeight(); ++y) {
        Byte* row = Target.ScanLine(y);
        if (y < Area.Top || y >= Area.Bottom) {
            StoreRow(background.data(), row, View.WindowWidth(), KeepByte3);
            continue;
        }
        StoreRow(background.data(), row, Area.Left, KeepByte3);
        StoreRow(picture.ScanLine(y - Area.Top), row + size_t(Area.Left) * 4, Area.Width(), KeepByte3);
        StoreRow(background.data(), row + size_t(Area.Right) * 4, View.WindowWidth() - Area.Right, KeepByte3);
    }
    return pixels;
}

} // namespace

TViewPixels RenderView(const TView& View, const TViewSource& Source, TBitmap& Target, bool KeepByte3)
{
    if (Source.Fitted == nullptr && (Source.Levels == nullptr || Source.Levels->Empty()))
        throw EInvalidGraphicOperation("A view is rendered from no picture");
    SizeTarget(View, Target);
    const TRect area = View.PictureArea();
    const bool fills = area.Width() == View.WindowWidth() && area.Height() == View.WindowHeight();
    const TViewPixels pixels = fills ? RenderFilled(View, Source, Target, KeepByte3)
                                     : RenderWithBackground(View, area, Source, Target, KeepByte3);
    Target.Modified(0, Target.Height());
    return pixels;
}
