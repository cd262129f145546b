// Looking closer at a pair of files: zoom, pan, the held flip and the swap. Every key is
// turned into a view action by the table below, the wheel and the drag into the same
// actions; the view changes at once, and the window's next tick renders both pictures
// through it.
#include "PairView.h"

#include <cmath>

// The key codes only.
#include "platform/window/Forms.h"

#include <algorithm>

namespace {

struct TKeyAction {
    Word Key;
    TViewAction Action;
    // For the pans: the way the view moves over the picture.
    TPoint Direction;
};

const TKeyAction KeyActions[] = {
    {VK_OEM_PLUS, vaZoomIn, {0, 0}},
    {VK_ADD, vaZoomIn, {0, 0}},
    {VK_OEM_MINUS, vaZoomOut, {0, 0}},
    {VK_SUBTRACT, vaZoomOut, {0, 0}},
    {'1', vaOneToOne, {0, 0}},
    {VK_NUMPAD0 + 1, vaOneToOne, {0, 0}},
    {'0', vaFit, {0, 0}},
    {VK_NUMPAD0, vaFit, {0, 0}},
    {VK_LEFT, vaPan, {-1, 0}},
    {VK_RIGHT, vaPan, {1, 0}},
    {VK_UP, vaPan, {0, -1}},
    {VK_DOWN, vaPan, {0, 1}},
    {VK_SPACE, vaFlip, {0, 0}},
    {'S', vaSwap, {0, 0}},
};

// The file's name without its folder.
std::string BaseName(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The view's scale as a person reads it: a ratio, whole where it is a power of two.
std::string ZoomWords(const TView& View)
{
    if (View.AtFit())
        return "fit";
    const int step = View.Step();
    if (step % 4 == 0)
        return step >= 0 ? Format("%d:1", 1 << (step / 4)) : Format("1:%d", 1 << (-step / 4));
    const double scale = View.Scale();
    return scale > 1 ? Format("%.2f:1", scale) : Format("1:%.2f", 1 / scale);
}

} // namespace

std::string PairTitle(std::size_t Index, std::size_t Count, const std::string& Shown, const TView& View,
                      TFullState State, const std::string& Program)
{
    const char* const dash = " \u2014 ";
    std::string title = Count > 1 ? Format("%zu/%zu", Index + 1, Count) + dash : std::string();
    title += Shown + dash + ZoomWords(View);
    // At fit the fitted pixels are the final ones, whatever the full resolution does.
    if (!View.AtFit() && State != fsReady)
        title += State == fsLoading    ? ", loading"
                 : State == fsNoMemory ? ", not enough memory"
                                       : ", full resolution failed";
    return title + dash + Program;
}

TPairView::TPairView(TPairFiles Files, std::unique_ptr<TBitmap> FittedA, std::unique_ptr<TBitmap> FittedB, TPoint Least)
    : FNameA(std::move(Files.NameA))
    , FNameB(std::move(Files.NameB))
    , FFileA(std::move(Files.A))
    , FFileB(std::move(Files.B))
    , FWholeA(std::move(Files.WholeA))
    , FWholeB(std::move(Files.WholeB))
    , FWholeRestA(std::move(Files.WholeRestA))
    , FWholeRestB(std::move(Files.WholeRestB))
    , FFittedA(std::move(FittedA))
    , FFittedB(std::move(FittedB))
{
    const TFileGraphic& a = *FFileA;
    const TFileGraphic& b = *FFileB;
    if (a.Width() != b.Width() || a.Height() != b.Height())
        FCoverB = TCoverMap::FromPlan(PlanCover(b.Width(), b.Height(), a.Width(), a.Height()));
    FView = TView(std::max(FFittedA->Width(), Least.X), std::max(FFittedA->Height(), Least.Y), a.Width(), a.Height(),
                  double(Files.Fit.Numerator) / double(Files.Fit.Denominator));
}

void TPairView::TakeViewFrom(const TPairView& Old)
{
    const TView& old = Old.FView;
    if (old.WindowWidth() == FView.WindowWidth() && old.WindowHeight() == FView.WindowHeight() &&
        old.PictureWidth() == FView.PictureWidth() && old.PictureHeight() == FView.PictureHeight())
        FView = old;
    FSwapped = Old.FSwapped;
    FViewChanged = true;
}

void TPairView::KeepPointFrom(const TPairView& Old, TPoint Pointer, double Ratio)
{
    FSwapped = Old.FSwapped;
    FViewChanged = true;
    if (Old.FView.AtFit())
        return;
    const bool over =
        Pointer.X >= 0 && Pointer.Y >= 0 && Pointer.X < FView.WindowWidth() && Pointer.Y < FView.WindowHeight();
    const TPoint At = over ? Pointer : TPoint{FView.WindowWidth() / 2, FView.WindowHeight() / 2};
    const TPoint OldAt = over ? TPoint{int(Pointer.X / Ratio), int(Pointer.Y / Ratio)}
                              : TPoint{Old.FView.WindowWidth() / 2, Old.FView.WindowHeight() / 2};
    const TPicturePoint point = Old.FView.PictureAt(OldAt);
    FView.ZoomToStep(Old.FView.Step(), At);
    // The zoom kept the fitted view's point under At; moved on to Old's, in whole pixels.
    const TPicturePoint shown = FView.WindowAt(point);
    FView.PanWindow(int(std::lround(At.X + 0.5 - shown.X)), int(std::lround(At.Y + 0.5 - shown.Y)));
}

void TPairView::StartFullResolution(TFullResolution::TPost Post)
{
    if (FFullAsked)
        return;
    FFullAsked = true;
    FFullResolution = std::make_unique<TFullResolution>(
        *FFileA, *FFileB, FNameA, FNameB, std::move(Post),
        [this](std::unique_ptr<TFullPair> Pair) { FullResolutionEnded(std::move(Pair)); }, std::move(FWholeA),
        std::move(FWholeB), std::move(FWholeRestA), std::move(FWholeRestB));
}

void TPairView::FullResolutionEnded(std::unique_ptr<TFullPair> Pair)
{
    // The decode has ended: its thread is joined at once, and the files' bytes go.
    FFullLackedMemory = !Pair && FFullResolution->LackedMemory();
    FFullResolution.reset();
    FFileA.reset();
    FFileB.reset();
    if (!Pair)
        return;
    FFull = std::move(Pair);
    // Sharper pixels where the view is zoomed; at fit the fitted ones stay.
    FViewChanged = FViewChanged || !FView.AtFit();
}

TFullState TPairView::FullState() const
{
    if (FFull)
        return fsReady;
    if (!FullResolutionEnded())
        return fsLoading;
    return FFullLackedMemory ? fsNoMemory : fsFailed;
}

std::string TPairView::Title() const
{
    const std::string& base = FSwapped ? FNameB : FNameA;
    const std::string& under = FSwapped ? FNameA : FNameB;
    return BaseName(base) + " \u27F7 " + BaseName(under);
}

void TPairView::KeyDown(Word Key, TShiftState Shift, TPoint Pointer)
{
    const bool repeated = Key < FKeysHeld.size() && FKeysHeld[Key];
    if (Key < FKeysHeld.size())
        FKeysHeld[Key] = true;
    for (const TKeyAction& entry : KeyActions) {
        if (entry.Key != Key)
            continue;
        // A toggle held down acts once; zooms and pans go on with the auto-repeat.
        if (repeated && (entry.Action == vaFlip || entry.Action == vaSwap))
            return;
        const bool pointed = entry.Action == vaZoomIn || entry.Action == vaZoomOut || entry.Action == vaOneToOne;
        const bool over =
            Pointer.X >= 0 && Pointer.Y >= 0 && Pointer.X < FView.WindowWidth() && Pointer.Y < FView.WindowHeight();
        const TPoint about = over ? Pointer : TPoint{FView.WindowWidth() / 2, FView.WindowHeight() / 2};
        DoAction(entry.Action, pointed ? about : TPoint{0, 0}, entry.Direction, Shift);
        return;
    }
}

void TPairView::KeyUp(Word Key)
{
    if (Key < FKeysHeld.size())
        FKeysHeld[Key] = false;
    if (Key == VK_SPACE)
        FFlipping = false;
}

void TPairView::DoAction(TViewAction Action, TPoint About, TPoint Direction, TShiftState Shift)
{
    const TView before = FView;
    switch (Action) {
    case vaZoomIn: FView.ZoomStep(1, About); break;
    case vaZoomOut: FView.ZoomStep(-1, About); break;
    case vaOneToOne: FView.ZoomOneToOne(About); break;
    case vaFit: FView.Fit(); break;
    case vaPan:
        // The view moves over the picture: the picture the other way.
        if (Shift & ssShift)
            FView.PanPicture(-Direction.X, -Direction.Y);
        else
            FView.PanWindow(-Direction.X * (FView.WindowWidth() / 8), -Direction.Y * (FView.WindowHeight() / 8));
        break;
    case vaFlip: FFlipping = true; break;
    case vaSwap:
        FSwapped = !FSwapped;
        FViewChanged = true;
        break;
    }
    FViewChanged = FViewChanged || FView != before;
}

void TPairView::MouseDown(TMouseButton Button, int X, int Y)
{
    if (Button != mbLeft)
        return;
    FDragging = true;
    FDragFrom = {X, Y};
}

void TPairView::MouseUp(TMouseButton Button)
{
    if (Button == mbLeft)
        FDragging = false;
}

void TPairView::MouseMove(TShiftState Shift, int X, int Y)
{
    // A release that never came (the window lost the pointer) ends the drag too.
    if (!FDragging || !(Shift & ssLeft)) {
        FDragging = false;
        return;
    }
    const TView before = FView;
    FView.PanWindow(X - FDragFrom.X, Y - FDragFrom.Y);
    FDragFrom = {X, Y};
    FViewChanged = FViewChanged || FView != before;
}

void TPairView::MouseWheel(TShiftState Shift, int Notches, TPoint At)
{
    for (int i = 0; i < (Notches < 0 ? -Notches : Notches); ++i)
        DoAction(Notches > 0 ? vaZoomIn : vaZoomOut, At, {0, 0}, Shift);
}

TViewSource TPairView::Source(bool PictureB) const
{
    TViewSource source;
    source.Fitted = PictureB ? FFittedB.get() : FFittedA.get();
    if (FFull)
        source.Levels = PictureB ? &FFull->B : &FFull->A;
    if (PictureB)
        source.Cover = FCoverB;
    return source;
}

bool TPairView::ShowsFittedAsTheyAre() const
{
    const TBitmap& fitted = FLentA != nullptr ? *FLentA : *FFittedA;
    return FView.AtFit() && !FSwapped && FView.WindowWidth() == fitted.Width() &&
           FView.WindowHeight() == fitted.Height();
}

// What rendering at fit would write, without a copy: the fitted pixels themselves,
// Reveal's mask carried over into B's byte 3 where the two overlap (0 elsewhere, as a
// render into Reveal resized would leave it).
void TPairView::LendFitted(TBitmap& Base, TBitmap& Reveal)
{
    TBitmap& b = *FFittedB;
    const bool masked = Reveal.PixelFormat() == pf32bit;
    const int width = masked ? std::min(b.Width(), Reveal.Width()) : 0;
    for (int y = 0; y < b.Height(); ++y) {
        Byte* to = b.ScanLine(y);
        const Byte* mask = masked && y < Reveal.Height() ? Reveal.ScanLine(y) : nullptr;
        for (int x = 0; x < b.Width(); ++x)
            to[4 * x + 3] = mask != nullptr && x < width ? mask[4 * x + 3] : 0;
    }
    Base.SwapPixels(*FFittedA);
    Reveal.SwapPixels(b);
    FFittedA->Assign(nullptr);
    FFittedB->Assign(nullptr);
    FLentA = &Base;
    FLentB = &Reveal;
}

// Copied back the first time a render needs the fitted pixels as its source. Base holds
// A's as they were; Reveal's byte 3 is the mask, not B's.
void TPairView::TakeFittedBack()
{
    if (FLentA == nullptr)
        return;
    FFittedA->Assign(FLentA);
    FFittedB->Assign(FLentB);
    for (int y = 0; y < FFittedB->Height(); ++y) {
        Byte* row = FFittedB->ScanLine(y);
        for (int x = 0; x < FFittedB->Width(); ++x)
            row[4 * x + 3] = 0;
    }
    FLentA = FLentB = nullptr;
}

void TPairView::Render(TBitmap& Base, TBitmap& Reveal)
{
    FViewChanged = false;
    if (FMayLend && ShowsFittedAsTheyAre()) {
        if (FLentA == nullptr)
            LendFitted(Base, Reveal);
        return;
    }
    FMayLend = false;
    TakeFittedBack();
    RenderView(FView, Source(FSwapped), Base);
    RenderView(FView, Source(!FSwapped), Reveal, true);
}
