// The pair the window shows, without a window: opened, decoded at full resolution in
// the background, told to stop, replaced.
#include "app/Controls.h"
#include "app/FileWatch.h"
#include "app/PairView.h"
#include "app/PictureFiles.h"
#include "platform/window/Forms.h"
#include "pictures/FormatList.h"
#include "tests/TestFiles.h"
#include "tests/TestLoop.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// A picture of StoredRows rows whose background decode (the one that can be told to
// stop) can be watched: it hands its rows over a millisecond each, counts them in Rows,
// and stops when the sink refuses one (as libjpeg does). FailsWhole fails it there,
// while its fitted decode works.
class TWatchedGraphic : public TFileGraphic {
public:
    static constexpr int Side = 64;
    int StoredRows = Side;
    const char* ClassName() const override { return "TWatchedGraphic"; }
    bool FailsWhole = false;
    std::shared_ptr<std::atomic<int>> Rows = std::make_shared<std::atomic<int>>(0);

protected:
    TPictureInfo ReadInfo(const TBytes&) const override
    {
        TPictureInfo info;
        info.Width = Side;
        info.Height = StoredRows;
        return info;
    }
    TPictureScale Decode(TBitmapSink& Sink, TPictureScale Scale) const override
    {
        if (FailsWhole && Sink.Stop != nullptr)
            throw EPictureData("TEST error: damaged past the fitted rows");
        if (!Sink.Start(Side, StoredRows, pf32bit))
            Sink.Fail("TEST");
        for (int y = 0; y < StoredRows; ++y) {
            std::uint8_t* row = Sink.RowAddress(y);
            if (!Sink.Failure.empty())
                Sink.Fail("TEST");
            std::memset(row, 100, size_t(Side) * 4);
            if (Sink.Stop != nullptr) {
                ++*Rows;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return Scale;
    }
};

std::unique_ptr<TWatchedGraphic> Watched(int Rows = TWatchedGraphic::Side, bool FailsWhole = false)
{
    auto graphic = std::make_unique<TWatchedGraphic>();
    graphic->StoredRows = Rows;
    graphic->FailsWhole = FailsWhole;
    graphic->LoadFromBytes(Shared(std::vector<std::uint8_t>(16, 0)));
    return graphic;
}

// A pair of watched pictures as the window would hold it, fitted at full size; Whole:
// as the fitted decode of a format that decodes whole hands them on, already whole.
std::unique_ptr<TPairView> WatchedPair(std::unique_ptr<TWatchedGraphic> A, std::unique_ptr<TWatchedGraphic> B,
                                       bool Whole = false)
{
    TPairFiles files;
    files.NameA = "a.test";
    files.NameB = "b.test";
    auto fittedA = std::make_unique<TBitmap>(), fittedB = std::make_unique<TBitmap>();
    A->DecodeInto(*fittedA, {});
    B->DecodeInto(*fittedB, {});
    fittedA->SetPixelFormat(pf32bit);
    fittedB->SetPixelFormat(pf32bit);
    if (Whole) {
        files.WholeA = std::make_unique<TBitmap>();
        files.WholeA->Assign(fittedA.get());
        files.WholeB = std::make_unique<TBitmap>();
        files.WholeB->Assign(fittedB.get());
    }
    files.A = std::move(A);
    files.B = std::move(B);
    return std::make_unique<TPairView>(std::move(files), std::move(fittedA), std::move(fittedB));
}

struct EndCase {
    const char* name;
    bool failsA, failsB;
    // The one line on stderr; empty for none.
    const char* said;
    TFullState state;
    // REVEAL_MEMORY_AVAILABLE, when set.
    const char* memory = nullptr;
};
std::ostream& operator<<(std::ostream& os, const EndCase& c)
{
    return os << c.name;
}
struct FullResolutionEnds : ::testing::TestWithParam<EndCase> { };

} // namespace

// The decode ends in the levels of both pictures, or, when a picture fails whole,
// in one line that names that picture (not A for any failure) and no levels.
TEST_P(FullResolutionEnds, WithTheLevelsOrALineNamingTheFile)
{
    const EndCase& c = GetParam();
    auto pair = WatchedPair(Watched(TWatchedGraphic::Side, c.failsA), Watched(TWatchedGraphic::Side, c.failsB));
    TTestLoop loop;
    if (c.memory)
        setenv("REVEAL_MEMORY_AVAILABLE", c.memory, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pair->FullState(), fsLoading);
    pair->StartFullResolution(loop.Post());
    EXPECT_EQ(pair->FullState(), fsLoading);
    ASSERT_TRUE(loop.RunOne());
    unsetenv("REVEAL_MEMORY_AVAILABLE");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(pair->FullState(), c.state);
    const bool ready = *c.said == '\0';
    ASSERT_EQ(pair->Full() != nullptr, ready);
    if (ready) {
        EXPECT_EQ(pair->Full()->A.Width(), TWatchedGraphic::Side);
        EXPECT_EQ(pair->Full()->B.Height(), TWatchedGraphic::Side);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pair, FullResolutionEnds,
    ::testing::Values(
        EndCase{"Ready", false, false, "", fsReady},
        EndCase{"AFails", true, false,
                "reveal: a.test: cannot be decoded (TEST error: damaged past the fitted rows); zoom shows the fitted "
                "picture\n",
                fsFailed},
        EndCase{"BFails", false, true,
                "reveal: b.test: cannot be decoded (TEST error: damaged past the fitted rows); zoom shows the fitted "
                "picture\n",
                fsFailed},
        EndCase{"NoMemory", false, false,
                "reveal: a.test: not enough memory for full resolution; zoom shows the fitted picture\n", fsNoMemory,
                "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures the fitted decode kept whole are not decoded again: pictures that would fail
// a second decode (and count its rows) become the levels at once.
TEST(Pair, PicturesKeptWholeAreNotDecodedAgain)
{
    auto a = Watched(TWatchedGraphic::Side, true), b = Watched(TWatchedGraphic::Side, true);
    const std::shared_ptr<std::atomic<int>> rowsA = a->Rows, rowsB = b->Rows;
    auto pair = WatchedPair(std::move(a), std::move(b), true);
    TTestLoop loop;
    testing::internal::CaptureStderr();
    pair->StartFullResolution(loop.Post());
    ASSERT_TRUE(loop.RunOne());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(pair->Full(), nullptr);
    EXPECT_EQ(pair->Full()->A.Width(), TWatchedGraphic::Side);
    EXPECT_EQ(*rowsA + *rowsB, 0);
}

// Replacing a pair while its full resolution decodes stops the decode within a few rows
// and joins it: nothing is said, nothing is handed over, and the next pair decodes.
TEST(Pair, ReplacedWhileItsFullResolutionDecodesStopsAndJoinsIt)
{
    constexpr int Rows = 10000; // ten seconds of rows, were it not stopped
    auto a = Watched(Rows), b = Watched(Rows);
    const std::shared_ptr<std::atomic<int>> rowsA = a->Rows, rowsB = b->Rows;
    auto pair = WatchedPair(std::move(a), std::move(b));
    TTestLoop loop;
    testing::internal::CaptureStderr();
    pair->StartFullResolution(loop.Post());
    while (*rowsA < 10)
        std::this_thread::yield();
    pair = WatchedPair(Watched(), Watched());
    EXPECT_LT(*rowsA, Rows / 2);
    EXPECT_LT(*rowsB, Rows / 2);
    pair->StartFullResolution(loop.Post());
    // What the old decode posted runs harmlessly; the new one hands its levels over.
    while (pair->Full() == nullptr && loop.RunOne()) { }
    EXPECT_NE(pair->Full(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {

// Patterned fitted pictures, A and B apart, byte 3 clear as a decode leaves it.
std::unique_ptr<TBitmap> Fitted(int Seed)
{
    const int side = TWatchedGraphic::Side;
    const std::vector<std::uint8_t> bytes = Pattern(side, side, 4, Seed);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(side, side);
    for (int y = 0; y < side; ++y) {
        std::memcpy(bitmap->ScanLine(y), bytes.data() + size_t(y) * side * 4, size_t(side) * 4);
        for (int x = 0; x < side; ++x)
            bitmap->ScanLine(y)[4 * x + 3] = 0;
    }
    return bitmap;
}

std::unique_ptr<TPairView> PatternedPair()
{
    TPairFiles files;
    files.NameA = "a.test";
    files.NameB = "b.test";
    files.A = Watched();
    files.B = Watched();
    return std::make_unique<TPairView>(std::move(files), Fitted(1), Fitted(2));
}

std::vector<std::uint8_t> AllBytes(const TBitmap& B)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < B.Height(); ++y)
        bytes.insert(bytes.end(), B.ScanLine(y), B.ScanLine(y) + size_t(B.Width()) * 4);
    return bytes;
}

} // namespace

// At fit the fitted pixels are handed to the window's bitmaps rather than copied; every
// render after that (zoomed, swapped, back at fit) writes what a pair that never handed
// them over writes, and the mask in Reveal's byte 3 survives each.
TEST(Pair, FittedPixelsLentAtFitRenderAsCopiedOnes)
{
    auto lent = PatternedPair(), kept = PatternedPair();
    TBitmap base, reveal, keptBase, keptReveal;
    for (TBitmap* r : {&reveal, &keptReveal}) {
        r->SetPixelFormat(pf32bit);
        r->SetSize(TWatchedGraphic::Side, TWatchedGraphic::Side);
        for (int y = 0; y < r->Height(); ++y)
            for (int x = 0; x < r->Width(); ++x)
                r->ScanLine(y)[4 * x + 3] = Byte(x * 3 + y);
    }
    lent->Render(base, reveal);
    EXPECT_EQ(AllBytes(base), AllBytes(*Fitted(1)));
    EXPECT_EQ(Bgr(reveal), Bgr(*Fitted(2)));
    // The pair that never lends: zoomed first, so that it holds its pixels throughout.
    keptBase.Assign(&base);
    keptReveal.Assign(&reveal);
    kept->KeyDown(VK_OEM_PLUS, 0, {10, 20});
    kept->Render(keptBase, keptReveal);
    kept->KeyDown('0', 0, {0, 0});
    kept->Render(keptBase, keptReveal);
    ASSERT_EQ(AllBytes(base), AllBytes(keptBase));
    ASSERT_EQ(AllBytes(reveal), AllBytes(keptReveal));
    const struct {
        Word key;
        TPoint at;
    } steps[] = {{VK_OEM_PLUS, {10, 20}}, {'S', {0, 0}}, {'0', {0, 0}}, {'S', {0, 0}}, {'1', {40, 8}}, {'0', {0, 0}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        for (TPairView* pair : {lent.get(), kept.get()}) {
            pair->KeyDown(step.key, 0, step.at);
            pair->KeyUp(step.key);
        }
        lent->Render(base, reveal);
        kept->Render(keptBase, keptReveal);
        EXPECT_EQ(AllBytes(base), AllBytes(keptBase));
        EXPECT_EQ(AllBytes(reveal), AllBytes(keptReveal));
        for (int x = 0; x < reveal.Width(); ++x)
            ASSERT_EQ(reveal.ScanLine(5)[4 * x + 3], Byte(x * 3 + 5)) << "the mask at " << x;
    }
}

// A pair that replaces one of the same size keeps its view and swap; one of another
// size keeps the swap and is fitted.
TEST(Pair, AReplacementOfOneSizeKeepsTheView)
{
    auto old = WatchedPair(Watched(), Watched());
    old->KeyDown(VK_OEM_PLUS, 0, {10, 20});
    old->KeyDown('S', 0, {0, 0});
    ASSERT_FALSE(old->View().AtFit());
    auto same = WatchedPair(Watched(), Watched());
    same->TakeViewFrom(*old);
    EXPECT_TRUE(same->View() == old->View());
    EXPECT_TRUE(same->Swapped());
    EXPECT_TRUE(same->ViewChanged());
    auto other = WatchedPair(Watched(80), Watched(80));
    other->TakeViewFrom(*old);
    EXPECT_TRUE(other->View().AtFit());
    EXPECT_TRUE(other->Swapped());
}

// The list of controls names every key that acts on a pair, and every key it names for
// looking closer acts: each key code is pressed on a pair zoomed in a little, where any
// zoom, pan or fit moves the view.
TEST(Pair, TheControlsNameEveryKeyThatActs)
{
    std::set<Word> named;
    for (const TControlEntry& control : Controls())
        if (control.Group == cgLookCloser)
            named.insert(control.Keys.begin(), control.Keys.end());
    int acting = 0;
    for (int key = 0; key < 256; ++key) {
        auto pair = WatchedPair(Watched(), Watched());
        pair->DoAction(vaZoomIn, {32, 32}, {0, 0}, 0);
        pair->DoAction(vaZoomIn, {32, 32}, {0, 0}, 0);
        const TView before = pair->View();
        pair->KeyDown(Word(key), 0, {32, 32});
        const bool acts = pair->View() != before || pair->Flipping() || pair->Swapped();
        acting += acts;
        EXPECT_EQ(acts, named.count(Word(key)) == 1)
            << "key code " << key << (acts ? " acts but is not in app/Controls.cpp" : " is listed but does nothing");
    }
    EXPECT_GT(acting, 0);
}

namespace {

struct TitleCase {
    const char* name;
    std::size_t index, count;
    const char* shown;
    int step; // zoomed to 2^(step/4) of a 400 x 300 picture fitted at 1/4; 99 for fit
    TFullState state;
    const char* title;
};
std::ostream& operator<<(std::ostream& os, const TitleCase& c)
{
    return os << c.name;
}
struct PairTitles : ::testing::TestWithParam<TitleCase> { };

} // namespace

// The title: the pair's place when there are many, the names (or the fault), the zoom as
// a ratio, and the full resolution's state only where the pixels shown are not final.
TEST_P(PairTitles, SayTheZoomAndWhetherThePixelsAreFinal)
{
    const TitleCase& c = GetParam();
    TView view(100, 75, 400, 300, 0.25);
    if (c.step != 99)
        view.ZoomToStep(c.step, {50, 37});
    EXPECT_EQ(PairTitle(c.index, c.count, c.shown, view, c.state, "reveal"), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Pair, PairTitles,
    ::testing::Values(
        TitleCase{"FitLoading", 0, 1, "a.jpg \u27F7 b.jpg", 99, fsLoading,
                  "a.jpg \u27F7 b.jpg \u2014 fit \u2014 reveal"},
        TitleCase{"FitNoMemory", 0, 1, "a.jpg \u27F7 b.jpg", 99, fsNoMemory,
                  "a.jpg \u27F7 b.jpg \u2014 fit \u2014 reveal"},
        TitleCase{"OneToOneLoading", 0, 1, "a \u27F7 b", 0, fsLoading, "a \u27F7 b \u2014 1:1, loading \u2014 reveal"},
        TitleCase{"TwoToOneReady", 0, 1, "a \u27F7 b", 4, fsReady, "a \u27F7 b \u2014 2:1 \u2014 reveal"},
        TitleCase{"ThirtyTwoToOne", 0, 1, "a \u27F7 b", 20, fsReady, "a \u27F7 b \u2014 32:1 \u2014 reveal"},
        TitleCase{"OneToTwoNoMemory", 0, 1, "a \u27F7 b", -4, fsNoMemory,
                  "a \u27F7 b \u2014 1:2, not enough memory \u2014 reveal"},
        TitleCase{"BetweenAbove", 0, 1, "a \u27F7 b", 1, fsReady, "a \u27F7 b \u2014 1.19:1 \u2014 reveal"},
        TitleCase{"BetweenBelow", 0, 1, "a \u27F7 b", -3, fsFailed,
                  "a \u27F7 b \u2014 1:1.68, full resolution failed \u2014 reveal"},
        TitleCase{"ManyPairs", 2, 14, "a \u27F7 b", 99, fsReady, "3/14 \u2014 a \u27F7 b \u2014 fit \u2014 reveal"},
        TitleCase{"AFault", 1, 3, "e.jpg: is empty", 8, fsReady,
                  "2/3 \u2014 e.jpg: is empty \u2014 4:1 \u2014 reveal"}),
    [](const auto& info) { return std::string(info.param.name); });

// A JPEG or PNG decode told to stop leaves its library at the next row.
TEST(Pair, ADecodeToldToStopEndsAtTheNextRow)
{
    RegisterPictureClasses();
    const std::uint8_t grey[3] = {90, 90, 90};
    TPngLayout png{300, 200, 2, 8, false, {}, {}, {}};
    png.Rows.assign(size_t(300) * 200 * 3, 90);
    const std::string dir = testing::TempDir();
    ASSERT_TRUE(WriteBytes(dir + "stop.jpg", EncodeJpeg(300, 200, 3, grey)));
    ASSERT_TRUE(WriteBytes(dir + "stop.png", EncodePng(png)));
    for (const char* name : {"stop.jpg", "stop.png"}) {
        const std::unique_ptr<TFileGraphic> graphic = OpenPictureFile(dir + name);
        const std::atomic<bool> stop{true};
        TBitmap target;
        try {
            graphic->DecodeInto(target, {}, nullptr, &stop);
            ADD_FAILURE() << name << " decoded whole";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), DecodeStopped) << name;
        }
    }
}

namespace {

// Writes Text to Path in place, as an editor that saves over the file does.
void WriteInPlace(const std::string& Path, const std::string& Text)
{
    ASSERT_TRUE(WriteBytes(Path, std::vector<std::uint8_t>(Text.begin(), Text.end())));
}

} // namespace

// Saves are told once a burst of them is over, for the pair's files only, whether
// written in place or renamed over; the order of what is told shows what came before.
TEST(Pair, SavesAreToldOnceABurstIsOver)
{
    const std::string dir = testing::TempDir() + "watch-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string a = dir + "a.jpg", b = dir + "b.jpg";
    WriteInPlace(a, "a");
    WriteInPlace(b, "b");
    TTestLoop loop;
    std::vector<std::size_t> told;
    {
        const TFileWatch watch(
            {a, b}, loop.Post(), [&](std::size_t Index) { told.push_back(Index); }, 500);
        const struct {
            const char* name;
            std::function<void()> change;
            std::vector<std::size_t> told;
        } cases[] = {
            {"a burst of writes in place",
             [&] {
                 for (int i = 0; i < 20; ++i)
                     WriteInPlace(a, std::string(size_t(i) * 100, 'x'));
             },
             {0}},
            {"a new file renamed over",
             [&] {
                 WriteInPlace(dir + ".b.jpg.tmp", "new");
                 std::filesystem::rename(dir + ".b.jpg.tmp", b);
             },
             {1}},
            // Told only by the change to A that follows it.
            {"another file of the folder, then A",
             [&] { WriteInPlace(dir + "c.jpg", "c"), WriteInPlace(a, "a"); },
             {0}},
        };
        for (const auto& c : cases) {
            told.clear();
            c.change();
            ASSERT_TRUE(loop.RunOne()) << c.name;
            EXPECT_EQ(told, c.told) << c.name;
        }
        // The last burst told, nothing else is waiting.
        WriteInPlace(b, "sentinel");
        told.clear();
        ASSERT_TRUE(loop.RunOne());
        EXPECT_EQ(told, std::vector<std::size_t>{1});
    }
    loop.RunQueued();
    std::filesystem::remove_all(dir);
}
