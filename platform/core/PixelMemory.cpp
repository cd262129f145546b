#include "PixelMemory.h"

#include <cstring>
#include <new>
#include <utility>
#include <sys/mman.h>

namespace {

// From this size the C library maps a block of its own anyway (its largest threshold
// on 64-bit systems); below it a block may reuse heap memory freed by a decoder and
// still resident, which a mapping of our own would add to instead.
constexpr std::size_t MappedFrom = std::size_t(32) << 20;

} // namespace

TPixelMemory::TPixelMemory(std::size_t Size, bool FillAtOnce)
{
    if (Size == 0)
        return;
    if (Size >= MappedFrom) {
        // Anonymous pages are zero; MAP_POPULATE has them all filled in at once.
        const int fill = FillAtOnce ? MAP_POPULATE : 0;
        void* p = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | fill, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        FData = static_cast<std::uint8_t*>(p);
        FMapped = true;
    } else {
        // Zeroed here, so met at once as the decoders' estimates count it.
        FData = static_cast<std::uint8_t*>(::operator new(Size));
        std::memset(FData, 0, Size);
    }
    FSize = Size;
}

TPixelMemory::TPixelMemory(const TPixelMemory& Other)
    : TPixelMemory(Other.FSize)
{
    if (FSize != 0)
        std::memcpy(FData, Other.FData, FSize);
}

TPixelMemory& TPixelMemory::operator=(const TPixelMemory& Other)
{
    if (this != &Other) {
        TPixelMemory copy(Other);
        Swap(copy);
    }
    return *this;
}

TPixelMemory::TPixelMemory(TPixelMemory&& Other) noexcept
{
    Swap(Other);
}

TPixelMemory& TPixelMemory::operator=(TPixelMemory&& Other) noexcept
{
    if (this != &Other) {
        Release();
        Swap(Other);
    }
    return *this;
}

TPixelMemory::~TPixelMemory()
{
    Release();
}

void TPixelMemory::Swap(TPixelMemory& Other) noexcept
{
    std::swap(FData, Other.FData);
    std::swap(FSize, Other.FSize);
    std::swap(FMapped, Other.FMapped);
}

void TPixelMemory::Release() noexcept
{
    if (FMapped)
        munmap(FData, FSize);
    else
        ::operator delete(FData);
    FData = nullptr;
    FSize = 0;
    FMapped = false;
}
