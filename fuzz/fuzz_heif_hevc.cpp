/*
 * Gives libFuzzer its entry point: each input goes through FuzzHeifHevc, whose outcome text is
 * dropped.
 */
#include "FuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    FuzzHeifHevc(Data, Size);
    return 0;
}
