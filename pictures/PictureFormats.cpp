/*
 * Keeps the registered picture formats in one list, searched by a file's first bytes and read out
 * as names for messages.
 */
#include "PictureFormats.h"

#include <cstring>
#include <vector>

namespace {

std::vector<TPictureFormat>& Formats()
{
    // Built at the first call, so formats can be registered even while static objects are being
    // set up.
    static std::vector<TPictureFormat> formats;
    return formats;
}

} // namespace

void RegisterPictureFormat(const TPictureFormat& Format)
{
    for (const TPictureFormat& known : Formats())
        if (std::strcmp(known.Name, Format.Name) == 0)
            return;
    Formats().push_back(Format);
}

const TPictureFormat* FindPictureFormat(const std::uint8_t* Data, std::size_t Size)
{
    const std::size_t size = Size < SignatureSize ? Size : SignatureSize;
    // The first match in registration order wins. The pointer leads into the vector, so use it
    // before another format is registered.
    for (const TPictureFormat& format : Formats())
        if (format.Matches(Data, size))
            return &format;
    return nullptr;
}

std::string PictureFormatNames()
{
    std::vector<const char*> names;
    for (const TPictureFormat& format : Formats())
        names.push_back(format.Name);
    return ListOfNames(names);
}

std::string ListOfNames(const std::vector<const char*>& Names, const char* Last)
{
    std::string list;
    for (std::size_t i = 0; i < Names.size(); ++i) {
        // Of three names, the second is preceded by a comma and the last by Last; no names give an
        // empty string.
        if (i > 0)
            list += i + 1 == Names.size() ? std::string(" ") + Last + " " : ", ";
        list += Names[i];
    }
    return list;
}
