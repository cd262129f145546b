#include "platform/core/FormProperties.h"

TCustomForm::TCustomForm(TComponent* Owner)
    : TComponent(Owner)
{
}

void TCustomForm::ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root)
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
        Caption = Value.Text;
    } else if (Property == "Color") {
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
        OldCreateOrder = Value.Integer != 0;
    } else if (Property == "OnCreate")
        OnCreate = BindEvent<TNotifyEvent>(Property, Value, Root);
    else if (Property == "OnShow")
        OnShow = BindEvent<TNotifyEvent>(Property, Value, Root);
    else if (Property == "OnDestroy")
        OnDestroy = BindEvent<TNotifyEvent>(Property, Value, Root);
    else if (Property == "OnClose")
        OnClose = BindEvent<TCloseEvent>(Property, Value, Root);
    else if (Property == "OnKeyDown")
        OnKeyDown = BindEvent<TKeyEvent>(Property, Value, Root);
    else if (Property == "OnKeyUp")
        OnKeyUp = BindEvent<TKeyEvent>(Property, Value, Root);
    else
        TComponent::ReadProperty(Property, Value, Root);
}
