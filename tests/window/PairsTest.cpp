// Other pairs than the one the program started with. Files dropped on the window, as a
// file manager drops them: this test is the XDND source (enter, position, drop, the
// selection's text/uri-list, finished). Two files open as the pair, with no arguments
// too; one replaces the picture under the brush; a file that cannot be opened is
// refused in a box and the pair stays. Many pairs, and two folders, stepped through.
#include "WindowFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// The tests feed the program small JPEGs of one flat colour, so the window's centre pixel tells
// which picture is showing and its title tells which pair is loaded. The fixture writes the files,
// starts the program and closes it with F12 afterwards, while DropFiles plays the other side of a
// drop over its own X connection. A finished drop does not mean the new picture is drawn yet, so
// effects are polled for with Eventually.
constexpr int W = 320, H = 240;

std::vector<std::uint8_t> Solid(std::uint8_t R, std::uint8_t G, std::uint8_t B, int Width = W, int Height = H)
{
    const std::uint8_t pixel[3] = {R, G, B};
    return EncodeJpeg(Width, Height, 3, pixel);
}

// True only when the window has the size of a W x H picture and its middle pixel, (160, 120), is
// close to Want. JPEG is lossy, so each channel may be off by 6: for a wanted red of 200, 194 to
// 206 passes.
bool CentreShows(Window Win, Rgb Want)
{
    const Screenshot shot = Capture(Win);
    if (shot.width != W || shot.height != H)
        return false;
    const Rgb got = shot.At(W / 2, H / 2);
    return std::abs(got.r - Want.r) <= 6 && std::abs(got.g - Want.g) <= 6 && std::abs(got.b - Want.b) <= 6;
}

// Drops Files on Target as an XDND source of version 5 would; false, with Why, when
// the target did not take part.
bool DropFiles(Window Target, const std::vector<std::string>& Files, std::string* Why)
{
    // A connection of its own keeps the source's events in a separate queue, so the loop below can
    // read and discard them without taking events from the fixture's connection.
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) {
        *Why = "no display";
        return false;
    }
    auto atom = [&](const char* Name) { return XInternAtom(x, Name, False); };
    const Atom selection = atom("XdndSelection"), uriList = atom("text/uri-list");
    const Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    // The source must own XdndSelection before the drop, because the target fetches the file list
    // by asking the selection's owner for it.
    XSetSelectionOwner(x, selection, source, CurrentTime);
    auto send = [&](const char* Type, long L1, long L2, long L3, long L4) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = Target;
        ev.xclient.message_type = atom(Type);
        ev.xclient.format = 32;
        // In the messages a source sends, the first of the five longs names the source window,
        // which is where the target sends its answers.
        ev.xclient.data.l[0] = long(source);
        ev.xclient.data.l[1] = L1;
        ev.xclient.data.l[2] = L2;
        ev.xclient.data.l[3] = L3;
        ev.xclient.data.l[4] = L4;
        XSendEvent(x, Target, False, NoEventMask, &ev);
        XFlush(x);
    };
    std::string uris;
    for (const std::string& file : Files)
        uris += "file://" + file + "\r\n";
    // Waits for a message of Type to the source, answering the selection meanwhile.
    auto await = [&](const char* Type) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience);
        while (std::chrono::steady_clock::now() < end) {
            // XNextEvent blocks when the queue is empty, so it is called only once something is
            // pending; otherwise a silent target would hold the test past the deadline.
            if (XPending(x) == 0) {
                usleep(10000);
                continue;
            }
            XEvent ev;
            XNextEvent(x, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == atom(Type))
                return true;
            // The target may ask for the list while the source waits for either reply, so requests
            // are served inside the wait. The data goes into the property the requestor named, and
            // the SelectionNotify then tells it that the data is there.
            if (ev.type == SelectionRequest) {
                const XSelectionRequestEvent& r = ev.xselectionrequest;
                XChangeProperty(x, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                reply.xselection.time = r.time;
                XSendEvent(x, r.requestor, False, NoEventMask, &reply);
                XFlush(x);
            }
        }
        return false;
    };
    int left = 0, top = 0;
    ClientOrigin(Target, &left, &top);
    // The top byte of the second long is the protocol version, hence 5 << 24. Its lowest bit stays
    // 0, meaning that the offered types fit in the three longs that follow; here there is one,
    // text/uri-list.
    send("XdndEnter", 5L << 24, long(uriList), None, None);
    // XDND wants root coordinates packed as x << 16 | y. For a window at (800, 420) the point is
    // its centre, (960, 540), sent as 960 * 65536 + 540 = 62915100.
    send("XdndPosition", 0, long(left + W / 2) << 16 | long(top + H / 2), CurrentTime, long(atom("XdndActionCopy")));
    bool done = await("XdndStatus");
    if (!done)
        *Why = "no XdndStatus";
    // The drop may follow only after the target has answered the position, so a missing status
    // ends the exchange here.
    if (done) {
        send("XdndDrop", 0, CurrentTime, 0, 0);
        done = await("XdndFinished");
        if (!done)
            *Why = "no XdndFinished";
    }
    // The source window goes last: destroying it gives up the selection, and the target could no
    // longer fetch the list.
    XDestroyWindow(x, source);
    XCloseDisplay(x);
    return done;
}

struct Pairs : WindowTest {
    std::string dir;
    std::unique_ptr<Program> program;
    Window w = 0;

    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = testing::TempDir() + "drop-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(WriteBytes(dir + "red.jpg", Solid(200, 40, 40)));
        ASSERT_TRUE(WriteBytes(dir + "blue.jpg", Solid(40, 40, 200)));
        ASSERT_TRUE(WriteBytes(dir + "green.jpg", Solid(40, 200, 40)));
        ASSERT_TRUE(WriteBytes(dir + "empty.jpg", {}));
    }
    void Start(const std::vector<std::string>& Args)
    {
        MovePointer(0, 0);
        program = std::make_unique<Program>(REVEAL_EXE, Args);
        w = program->FindWindow(Patience);
        ASSERT_NE(w, 0u) << program->Stderr();
    }
    void TearDown() override
    {
        // Closing needs a live window, so it is skipped when none was found or when a fatal
        // failure leaves the program's state unknown.
        if (program && w != 0 && !HasFatalFailure())
            CloseWithF12(*program, w);
        std::filesystem::remove_all(dir);
    }
};

} // namespace

TEST_F(Pairs, TwoFilesOpenAsThePairWithNoArguments)
{
    Start({});
    std::string why;
    ASSERT_TRUE(DropFiles(w, {dir + "green.jpg", dir + "blue.jpg"}, &why)) << why;
    // Green at the centre shows that the first file dropped became the first picture of the pair.
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {40, 200, 40}); })) << program->Stderr();
    EXPECT_TRUE(Eventually(Patience, [&] {
        return WindowTitle(w, "_NET_WM_NAME") == "green.jpg \u27F7 blue.jpg \u2014 fit \u2014 reveal";
    }));
}

TEST_F(Pairs, OneFileReplacesThePictureUnderTheBrush)
{
    Start({dir + "red.jpg", dir + "blue.jpg"});
    std::string why;
    ASSERT_TRUE(DropFiles(w, {dir + "green.jpg"}, &why)) << why;
    EXPECT_TRUE(Eventually(Patience, [&] {
        return WindowTitle(w, "_NET_WM_NAME") == "red.jpg \u27F7 green.jpg \u2014 fit \u2014 reveal";
    }));
    // Red is the first picture and still fills the centre; only the second name in the title has
    // changed, from blue.jpg to green.jpg.
    EXPECT_TRUE(CentreShows(w, {200, 40, 40}));
    EXPECT_EQ(program->Stderr(), "");
}

// A pair of another size: the window takes its size and is centred on the screen again.
TEST_F(Pairs, APairOfAnotherSizeIsFittedAndCentredAgain)
{
    ASSERT_TRUE(WriteBytes(dir + "wide-a.jpg", Solid(200, 40, 40, 480, 160)));
    ASSERT_TRUE(WriteBytes(dir + "wide-b.jpg", Solid(40, 40, 200, 480, 160)));
    Start({dir + "red.jpg", dir + "blue.jpg"});
    std::string why;
    ASSERT_TRUE(DropFiles(w, {dir + "wide-a.jpg", dir + "wide-b.jpg"}, &why)) << why;
    EXPECT_TRUE(Eventually(Patience, [&] {
        const Screenshot shot = Capture(w);
        return shot.width == 480 && shot.height == 160;
    }));
    int x = 0, y = 0;
    // The position is polled apart from the size, as the move may come after the resize. The
    // expected origin is (1920 - 480) / 2 = 720 across and (1080 - 160) / 2 = 460 down.
    EXPECT_TRUE(Eventually(Patience,
                           [&] {
                               ClientOrigin(w, &x, &y);
                               return x == (1920 - 480) / 2 && y == (1080 - 160) / 2;
                           }))
        << "client origin " << x << ", " << y;
}

TEST_F(Pairs, AFileThatCannotBeOpenedIsRefusedAndThePairStays)
{
    Start({dir + "red.jpg", dir + "blue.jpg"});
    std::string why;
    ASSERT_TRUE(DropFiles(w, {dir + "empty.jpg"}, &why)) << why;
    const std::string line = "reveal: " + dir + "empty.jpg: is empty\n";
    // Comparing the whole of stderr also rules out a second line. Once the line is there the
    // refusal has been handled, so the title and picture below are checked against the old pair.
    EXPECT_TRUE(Eventually(Patience, [&] { return program->Stderr() == line; })) << program->Stderr();
    const Window box = FindWindowByName("reveal", Patience);
    EXPECT_NE(box, 0u);
    EXPECT_EQ(WindowTitle(w, "_NET_WM_NAME"), "red.jpg \u27F7 blue.jpg \u2014 fit \u2014 reveal");
    EXPECT_TRUE(CentreShows(w, {200, 40, 40}));
    if (box != 0)
        SendCloseRequest(box);
}

// Three pairs given, the second of them damaged: PageDown and PageUp step through them,
// the damaged one said in the title and on stderr while the pair shown stays, and End
// and Home go to the last and the first. Folders pair their pictures by name.
TEST_F(Pairs, PageKeysStepThroughThePairs)
{
    // Arguments pair up in order: red with blue, empty with blue, green with red.
    Start({dir + "red.jpg", dir + "blue.jpg", dir + "empty.jpg", dir + "blue.jpg", dir + "green.jpg", dir + "red.jpg"});
    auto titled = [&](const std::string& Title) {
        return Eventually(Patience,
                          [&] { return WindowTitle(w, "_NET_WM_NAME") == Title + " \u2014 fit \u2014 reveal"; });
    };
    EXPECT_TRUE(titled("1/3 \u2014 red.jpg \u27F7 blue.jpg"));
    // Next and Prior are X's names for the PageDown and PageUp keys.
    Xdotool("key --window " + std::to_string(w) + " Next");
    EXPECT_TRUE(titled("2/3 \u2014 " + dir + "empty.jpg: is empty"));
    EXPECT_TRUE(CentreShows(w, {200, 40, 40}));
    // The step counts from the damaged pair, although the first pair is still on screen, so this
    // reaches 3/3.
    Xdotool("key --window " + std::to_string(w) + " Next");
    EXPECT_TRUE(titled("3/3 \u2014 green.jpg \u27F7 red.jpg"));
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {40, 200, 40}); }));
    Xdotool("key --window " + std::to_string(w) + " Home");
    EXPECT_TRUE(titled("1/3 \u2014 red.jpg \u27F7 blue.jpg"));
    Xdotool("key --window " + std::to_string(w) + " End");
    EXPECT_TRUE(titled("3/3 \u2014 green.jpg \u27F7 red.jpg"));
    Xdotool("key --window " + std::to_string(w) + " Prior");
    EXPECT_TRUE(titled("2/3 \u2014 " + dir + "empty.jpg: is empty"));
    // The damaged pair was visited twice, once from each side, and each visit reports it anew.
    EXPECT_EQ(program->Stderr(), "reveal: " + dir + "empty.jpg: is empty\nreveal: " + dir + "empty.jpg: is empty\n");
}

TEST_F(Pairs, TwoFoldersPairTheirPicturesByName)
{
    std::filesystem::create_directories(dir + "before");
    std::filesystem::create_directories(dir + "after");
    ASSERT_TRUE(WriteBytes(dir + "before/lake.jpg", Solid(200, 40, 40)));
    ASSERT_TRUE(WriteBytes(dir + "after/lake.jpg", Solid(40, 40, 200)));
    ASSERT_TRUE(WriteBytes(dir + "before/hill.jpg", Solid(40, 200, 40)));
    ASSERT_TRUE(WriteBytes(dir + "after/hill.jpg", Solid(40, 40, 200)));
    // This one has no namesake in the other folder, so it is reported on stderr and left out of
    // the count: the title says 1/2, not 1/3.
    ASSERT_TRUE(WriteBytes(dir + "before/alone.jpg", Solid(40, 40, 200)));
    Start({dir + "before", dir + "after"});
    EXPECT_TRUE(Eventually(Patience, [&] {
        return WindowTitle(w, "_NET_WM_NAME") == "1/2 \u2014 hill.jpg \u27F7 hill.jpg \u2014 fit \u2014 reveal";
    }));
    // Only before/hill.jpg is green, so this colour shows that the first folder supplies the first
    // picture.
    EXPECT_TRUE(Eventually(Patience, [&] { return CentreShows(w, {40, 200, 40}); }));
    EXPECT_EQ(program->Stderr(), "reveal: " + dir + "before/alone.jpg: has no partner in the other folder\n");
}
