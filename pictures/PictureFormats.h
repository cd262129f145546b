// The picture classes files are read by, each known by the first bytes of its files,
// never by a file's name.
#pragma once

#include "platform/core/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How many first bytes any signature needs, at most: the registry looks at no more.
constexpr std::size_t SignatureSize = 64;

struct TPictureFormat {
    // The format's name as people know it, for messages: "JPEG", "PNG".
    const char* Name = nullptr;
    // Whether a file beginning with Data (its first SignatureSize bytes, or all of a
    // shorter file) is of this format.
    bool (*Matches)(const std::uint8_t* Data, std::size_t Size) = nullptr;
    TGraphicFactory Factory = nullptr;
};

// Adds Format once; registering a name again replaces nothing. The order of
// registration is the order of the names in messages.
void RegisterPictureFormat(const TPictureFormat& Format);

// The format whose signature Data begins with; null when none.
const TPictureFormat* FindPictureFormat(const std::uint8_t* Data, std::size_t Size);

// The registered names as a reader would list them: "JPEG or PNG", "JPEG, PNG or WebP".
std::string PictureFormatNames();

// Names as a reader would list them, Last joining the last two: "JPEG, PNG or WebP".
std::string ListOfNames(const std::vector<const char*>& Names, const char* Last = "or");
