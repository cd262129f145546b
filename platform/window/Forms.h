// Windows, the application object and the pointer: the window half of the platform.
// This header names no SDL type; the files behind it that do are Forms.cpp (the
// window), Application.cpp (the loop), FormEvents.cpp (SDL's events as calls on a
// form), FormCanvas.cpp (drawing), Pointer.cpp (where the pointer is), XDisplay.cpp (the
// X server), ErrorBox.cpp and Signals.cpp.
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
class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    // Set in code by the program: files dropped on the window (XDND), all of one drop.
    std::function<void(TObject* Sender, const std::vector<std::string>& Files)> OnDropFiles;

    // Outer size, frame included, as far as the window manager has told it.
    int Width() const;
    int Height() const;

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    // The window's title from now on, in UTF-8; the stored Caption is left as it is.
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

    struct TWindow;

private:
    friend class TApplication;
    friend class TFormCanvas;
    friend class TMouse;
    void CreateWindow();
    std::string Title() const;
    void SetIcon();
    void Show();
    void Centre(int Top, int LeftFrame, int Bottom, int RightFrame);
    void WaitForFrame(int* Top, int* Left, int* Bottom, int* Right);
    // Raises OnCreate; a failure in it is shown in an error box.
    void DoCreate();

    // The title SetCaption gave, empty while the stored Caption is the title.
    std::string FTitle;
    TCursor FCursor = crDefault;
    bool FShown = false;
    bool FCapturing = false;
    bool FRepaintPending = true;
    std::unique_ptr<TWindow> FWindow;
    std::unique_ptr<TCanvas> FCanvas;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    // Taken from the executable's file name, without folder or extension.
    std::string Title;

    // Opens the display. A failure is reported and makes the program end with exit
    // code 1 without a window.
    void Initialize();

    // Sets Reference, constructs the window from its stored description (the resource
    // named after the class, upper-cased), then raises OnCreate. A failure during
    // construction is fatal: Reference is cleared, the failure reported, and Run
    // returns at once with exit code 1.
    template <class TFormClass> void CreateForm(TFormClass*& Reference)
    {
        if (FFailed)
            return;
        auto* form = new TFormClass(this);
        Reference = form;
        if (!ConstructForm(form)) {
            Reference = nullptr;
            return;
        }
        AfterConstruction(form);
    }

    // Shows the main window and dispatches messages until the quit request.
    void Run();
    // Teardown after Run: destroys the windows (OnDestroy) and closes the display.
    // Returns the exit code.
    int Finish();

    // The error box: modal, titled with Title, the message with an error icon and one
    // OK button; the message also goes to stderr. One box at a time: a failure while
    // a box is up goes to stderr only. A signal that ends the program closes the box.
    void ShowException(const std::exception& E);

    // A fault found while setting up that must not open the window: reported as a
    // fatal one (stderr and an error box), Run returns at once, Finish returns ExitCode.
    void Abandon(const std::string& Message, int ExitCode);

    bool Terminated() const { return FTerminated; }
    // The first form made, once made; null before and after.
    TForm* MainForm() const { return FMainForm; }
    // Ends the event loop once the events before it are taken; OnClose has run.
    void PostTerminate();

    // Runs Proc on the loop's thread at one of its next turns, waking the loop (and its
    // resting timers) for it; callable from any thread. What is still queued when the
    // loop ends is dropped unrun.
    void Queue(std::function<void()> Proc);

private:
    bool ConstructForm(TForm* Form);
    void AfterConstruction(TForm* Form);
    void Dispatch();
    void ReportFatal(const std::string& Message);
    void ShowBox(const std::string& Message);
    void RunQueued();

    TForm* FMainForm = nullptr;
    bool FFailed = false;
    bool FTerminated = false;
    bool FDisplayOpen = false;
    bool FInErrorBox = false;
    int FExitCode = 1;
};

class TMouse {
public:
    // The pointer position in screen pixels, read afresh from the windowing system; far
    // away (PointerAway) where it cannot be known (Pointer.h).
    TPoint CursorPos() const;
};

extern TApplication* Application;
extern TMouse* Mouse;

// Platform start-up: creates Application and Mouse, registers the component classes,
// and sets the locale that window titles are converted in.
void StartPlatform(int argc, char** argv);

// The usable area of the display windows open on (the first, where they are centred):
// the screen less the desktop's panels and docks. Raises EWin32Error when SDL cannot tell.
TRect ScreenWorkArea();
