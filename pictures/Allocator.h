// How the C library's allocator treats the blocks decoders take and give back.
#pragma once

// Called once, first thing in a program that decodes pictures, before any thread starts.
//
// glibc serves a block over 128 KiB straight from the kernel and hands it back when it
// is freed, until a larger block has been freed (then it raises both limits for
// itself). A tiled picture's decoders take and free such blocks for every tile: a
// 4000 x 3000 HEIC of 512 x 512 tiles met 47,000 fresh pages where 31,500 were needed,
// and took 20 % more CPU for it. Held at 1 MiB, blocks of a tile's size are reused,
// while a picture's own buffers still go back to the kernel as soon as they are freed;
// 8 MiB of free memory may stay at the top of each heap.
void KeepDecoderBlocksAtHand();
