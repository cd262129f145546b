#include "Forms.h"

#include "ExtCtrls.h"
#include "FormReader.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include <cctype>
#include <cstdlib>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

TApplication* Application = nullptr;
TMouse* Mouse = nullptr;

namespace {

[[noreturn]] void RaiseSDL(const char* what)
{
    throw EWin32Error(Format("%s failed: %s", what, SDL_GetError()));
}

std::uint32_t QuitRequestEvent = 0;
TForm* MainForm = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
XErrorHandler PreviousXErrorHandler = nullptr;

// SDL wakes its event wait by sending an event to the window that waited last, on a
// connection of its own; when that window has just been destroyed the server answers
// BadWindow, which Xlib's default handler turns into exit(1). That one error is
// harmless and dropped; every other goes on to the handler before ours.
int XErrorFilter(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return PreviousXErrorHandler ? PreviousXErrorHandler(display, error) : 0;
}

// The X server went away (or the connection broke): nothing can be shown any more,
// so say so plainly and end; Xlib ends the process if this returns.
int XConnectionLost(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the display; ending\n",
                 Application ? Application->Title.c_str() : "reveal");
    std::fflush(stderr);
    std::_Exit(2);
}
#endif

} // namespace

struct TForm::TWindow {
    SDL_Window* Window = nullptr;
    // The window's X connection, when the video driver is X11: the pointer is asked
    // for there, because SDL's own mouse state is cached and can go stale.
    void* XDisplay = nullptr;
    unsigned long XWindow = 0;

    ~TWindow()
    {
        if (Window)
            SDL_DestroyWindow(Window);
    }
};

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
    virtual ~TWindowEvents() = default;
};

void TranslateEvent(const SDL_Event& ev, TWindowEvents& to)
{
    switch (ev.type) {
    case SDL_KEYDOWN: to.KeyDown(VirtualKey(ev.key.keysym.sym), ShiftState(ev.key.keysym.mod)); break;
    case SDL_KEYUP: to.KeyUp(VirtualKey(ev.key.keysym.sym), ShiftState(ev.key.keysym.mod)); break;
    case SDL_QUIT: to.CloseRequest(); break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
            to.CloseRequest();
        else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
            to.Exposed();
        break;
    default:
        if (ev.type == QuitRequestEvent)
            to.QuitRequest();
        break;
    }
}

} // namespace

// --- the window's canvas ------------------------------------------------------------

class TFormCanvas : public TCanvas {
public:
    explicit TFormCanvas(TForm& Form)
        : FForm(Form)
    {
    }

    void FillRect(const TRect& Rect) override
    {
        SDL_Surface* surface = Surface();
        const SDL_Rect r{Rect.Left, Rect.Top, Rect.Width(), Rect.Height()};
        const Uint32 colour = SDL_MapRGB(surface->format, Byte(GetRValue(Brush.Color)), Byte(GetGValue(Brush.Color)),
                                         Byte(GetBValue(Brush.Color)));
        if (SDL_FillRect(surface, &r, colour) != 0)
            RaiseSDL("SDL_FillRect");
        Update();
    }

    void Ellipse(const TRect&) override
    {
        throw EInvalidGraphicOperation("Ellipses are drawn on bitmaps only, not on a window");
    }

    // A pf32bit bitmap is blue, green, red, x in memory, which is what the window
    // surface holds on a 24-bit X visual: rows are copied as they are. Drawing the
    // bitmap drawn last again copies and presents only the rows modified since, and
    // nothing at all when none were; after a repaint request or a new surface the
    // whole bitmap is drawn.
    void Draw(int X, int Y, TBitmap* Source) override
    {
        if (Source == nullptr || Source->Empty())
            return;
        SDL_Surface* surface = Surface();
        int top = 0, bottom = Source->Height();
        const bool whole = FForm.FRepaintPending || Source != FLastSource || surface != FLastSurface ||
                           surface->w != FLastSurfaceW || surface->h != FLastSurfaceH || X != 0 || Y != 0;
        if (!whole && !Source->ModifiedRows(&top, &bottom))
            return;
        if (Source->PixelFormat() == pf32bit && surface->format->format == SDL_PIXELFORMAT_RGB888 && X == 0 && Y == 0) {
            CopyRows(surface, *Source, top, bottom);
            const SDL_Rect rows{0, top, Min(surface->w, Source->Width()), Min(bottom, surface->h) - top};
            if (rows.h > 0 && SDL_UpdateWindowSurfaceRects(FForm.FWindow->Window, &rows, 1) != 0)
                RaiseSDL("SDL_UpdateWindowSurfaceRects");
        } else {
            Blit(surface, X, Y, *Source);
            Update();
        }
        Source->ClearModified();
        FLastSource = Source;
        FLastSurface = surface;
        FLastSurfaceW = surface->w;
        FLastSurfaceH = surface->h;
        FForm.FRepaintPending = false;
    }

private:
    SDL_Surface* Surface()
    {
        SDL_Surface* surface = SDL_GetWindowSurface(FForm.FWindow->Window);
        if (surface == nullptr)
            RaiseSDL("SDL_GetWindowSurface");
        return surface;
    }

    void Update()
    {
        if (SDL_UpdateWindowSurface(FForm.FWindow->Window) != 0)
            RaiseSDL("SDL_UpdateWindowSurface");
    }

    static void CopyRows(SDL_Surface* surface, const TBitmap& source, int top, int bottom)
    {
        const int rows = Min(surface->h, bottom);
        const size_t bytes = size_t(Min(surface->w, source.Width())) * 4;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            RaiseSDL("SDL_LockSurface");
        auto* to = static_cast<Byte*>(surface->pixels);
        for (int y = top; y < rows; ++y)
            std::memcpy(to + size_t(y) * size_t(surface->pitch), source.ScanLine(y), bytes);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    }

    static void Blit(SDL_Surface* surface, int X, int Y, const TBitmap& source)
    {
        TBitmap wide;
        const TBitmap* from = &source;
        if (source.PixelFormat() == pf8bit) {
            wide.Assign(const_cast<TBitmap*>(&source));
            wide.SetPixelFormat(pf32bit);
            from = &wide;
        }
        const Uint32 format = from->PixelFormat() == pf32bit ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_BGR24;
        SDL_Surface* view =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Byte*>(from->ScanLine(0)), from->Width(), from->Height(),
                                               8 * BytesPerPixel(from->PixelFormat()), from->Stride(), format);
        if (view == nullptr)
            RaiseSDL("SDL_CreateRGBSurfaceWithFormatFrom");
        SDL_Rect at{X, Y, from->Width(), from->Height()};
        const int rc = SDL_BlitSurface(view, nullptr, surface, &at);
        SDL_FreeSurface(view);
        if (rc != 0)
            RaiseSDL("SDL_BlitSurface");
    }

    TForm& FForm;
    const TBitmap* FLastSource = nullptr;
    const SDL_Surface* FLastSurface = nullptr;
    int FLastSurfaceW = 0, FLastSurfaceH = 0;
};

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

void TForm::ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root)
{
    auto integer = [&]() {
        if (Value.Type != TValue::Kind::Integer)
            PropertyError(Property, "an integer was expected");
        return static_cast<int>(Value.Integer);
    };
    auto ident = [&]() -> const std::string& {
        if (Value.Type != TValue::Kind::Ident)
            PropertyError(Property, "an identifier was expected");
        return Value.Text;
    };
    if (Property == "Left")
        Left = integer();
    else if (Property == "Top")
        Top = integer();
    else if (Property == "ClientWidth")
        FClientWidth = integer();
    else if (Property == "ClientHeight")
        FClientHeight = integer();
    else if (Property == "Caption") {
        if (Value.Type != TValue::Kind::String)
            PropertyError(Property, "a string was expected");
        Caption = Value.Text;
    } else if (Property == "Color") {
        if (Value.Type == TValue::Kind::Integer)
            Color = static_cast<TColor>(Value.Integer);
        else if (ident() == "clBtnFace")
            Color = clBtnFace;
        else if (Value.Text == "clBlack")
            Color = clBlack;
        else if (Value.Text == "clWhite")
            Color = clWhite;
        else
            PropertyError(Property, "unknown colour");
    } else if (Property == "BorderStyle") {
        const std::string& v = ident();
        if (v == "bsDialog")
            BorderStyle = bsDialog;
        else if (v == "bsSingle")
            BorderStyle = bsSingle;
        else if (v == "bsSizeable")
            BorderStyle = bsSizeable;
        else if (v == "bsNone")
            BorderStyle = bsNone;
        else
            PropertyError(Property, "unknown border style");
    } else if (Property == "Position") {
        const std::string& v = ident();
        if (v == "poScreenCenter")
            Position = poScreenCenter;
        else if (v == "poDesigned")
            Position = poDesigned;
        else
            PropertyError(Property, "unknown position");
    } else if (Property == "OldCreateOrder") {
        if (Value.Type != TValue::Kind::Boolean)
            PropertyError(Property, "True or False was expected");
        OldCreateOrder = Value.Integer != 0;
    } else if (Property == "OnCreate")
        OnCreate = BindEvent<TNotifyEvent>(Property, Value, Root);
    else if (Property == "OnShow")
        OnShow = BindEvent<TNotifyEvent>(Property, Value, Root);
    else if (Property == "OnDestroy")
        OnDestroy = BindEvent<TNotifyEvent>(Property, Value, Root);
    else if (Property == "OnClose")
        OnClose = BindEvent<TCloseEvent>(Property, Value, Root);
    else if (Property == "OnKeyUp")
        OnKeyUp = BindEvent<TKeyEvent>(Property, Value, Root);
    else
        TComponent::ReadProperty(Property, Value, Root);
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
    SetIcon();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(FWindow->Window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        FWindow->XDisplay = info.info.x11.display;
        FWindow->XWindow = info.info.x11.window;
    }
#endif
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
        FCanvas = std::make_unique<TFormCanvas>(*this);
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

void TForm::DoCreate()
{
    if (!OnCreate)
        return;
    try {
        OnCreate(this);
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
}

namespace {

bool WindowManagerRunning(void* XDisplay)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (XDisplay == nullptr)
        return false;
    auto* display = static_cast<Display*>(XDisplay);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const bool running = check != 0 &&
                         XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         items == 1;
    if (data)
        XFree(data);
    return running;
#else
    (void)XDisplay;
    return false;
#endif
}

} // namespace

// A window manager frames a window a moment after it is mapped; until it has said
// how wide the frame is, the whole window cannot be centred. Without a window manager
// there is no frame to wait for.
void TForm::WaitForFrame(SDL_Window* Window, int* Top, int* Left, int* Bottom, int* Right)
{
    const bool framed = WindowManagerRunning(FWindow->XDisplay);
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

// Centres the whole window, frame included, on the primary display, for a frame of
// the given widths.
void TForm::Centre(int Top, int LeftFrame, int Bottom, int RightFrame)
{
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(0, &screen) != 0)
        RaiseSDL("SDL_GetDisplayBounds");
    const int outerW = FClientWidth + LeftFrame + RightFrame, outerH = FClientHeight + Top + Bottom;
    Left = Max((screen.w - outerW) / 2, 0);
    this->Top = Max((screen.h - outerH) / 2, 0);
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
    if (FDisplayOpen)
        SDL_Quit();
}

void TApplication::Initialize()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A desktop program needs a desktop: without one SDL would fall back to drawing
    // off screen, and nobody would see the window. SDL_VIDEODRIVER still overrides.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
#if defined(SDL_VIDEO_DRIVER_X11)
    // Before SDL starts: SDL chains to the handler it finds, and puts it back when it
    // closes its connections, which is when the late error tends to arrive.
    PreviousXErrorHandler = XSetErrorHandler(XErrorFilter);
    XSetIOErrorHandler(XConnectionLost);
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ReportFatal(Format("Cannot open a display: %s", SDL_GetError()));
        return;
    }
    FDisplayOpen = true;
    QuitRequestEvent = SDL_RegisterEvents(1);
    if (QuitRequestEvent == static_cast<std::uint32_t>(-1)) {
        ReportFatal(Format("SDL_RegisterEvents failed: %s", SDL_GetError()));
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        ScreenBitsPerPixel = SDL_BITSPERPIXEL(mode.format);
}

bool TApplication::ConstructForm(TForm* Form)
{
    try {
        std::string resource = Form->ClassName();
        for (char& c : resource)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const TResource stream = FindResource(resource.c_str());
        ReadComponentStream(*Form, stream.Data, stream.Size);
        Form->CreateWindow();
        return true;
    } catch (const std::exception& e) {
        delete Form;
        ReportFatal(e.what());
        return false;
    }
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
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), Message.c_str(), nullptr);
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
    SDL_Window* owner = MainForm && MainForm->FWindow && MainForm->FShown ? MainForm->FWindow->Window : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), E.what(), owner) != 0)
        std::fprintf(stderr, "%s: the error box could not be shown: %s\n", Title.c_str(), SDL_GetError());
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
};

} // namespace

void TApplication::Run()
{
    if (FFailed || FMainForm == nullptr)
        return;
    try {
        FMainForm->Show();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    while (!FTerminated)
        Dispatch();
}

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
            TranslateEvent(ev, events);
            return;
        }
        const std::uint64_t after = SDL_GetTicks64();
        if (timer && due <= after) {
            timer->Dispatched(after);
            timer->OnTimer(timer);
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
        SDL_Quit();
        FDisplayOpen = false;
    }
    return code;
}

// --- the pointer --------------------------------------------------------------------

TPoint TMouse::CursorPos() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (MainForm && MainForm->FWindow && MainForm->FWindow->XDisplay) {
        auto* display = static_cast<Display*>(MainForm->FWindow->XDisplay);
        ::Window root, child;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
            throw EWin32Error("XQueryPointer failed: the pointer is on another screen");
        return {rootX, rootY};
    }
#endif
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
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

std::string AnsiToUtf8(const std::string& Text)
{
    iconv_t cd = iconv_open("UTF-8", "CP949");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Text;
    std::string in = Text, out(Text.size() * 3 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // An invalid byte: show it as '?' and go on after it.
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

void StartPlatform(int argc, char** argv)
{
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
