// Objects, components and the events that a stored window description binds by name.
#pragma once

#include "platform/core/SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const = 0;
};

class TPersistent : public TObject {
public:
    // Copies Source into this object; a source this class does not know is asked to
    // assign itself (AssignTo), and a pair that neither side knows raises EConvertError.
    virtual void Assign(TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest);
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// Shift-key state of a keyboard or mouse event, one bit a key, and the mouse buttons
// held during it.
enum TShiftStateBits : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
// X and Y in client pixels.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Notches turned, positive away from the user; MousePos in client pixels.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int Notches, TPoint MousePos)>;
// A published method, found by name; monostate when there is none of that name.
using TMethod = std::variant<std::monostate, TNotifyEvent, TKeyEvent, TCloseEvent>;

using TBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One property value as the stored description holds it.
struct TValue {
    enum class Kind { Integer, String, Ident, Boolean, Binary, Set, Nil };
    Kind Type = Kind::Nil;
    std::int64_t Integer = 0;
    std::string Text;               // String (raw bytes as stored) or Ident
    std::vector<std::string> Items; // Set
    TBytes Data;                    // Binary

    static const char* KindName(Kind k);
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }

    // Reading the stored description: one call per property, in stored order. Root is
    // the component whose published methods the events are bound to.
    virtual void ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root);
    // The published method of that name, or monostate.
    virtual TMethod MethodAddress(const std::string& Method);
    // Hands a component created from the stored description to the published field of
    // its name; a root that has no such field raises EReadError.
    virtual void BindField(const std::string& Field, TComponent* Component);
    // Called once the whole stored description has been read.
    virtual void Loaded() { }

protected:
    [[noreturn]] void PropertyError(const std::string& Property, const char* why) const;
    template <class TEvent> TEvent BindEvent(const std::string& Property, const TValue& Value, TComponent& Root) const;

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents; // owned; destroyed last-created first
};

// Component classes that a stored description may name.
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;
void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory);
// Creates a registered component owned by Owner; EReadError for an unknown class.
TComponent* CreateComponentOfClass(const std::string& ClassName, TComponent* Owner);

template <class TEvent>
TEvent TComponent::BindEvent(const std::string& Property, const TValue& Value, TComponent& Root) const
{
    if (Value.Type == TValue::Kind::Nil)
        return {};
    if (Value.Type != TValue::Kind::Ident)
        PropertyError(Property, "an event takes a method name");
    TMethod method = Root.MethodAddress(Value.Text);
    if (std::holds_alternative<std::monostate>(method))
        throw EReadError(Format("Error reading %s.%s: method %s does not exist in %s", Name.c_str(), Property.c_str(),
                                Value.Text.c_str(), Root.ClassName()));
    if (!std::holds_alternative<TEvent>(method))
        throw EReadError(Format("Error reading %s.%s: method %s has the wrong parameters for this event", Name.c_str(),
                                Property.c_str(), Value.Text.c_str()));
    return std::get<TEvent>(method);
}
