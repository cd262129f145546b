#include "platform/window/Application.h"

#include "platform/core/BoxText.h"
#include "platform/core/ExtCtrls.h"
#include "platform/core/FormReader.h"
#include "platform/window/ErrorBox.h"
#include "platform/window/FormEvents.h"
#include "platform/window/FormWindow.h"
#include "platform/window/PointerPosition.h"
#include "platform/window/Signals.h"
#include "platform/window/VideoDriver.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <vector>

TApplication* Application = nullptr;
TMouse* Mouse = nullptr;

namespace {

std::uint32_t TerminateEvent = 0;
// Wakes the loop for the calls other threads have queued.
std::uint32_t QueuedCallEvent = 0;

std::mutex QueueLock;
std::vector<std::function<void()>> Queued;

} // namespace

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
    ChooseVideoDriver(Title);
    InstallXErrorHandlers(Title);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ReportFatal(Format("Cannot open a display: %s", SDL_GetError()));
        return;
    }
    FDisplayOpen = true;
    SetSignalQueue(true);
    TerminateEvent = SDL_RegisterEvents(2);
    if (TerminateEvent == static_cast<std::uint32_t>(-1)) {
        ReportFatal(Format("SDL_RegisterEvents failed: %s", SDL_GetError()));
        return;
    }
    QueuedCallEvent = TerminateEvent + 1;
    ReadScreenDepth();
}

void TApplication::AfterConstruction(TForm* Form)
{
    if (FMainForm == nullptr) {
        FMainForm = Form;
        Form->SetCloseRequest([this] { PostTerminate(); });
    }
    try {
        Form->DoCreate();
    } catch (const std::exception& e) {
        ShowException(e);
    }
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
    // stderr has had the message whole; the box gets it readable.
    const std::string text = BoxText(Message);
    if (ShowErrorBox(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", Title, text, &error))
        return;
    // Without the box process the box is shown here, where a signal cannot close it.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), text.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: the error box could not be shown: %s; %s\n", Title.c_str(), error.c_str(),
                     SDL_GetError());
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

void TApplication::PostTerminate()
{
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = TerminateEvent;
    if (SDL_PushEvent(&ev) < 0) {
        // The queue refused it; end the loop directly rather than lose the close.
        FTerminated = true;
    }
}

void TApplication::Queue(std::function<void()> Proc)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(QueueLock);
        first = Queued.empty();
        Queued.push_back(std::move(Proc));
    }
    if (!first)
        return;
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = QueuedCallEvent;
    // A full queue of events is read on the loop's next turn; the call is run then by
    // the next one that gets through, or with the next tick.
    (void)SDL_PushEvent(&ev);
}

void TApplication::RunQueued()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> hold(QueueLock);
        calls.swap(Queued);
    }
    for (auto& call : calls)
        call();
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
void WatchMotionWhileResting(TFormWindow& Window, bool Resting)
{
    if (Window.X && Window.WatchingMotion != Resting) {
        Window.X->WatchMotion(Resting);
        Window.WatchingMotion = Resting;
    }
}

} // namespace

void TApplication::Dispatch()
{
    try {
        // Everything that waits goes first; a tick comes only when nothing else does.
        // One wait a turn: each look at the queue costs the X connection a read.
        std::uint64_t due = 0;
        TTimer* timer = TTimer::NextDue(SDL_GetTicks64(), &due);
        const std::uint64_t now = SDL_GetTicks64();
        const int wait = timer == nullptr ? -1 : due > now ? static_cast<int>(due - now) : 0;
        SDL_Event ev;
        const bool event = SDL_WaitEventTimeout(&ev, wait) != 0;
        // SDL's Wayland driver takes a new output scale into the window's pixel size
        // without an event: looked for at every turn, a resting one included.
        FMainForm->CheckScale();
        if (event) {
            // Any event may give a resting timer work: the pointer moved or entered,
            // the window moved or must be drawn again.
            TTimer::WakeAll(SDL_GetTicks64());
            if (ev.type == TerminateEvent)
                FTerminated = true;
            else if (ev.type == QueuedCallEvent)
                RunQueued();
            else
                TranslateEvent(ev, *FMainForm);
            return;
        }
        const std::uint64_t after = SDL_GetTicks64();
        if (timer && due <= after) {
            RunQueued();
            timer->Dispatched(after);
            timer->OnTimer(timer);
            WatchMotionWhileResting(*FMainForm->Window(), timer->Resting());
        }
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

int TApplication::Finish()
{
    const int code = FFailed ? FExitCode : 0;
    {
        std::lock_guard<std::mutex> hold(QueueLock);
        Queued.clear();
    }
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
    StopWatchingSignals();
    return code;
}

// --- the pointer -------------------------------------------------------------------

TPoint TMouse::CursorPos() const
{
    const TForm* form = Application != nullptr ? Application->MainForm() : nullptr;
    return PointerScreenPosition(form != nullptr ? form->Window() : nullptr);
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
