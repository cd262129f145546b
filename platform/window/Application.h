// The application object: the display, the main window's construction from its stored
// description, the event loop, error boxes and teardown; and the pointer as the program
// asks for it (Mouse).
#pragma once

#include "platform/window/Forms.h"

#include <functional>
#include <string>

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
