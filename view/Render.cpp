// Rendering a picture through the view: a copy at fit and at 1:1, nearest neighbour
// above 1:1 (and for the fitted pixels enlarged), area averaging from a level between.
// Each path computes its clip (source indices and weights) once per view, then runs
// row loops that trust it.
#include "View.h"

#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    std::vector<std::uint32_t> row(size_t(X.Window));
    for (int y = 0; y < Y.Window; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(Source.ScanLine(rows[size_t(y)]));
        // A row repeated (enlarged) is copied from the one above.
        if (y == 0 || rows[size_t(y)] != rows[size_t(y) - 1])
            for (int x = 0; x < X.Window; ++x)
                row[size_t(x)] = source[columns[size_t(x)]];
        StoreRow(reinterpret_cast<const Byte*>(row.data()), Target.ScanLine(y), X.Window, KeepByte3);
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

void RenderAveraged(const TBitmap& Source, const TAxis& X, const TAxis& Y, TBitmap& Target, bool KeepByte3)
{
    const TTaps columns = AreaTaps(X), rows = AreaTaps(Y);
    TAverageRows average(columns, X.Window);
    std::vector<const Byte*> sources(size_t(rows.Count));
    std::vector<std::uint32_t> row(size_t(X.Window));
    for (int y = 0; y < Y.Window; ++y) {
        for (int t = 0; t < rows.Count; ++t)
            sources[size_t(t)] = Source.ScanLine(rows.First[size_t(y)] + t);
        average.Run(sources.data(), &rows.Weights[size_t(y) * size_t(rows.Count)], rows.Count,
                    reinterpret_cast<Byte*>(row.data()));
        StoreRow(reinterpret_cast<const Byte*>(row.data()), Target.ScanLine(y), X.Window, KeepByte3);
    }
}

// The finest level at most as fine as the window along both axes, and the axes in it.
int ChooseLevel(const TPictureLevels& Levels, TAxis& X, TAxis& Y)
{
    int level = 0;
    const double finer = std::max(X.Scale, Y.Scale);
    while (level + 1 < Levels.Count() && std::ldexp(finer, level + 1) <= 1 + Slack)
        ++level;
    for (TAxis* a : {&X, &Y}) {
        a->Scale = std::ldexp(a->Scale, level);
        a->Origin = std::ldexp(a->Origin, -level);
    }
    X.Size = Levels.Level(level).Width();
    Y.Size = Levels.Level(level).Height();
    return level;
}

} // namespace

TViewPixels RenderView(const TView& View, const TViewSource& Source, TBitmap& Target, bool KeepByte3)
{
    if (Source.Fitted == nullptr && (Source.Levels == nullptr || Source.Levels->Empty()))
        throw EInvalidGraphicOperation("A view is rendered from no picture");
    if (Target.PixelFormat() != pf32bit)
        Target.SetPixelFormat(pf32bit);
    if (Target.Width() != View.WindowWidth() || Target.Height() != View.WindowHeight())
        Target.SetSize(View.WindowWidth(), View.WindowHeight());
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
            RenderAveraged(levels.Level(level), x, y, Target, KeepByte3);
        }
    }
    Target.Modified(0, Target.Height());
    return pixels;
}
