#include "Unit2.h"

#include "CommandLine.h"
#include "pictures/Heif.h"
#include "pictures/JPEG.h"
#include "pictures/Tiff.h"
#include "pictures/PNG.h"
#include "pictures/PictureStep.h"
#include "reveal/Brush.h"
#include "reveal/Reveal.h"

#include <exception>
#include <thread>

TForm1* Form1 = nullptr;

void TForm1::FormCreate(TObject*)
{
    BaseBitmap = new TBitmap();
    RevealBitmap = new TBitmap();
    ViewBitmap = new TBitmap();
    if (CommandLine.HasPictures()) {
        if (!OpenPictureFiles())
            return;
    } else {
        LoadPicture(*Image1, *BaseBitmap);
        LoadPicture(*Image2, *RevealBitmap);
    }
    // The tick walks picture A's size over picture B as well.
    if (RevealBitmap->Width() != BaseBitmap->Width() || RevealBitmap->Height() != BaseBitmap->Height())
        throw EInvalidGraphic(Format("The pictures differ in size: picture A is %d x %d, picture B is %d x %d",
                                     BaseBitmap->Width(), BaseBitmap->Height(), RevealBitmap->Width(),
                                     RevealBitmap->Height()));
    TakePictureSize(*BaseBitmap);
    PrepareView(*ViewBitmap);
    BrushBitmap = new TBitmap();
    PrepareBrush(*BrushBitmap);
    PaintBrushRings(*BrushBitmap);
    // The whole picture shows: the client area, not the outer window, takes its size.
    SetClientWidth(PictureWidth);
    SetClientHeight(PictureHeight);
    SetCursor(crNone);
    InitialiseMask(*RevealBitmap);
    ActiveArea.SetAll(PictureWidth, PictureHeight);
    SetUpComplete = true;
}

namespace {

// Room kept for the window manager's frame, which is not known before the window is
// mapped: wider and taller than the frames of the common window managers.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 64;

// What is wrong with a file, in words that follow its name.
std::string FileFault(const std::exception& E)
{
    if (dynamic_cast<const EJPEG*>(&E) != nullptr || dynamic_cast<const EPictureData*>(&E) != nullptr)
        return Format("cannot be decoded (%s)", E.what());
    return E.what();
}

} // namespace

// Picture B decodes on a second thread while A decodes on this one: start-up with two
// photos takes the longer decode, not both. Two files that are decoded at full size
// and then reduced (PNG, HEIC, AVIF, TIFF) take turns, so that only one is ever in
// memory at full size. File is left naming the file that failed.
void TForm1::DecodePair(TPictureScale Scale, const std::string** File)
{
    const auto fullSize = [](TGraphic* Graphic) {
        return dynamic_cast<TPngImage*>(Graphic) != nullptr || dynamic_cast<THeifImage*>(Graphic) != nullptr ||
               dynamic_cast<TTiffImage*>(Graphic) != nullptr;
    };
    const bool takeTurns = fullSize(Image1->Picture.Graphic()) && fullSize(Image2->Picture.Graphic());
    std::exception_ptr failureB;
    auto decodeB = [&] {
        try {
            LoadPicture(*Image2, *RevealBitmap, Scale);
        } catch (...) {
            failureB = std::current_exception();
        }
    };
    std::thread second;
    if (!takeTurns)
        second = std::thread(decodeB);
    *File = &CommandLine.PictureA;
    try {
        LoadPicture(*Image1, *BaseBitmap, Scale);
        // Its file's bytes are no longer needed: not kept while B decodes.
        Image1->Picture.SetGraphic(nullptr);
    } catch (...) {
        if (second.joinable())
            second.join();
        throw;
    }
    if (second.joinable())
        second.join();
    else
        decodeB();
    *File = &CommandLine.PictureB;
    if (failureB)
        std::rethrow_exception(failureB);
}

bool TForm1::OpenPictureFiles()
{
    const std::string& a = CommandLine.PictureA;
    const std::string& b = CommandLine.PictureB;
    const std::string* file = &a;
    try {
        LoadPictureFile(a, Image1->Picture);
        file = &b;
        LoadPictureFile(b, Image2->Picture);
        const TGraphic& first = *Image1->Picture.Graphic();
        const TGraphic& second = *Image2->Picture.Graphic();
        if (first.Width() != second.Width() || first.Height() != second.Height()) {
            Application->Abandon(Format("%s: %d x %d pixels, but %s is %d x %d; both pictures must be of one size",
                                        b.c_str(), second.Width(), second.Height(), a.c_str(), first.Width(),
                                        first.Height()),
                                 2);
            return false;
        }
        const TRect room = ScreenWorkArea();
        const TPictureScale scale = FitScale(first.Width(), first.Height(), room.Width() - FrameAllowanceWidth,
                                             room.Height() - FrameAllowanceHeight);
        DecodePair(scale, &file);
    } catch (const EWin32Error& e) {
        Application->Abandon(e.what(), 1);
        return false;
    } catch (const std::exception& e) {
        Application->Abandon(*file + ": " + FileFault(e), 2);
        return false;
    }
    Image2->Picture.SetGraphic(nullptr);
    return true;
}

void TForm1::FormShow(TObject*) { }

void TForm1::FormClose(TObject*, TCloseAction&) { }

void TForm1::FormDestroy(TObject*)
{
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
}

void TForm1::TimerTimer(TObject*)
{
    if (!SetUpComplete)
        return;
    const TPoint pointer = Form1->ScreenToClient(Mouse->CursorPos());
    // A tick that would change nothing is skipped, and the timer rests until the loop
    // wakes it for an event; Draw still runs, for a repaint that may be pending.
    const bool nothing = TickChangesNothing(pointer, ActiveArea, PictureWidth, PictureHeight);
    Timer->SetResting(nothing);
    if (!nothing)
        RevealTick(pointer, *BrushBitmap, *BaseBitmap, *RevealBitmap, *ViewBitmap, ActiveArea);
    Canvas().Draw(0, 0, ViewBitmap);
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
