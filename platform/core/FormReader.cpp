/*
 * Rebuilds a component tree from its binary stream and keeps the table of embedded resources such
 * streams can come from. One TReader walks the bytes once from front to back: header, properties,
 * then children, recursing for each child's own children. Each read first checks what is left, so
 * the position never passes the end, and the first fault throws and ends the reading. Components
 * get their values through their own ReadProperty, so the reader knows the layout of values but
 * not their meaning.
 */
#include "platform/core/FormReader.h"

#include "platform/core/FormStream.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Deeper nesting than this is no window a person made; refusing it keeps a damaged
// stream from exhausting the stack.
constexpr int MaxNesting = 32;

// A cursor over bytes it does not own; they must stay valid while ReadRoot runs. FPos never
// exceeds FSize, which keeps every FSize - FPos from wrapping round.
class TReader {
public:
    TReader(const std::uint8_t* data, std::size_t size)
        : FData(data)
        , FSize(size)
    {
    }

    void ReadRoot(TComponent& root)
    {
        Need(4, "the signature");
        if (std::memcmp(FData, FormSignature, 4) != 0)
            Fail("the stream does not begin with the signature TPF0");
        FPos = 4;
        std::string className, name;
        ReadHeader(className, name);
        // The root already exists, made by the caller, so its class can only be compared; children
        // are created from the class names they carry.
        if (className != root.ClassName())
            Fail(Format("the stream describes a %s, not a %s", className.c_str(), root.ClassName()));
        root.Name = name;
        ReadProperties(root, root);
        ReadChildren(root, 1);
        // Leftover bytes are an error too, and Loaded is called on the root only after this check,
        // when every child is in place.
        if (FPos != FSize)
            Fail(Format("%zu bytes follow the end of the root component", FSize - FPos));
        root.Loaded();
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw EReadError(Format("Stored window description is damaged at byte %zu: %s", FPos, what.c_str()));
    }

    void Need(std::size_t count, const char* what) const
    {
        // Comparing with the remainder, rather than adding count to FPos, cannot overflow even for
        // a huge stored length.
        if (count > FSize - FPos)
            Fail(Format("%s needs %zu bytes, %zu are left", what, count, FSize - FPos));
    }

    std::uint8_t ReadByte(const char* what)
    {
        Need(1, what);
        return FData[FPos++];
    }

    std::uint32_t ReadUInt32(const char* what)
    {
        Need(4, what);
        const std::uint8_t* p = FData + FPos;
        FPos += 4;
        // Assembled byte by byte, so the result does not depend on the machine's byte order: 2C 01
        // 00 00 gives 300.
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }

    std::string ReadBytes(std::size_t count, const char* what)
    {
        Need(count, what);
        std::string bytes(reinterpret_cast<const char*>(FData + FPos), count);
        FPos += count;
        return bytes;
    }

    std::string ReadShortString(const char* what)
    {
        // A single length byte limits these strings to 255 bytes; a length of 0 gives an empty
        // string, which closes property lists and sets.
        const std::size_t length = ReadByte(what);
        return ReadBytes(length, what);
    }

    void ReadHeader(std::string& className, std::string& name)
    {
        Need(1, "a component header");
        const std::uint8_t first = FData[FPos];
        // The byte is only peeked at, since it is normally the length of the class name: 6 for
        // "TImage". A high half of F marks a prefix instead, so class names of 240 bytes or more
        // cannot be read.
        if ((first & 0xF0) == 0xF0)
            Fail("inherited and inline components are not supported");
        className = ReadShortString("a class name");
        name = ReadShortString("a component name");
        if (className.empty())
            Fail("a component has an empty class name");
    }

    TValue ReadValue(const std::string& property)
    {
        TValue v;
        const auto tag = static_cast<TValueTag>(ReadByte("a value tag"));
        switch (tag) {
        case TValueTag::Int8:
            v.Type = TValue::Kind::Integer;
            // The cast restores the sign: the byte FF is -1, not 255.
            v.Integer = static_cast<std::int8_t>(ReadByte("an 8-bit integer"));
            break;
        case TValueTag::Int16: {
            v.Type = TValue::Kind::Integer;
            const std::string b = ReadBytes(2, "a 16-bit integer");
            // The bytes go through uint8_t first, as a negative char would spread its sign over
            // the high byte. FE FF gives 0xFFFE, which becomes -2.
            v.Integer = static_cast<std::int16_t>(std::uint8_t(b[0]) | std::uint8_t(b[1]) << 8);
            break;
        }
        case TValueTag::Int32:
            v.Type = TValue::Kind::Integer;
            v.Integer = static_cast<std::int32_t>(ReadUInt32("a 32-bit integer"));
            break;
        case TValueTag::String:
            v.Type = TValue::Kind::String;
            v.Text = ReadShortString("a string");
            break;
        case TValueTag::LString:
            v.Type = TValue::Kind::String;
            v.Text = ReadBytes(ReadUInt32("a string length"), "a long string");
            break;
        case TValueTag::Ident:
            v.Type = TValue::Kind::Ident;
            v.Text = ReadShortString("an identifier");
            break;
        case TValueTag::False:
        case TValueTag::True:
            v.Type = TValue::Kind::Boolean;
            v.Integer = tag == TValueTag::True;
            break;
        case TValueTag::Nil: v.Type = TValue::Kind::Nil; break;
        case TValueTag::Binary: {
            const std::uint32_t length = ReadUInt32("a binary length");
            // Checked before the copy, so a damaged length fails here instead of allocating that
            // much memory.
            Need(length, "binary data");
            v.Type = TValue::Kind::Binary;
            v.Data = std::make_shared<const std::vector<std::uint8_t>>(FData + FPos, FData + FPos + length);
            FPos += length;
            break;
        }
        case TValueTag::Set:
            v.Type = TValue::Kind::Set;
            for (;;) {
                std::string item = ReadShortString("a set element");
                if (item.empty())
                    break;
                v.Items.push_back(std::move(item));
            }
            break;
        // Null, List and Extended end up here as well as unknown tags. The size of such a value is
        // not known to this reader, so it cannot be skipped.
        default: Fail(Format("property %s has a value of unsupported type %d", property.c_str(), int(tag)));
        }
        return v;
    }

    void ReadProperties(TComponent& component, TComponent& root)
    {
        for (;;) {
            const std::string property = ReadShortString("a property name");
            if (property.empty())
                return;
            const TValue value = ReadValue(property);
            component.ReadProperty(property, value, root);
        }
    }

    // Reads one child list up to its closing zero byte. The depth only limits the recursion: every
    // component, however deeply nested, is created with the root as owner and bound on the root.
    void ReadChildren(TComponent& root, int depth)
    {
        for (;;) {
            Need(1, "the end of a component list");
            if (FData[FPos] == 0) {
                ++FPos;
                return;
            }
            // The root's children are at depth 1. A component at depth 32 is still accepted,
            // because its empty list is closed by the test above before this one is reached.
            if (depth > MaxNesting)
                Fail(Format("components are nested more than %d deep", MaxNesting));
            std::string className, name;
            ReadHeader(className, name);
            TComponent* child = CreateComponentOfClass(className, &root);
            child->Name = name;
            root.BindField(name, child);
            ReadProperties(*child, root);
            ReadChildren(root, depth + 1);
            // Called after the child's own children are read, so inner components are loaded
            // before outer ones.
            child->Loaded();
        }
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

std::map<std::string, TResource>& Resources()
{
    // Built on first use, so resources may be registered during static initialisation.
    static std::map<std::string, TResource> resources;
    return resources;
}

} // namespace

void ReadComponentStream(TComponent& Root, const std::uint8_t* Data, std::size_t Size)
{
    TReader(Data, Size).ReadRoot(Root);
}

TResource FindResource(const char* Name)
{
    auto found = Resources().find(Name);
    if (found == Resources().end())
        throw EResNotFound(Format("Resource %s not found", Name));
    return found->second;
}

bool HasResource(const char* Name)
{
    return Resources().count(Name) != 0;
}

// Stores the pointer, not the bytes, so Data must outlive every use of the resource. Registering a
// name again replaces its entry.
void RegisterResource(const char* Name, const std::uint8_t* Data, std::size_t Size)
{
    Resources()[Name] = {Data, Size};
}
