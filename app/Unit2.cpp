#include "Unit2.h"

#include "CommandLine.h"
#include "DecodeMemory.h"
#include "PictureFiles.h"
#include "pictures/PictureStep.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"
#include "platform/window/Signals.h"
#include "platform/window/VideoDriver.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

TForm1* Form1 = nullptr;

namespace {

// Room kept for the window manager's frame, which is not known before the window is
// mapped: wider and taller than the frames of the common window managers.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 64;

// OpenPair for the command line's first pair, fitted to the screen. A fault ends the
// program before its window shows; false then.
bool OpenPictureFiles(const TPairNames& Names, TBitmap& Base, TBitmap& Reveal, TPairFiles* Files, TPoint* Room)
{
    try {
        const TEndAtOnceOnSignal loading;
        const TRect room = ScreenWorkArea();
        *Room = {room.Width() - FrameAllowanceWidth, room.Height() - FrameAllowanceHeight};
        *Files = OpenPair(Names.A, Names.B, *Room, Base, Reveal);
    } catch (const EWin32Error& e) {
        Application->Abandon(e.what(), 1);
        return false;
    } catch (const EPairFile& e) {
        Application->Abandon(e.File + ": " + e.what(), 2);
        return false;
    }
    return true;
}

// A bitmap holding Bitmap's pixels, Bitmap left empty: nothing is copied.
std::unique_ptr<TBitmap> TakePixels(TBitmap& Bitmap)
{
    auto taken = std::make_unique<TBitmap>();
    taken->SwapPixels(Bitmap);
    return taken;
}

// Runs Proc on the loop's thread: how the background work hands its results over.
void PostToLoop(std::function<void()> Proc)
{
    Application->Queue(std::move(Proc));
}

} // namespace

void TForm1::FormCreate(TObject*)
{
    BaseBitmap = new TBitmap();
    RevealBitmap = new TBitmap();
    ViewBitmap = new TBitmap();
    TPairFiles files;
    if (CommandLine.HasPictures()) {
        // The built-in pictures are not shown: their bytes are not kept.
        Image1->Picture.SetGraphic(nullptr);
        Image2->Picture.SetGraphic(nullptr);
        if (!ListCommandLinePairs() || !OpenPictureFiles(FPairs[0], *BaseBitmap, *RevealBitmap, &files, &FRoom))
            return;
    } else {
        LoadPicture(*Image1, *BaseBitmap);
        LoadPicture(*Image2, *RevealBitmap);
        EnlargeInBlocks(*BaseBitmap, PixelScale());
        EnlargeInBlocks(*RevealBitmap, PixelScale());
    }
    // The tick walks picture A's size over picture B as well.
    if (RevealBitmap->Width() != BaseBitmap->Width() || RevealBitmap->Height() != BaseBitmap->Height())
        throw EInvalidGraphic(Format("The pictures differ in size: picture A is %d x %d, picture B is %d x %d",
                                     BaseBitmap->Width(), BaseBitmap->Height(), RevealBitmap->Width(),
                                     RevealBitmap->Height()));
    BrushBitmap = new TBitmap();
    PrepareBrush(*BrushBitmap, PixelScale());
    PaintBrushRings(*BrushBitmap);
    SetCursor(crNone);
    if (files.A) {
        StartLookingCloser(std::make_unique<TPairView>(std::move(files), TakePixels(*BaseBitmap),
                                                       TakePixels(*RevealBitmap), LeastClientSize()));
        // The pixels back, or the picture centred in the window where it is smaller.
        FPair->Render(*BaseBitmap, *RevealBitmap);
    }
    TakePairSize();
    OnDropFiles = [this](TObject*, const std::vector<std::string>& Files) { FormDropFiles(Files); };
    OnScaleChange = [this](TObject*, double OldRatio) { FormScaleChange(OldRatio); };
    SetUpComplete = true;
}

TPoint TForm1::LeastClientSize() const
{
    // Room for the brush, so that a tiny or a long thin picture still has a window to
    // brush over.
    return {BrushWidth * PixelScale(), BrushHeight * PixelScale()};
}

void TForm1::TakePairSize()
{
    TakePictureSize(*BaseBitmap);
    PrepareView(*ViewBitmap);
    // The whole picture shows: the client area, not the outer window, takes its size.
    SetClientWidth(PictureWidth);
    SetClientHeight(PictureHeight);
    // A pair of another size keeps the window centred on the screen.
    CentreAgain();
    InitialiseMask(*RevealBitmap);
    ActiveArea.SetAll(PictureWidth, PictureHeight);
}

void TForm1::FileChanged()
{
    if (FReload) {
        FReloadAgain = true;
        return;
    }
    OpenInBackground(FPair->NameA(), FPair->NameB(), orReload);
}

bool TForm1::ListCommandLinePairs()
{
    std::vector<std::string> unpaired;
    try {
        FPairs = ListPairs(CommandLine.Files, &unpaired);
    } catch (const std::filesystem::filesystem_error& e) {
        Application->Abandon(e.path1().string() + ": cannot be read (" + e.code().message() + ")", 2);
        return false;
    }
    for (const std::string& file : unpaired)
        std::fprintf(stderr, "reveal: %s: has no partner in the other folder\n", file.c_str());
    std::fflush(stderr);
    if (FPairs.empty()) {
        Application->Abandon(CommandLine.Files[0] + ", " + CommandLine.Files[1] + ": no pictures of one name in both",
                             2);
        return false;
    }
    return true;
}

void TForm1::StepTo(std::size_t Index)
{
    if (Index >= FPairs.size() || (Index == FIndex && FPairFault.empty()))
        return;
    FIndex = Index;
    FReload.reset();
    FReloadAgain = false;
    if (Index == FAheadIndex && FAheadDone) {
        TakeAhead();
        return;
    }
    if (Index == FAheadIndex && FAhead) {
        FAheadWanted = true;
        return;
    }
    DropAhead();
    OpenInBackground(FPairs[Index].A, FPairs[Index].B, orStep);
}

void TForm1::DecodeAhead()
{
    const std::size_t next = FIndex + 1;
    if (next >= FPairs.size() || FReload || FAhead || (FAheadDone && FAheadIndex == next) || !FPair ||
        !FPair->FullResolutionEnded())
        return;
    // Room for two fitted pictures and their decodes beside what is held.
    const std::uint64_t need = std::uint64_t(PictureWidth) * std::uint64_t(PictureHeight) * 4 * 6;
    if (!Affordable(need, MemoryAvailable()))
        return;
    DropAhead();
    FAheadIndex = next;
    FAhead = std::make_unique<TPairReload>(
        FPairs[next].A, FPairs[next].B, FRoom, false, PostToLoop,
        [this](std::unique_ptr<TReloadedPair> Pair, const std::string& Failure) {
            AheadEnded(std::move(Pair), Failure);
        },
        true);
}

void TForm1::AheadEnded(std::unique_ptr<TReloadedPair> Pair, const std::string& Failure)
{
    FAhead.reset();
    FAheadPair = std::move(Pair);
    FAheadFailure = Failure;
    FAheadDone = true;
    if (FAheadWanted)
        TakeAhead();
}

void TForm1::TakeAhead()
{
    std::unique_ptr<TReloadedPair> pair = std::move(FAheadPair);
    const std::string failure = FAheadFailure;
    DropAhead();
    const TPairNames& names = FPairs[FIndex];
    // Saved again since it was decoded ahead, or unread then: read it now.
    if (ChangedTime(names.A) != (pair ? pair->ChangedA : std::filesystem::file_time_type{}) ||
        ChangedTime(names.B) != (pair ? pair->ChangedB : std::filesystem::file_time_type{})) {
        OpenInBackground(names.A, names.B, orStep);
        return;
    }
    PairOpened(std::move(pair), failure, orStep);
}

void TForm1::DropAhead()
{
    FAhead.reset();
    FAheadPair.reset();
    FAheadDone = false;
    FAheadWanted = false;
}

void TForm1::FormScaleChange(double OldRatio)
{
    PrepareBrush(*BrushBitmap, PixelScale());
    PaintBrushRings(*BrushBitmap);
    if (!FPair) {
        LoadPicture(*Image1, *BaseBitmap);
        LoadPicture(*Image2, *RevealBitmap);
        EnlargeInBlocks(*BaseBitmap, PixelScale());
        EnlargeInBlocks(*RevealBitmap, PixelScale());
        TakePairSize();
        return;
    }
    if (FRescaleFrom == 0)
        FRescaleFrom = OldRatio;
    // Fitted to the screen's room in its new pixels; a pair decoded ahead is of the old.
    FRoom = {0, 0};
    DropAhead();
    OpenInBackground(FPair->NameA(), FPair->NameB(), orRescale);
}

void TForm1::FormDropFiles(const std::vector<std::string>& Files)
{
    // Picture A is the base, B under the brush; once swapped, A is under the brush.
    if (Files.size() == 2)
        OpenInBackground(Files[0], Files[1], orDrop);
    else if (Files.size() == 1 && FPair && FPair->Swapped())
        OpenInBackground(Files[0], FPair->NameB(), orDrop);
    else if (Files.size() == 1 && FPair)
        OpenInBackground(FPair->NameA(), Files[0], orDrop);
    else
        Application->ShowException(EConvertError(
            Files.size() == 1 ? Files[0] + ": the built-in pictures have no file to pair it with; drop two pictures"
                              : Format("%zu files were dropped: drop one picture or two", Files.size())));
}

void TForm1::OpenInBackground(const std::string& NameA, const std::string& NameB, TOpenReason Reason)
{
    if (FRoom.X <= 0) {
        try {
            const TRect room = ScreenWorkArea();
            FRoom = {room.Width() - FrameAllowanceWidth, room.Height() - FrameAllowanceHeight};
        } catch (const EWin32Error& e) {
            Application->ShowException(e);
            return;
        }
    }
    // A drop or a step takes the place of a reload at work.
    FReloadAgain = FReloadAgain && Reason == orReload;
    FReload.reset();
    FReload =
        std::make_unique<TPairReload>(NameA, NameB, FRoom, Reason == orReload, PostToLoop,
                                      [this, Reason](std::unique_ptr<TReloadedPair> Pair, const std::string& Failure) {
                                          PairOpened(std::move(Pair), Failure, Reason);
                                      });
}

void TForm1::PairOpened(std::unique_ptr<TReloadedPair> Pair, const std::string& Failure, TOpenReason Reason)
{
    FReload.reset();
    if (!Failure.empty() && Reason == orReload) {
        std::fprintf(stderr, "reveal: %s; the picture shown is kept\n", Failure.c_str());
        std::fflush(stderr);
    } else if (!Failure.empty() && Reason == orStep) {
        // Said in the title too; the pair shown stays, and stepping on goes on.
        std::fprintf(stderr, "reveal: %s\n", Failure.c_str());
        std::fflush(stderr);
        FPairFault = Failure;
        UpdateTitle();
    } else if (!Failure.empty()) {
        // In a box that leaves the program and the pair shown as they are.
        Application->ShowException(EInvalidGraphic(Failure));
    }
    if (Pair) {
        // Of one size, a reload or a step keeps the view and the masks: the next tick
        // renders the new pixels through the view. Anything else is shown fitted, the
        // window taking its size.
        auto next = std::make_unique<TPairView>(std::move(Pair->Files), std::move(Pair->Base),
                                                std::move(Pair->Reveal), LeastClientSize());
        const bool keep = Reason != orDrop && Reason != orRescale && FPair &&
                          next->View().WindowWidth() == BaseBitmap->Width() &&
                          next->View().WindowHeight() == BaseBitmap->Height();
        if (keep)
            next->TakeViewFrom(*FPair);
        else if (Reason == orRescale && FPair)
            next->KeepPointFrom(*FPair, ScreenToClient(Mouse->CursorPos()), PixelRatio() / FRescaleFrom);
        FPairFault.clear();
        StartLookingCloser(std::move(next));
        if (!keep) {
            FPair->Render(*BaseBitmap, *RevealBitmap);
            TakePairSize();
        }
    }
    if (Reason != orReload)
        FRescaleFrom = 0;
    if (FReloadAgain) {
        FReloadAgain = false;
        FileChanged();
    }
}

void TForm1::FormShow(TObject*) { }

void TForm1::FormClose(TObject*, TCloseAction&) { }

void TForm1::FormDestroy(TObject*)
{
    // The background work first: stopped and joined.
    FWatch.reset();
    FReload.reset();
    FAhead.reset();
    FPair.reset();
    delete BaseBitmap;
    BaseBitmap = nullptr;
    delete RevealBitmap;
    RevealBitmap = nullptr;
    delete ViewBitmap;
    ViewBitmap = nullptr;
    delete BrushBitmap;
    BrushBitmap = nullptr;
}

void TForm1::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_F12)
        Form1->Close();
    else if (FPair)
        FPair->KeyUp(Key);
}

void TForm1::TimerTimer(TObject*)
{
    if (!SetUpComplete)
        return;
    const TPoint pointer = Form1->ScreenToClient(Mouse->CursorPos());
    if (FPair && FPair->ViewChanged())
        ShowView();
    // The zoom and the full resolution's state; rewritten only when they change.
    if (FPair)
        UpdateTitle();
    // A tick that would change nothing is skipped, and the timer rests until the loop
    // wakes it for an event; Draw still runs, for a repaint that may be pending.
    const bool nothing = TickChangesNothing(pointer, ActiveArea, PictureWidth, PictureHeight,
                                            {BrushBitmap->Width(), BrushBitmap->Height()});
    Timer->SetResting(nothing);
    if (!nothing)
        RevealTick(pointer, *BrushBitmap, *BaseBitmap, *RevealBitmap, *ViewBitmap, ActiveArea);
    // Held, the flip shows the picture under the brush alone; the masks go on beneath.
    Canvas().Draw(0, 0, FPair && FPair->Flipping() ? RevealBitmap : ViewBitmap);
    // The full resolution is decoded once the first tick is on the screen.
    if (FPair && !FPair->FullResolutionStarted())
        FPair->StartFullResolution(PostToLoop);
    DecodeAhead();
}

void TForm1::StartLookingCloser(std::unique_ptr<TPairView> Pair)
{
    const bool first = !FPair;
    const bool renamed = first || FPair->NameA() != Pair->NameA() || FPair->NameB() != Pair->NameB();
    // The pair shown goes first, its full resolution with it.
    FPair.reset();
    FPair = std::move(Pair);
    if (renamed)
        FWatch = std::make_unique<TFileWatch>(std::vector<std::string>{FPair->NameA(), FPair->NameB()}, PostToLoop,
                                              [this](std::size_t) { FileChanged(); });
    if (first) {
        OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
        OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            FormMouseDown(s, b, sh, x, y);
        };
        OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseUp(s, b, sh, x, y); };
        OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
        OnMouseWheel = [this](TObject* s, TShiftState sh, int n, TPoint at) { FormMouseWheel(s, sh, n, at); };
    }
    UpdateTitle();
}

void TForm1::UpdateTitle()
{
    const std::string caption = PairTitle(FIndex, FPairs.size(), FPairFault.empty() ? FPair->Title() : FPairFault,
                                          FPair->View(), FPair->FullState(), Application->Title);
    if (caption != FCaption)
        SetCaption(caption);
    FCaption = caption;
}

void TForm1::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // Key codes 33 to 36: PageUp, PageDown, End, Home.
    constexpr Word PageUp = 33, PageDown = 34, Home = 36;
    if (FPairs.size() > 1 && Key >= PageUp && Key <= Home) {
        const std::size_t last = FPairs.size() - 1;
        StepTo(Key == PageDown ? std::min(FIndex + 1, last)
               : Key == PageUp ? (FIndex == 0 ? 0 : FIndex - 1)
               : Key == Home   ? 0
                               : last);
        return;
    }
    FPair->KeyDown(Key, Shift, ScreenToClient(Mouse->CursorPos()));
    UpdateTitle();
}

void TForm1::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    FPair->MouseDown(Button, X, Y);
}

void TForm1::FormMouseUp(TObject*, TMouseButton Button, TShiftState, int, int)
{
    FPair->MouseUp(Button);
}

void TForm1::FormMouseMove(TObject*, TShiftState Shift, int X, int Y)
{
    FPair->MouseMove(Shift, X, Y);
}

void TForm1::FormMouseWheel(TObject*, TShiftState Shift, int Notches, TPoint MousePos)
{
    FPair->MouseWheel(Shift, Notches, MousePos);
    UpdateTitle();
}

void TForm1::ShowView()
{
    FPair->Render(*BaseBitmap, *RevealBitmap);
    // Where no mask is up the view is the base picture; the tick blends the rest, and
    // is made to run although the pointer has not moved.
    for (int y = 0; y < ViewBitmap->Height(); ++y)
        std::memcpy(ViewBitmap->ScanLine(y), BaseBitmap->ScanLine(y), size_t(ViewBitmap->Width()) * 4);
    ViewBitmap->Modified(0, ViewBitmap->Height());
    ActiveArea.Settled = false;
}

TMethod TForm1::MethodAddress(const std::string& Method)
{
    if (Method == "FormCreate")
        return TNotifyEvent([this](TObject* s) { FormCreate(s); });
    if (Method == "FormShow")
        return TNotifyEvent([this](TObject* s) { FormShow(s); });
    if (Method == "FormClose")
        return TCloseEvent([this](TObject* s, TCloseAction& a) { FormClose(s, a); });
    if (Method == "FormDestroy")
        return TNotifyEvent([this](TObject* s) { FormDestroy(s); });
    if (Method == "FormKeyUp")
        return TKeyEvent([this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); });
    if (Method == "TimerTimer")
        return TNotifyEvent([this](TObject* s) { TimerTimer(s); });
    return TForm::MethodAddress(Method);
}

void TForm1::BindField(const std::string& Field, TComponent* Component)
{
    auto bind = [&](auto*& field) {
        using T = std::remove_reference_t<decltype(*field)>;
        field = dynamic_cast<T*>(Component);
        if (field == nullptr)
            throw EReadError(Format("Error reading %s: field %s cannot hold a %s", Name.c_str(), Field.c_str(),
                                    Component->ClassName()));
    };
    if (Field == "Timer")
        bind(Timer);
    else if (Field == "Image1")
        bind(Image1);
    else if (Field == "Image2")
        bind(Image2);
    else
        TForm::BindField(Field, Component);
}
