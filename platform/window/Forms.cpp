#include "platform/window/Forms.h"

#include "platform/core/BoxText.h"
#include "platform/core/ExtCtrls.h"
#include "platform/core/FormReader.h"
#include "platform/window/FormCanvas.h"
#include "platform/window/FormWindow.h"
#include "platform/window/VideoDriver.h"

#include <cmath>

// --- TForm --------------------------------------------------------------------------

TForm::TForm(TComponent* Owner)
    : TCustomForm(Owner)
{
}

TForm::~TForm()
{
    // Components go before the window, as they were made after it.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
}

void TForm::CreateWindow()
{
    if (FClientWidth <= 0 || FClientHeight <= 0)
        throw EReadError(Format("Window %s has no client size", Name.c_str()));
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (BorderStyle == bsSizeable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (BorderStyle == bsNone)
        flags |= SDL_WINDOW_BORDERLESS;
    FWindow = std::make_unique<TFormWindow>();
    FWindow->Window = OpenWindow(Title().c_str(), Left, Top, FClientWidth, FClientHeight, flags, &FWindow->Renderer);
    SetIcon();
    // The scale is known once the window is: its size becomes device pixels.
    FWindow->PixelRatio = WindowPixelRatio(FWindow->Window);
    ApplyClientSize();
    FWindow->X = TXDisplay::Of(FWindow->Window, FWindow->Pointer);
    FWindow->Pointer = TPointerState(PointerReach(SDL_GetCurrentVideoDriver(), FWindow->X && FWindow->X->XWayland(),
                                                  SDL_getenv("REVEAL_POINTER_REACH")),
                                     FWindow->X != nullptr);
    // Motion anywhere wakes a resting timer; without it a slow look has to do, once a
    // second. With it, the look is only for a pointer moved without motion (a warp)
    // outside the window, and every 3 s is enough: each look is a wake-up and a round
    // trip to the server, which a virtual machine charges up to half a millisecond for.
    if (FWindow->X && FWindow->X->PrepareMotionWatch())
        TTimer::SetRestingPeriod(3000);
}

// The program's icon, the resource MAINICON: square RGBA pixels.
void TForm::SetIcon()
{
    if (!HasResource("MAINICON"))
        return;
    const TResource icon = FindResource("MAINICON");
    int side = 1;
    while (size_t(side + 1) * size_t(side + 1) * 4 <= icon.Size)
        ++side;
    if (size_t(side) * size_t(side) * 4 != icon.Size)
        throw EInvalidGraphic(Format("Icon of %zu bytes is not a square of RGBA pixels", icon.Size));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.Data), side, side, 32,
                                                              side * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        RaiseSDL("SDL_CreateRGBSurfaceWithFormatFrom");
    SDL_SetWindowIcon(FWindow->Window, surface);
    SDL_FreeSurface(surface);
}

void TForm::SetClientWidth(int Value)
{
    FClientWidth = Value;
    ApplyClientSize();
}

void TForm::SetClientHeight(int Value)
{
    FClientHeight = Value;
    ApplyClientSize();
}

void TForm::ApplyClientSize()
{
    if (!FWindow)
        return;
    const double ratio = WindowPixelRatio(FWindow->Window);
    const int w = int(std::ceil(FClientWidth / ratio - 1e-6)), h = int(std::ceil(FClientHeight / ratio - 1e-6));
    SDL_SetWindowSize(FWindow->Window, w, h);
    // SDL's Wayland driver gives the compositor no fixed size for a window that is not
    // resizable, and a tiling compositor would stretch it over its tile. The bounds go
    // with the next frame, which maps a window just shown.
    if (FShown && FWindow->Renderer != nullptr && BorderStyle != bsSizeable) {
        SDL_SetWindowMinimumSize(FWindow->Window, 1, 1);
        SDL_SetWindowMaximumSize(FWindow->Window, w, h);
        SDL_SetWindowMinimumSize(FWindow->Window, w, h);
    }
}

int TForm::PixelScale() const
{
    return FWindow ? WindowPixelScale(FWindow->Window) : 1;
}

double TForm::PixelRatio() const
{
    return FWindow ? WindowPixelRatio(FWindow->Window) : 1.0;
}

void TForm::CheckScale()
{
    if (!FWindow)
        return;
    // Mid-resize the size in points and the size in pixels may be of two sizes for a
    // moment: a new scale is one ratio along both sides.
    int w = 0, h = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(FWindow->Window, &w, &h);
    SDL_GetWindowSizeInPixels(FWindow->Window, &pixelsW, &pixelsH);
    const double old = FWindow->PixelRatio, now = WindowPixelRatio(FWindow->Window);
    if (std::fabs(now - old) < 1e-6 || w <= 0 || h <= 0 || long(pixelsW) * h != long(pixelsH) * w)
        return;
    FWindow->PixelRatio = now;
    SetScreenPixelRatio(now);
    if (FCanvas)
        FCanvas->Invalidate();
    if (OnScaleChange)
        OnScaleChange(this, old);
}

TPoint TForm::PointToDevice(const TPoint& Point) const
{
    if (!FWindow)
        return Point;
    return {InDevicePixels(FWindow->Window, Point.X), InDevicePixels(FWindow->Window, Point.Y)};
}

void TForm::CentreAgain()
{
    if (!FWindow || !FShown || Position != poScreenCenter)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(FWindow->Window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    Centre(top, left, bottom, right);
}

int TForm::Width() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (FWindow && FShown)
        SDL_GetWindowBordersSize(FWindow->Window, &top, &left, &bottom, &right);
    return FClientWidth + PointToDevice({left + right, 0}).X;
}

int TForm::Height() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (FWindow && FShown)
        SDL_GetWindowBordersSize(FWindow->Window, &top, &left, &bottom, &right);
    return FClientHeight + PointToDevice({0, top + bottom}).Y;
}

void TForm::SetCursor(TCursor Value)
{
    FCursor = Value;
    // SDL hides the pointer over its windows' client areas only; the frame keeps the
    // window manager's pointers.
    if (FWindow && SDL_ShowCursor(FCursor == crNone ? SDL_DISABLE : SDL_ENABLE) < 0)
        RaiseSDL("SDL_ShowCursor");
}

void TForm::SetCaption(const std::string& Value)
{
    // SDL refuses a title that is not UTF-8 and keeps the old one: a file name in
    // another encoding must not leave the title stale.
    FTitle = ValidUtf8(Value);
    if (FWindow)
        SDL_SetWindowTitle(FWindow->Window, FTitle.c_str());
}

std::string TForm::Title() const
{
    return FTitle.empty() ? AnsiToUtf8(Caption) : FTitle;
}

TCanvas& TForm::Canvas()
{
    if (!FCanvas) {
        if (!FWindow)
            throw EInvalidGraphicOperation(Format("Window %s has no canvas before its window is made", Name.c_str()));
        FCanvas = NewWindowCanvas(FWindow->Window, FWindow->Renderer);
    }
    return *FCanvas;
}

TPoint TForm::ScreenToClient(const TPoint& Point) const
{
    // SDL keeps the client area's screen position from the window system's move
    // notices, which the loop takes before every tick: no round trip needed.
    int x = 0, y = 0;
    if (FWindow)
        SDL_GetWindowPosition(FWindow->Window, &x, &y);
    const TPoint origin = PointToDevice({x, y});
    return {Point.X - origin.X, Point.Y - origin.Y};
}

void TForm::Close()
{
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == TCloseAction::caNone)
        return;
    if (FCloseRequest)
        FCloseRequest();
    else if (FWindow)
        SDL_HideWindow(FWindow->Window);
}

// A window manager frames a window a moment after it is mapped; until it has said
// how wide the frame is, the whole window cannot be centred. Without a window manager
// there is no frame to wait for.
void TForm::WaitForFrame(int* Top, int* Left, int* Bottom, int* Right)
{
    SDL_Window* Window = FWindow->Window;
    const bool framed = FWindow->X && FWindow->X->WindowManagerRunning();
    const Uint64 until = SDL_GetTicks64() + (framed ? 500 : 0);
    for (;;) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(Window, Top, Left, Bottom, Right) == 0 && (*Top | *Left | *Bottom | *Right) != 0)
            return;
        if (SDL_GetTicks64() >= until)
            return;
        SDL_Delay(5);
    }
}

namespace {

// Start moved so that Start + Size ends inside [From, From + Room), where it fits.
int KeepInside(int Start, int Size, int From, int Room)
{
    if (Size > Room)
        return Start;
    return Max(From, Min(Start, From + Room - Size));
}

} // namespace

// Centres the whole window, frame included, on the primary display, for a frame of
// the given widths (in points). A window that fits the usable area but would lie partly
// under a panel when centred on the whole screen is moved just clear of it.
void TForm::Centre(int Top, int LeftFrame, int Bottom, int RightFrame)
{
    const double ratio = FWindow ? WindowPixelRatio(FWindow->Window) : 1.0;
    Top = int(Top * ratio + 0.5);
    LeftFrame = int(LeftFrame * ratio + 0.5);
    Bottom = int(Bottom * ratio + 0.5);
    RightFrame = int(RightFrame * ratio + 0.5);
    const TRect bounds = ScreenBounds();
    const SDL_Rect screen{bounds.Left, bounds.Top, bounds.Width(), bounds.Height()};
    const int outerW = FClientWidth + LeftFrame + RightFrame, outerH = FClientHeight + Top + Bottom;
    const TRect usable = ScreenWorkArea();
    Left = KeepInside(Max((screen.w - outerW) / 2, 0), outerW, usable.Left - screen.x, usable.Width());
    this->Top = KeepInside(Max((screen.h - outerH) / 2, 0), outerH, usable.Top - screen.y, usable.Height());
    SDL_SetWindowPosition(FWindow->Window, int((screen.x + Left + LeftFrame) / ratio),
                          int((screen.y + this->Top + Top) / ratio));
}

void TForm::Show()
{
    if (OnShow)
        OnShow(this);
    SDL_Window* window = FWindow->Window;
    ApplyClientSize();
    // Placed before it is mapped, so it never shows at its design position; a window
    // manager's frame is known only afterwards, and then the whole frame is centred.
    if (Position == poScreenCenter)
        Centre(0, 0, 0, 0);
    SDL_ShowWindow(window);
    FShown = true;
    ApplyClientSize();
    if (Position == poScreenCenter) {
        int top = 0, left = 0, bottom = 0, right = 0;
        WaitForFrame(&top, &left, &bottom, &right);
        if ((top | left | bottom | right) != 0)
            Centre(top, left, bottom, right);
    }
    SetCursor(FCursor);
    SDL_RaiseWindow(window);
}

void TForm::Paint()
{
    // A repaint shows the background colour only; the next draw is a whole one.
    Canvas();
    FCanvas->Invalidate();
    Canvas().Brush.Color = Color;
    Canvas().FillRect(Rect(0, 0, FClientWidth, FClientHeight));
}

void TForm::KeyDown(Word Key, TShiftState Shift)
{
    // Alt+F4 is the system's close command where no window manager takes it first.
    if (Key == VK_F4 && Shift == ssAlt) {
        Close();
        return;
    }
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TForm::KeyUp(Word Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // X grabs the pointer for the window while a button is held anyway; SDL is told as
    // well, so that it keeps reporting motion beyond the window's edges, to a window
    // that takes its motion. A driver that cannot capture (it says so) still has that
    // grab: nothing to report.
    if (Button == mbLeft && FWindow && OnMouseMove) {
        (void)SDL_CaptureMouse(SDL_TRUE);
        FCapturing = true;
    }
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TForm::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft && FCapturing) {
        (void)SDL_CaptureMouse(SDL_FALSE);
        FCapturing = false;
    }
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TForm::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TForm::MouseWheel(TShiftState Shift, int Notches, TPoint MousePos)
{
    if (OnMouseWheel)
        OnMouseWheel(this, Shift, Notches, MousePos);
}

void TForm::DropFiles(const std::vector<std::string>& Files)
{
    if (OnDropFiles && !Files.empty())
        OnDropFiles(this, Files);
}

void TForm::PointerTracked(bool Current)
{
    if (FWindow)
        FWindow->Pointer.Tracked(Current);
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}
