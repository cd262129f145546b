// The main window.
#pragma once

#include "platform/core/ExtCtrls.h"
#include "pictures/Scaling.h"
#include "platform/window/Forms.h"
#include "reveal/Reveal.h"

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
};

extern TForm1* Form1;
