// A window made from its stored description. This header names no SDL type: the
// window system's side of it is TFormWindow (FormWindow.h), its drawing TWindowCanvas
// (FormCanvas.h). It knows nothing of the application that drives it (Application.h).
#pragma once

#include "platform/core/FormProperties.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Pointer images over a window's client area.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;

// Virtual-key codes that windows see in key events.
constexpr Word VK_F1 = 112;
constexpr Word VK_F4 = 115;
constexpr Word VK_F12 = 123;
constexpr Word VK_SPACE = 32;
constexpr Word VK_LEFT = 37;
constexpr Word VK_UP = 38;
constexpr Word VK_RIGHT = 39;
constexpr Word VK_DOWN = 40;
constexpr Word VK_NUMPAD0 = 96;
constexpr Word VK_ADD = 107;
constexpr Word VK_SUBTRACT = 109;
// The main keyboard's = + and - key.
constexpr Word VK_OEM_PLUS = 187;
constexpr Word VK_OEM_MINUS = 189;

// A window made from its stored description (TCustomForm) on the display.
struct TFormWindow;
class TWindowCanvas;

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    // The client area in the window's pixels, which are device pixels: on an output
    // scaled S times the window is Value / S points (rounded up).
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    // Once shown: a window placed at the screen's centre is centred again, frame
    // included, at its client size now (after SetClientWidth and SetClientHeight).
    void CentreAgain();
    // Set in code by the program: files dropped on the window (XDND), all of one drop.
    std::function<void(TObject* Sender, const std::vector<std::string>& Files)> OnDropFiles;
    // Set in code by the program: the window's device pixels to a point changed (its
    // output's scale changed, or it moved to an output of another), from OldRatio to
    // PixelRatio(). The client area keeps its size in points until the program sets it
    // in device pixels again.
    std::function<void(TObject* Sender, double OldRatio)> OnScaleChange;

    // Whole device pixels to a point: 1 but on a scaled Wayland output (1 at 1.5). Every
    // size and position a form tells (client area, pointer, screen) is in device pixels.
    int PixelScale() const;
    // Device pixels to a point, fractional where the compositor reduces (1 but on a
    // scaled Wayland output).
    double PixelRatio() const;
    // A point of the window system's (in points, as SDL tells) in device pixels.
    TPoint PointToDevice(const TPoint& Point) const;
    // Outer size, frame included, as far as the window manager has told it.
    int Width() const;
    int Height() const;

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    // The window's title from now on, in UTF-8, each byte that is not part of a valid
    // sequence shown as U+FFFD; the stored Caption is left as it is.
    void SetCaption(const std::string& Value);

    // Draws straight into the client area, clipped to it; the window keeps none of it.
    TCanvas& Canvas();
    // Point minus the screen position of the client area's top-left corner; nothing is
    // clamped. Raises EWin32Error when the windowing system cannot answer.
    TPoint ScreenToClient(const TPoint& Point) const;
    // Raises OnClose and posts a quit request; the window stays until teardown.
    void Close();

    // What happened to the window, as the loop tells it (FormEvents.cpp).
    // A key held down comes again on the system's auto-repeat.
    void KeyDown(Word Key, TShiftState Shift);
    void KeyUp(Word Key, TShiftState Shift);
    // While the left button is held over a window with OnMouseMove the pointer is
    // captured: a drag that leaves the window goes on reporting, in client pixels
    // beyond its edges.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseWheel(TShiftState Shift, int Notches, TPoint MousePos);
    // Files dropped on the window, in the order the drop gave them.
    void DropFiles(const std::vector<std::string>& Files);
    // The window must be drawn again: its background now, the next draw whole.
    void Paint();
    // SDL's pointer position over the window is current (True: a motion or an entry)
    // or stale (False: the window moved under a still pointer).
    void PointerTracked(bool Current);
    // The window's device pixels to a point may have changed (a new size, another
    // output): OnScaleChange when they did.
    void CheckScale();

    // What the application does with the window (Application.cpp): makes its window,
    // raises OnCreate (a failure in it goes to the caller), shows it.
    void CreateWindow();
    void DoCreate();
    void Show();
    // Closing the window asks for this once OnClose allows it; without one, Close hides
    // the window. The application gives its main window the end of the loop.
    void SetCloseRequest(std::function<void()> Proc) { FCloseRequest = std::move(Proc); }
    // The window system's side of the window, for the platform's own code; null before
    // CreateWindow.
    TFormWindow* Window() const { return FWindow.get(); }

private:
    std::string Title() const;
    void SetIcon();
    // Sizes the window in points for the client size in device pixels.
    void ApplyClientSize();
    void Centre(int Top, int LeftFrame, int Bottom, int RightFrame);
    void WaitForFrame(int* Top, int* Left, int* Bottom, int* Right);

    // The title SetCaption gave, empty while the stored Caption is the title.
    std::string FTitle;
    TCursor FCursor = crDefault;
    bool FShown = false;
    bool FCapturing = false;
    std::function<void()> FCloseRequest;
    std::unique_ptr<TFormWindow> FWindow;
    std::unique_ptr<TWindowCanvas> FCanvas;
};
