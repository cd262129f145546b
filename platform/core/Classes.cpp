/*
 * Gives the default behaviour for assignment, component ownership and creation by class name. A
 * component joins its owner's list when constructed and leaves it when destroyed, so an owner
 * deletes just the children still alive. The defaults for reading a property and binding a field
 * throw, so a name that no subclass handles is an error.
 */
#include "platform/core/Classes.h"

#include <algorithm>
#include <map>

void TPersistent::Assign(TPersistent* Source)
{
    // AssignError does not return, so a null Source is never dereferenced below.
    if (Source == nullptr)
        AssignError(nullptr);
    Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    // Called on the source, so the error is raised from Dest to name the two in the right order.
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const
{
    throw EConvertError(Format("Cannot assign a %s to a %s", Source ? Source->ClassName() : "nil", ClassName()));
}

const char* TValue::KindName(Kind k)
{
    switch (k) {
    case Kind::Integer: return "integer";
    case Kind::String: return "string";
    case Kind::Ident: return "identifier";
    case Kind::Boolean: return "boolean";
    case Kind::Binary: return "binary data";
    case Kind::Set: return "set";
    case Kind::Nil: return "nil";
    }
    return "?";
}

TComponent::TComponent(TComponent* Owner)
    : FOwner(Owner)
{
    if (FOwner)
        FOwner->FComponents.push_back(this);
}

TComponent::~TComponent()
{
    // The list is read afresh each round, since a child's destructor may remove siblings from it.
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        // The child is already off the list; without an owner its destructor does not search it
        // again.
        last->FOwner = nullptr;
        delete last;
    }
    if (FOwner) {
        auto& siblings = FOwner->FComponents;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::PropertyError(const std::string& Property, const char* why) const
{
    throw EReadError(Format("Error reading %s.%s: %s", Name.c_str(), Property.c_str(), why));
}

void TComponent::ReadProperty(const std::string& Property, const TValue&, TComponent&)
{
    // The formatted text is a temporary that lives until the call ends, long enough for
    // PropertyError to build its message.
    PropertyError(Property, Format("property does not exist in %s", ClassName()).c_str());
}

TMethod TComponent::MethodAddress(const std::string&)
{
    return {};
}

void TComponent::BindField(const std::string& Field, TComponent*)
{
    throw EReadError(Format("Error reading %s: %s has no field %s", Name.c_str(), ClassName(), Field.c_str()));
}

namespace {
std::map<std::string, TComponentFactory>& ComponentClasses()
{
    // Built on first use, so registering from another file's static initializer works whatever the
    // order.
    static std::map<std::string, TComponentFactory> classes;
    return classes;
}
} // namespace

void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory)
{
    // Registering a name again replaces its earlier factory.
    ComponentClasses()[ClassName] = std::move(Factory);
}

TComponent* CreateComponentOfClass(const std::string& ClassName, TComponent* Owner)
{
    auto found = ComponentClasses().find(ClassName);
    if (found == ComponentClasses().end())
        throw EReadError(Format("Class %s not found", ClassName.c_str()));
    return found->second(Owner);
}
