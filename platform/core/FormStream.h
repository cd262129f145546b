// The binary component stream that stores a window description: the signature "TPF0",
// then the root component. A component is its class name and name as short strings,
// its properties (a short-string name and a tagged value each) closed by a zero byte,
// then its child components closed by a zero byte.
#pragma once

#include <cstdint>

// Value tags, one byte before each property value.
enum class TValueTag : std::uint8_t {
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    String = 6, // length byte, then the bytes
    Ident = 7,  // length byte, then the name
    False = 8,
    True = 9,
    Binary = 10,  // 32-bit little-endian length, then the bytes
    Set = 11,     // short strings closed by an empty one
    LString = 12, // 32-bit little-endian length, then the bytes
    Nil = 13,
};

constexpr char FormSignature[4] = {'T', 'P', 'F', '0'};
