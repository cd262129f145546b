// A bitmap's pixel bytes: zeroed, owned, copyable. A large block (a photo's pixels) is
// mapped from the system and filled in by it in one call, rather than met page by page
// as the first writes fault each one in: on a virtual machine that halves the cost of
// memory met for the first time, which is most of what a full-size picture costs
// beyond its decode.
#pragma once

#include <cstddef>
#include <cstdint>

class TPixelMemory {
public:
    TPixelMemory() = default;
    // Size bytes, all zero; std::bad_alloc when they cannot be had. FillAtOnce false
    // leaves a large block's pages to be met as they are written: for memory that a
    // decoder's many threads write side by side, which meet them in parallel sooner
    // than one thread fills them in before.
    explicit TPixelMemory(std::size_t Size, bool FillAtOnce = true);
    TPixelMemory(const TPixelMemory& Other);
    TPixelMemory& operator=(const TPixelMemory& Other);
    TPixelMemory(TPixelMemory&& Other) noexcept;
    TPixelMemory& operator=(TPixelMemory&& Other) noexcept;
    ~TPixelMemory();

    std::uint8_t* Data() { return FData; }
    const std::uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    void Swap(TPixelMemory& Other) noexcept;

private:
    void Release() noexcept;

    std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
    bool FMapped = false;
};
