/*
 * Fills a window's stored settings from named, typed values, without touching any windowing
 * system. ReadProperty handles position, client size and creation order itself, then offers the
 * name to ReadLook and ReadEvent, and last to TComponent. The two helpers return false only for a
 * name they do not know; a bad value under a known name raises an error instead, so it never falls
 * through to the next reader.
 */
#include "platform/core/FormProperties.h"

#include <iterator>

TCustomForm::TCustomForm(TComponent* Owner)
    : TComponent(Owner)
{
}

// The window's look: caption, colour, border and position.
bool TCustomForm::ReadLook(const std::string& Property, const TValue& Value)
{
    // The value of an enumerated property: its identifier's place in names gives its
    // place in values; what names the kind in the message for an unknown one.
    auto pick = [&](const auto& names, const auto& values, const char* what) {
        if (Value.Type != TValue::Kind::Ident)
            PropertyError(Property, "an identifier was expected");
        // The match is exact, including case. Both arrays must have the same length and order,
        // since only the length of names bounds the index.
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (Value.Text == names[i])
                return values[i];
        // PropertyError must not return here, because the lambda has no value left to give.
        PropertyError(Property, what);
    };
    if (Property == "Caption") {
        if (Value.Type != TValue::Kind::String)
            PropertyError(Property, "a string was expected");
        Caption = Value.Text;
    } else if (Property == "Color") {
        static const char* const names[] = {"clBtnFace", "clBlack", "clWhite"};
        static const TColor values[] = {clBtnFace, clBlack, clWhite};
        // A colour may be stored as a number, which is taken as it is, or as one of the three
        // names; pick refuses every other kind.
        Color = Value.Type == TValue::Kind::Integer ? static_cast<TColor>(Value.Integer)
                                                    : pick(names, values, "unknown colour");
    } else if (Property == "BorderStyle") {
        static const char* const names[] = {"bsDialog", "bsSingle", "bsSizeable", "bsNone"};
        // The position in names cannot be cast to the enum, which counts from bsNone: "bsSingle"
        // is found at 1 and "bsDialog" at 0, while bsDialog is 3 in the enum. A new style needs an
        // entry in both arrays, at the same place.
        static const TBorderStyle values[] = {bsDialog, bsSingle, bsSizeable, bsNone};
        BorderStyle = pick(names, values, "unknown border style");
    } else if (Property == "Position") {
        static const char* const names[] = {"poScreenCenter", "poDesigned"};
        static const TPosition values[] = {poScreenCenter, poDesigned};
        Position = pick(names, values, "unknown position");
    } else
        return false;
    return true;
}

// The handlers the window's events are bound to, by method name.
bool TCustomForm::ReadEvent(const std::string& Property, const TValue& Value, TComponent& Root)
{
    // The template argument must be the type of the field assigned, as close and key handlers have
    // types other than TNotifyEvent.
    if (Property == "OnCreate")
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
        return false;
    return true;
}

// The order of the tests matters only for the last step: TComponent sees a name after both helpers
// have declined it. ClientWidth and ClientHeight go straight into their fields, so reading them
// resizes nothing.
void TCustomForm::ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root)
{
    auto integer = [&]() {
        if (Value.Type != TValue::Kind::Integer)
            PropertyError(Property, "an integer was expected");
        return static_cast<int>(Value.Integer);
    };
    if (Property == "Left")
        Left = integer();
    else if (Property == "Top")
        Top = integer();
    else if (Property == "ClientWidth")
        FClientWidth = integer();
    else if (Property == "ClientHeight")
        FClientHeight = integer();
    else if (Property == "OldCreateOrder") {
        if (Value.Type != TValue::Kind::Boolean)
            PropertyError(Property, "True or False was expected");
        // Booleans travel in the Integer member as 0 or 1.
        OldCreateOrder = Value.Integer != 0;
    } else if (!ReadLook(Property, Value) && !ReadEvent(Property, Value, Root))
        TComponent::ReadProperty(Property, Value, Root);
}
