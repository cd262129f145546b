// The main window.
#pragma once

#include "FileWatch.h"
#include "PairList.h"
#include "PairReload.h"
#include "PairView.h"
#include "pictures/Scaling.h"
#include "platform/core/ExtCtrls.h"
#include "platform/window/Application.h"
#include "reveal/Reveal.h"
#include "view/View.h"

#include <memory>

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner)
        : TForm(Owner)
    {
    }
    const char* ClassName() const override { return "TForm1"; }

    // Components, made from the stored description.
    TTimer* Timer = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void TimerTimer(TObject* Sender);
    // Looking closer, with picture files only: handed to the pair (PairView.h).
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseWheel(TObject* Sender, TShiftState Shift, int Notches, TPoint MousePos);

    TMethod MethodAddress(const std::string& Method) override;
    void BindField(const std::string& Field, TComponent* Component) override;

private:
    TBitmap* BaseBitmap = nullptr;
    TBitmap* RevealBitmap = nullptr;
    TBitmap* ViewBitmap = nullptr;
    TBitmap* BrushBitmap = nullptr;
    // Where masks may be non-zero, so a tick skips what is at rest.
    TActiveArea ActiveArea;
    // Set once every set-up step has run; until then a tick has nothing to work on.
    bool SetUpComplete = false;

    // Takes the view in hand with a pair of picture files: the handlers, the watch on
    // its files, the title. The pair it replaces goes first.
    void StartLookingCloser(std::unique_ptr<TPairView> Pair);
    // Renders both pictures through the pair's view for the tick, after a change to it.
    void ShowView();
    void UpdateTitle();

    // Sizes the window and the tick's bitmaps to the pair in Base and Reveal.
    void TakePairSize();
    // The least client area with picture files: the brush's size.
    TPoint LeastClientSize() const;
    // A file of the pair was saved: read the pair again, once the reload at work ends.
    void FileChanged();
    // Files dropped on the window: two open as the pair, one replaces the picture under
    // the brush.
    void FormDropFiles(const std::vector<std::string>& Files);
    // Why a pair is opened while one is shown.
    enum TOpenReason { orReload, orDrop, orStep, orRescale };
    // Opens NameA and NameB in the background, a reload of the pair shown or a new one.
    void OpenInBackground(const std::string& NameA, const std::string& NameB, TOpenReason Reason);
    void PairOpened(std::unique_ptr<TReloadedPair> Pair, const std::string& Failure, TOpenReason Reason);
    // The command line's pairs into FPairs, what could not be paired said on stderr;
    // false, the program ending, when there are none.
    bool ListCommandLinePairs();
    // Decodes the command line's next pair ahead, once the pair shown has its full
    // resolution and while the memory allows, so that stepping to it costs a redraw.
    void DecodeAhead();
    void AheadEnded(std::unique_ptr<TReloadedPair> Pair, const std::string& Failure);
    void TakeAhead();
    void DropAhead();
    // Goes to pair Index of the command line's (PageDown, PageUp, Home, End).
    void StepTo(std::size_t Index);
    // The window's device pixels to a point changed: the pair is fitted and decoded
    // again for them, the picture point under the pointer kept.
    void FormScaleChange(double OldRatio);

    std::unique_ptr<TPairView> FPair;
    std::string FCaption;
    // The room the pair is fitted to, kept for its reloads.
    TPoint FRoom{0, 0};
    // The device pixels to a point the pair shown was fitted at, while a decode for
    // another scale is at work; 0 otherwise.
    double FRescaleFrom = 0;
    std::unique_ptr<TFileWatch> FWatch;
    std::unique_ptr<TPairReload> FReload;
    bool FReloadAgain = false;
    // The command line's pairs, and the one asked for last.
    std::vector<TPairNames> FPairs;
    std::size_t FIndex = 0;
    // Why the pair asked for last could not be opened, for the title; empty when it was.
    std::string FPairFault;
    // Pair FAheadIndex decoded ahead: at work, or done with its pair or its failure;
    // wanted when the step to it came before it was done.
    std::unique_ptr<TPairReload> FAhead;
    std::unique_ptr<TReloadedPair> FAheadPair;
    std::string FAheadFailure;
    std::size_t FAheadIndex = 0;
    bool FAheadDone = false;
    bool FAheadWanted = false;
};

extern TForm1* Form1;
