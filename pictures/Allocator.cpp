#include "Allocator.h"

#include <malloc.h>

void KeepDecoderBlocksAtHand()
{
    // Fixed limits also keep glibc from moving them: a block freed at 1 MiB or more
    // is unmapped at once, whatever was freed before it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
}
