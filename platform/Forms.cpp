#include "Forms.h"

#include "ErrorBox.h"
#include "ExtCtrls.h"
#include "FormReader.h"
#include "FormWindow.h"
#include "Signals.h"

#include <cstdlib>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

TApplication* Application = nullptr;
TMouse* Mouse = nullptr;

namespace {

std::uint32_t QuitRequestEvent = 0;
TForm* MainForm = nullptr;

} // namespace

// --- SDL events to neutral calls ---------------------------------------------------
//
// The one place that turns an SDL event into a call on the platform's own objects;
// nothing past it sees an SDL type.

namespace {

Word VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<Word>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<Word>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<Word>(VK_F1 + (key - SDLK_F1));
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return static_cast<Word>(VK_F1 + 12 + (key - SDLK_F13));
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return 0;
    }
}

TShiftState ShiftState(Uint16 mod)
{
    TShiftState s = 0;
    if (mod & KMOD_SHIFT)
        s |= ssShift;
    if (mod & KMOD_ALT)
        s |= ssAlt;
    if (mod & KMOD_CTRL)
        s |= ssCtrl;
    return s;
}

// What the loop does with one event, for the main window.
struct TWindowEvents {
    virtual void KeyDown(Word Key, TShiftState Shift) = 0;
    virtual void KeyUp(Word Key, TShiftState Shift) = 0;
    virtual void CloseRequest() = 0;
    virtual void Exposed() = 0;
    virtual void QuitRequest() = 0;
    // SDL's pointer position over the window is current (True) or stale (False).
    virtual void PointerTracked(bool Current) = 0;
    virtual ~TWindowEvents() = default;
};

void TranslateEvent(const SDL_Event& ev, TWindowEvents& to)
{
    switch (ev.type) {
    case SDL_KEYDOWN: to.KeyDown(VirtualKey(ev.key.keysym.sym), ShiftState(ev.key.keysym.mod)); break;
    case SDL_KEYUP: to.KeyUp(VirtualKey(ev.key.keysym.sym), ShiftState(ev.key.keysym.mod)); break;
    case SDL_QUIT: to.CloseRequest(); break;
    case SDL_MOUSEMOTION: to.PointerTracked(true); break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
            to.CloseRequest();
        else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
            to.Exposed();
        else if (ev.window.event == SDL_WINDOWEVENT_ENTER || ev.window.event == SDL_WINDOWEVENT_MOVED)
            // Entering tells where; moving leaves the pointer where it was on the screen.
            to.PointerTracked(ev.window.event == SDL_WINDOWEVENT_ENTER);
        break;
    default:
        if (ev.type == QuitRequestEvent)
            to.QuitRequest();
        break;
    }
}

} // namespace

// --- the video driver ----------------------------------------------------------------

namespace {

void ReadScreenDepth()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        ScreenBitsPerPixel = SDL_BITSPERPIXEL(mode.format);
}

// Goes on with SDL's X11 driver when the one in use cannot draw; Why is SDL's word on it.
void UseX11Instead(const std::string& Why)
{
    std::fprintf(stderr, "%s: the %s video driver cannot draw here (%s); using X11\n", Application->Title.c_str(),
                 SDL_GetCurrentVideoDriver(), Why.c_str());
    std::fflush(stderr);
    SDL_VideoQuit();
    if (SDL_VideoInit("x11") != 0)
        throw EWin32Error(
            Format("The Wayland video driver cannot draw here (%s), and SDL_VideoInit(\"x11\") failed: %s", Why.c_str(),
                   SDL_GetError()));
    ReadScreenDepth();
}

} // namespace

// --- TForm --------------------------------------------------------------------------

TForm::TForm(TComponent* Owner)
    : TComponent(Owner)
{
}

TForm::~TForm()
{
    if (MainForm == this)
        MainForm = nullptr;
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
    FWindow = std::make_unique<TWindow>();
    FWindow->Window = SDL_CreateWindow(AnsiToUtf8(Caption).c_str(), Left, Top, FClientWidth, FClientHeight, flags);
    if (FWindow->Window == nullptr)
        RaiseSDL("SDL_CreateWindow");
    // SDL's Wayland driver draws through a renderer, which a compositor without GL
    // cannot give it; XWayland then draws what the driver cannot.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0 && SDL_GetWindowSurface(FWindow->Window) == nullptr) {
        const std::string why = Format("SDL_GetWindowSurface failed: %s", SDL_GetError());
        SDL_DestroyWindow(FWindow->Window);
        FWindow->Window = nullptr;
        UseX11Instead(why);
        FWindow->Window = SDL_CreateWindow(AnsiToUtf8(Caption).c_str(), Left, Top, FClientWidth, FClientHeight, flags);
        if (FWindow->Window == nullptr)
            RaiseSDL("SDL_CreateWindow");
    }
    SetIcon();
    FWindow->X = TXDisplay::Of(FWindow->Window);
    FWindow->Reach = PointerReach(SDL_GetCurrentVideoDriver(), FWindow->X && FWindow->X->XWayland(),
                                  SDL_getenv("REVEAL_POINTER_REACH"));
    // Motion anywhere wakes a resting timer; without it a slow look has to do.
    if (FWindow->X)
        FWindow->X->CanWatchMotion();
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
    if (FWindow)
        SDL_SetWindowSize(FWindow->Window, FClientWidth, FClientHeight);
}

void TForm::SetClientHeight(int Value)
{
    FClientHeight = Value;
    if (FWindow)
        SDL_SetWindowSize(FWindow->Window, FClientWidth, FClientHeight);
}

int TForm::Width() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (FWindow && FShown)
        SDL_GetWindowBordersSize(FWindow->Window, &top, &left, &bottom, &right);
    return FClientWidth + left + right;
}

int TForm::Height() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (FWindow && FShown)
        SDL_GetWindowBordersSize(FWindow->Window, &top, &left, &bottom, &right);
    return FClientHeight + top + bottom;
}

void TForm::SetCursor(TCursor Value)
{
    FCursor = Value;
    // SDL hides the pointer over its windows' client areas only; the frame keeps the
    // window manager's pointers.
    if (FWindow && SDL_ShowCursor(FCursor == crNone ? SDL_DISABLE : SDL_ENABLE) < 0)
        RaiseSDL("SDL_ShowCursor");
}

TCanvas& TForm::Canvas()
{
    if (!FCanvas)
        FCanvas = NewFormCanvas(*this);
    return *FCanvas;
}

TPoint TForm::ScreenToClient(const TPoint& Point) const
{
    // SDL keeps the client area's screen position from the window system's move
    // notices, which the loop takes before every tick: no round trip needed.
    int x = 0, y = 0;
    if (FWindow)
        SDL_GetWindowPosition(FWindow->Window, &x, &y);
    return {Point.X - x, Point.Y - y};
}

void TForm::Close()
{
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == TCloseAction::caNone)
        return;
    if (this == MainForm)
        Application->PostQuit();
    else if (FWindow)
        SDL_HideWindow(FWindow->Window);
}

// A window manager frames a window a moment after it is mapped; until it has said
// how wide the frame is, the whole window cannot be centred. Without a window manager
// there is no frame to wait for.
void TForm::WaitForFrame(SDL_Window* Window, int* Top, int* Left, int* Bottom, int* Right)
{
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
// the given widths. A window that fits the usable area but would lie partly under a
// panel when centred on the whole screen is moved just clear of it.
void TForm::Centre(int Top, int LeftFrame, int Bottom, int RightFrame)
{
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(0, &screen) != 0)
        RaiseSDL("SDL_GetDisplayBounds");
    const int outerW = FClientWidth + LeftFrame + RightFrame, outerH = FClientHeight + Top + Bottom;
    const TRect usable = ScreenWorkArea();
    Left = KeepInside(Max((screen.w - outerW) / 2, 0), outerW, usable.Left - screen.x, usable.Width());
    this->Top = KeepInside(Max((screen.h - outerH) / 2, 0), outerH, usable.Top - screen.y, usable.Height());
    SDL_SetWindowPosition(FWindow->Window, screen.x + Left + LeftFrame, screen.y + this->Top + Top);
}

void TForm::Show()
{
    if (OnShow)
        OnShow(this);
    SDL_Window* window = FWindow->Window;
    SDL_SetWindowSize(window, FClientWidth, FClientHeight);
    // Placed before it is mapped, so it never shows at its design position; a window
    // manager's frame is known only afterwards, and then the whole frame is centred.
    if (Position == poScreenCenter)
        Centre(0, 0, 0, 0);
    SDL_ShowWindow(window);
    FShown = true;
    if (Position == poScreenCenter) {
        int top = 0, left = 0, bottom = 0, right = 0;
        WaitForFrame(window, &top, &left, &bottom, &right);
        if ((top | left | bottom | right) != 0)
            Centre(top, left, bottom, right);
    }
    SetCursor(FCursor);
    SDL_RaiseWindow(window);
}

void TForm::Paint()
{
    // A repaint shows the background colour only; the next draw is a whole one.
    FRepaintPending = true;
    Canvas().Brush.Color = Color;
    Canvas().FillRect(Rect(0, 0, FClientWidth, FClientHeight));
}

void TForm::KeyUp(Word Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

// --- TApplication -------------------------------------------------------------------

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication()
{
    if (FDisplayOpen) {
        SetSignalQueue(false);
        SDL_Quit();
    }
}

void TApplication::Initialize()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SIGINT, SIGTERM and SIGHUP are taken alike by the platform's own signal thread.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A desktop program needs a desktop: without one SDL would fall back to drawing
    // off screen, and nobody would see the window. SDL_VIDEODRIVER still overrides.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    InstallXErrorHandlers(Title);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ReportFatal(Format("Cannot open a display: %s", SDL_GetError()));
        return;
    }
    FDisplayOpen = true;
    SetSignalQueue(true);
    QuitRequestEvent = SDL_RegisterEvents(1);
    if (QuitRequestEvent == static_cast<std::uint32_t>(-1)) {
        ReportFatal(Format("SDL_RegisterEvents failed: %s", SDL_GetError()));
        return;
    }
    ReadScreenDepth();
}

void TApplication::AfterConstruction(TForm* Form)
{
    if (FMainForm == nullptr) {
        FMainForm = Form;
        MainForm = Form;
    }
    Form->DoCreate();
}

void TApplication::ReportFatal(const std::string& Message)
{
    FFailed = true;
    std::fprintf(stderr, "%s: %s\n", Title.c_str(), Message.c_str());
    std::fflush(stderr);
    if (FDisplayOpen)
        ShowBox(Message);
}

void TApplication::ShowBox(const std::string& Message)
{
    std::string error;
    if (!ShowErrorBox(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", Title, Message, &error))
        std::fprintf(stderr, "%s: the error box could not be shown: %s\n", Title.c_str(), error.c_str());
}

void TApplication::Abandon(const std::string& Message, int ExitCode)
{
    ReportFatal(Message);
    FExitCode = ExitCode;
}

void TApplication::ShowException(const std::exception& E)
{
    std::fprintf(stderr, "%s: %s\n", Title.c_str(), E.what());
    std::fflush(stderr);
    if (FInErrorBox || !FDisplayOpen)
        return;
    FInErrorBox = true;
    ShowBox(E.what());
    FInErrorBox = false;
}

void TApplication::PostQuit()
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = QuitRequestEvent;
    if (SDL_PushEvent(&ev) < 0) {
        // The queue refused it; end the loop directly rather than lose the close.
        FTerminated = true;
    }
}

// Reaches the form's own handlers for the loop below.
struct TFormAccess {
    static void KeyUp(TForm& Form, Word Key, TShiftState Shift) { Form.KeyUp(Key, Shift); }
    static void Paint(TForm& Form) { Form.Paint(); }
    static void PointerTracked(TForm& Form, bool Current)
    {
        if (Form.FWindow)
            Form.FWindow->PointerTracked = Current;
    }
};

namespace {

struct TMainWindowEvents : TWindowEvents {
    TForm& Form;
    bool& Terminated;
    TMainWindowEvents(TForm& form, bool& terminated)
        : Form(form)
        , Terminated(terminated)
    {
    }

    void KeyDown(Word Key, TShiftState Shift) override
    {
        // Alt+F4 is the system's close command where no window manager takes it first.
        if (Key == VK_F4 && Shift == ssAlt)
            Form.Close();
    }
    void KeyUp(Word Key, TShiftState Shift) override { TFormAccess::KeyUp(Form, Key, Shift); }
    void CloseRequest() override { Form.Close(); }
    void Exposed() override { TFormAccess::Paint(Form); }
    void QuitRequest() override { Terminated = true; }
    void PointerTracked(bool Current) override { TFormAccess::PointerTracked(Form, Current); }
};

} // namespace

void TApplication::Run()
{
    if (FFailed || FMainForm == nullptr)
        return;
    // Ended by a signal before it showed (say while a box was up): the close path
    // without showing the window.
    if (EndingSignalArrived()) {
        FMainForm->Close();
        return;
    }
    try {
        FMainForm->Show();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    while (!FTerminated)
        Dispatch();
}

namespace {

// Motion anywhere on the screen matters only while the timer rests; awake, the ticks
// read the pointer anyway, and each raw event would only be one more wake-up.
void WatchMotionWhileResting(TForm::TWindow& Window, bool Resting)
{
    if (Window.X && Window.WatchingMotion != Resting) {
        Window.X->WatchMotion(Resting);
        Window.WatchingMotion = Resting;
    }
}

} // namespace

void TApplication::Dispatch()
{
    TMainWindowEvents events(*FMainForm, FTerminated);

    try {
        // Everything that waits goes first; a tick comes only when nothing else does.
        // One wait a turn: each look at the queue costs the X connection a read.
        std::uint64_t due = 0;
        TTimer* timer = TTimer::NextDue(SDL_GetTicks64(), &due);
        const std::uint64_t now = SDL_GetTicks64();
        const int wait = timer == nullptr ? -1 : due > now ? static_cast<int>(due - now) : 0;
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, wait)) {
            // Any event may give a resting timer work: the pointer moved or entered,
            // the window moved or must be drawn again.
            TTimer::WakeAll(SDL_GetTicks64());
            TranslateEvent(ev, events);
            return;
        }
        const std::uint64_t after = SDL_GetTicks64();
        if (timer && due <= after) {
            timer->Dispatched(after);
            timer->OnTimer(timer);
            WatchMotionWhileResting(*FMainForm->FWindow, timer->Resting());
        }
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

int TApplication::Finish()
{
    const int code = FFailed ? FExitCode : 0;
    if (FMainForm) {
        TForm* form = FMainForm;
        FMainForm = nullptr;
        if (form->OnDestroy) {
            try {
                form->OnDestroy(form);
            } catch (const std::exception& e) {
                ShowException(e);
            }
        }
        delete form;
    }
    if (FDisplayOpen) {
        SetSignalQueue(false);
        SDL_Quit();
        FDisplayOpen = false;
    }
    return code;
}

// --- the pointer --------------------------------------------------------------------

TPoint TMouse::CursorPos() const
{
    if (MainForm == nullptr || MainForm->FWindow == nullptr)
        return PointerPosition(nullptr, nullptr, prScreen, false);
    const TForm::TWindow& window = *MainForm->FWindow;
    return PointerPosition(window.X.get(), window.Window, window.Reach, window.PointerTracked);
}

// --- the screen -------------------------------------------------------------------

TRect ScreenWorkArea()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        RaiseSDL("SDL_GetDisplayUsableBounds");
    return Bounds(usable.x, usable.y, usable.w, usable.h);
}

// --- start-up -----------------------------------------------------------------------

void StartPlatform(int argc, char** argv)
{
    // Both before any thread starts: the box process is a plain fork, and the signals
    // are blocked in every thread that follows.
    StartErrorBoxes();
    WatchEndingSignals();

    // Window titles go to X as text of the locale: make it UTF-8 whatever the
    // environment says, keeping the user's language where it already is UTF-8.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    Application = new TApplication();
    Mouse = new TMouse();
    std::string title = argc > 0 && argv[0] ? argv[0] : "reveal";
    const size_t slash = title.rfind('/');
    if (slash != std::string::npos)
        title.erase(0, slash + 1);
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0)
        title.erase(dot);
    Application->Title = title;
    RegisterExtCtrlsClasses();
}
