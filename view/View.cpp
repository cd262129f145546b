/*
 * Maps window pixels to picture points by one scale and one origin, both changed by zooming and
 * panning. Zooms go through ZoomToStep, which settles on fit or a numbered step; zooms above fit
 * and pans then reach Place, which computes the origin from the scale already in force, snaps it
 * and clamps it. The scale must therefore be set before the origin.
 */
#include "view/View.h"

#include <algorithm>
#include <cmath>

namespace {

// 2^(Step/4), exact at multiples of 4.
double StepScale(int Step)
{
    // Rounds down for negative steps too, where plain division would round towards zero: -1 gives
    // whole -1 and remainder 3, so 2^(3/4) / 2.
    const int whole = Step >= 0 ? Step / 4 : -((-Step + 3) / 4);
    return std::ldexp(std::pow(2.0, (Step - whole * 4) / 4.0), whole);
}

// A tolerance for comparing scales that were computed, not counted.
constexpr double Slack = 1e-9;

// One side's origin clamped so that the picture covers the window, or, where it is
// narrower than the window by two pixels or more, centred on whole window pixels.
double ClampSide(double Origin, int Picture, int Window, double Scale)
{
    // A window of 103 over a picture of 100 at 1:1 gives floor(1.5) = 1, so the origin is -1.
    const double margin = std::floor((Window - Picture * Scale) / 2 + Slack);
    if (margin >= 1)
        return -margin / Scale;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    return std::clamp(Origin, 0.0, std::max(0.0, Picture - Window / Scale));
}

// The window pixels a side of the picture covers: [First, First + Count).
void SideArea(double Origin, int Picture, int Window, double Scale, int* First, int* Count)
{
    *First = Origin < 0 ? static_cast<int>(std::lround(-Origin * Scale)) : 0;
    *Count = std::min(Window - *First, static_cast<int>(std::ceil(Picture * Scale - Slack)));
}

} // namespace

TView::TView(int WindowWidth, int WindowHeight, int PictureWidth, int PictureHeight, double FitScale)
    : FWindowWidth(WindowWidth)
    , FWindowHeight(WindowHeight)
    , FPictureWidth(PictureWidth)
    , FPictureHeight(PictureHeight)
    , FFitScale(FitScale)
{
    // Written as a negation so that a NaN scale is refused as well.
    if (WindowWidth <= 0 || WindowHeight <= 0 || PictureWidth <= 0 || PictureHeight <= 0 || !(FitScale > 0))
        throw EInvalidGraphicOperation(Format("A view of %d x %d pixels on a picture of %d x %d at %g is empty",
                                              WindowWidth, WindowHeight, PictureWidth, PictureHeight, FitScale));
    Fit();
}

double TView::Scale() const
{
    return FAtFit ? FFitScale : StepScale(FStep);
}

void TView::ZoomStep(int Steps, TPoint About)
{
    if (Steps == 0)
        return;
    int step = FStep;
    // Fit usually lies between steps: at 0.3, 4 x log2 is about -6.9, so the first step above is
    // -6 (0.354). Reaching it uses up one of Steps.
    if (FAtFit) {
        // The first step above fit.
        step = static_cast<int>(std::floor(4 * std::log2(FFitScale) + Slack)) + 1;
        if (Steps < 0)
            return;
        Steps -= 1;
    }
    ZoomToStep(std::min(step + Steps, MaxStep), About);
}

void TView::ZoomOneToOne(TPoint About)
{
    ZoomToStep(0, About);
}

void TView::ZoomToStep(int Step, TPoint About)
{
    Step = std::min(Step, MaxStep);
    // Taken before the step changes, since PictureAt uses the current scale.
    const TPicturePoint under = PictureAt(About);
    if (StepScale(Step) <= FFitScale * (1 + Slack)) {
        Fit();
        return;
    }
    FAtFit = false;
    FStep = Step;
    Place(under, About.X + 0.5, About.Y + 0.5);
}

void TView::Fit()
{
    FAtFit = true;
    FStep = 0;
    FOrigin = {};
    // Turns the zero origin negative where the picture has to be centred.
    Clamp();
}

void TView::PanWindow(int Dx, int Dy)
{
    Place(FOrigin, Dx, Dy);
}

void TView::PanPicture(int Dx, int Dy)
{
    Place({FOrigin.X - Dx, FOrigin.Y - Dy}, 0, 0);
}

TRect TView::PictureArea() const
{
    int left = 0, top = 0, width = 0, height = 0;
    SideArea(FOrigin.X, FPictureWidth, FWindowWidth, Scale(), &left, &width);
    SideArea(FOrigin.Y, FPictureHeight, FWindowHeight, Scale(), &top, &height);
    return Rect(left, top, left + width, top + height);
}

TView TView::OfPictureArea() const
{
    const TRect area = PictureArea();
    TView inner = *this;
    inner.FWindowWidth = area.Width();
    inner.FWindowHeight = area.Height();
    // A negative origin is only the centring margin, which the smaller window no longer has.
    inner.FOrigin = {std::max(FOrigin.X, 0.0), std::max(FOrigin.Y, 0.0)};
    return inner;
}

TPicturePoint TView::PictureAt(TPoint Window) const
{
    const double s = Scale();
    return {FOrigin.X + (Window.X + 0.5) / s, FOrigin.Y + (Window.Y + 0.5) / s};
}

TPicturePoint TView::WindowAt(TPicturePoint Picture) const
{
    const double s = Scale();
    return {(Picture.X - FOrigin.X) * s, (Picture.Y - FOrigin.Y) * s};
}

bool TView::operator==(const TView& o) const
{
    return FWindowWidth == o.FWindowWidth && FWindowHeight == o.FWindowHeight && FPictureWidth == o.FPictureWidth &&
           FPictureHeight == o.FPictureHeight && FFitScale == o.FFitScale && FAtFit == o.FAtFit && FStep == o.FStep &&
           FOrigin.X == o.FOrigin.X && FOrigin.Y == o.FOrigin.Y;
}

void TView::Place(TPicturePoint Picture, double Wx, double Wy)
{
    const double s = Scale();
    FOrigin = {Picture.X - Wx / s, Picture.Y - Wy / s};
    // At 2:1 an origin of 3.3 becomes round(6.6) / 2 = 3.5. Clamping comes last, so the limits win
    // over the grid.
    if (s >= 1) {
        // On the window's pixel grid: at 1:1 whole picture pixels, above it whole blocks.
        FOrigin.X = std::round(FOrigin.X * s) / s;
        FOrigin.Y = std::round(FOrigin.Y * s) / s;
    }
    Clamp();
}

void TView::Clamp()
{
    const double s = Scale();
    FOrigin.X = ClampSide(FOrigin.X, FPictureWidth, FWindowWidth, s);
    FOrigin.Y = ClampSide(FOrigin.Y, FPictureHeight, FWindowHeight, s);
}
