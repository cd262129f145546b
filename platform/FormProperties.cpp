// The window's stored settings, its construction from them, and the caption's code
// page: the part of the window half that needs no windowing system.
#include "Forms.h"

#include "FormReader.h"

#include <cctype>
#include <iconv.h>

// Handles one stored property by name. A value of the wrong kind or an unknown identifier goes to
// PropertyError, and names not listed here go to TComponent::ReadProperty. The client size is
// written straight to its fields, because ConstructForm creates the window only after the whole
// stream is read.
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
        // Kept in the code page it was stored in; CreateWindow passes it through AnsiToUtf8 for
        // the title.
        Caption = Value.Text;
    } else if (Property == "Color") {
        // A colour may be a number or a name. The first name test goes through ident(), which
        // checks the kind, so the later ones can read Value.Text directly.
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
        // A Boolean value carries its truth in the Integer field.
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

// AfterConstruction calls this once the main form is set. An exception from the handler is shown
// and goes no further, so the form stays alive.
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

// Takes over Form on failure: it is deleted and false returned, so the caller must not touch it
// again. ReportFatal also sets FFailed, which makes Run return at once.
bool TApplication::ConstructForm(TForm* Form)
{
    try {
        std::string resource = Form->ClassName();
        // The resource is named after the class in capitals, so TForm1 looks up TFORM1. The
        // unsigned cast matters because toupper is undefined for negative chars.
        for (char& c : resource)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const TResource stream = FindResource(resource.c_str());
        ReadComponentStream(*Form, stream.Data, stream.Size);
        // Must follow the reading, since CreateWindow throws when the client size is not positive.
        Form->CreateWindow();
        return true;
    } catch (const std::exception& e) {
        delete Form;
        ReportFatal(e.what());
        return false;
    }
}

std::string AnsiToUtf8(const std::string& Text)
{
    iconv_t cd = iconv_open("UTF-8", "CP949");
    // Without a converter the text goes back unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Text;
    // Three bytes out for each byte in is enough: a two-byte Hangul character becomes three bytes,
    // and a bad byte becomes one.
    std::string in = Text, out(Text.size() * 3 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves both pointers and both counts even when it fails, so inPtr stands at the
        // offending byte. For "A" followed by FF, the first call writes A and stops, then FF
        // becomes '?', giving "A?".
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // An invalid byte: show it as '?' and go on after it.
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    iconv_close(cd);
    // Cuts off the unused tail: with 10 bytes reserved and 8 left, 2 remain.
    out.resize(out.size() - outLeft);
    return out;
}
