// A window's stored settings and their reading from its description: all of a window
// that needs no windowing system. TForm (Forms.h) adds the window itself.
#pragma once

#include "platform/core/Classes.h"
#include "platform/core/Graphics.h"

#include <string>

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter };

class TCustomForm : public TComponent {
public:
    explicit TCustomForm(TComponent* Owner);

    // Stored settings.
    std::string Caption; // as stored: code page 949 bytes
    int Left = 0, Top = 0;
    TColor Color = clBtnFace;
    TBorderStyle BorderStyle = bsSizeable;
    TPosition Position = poDesigned;
    bool OldCreateOrder = false;

    TNotifyEvent OnCreate, OnShow, OnDestroy;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown, OnKeyUp;
    // Set in code by the program; the stored description names none of them.
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;

    int ClientWidth() const { return FClientWidth; }
    int ClientHeight() const { return FClientHeight; }

    // A value of the wrong kind, or an identifier this library does not know, raises
    // EReadError naming the property; properties of no form go on to TComponent.
    void ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root) override;

protected:
    int FClientWidth = 0, FClientHeight = 0;

private:
    // Parts of ReadProperty: false when Property is none of theirs.
    bool ReadLook(const std::string& Property, const TValue& Value);
    bool ReadEvent(const std::string& Property, const TValue& Value, TComponent& Root);
};
