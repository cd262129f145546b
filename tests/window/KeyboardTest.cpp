// Keys and the ways of closing: F12 on release only, other keys and F12 elsewhere
// ignored, a close request and Alt+F4 with and without a window manager.
#include "WindowFixture.h"

#include <string>

// Each test starts the real program, sends it keys or close requests, and judges the result in one
// of two ways. An exit with status 0 within Patience shows that it closed, while an answer to a
// pointer move shows that it is still running. A closed program cannot be reused, so every way of
// closing gets a program of its own.
TEST_F(WindowTest, F12HeldDoesNothingUntilReleased)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    const std::string id = std::to_string(w);
    Xdotool("keydown --window " + id + " F12");
    int code = -1;
    // This has to sit between keydown and keyup: the release ends the program, so only here can
    // the press alone be seen to have no effect.
    EXPECT_TRUE(AnswersAMove(*program, w, 255, 142)) << "closed on F12 pressed";
    Xdotool("keyup --window " + id + " F12");
    ASSERT_TRUE(program->WaitExit(Patience, &code));
    EXPECT_EQ(code, 0);
}

TEST_F(WindowTest, F12ReleasedWithModifiersCloses)
{
    for (const char* modifier : {"shift", "ctrl", "alt"}) {
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        // Without --window, xdotool types into whichever window has the focus, so the focus must
        // be set before the key is sent.
        Focus(w);
        Xdotool(std::string("key ") + modifier + "+F12");
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << modifier << "+F12 did not close";
        EXPECT_EQ(code, 0) << modifier;
    }
}

TEST_F(WindowTest, OtherKeysAndF12ElsewhereDoNothing)
{
    Window w = 0;
    auto program = Start(&w);
    ASSERT_NE(w, 0u);
    Focus(w);
    Xdotool("key F11 Escape Return a space F4 ctrl+F4 shift+F1");
    EXPECT_TRUE(AnswersAMove(*program, w, 100, 142)) << "another key closed the window";

    // Another window takes the focus; F12 released there is not ours.
    const Window other = CreateCover(0, 0, 100, 100);
    Focus(other);
    Xdotool("key F12");
    EXPECT_TRUE(AnswersAMove(*program, w, 400, 142)) << "F12 released in another window closed it";
    DestroyWindow(other);
    // F12 still closes the window here, so the keys ignored above did not leave the program deaf
    // to it.
    CloseWithF12(*program, w);
}

TEST_F(WindowTest, CloseRequestAndAltF4EndTheProgram)
{
    {
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        SendCloseRequest(w);
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << "WM_DELETE_WINDOW without a window manager";
        EXPECT_EQ(code, 0);
    }
    {
        // With no window manager to take it, Alt+F4 reaches the window itself.
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        Focus(w);
        Xdotool("key alt+F4");
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << "Alt+F4 without a window manager";
        EXPECT_EQ(code, 0);
    }
}

TEST_F(WindowTest, UnderAWindowManagerAltF4AndCloseEndTheProgram)
{
    WindowManager wm;
    ASSERT_TRUE(wm.Running());
    for (bool altF4 : {true, false}) {
        Window w = 0;
        auto program = Start(&w);
        ASSERT_NE(w, 0u);
        // The key goes to the focused window, so sending Alt+F4 before the window manager has
        // handed over the focus would miss the program.
        ASSERT_TRUE(Eventually(Patience, [&] {
            Window focus;
            int revert;
            XGetInputFocus(XvfbEnvironment::X(), &focus, &revert);
            return focus == w;
        })) << "openbox gives a new window the focus";
        if (altF4)
            Xdotool("key alt+F4");
        else
            SendCloseRequest(w);
        int code = -1;
        ASSERT_TRUE(program->WaitExit(Patience, &code)) << (altF4 ? "Alt+F4" : "close request");
        EXPECT_EQ(code, 0) << program->Stderr();
    }
}
