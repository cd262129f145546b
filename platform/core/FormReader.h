// Reads a stored window description into its root component.
#pragma once

#include "platform/core/Classes.h"

#include <cstddef>
#include <cstdint>

// Reads the stream in stored order: the root's properties, then each child, which is
// created by class name, handed to the root's field of its name and given its own
// properties. Every length and count is checked against what is left of the stream;
// a damaged stream raises EReadError saying what was wrong and at which byte.
void ReadComponentStream(TComponent& Root, const std::uint8_t* Data, std::size_t Size);

// Embedded resources by name ("TFORM1"); EResNotFound when there is none.
struct TResource {
    const std::uint8_t* Data;
    std::size_t Size;
};
TResource FindResource(const char* Name);
bool HasResource(const char* Name);
void RegisterResource(const char* Name, const std::uint8_t* Data, std::size_t Size);
