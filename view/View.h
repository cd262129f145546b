// The view shared by both pictures: one transform from window pixels to picture
// pixels (a scale and an origin), the steps that change it, and the rendering of a
// picture's pixels through it. No window here: everything is tested headless.
//
// Coordinates: window pixel (x, y) covers [x, x + 1) x [y, y + 1); its centre is
// (x + 1/2, y + 1/2). Picture coordinates are those of the full-resolution, upright
// picture A, pixel (i, j) covering [i, i + 1) x [j, j + 1). Window point w shows
// picture point Origin + w / Scale.
#pragma once

#include "platform/core/Graphics.h"

#include <memory>
#include <vector>

struct TCoverPlan;

// A point in picture coordinates.
struct TPicturePoint {
    double X = 0, Y = 0;
};

// What the window shows around a picture smaller than it (a tiny or a long thin one in
// a window of the least size): one grey everywhere, darker than the grey transparency
// is laid over, so that a picture's edge shows even where the picture is transparent.
constexpr TColor ViewBackground = RGB(96, 96, 96);

// Scales are fit, and 2^(k/4) for whole k above fit, up to 32:1 (k = 20), so that 1:1,
// 2:1 and 4:1 are met exactly. The window keeps its size; the origin is always clamped
// so that the picture covers the window. Where the picture at this scale is smaller
// than the window along a side by less than two pixels (as it may be by a fraction of a
// pixel at fit) the origin is 0 on that side; by two or more, the picture is centred on
// that side, on whole window pixels (the origin is negative). The window pixels the
// picture does not reach are ViewBackground. At 1:1 and above the origin lies on the window's pixel grid (Origin x
// Scale is whole), so 1:1 shows whole picture pixels.
class TView {
public:
    static constexpr int MaxStep = 20; // 2^(20/4) = 32:1

    TView() = default;
    // A window of the fitted size for a picture of PictureWidth x PictureHeight full-
    // resolution pixels shown at FitScale window pixels per picture pixel (the fitted
    // decode's reduction: 1 when the picture fits the screen whole). Starts at fit. The
    // window may be larger than the fitted picture: the picture is then centred in it.
    TView(int WindowWidth, int WindowHeight, int PictureWidth, int PictureHeight, double FitScale);

    int WindowWidth() const { return FWindowWidth; }
    int WindowHeight() const { return FWindowHeight; }
    int PictureWidth() const { return FPictureWidth; }
    int PictureHeight() const { return FPictureHeight; }
    double FitScale() const { return FFitScale; }
    // Window pixels per picture pixel.
    double Scale() const;
    bool AtFit() const { return FAtFit; }
    // k of Scale = 2^(k/4); meaningless at fit.
    int Step() const { return FStep; }
    // The picture point at the window's top-left corner.
    TPicturePoint Origin() const { return FOrigin; }

    // Steps in (Steps > 0) or out from the current scale, about the window point About:
    // the picture point under About's centre stays there (within half a window pixel)
    // unless clamping moves it. Stops at fit and at 32:1.
    void ZoomStep(int Steps, TPoint About);
    // 1:1 about About (fit when fit is 1:1 already).
    void ZoomOneToOne(TPoint About);
    // 2^(Step/4) about About, or fit when that is not above fit.
    void ZoomToStep(int Step, TPoint About);
    // Today's fitted view.
    void Fit();
    // The picture moves by (Dx, Dy) window pixels, as a drag moves it.
    void PanWindow(int Dx, int Dy);
    // The picture moves by (Dx, Dy) picture pixels.
    void PanPicture(int Dx, int Dy);

    // The window pixels that show the picture: the whole window but where the picture is
    // centred in it, there the picture's ceil(side x Scale) pixels (a pixel it covers in
    // part shows it, as the fitted decode's last pixel does).
    TRect PictureArea() const;
    // This view of PictureArea() alone: a window of its size, whose origin is never
    // below 0 (what RenderView renders before laying the background around).
    TView OfPictureArea() const;

    // The picture point under the centre of window pixel Window.
    TPicturePoint PictureAt(TPoint Window) const;
    // The window point (fractional) that shows picture point Picture.
    TPicturePoint WindowAt(TPicturePoint Picture) const;

    bool operator==(const TView& o) const;
    bool operator!=(const TView& o) const { return !(*this == o); }

private:
    // Puts Picture under the window point (Wx, Wy), then snaps and clamps.
    void Place(TPicturePoint Picture, double Wx, double Wy);
    void Clamp();

    int FWindowWidth = 0, FWindowHeight = 0;
    int FPictureWidth = 0, FPictureHeight = 0;
    double FFitScale = 1;
    bool FAtFit = true;
    int FStep = 0;
    TPicturePoint FOrigin;
};

// A full-resolution picture and its reductions: level 0 is the picture, each further
// level the 2 x 2 box mean of the one above (rounded to nearest; an odd last column or
// row is the mean of what there is), down to 1 x 1. The reductions take at most a
// third of the picture's memory. pf32bit throughout; byte 3 is reduced like the rest.
class TPictureLevels {
public:
    TPictureLevels() = default;
    // Takes Full (converted to pf32bit if it is not) and builds the reductions. May
    // throw std::bad_alloc; Full is then lost, nothing else is held.
    explicit TPictureLevels(std::unique_ptr<TBitmap> Full);
    TPictureLevels(TPictureLevels&&) noexcept = default;
    TPictureLevels& operator=(TPictureLevels&&) noexcept = default;

    bool Empty() const { return FLevels.empty(); }
    int Count() const { return static_cast<int>(FLevels.size()); }
    const TBitmap& Level(int Index) const { return *FLevels[size_t(Index)]; }
    int Width() const { return Empty() ? 0 : Level(0).Width(); }
    int Height() const { return Empty() ? 0 : Level(0).Height(); }
    // Bytes of pixels held, the full picture included.
    size_t MemoryBytes() const;

private:
    std::vector<std::unique_ptr<TBitmap>> FLevels;
};

// Picture B of another size than A, scaled to cover A's frame and cropped (TCoverPlan):
// A's picture point p is B's picture point ((p.X + CropX) x ScaleX, (p.Y + CropY) x ScaleY).
struct TCoverMap {
    double ScaleX = 1, ScaleY = 1; // B's pixels per A pixel
    double CropX = 0, CropY = 0;   // in A's pixels
    // The map for a plan made by PlanCover(B's size, A's size).
    static TCoverMap FromPlan(const TCoverPlan& Plan);
    bool Identity() const { return ScaleX == 1 && ScaleY == 1 && CropX == 0 && CropY == 0; }
};

// What a picture is shown from. Fitted is the fitted bitmap as decoded at start-up, of
// the window's size and in A's frame (picture B's already covers it), at the view's
// fit scale. Levels is the full resolution once it is ready (null until then). Cover
// maps A's picture points to the levels' (picture B of another size).
struct TViewSource {
    const TBitmap* Fitted = nullptr;
    const TPictureLevels* Levels = nullptr;
    TCoverMap Cover;
};

// How a view was rendered.
enum class TViewPixels {
    Fitted,         // at fit: the fitted bitmap itself
    FittedEnlarged, // zoomed before the full resolution was ready: the fitted pixels, nearest
    Exact,          // the full picture's pixels one to one (1:1 on whole pixels)
    Nearest,        // enlarged: each picture pixel a block
    Averaged,       // reduced: area-averaged from the nearest finer level
};

// Renders Source through View into Target (sized to the window, pf32bit). With
// KeepByte3, Target's byte 3 (the reveal mask) is left as it is and only blue, green
// and red are written; otherwise byte 3 comes from the source (0 around the picture).
// Window pixels outside View.PictureArea() are ViewBackground. Marks every row
// modified. Costs in proportion to the window's pixels.
//
// Averaged pixels: each window pixel's footprint in the chosen level (the finest level
// at most as fine as the window, so a footprint reaches about 2 x 2 level pixels) is
// weighted by exact area. At 1:2, 1:4 ... that level is used only where the origin lies
// on its pixel grid (its pixels are then the window's, copied); elsewhere the one finer,
// lest every window pixel mix four level pixels. Against the exact area-weighted mean of the full picture over
// the same footprint, a value is within L / 2 + 0.6 (L the level: its rounding, the
// weights' and the result's), plus, for each level pixel the footprint's edge cuts, its
// share of the footprint times the spread of the full pixels in it (ViewTest checks it).
// A window of half a million pixels or more is averaged in two bands, one on a thread
// of its own.
TViewPixels RenderView(const TView& View, const TViewSource& Source, TBitmap& Target, bool KeepByte3 = false);
