// The picture formats this program reads, in one table. Everything else that lists
// formats comes from it: the class registries, the names in messages and in the usage
// text, and the test that the desktop entry and the AppStream metainfo name every MIME
// type. Adding a format touches this table's file, the format's own class, the build
// (its sources and library) and those two packaging files, which the test holds to it.
#pragma once

#include "platform/core/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TFormatEntry {
    // The format's name as people know it, for messages: "JPEG", "PNG".
    const char* Name;
    // Whether a file beginning with Data is of this format (see TPictureFormat).
    bool (*Matches)(const std::uint8_t* Data, std::size_t Size);
    // The class that reads it, by the name a stored window description gives, and the
    // description of its file type.
    const char* ClassName;
    const char* Description;
    TGraphicFactory Factory;
    // The extensions of its files, lower case, each after a space: " jpeg jpg".
    const char* Extensions;
    // Its MIME type, as the desktop entry announces it: "image/jpeg".
    const char* MimeType;
};

struct TFormatTable {
    const TFormatEntry* First;
    std::size_t Count;
    const TFormatEntry* begin() const { return First; }
    const TFormatEntry* end() const { return First + Count; }
};

// Every format, in the order their names are listed in messages.
TFormatTable PictureFormatTable();

// Registers every picture class of the table: by class name and extension
// (RegisterFileFormat) and by signature (RegisterPictureFormat).
void RegisterPictureClasses();

// The table's names as a reader would list them, "JPEG, PNG, ... or JPEG XL"; Last
// joins the last two ("or", "and").
std::string PictureFormatList(const char* Last = "or");
