// Looking closer, with picture files only: zoom, pan, the held flip and the swap. Every
// key is turned into a view action by the table below, the wheel and the drag into the
// same actions; the view changes at once, and the next tick renders both pictures
// through it.
#include "Unit2.h"

#include "CommandLine.h"

#include <cstring>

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

std::unique_ptr<TBitmap> CopyOf(TBitmap& Bitmap)
{
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(&Bitmap);
    return copy;
}

} // namespace

void TForm1::StartLookingCloser(std::unique_ptr<TFullPictureFiles> Files)
{
    FLookingCloser = true;
    FFittedA = CopyOf(*BaseBitmap);
    FFittedB = CopyOf(*RevealBitmap);
    if (Files->A && Files->B) {
        const TFileGraphic& a = *Files->A;
        const TFileGraphic& b = *Files->B;
        if (a.Width() != b.Width() || a.Height() != b.Height())
            FCoverB = TCoverMap::FromPlan(PlanCover(b.Width(), b.Height(), a.Width(), a.Height()));
        FView = TView(PictureWidth, PictureHeight, a.Width(), a.Height(),
                      double(Files->Fit.Numerator) / double(Files->Fit.Denominator));
        FFiles = std::move(Files);
    } else {
        // Pictures of no file class cannot be decoded again: the fitted ones are all.
        FView = TView(PictureWidth, PictureHeight, PictureWidth, PictureHeight, 1);
    }
    OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseUp(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
    OnMouseWheel = [this](TObject* s, TShiftState sh, int n, TPoint at) { FormMouseWheel(s, sh, n, at); };
    UpdateTitle();
}

void TForm1::UpdateTitle()
{
    const std::string& base = FSwapped ? CommandLine.PictureB : CommandLine.PictureA;
    const std::string& under = FSwapped ? CommandLine.PictureA : CommandLine.PictureB;
    SetCaption(BaseName(base) + " \u27F7 " + BaseName(under) + " \u2014 " + Application->Title);
}

TPoint TForm1::PointerOrCentre() const
{
    const TPoint pointer = ScreenToClient(Mouse->CursorPos());
    if (pointer.X >= 0 && pointer.Y >= 0 && pointer.X < FView.WindowWidth() && pointer.Y < FView.WindowHeight())
        return pointer;
    return {FView.WindowWidth() / 2, FView.WindowHeight() / 2};
}

void TForm1::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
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
        DoViewAction(entry.Action, pointed ? PointerOrCentre() : TPoint{0, 0}, entry.Direction, Shift);
        return;
    }
}

void TForm1::KeyUpWhileLooking(Word Key)
{
    if (Key < FKeysHeld.size())
        FKeysHeld[Key] = false;
    if (Key == VK_SPACE)
        FFlipping = false;
}

void TForm1::DoViewAction(TViewAction Action, TPoint About, TPoint Direction, TShiftState Shift)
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
        UpdateTitle();
        break;
    }
    FViewChanged = FViewChanged || FView != before;
}

void TForm1::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbLeft)
        return;
    FDragging = true;
    FDragFrom = {X, Y};
}

void TForm1::FormMouseUp(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button == mbLeft)
        FDragging = false;
}

void TForm1::FormMouseMove(TObject*, TShiftState Shift, int X, int Y)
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

void TForm1::FormMouseWheel(TObject*, TShiftState Shift, int Notches, TPoint MousePos)
{
    for (int i = 0; i < (Notches < 0 ? -Notches : Notches); ++i)
        DoViewAction(Notches > 0 ? vaZoomIn : vaZoomOut, MousePos, {0, 0}, Shift);
}

TViewSource TForm1::Source(bool PictureB) const
{
    TViewSource source;
    source.Fitted = PictureB ? FFittedB.get() : FFittedA.get();
    if (FFull)
        source.Levels = PictureB ? &FFull->B : &FFull->A;
    if (PictureB)
        source.Cover = FCoverB;
    return source;
}

void TForm1::ShowView()
{
    FViewChanged = false;
    RenderView(FView, Source(FSwapped), *BaseBitmap);
    RenderView(FView, Source(!FSwapped), *RevealBitmap, true);
    // Where no mask is up the view is the base picture; the tick blends the rest, and
    // is made to run although the pointer has not moved.
    for (int y = 0; y < ViewBitmap->Height(); ++y)
        std::memcpy(ViewBitmap->ScanLine(y), BaseBitmap->ScanLine(y), size_t(ViewBitmap->Width()) * 4);
    ViewBitmap->Modified(0, ViewBitmap->Height());
    ActiveArea.Settled = false;
}

void TForm1::FullResolutionReady(std::shared_ptr<TFullPair> Pair)
{
    FFull = std::move(Pair);
    // Sharper pixels where the view is zoomed; at fit the fitted ones stay.
    FViewChanged = FViewChanged || !FView.AtFit();
}
