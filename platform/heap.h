// The run-time's heap: one fixed arena, like the conventional memory of a PC
// above the program and its stack.
#pragma once

#include <cstddef>
#include <cstdint>

// What a 640 KB machine leaves free for the heap once DOS, the program and
// its 16 KB stack are loaded.
constexpr std::size_t kDefaultHeapBytes = 512 * 1024;

// Sets up an empty heap of exactly `bytes` bytes, starting on a 16-byte boundary.
void HeapInit(std::size_t bytes);

// Allocates `size` bytes rounded up to a multiple of 8: the first freed block
// that fits, else at the top. Size 0 gives a null address; no room is
// run-time error 203.
void* HeapAllocate(std::uint16_t size);

// Releases a block given with the size it was allocated with (rounded the same
// way) and merges it with free neighbours. An address outside the heap is
// run-time error 204.
void HeapRelease(void* block, std::uint16_t size);

// Bytes not in use: the free blocks plus the room above the top.
std::size_t HeapFreeBytes();

// Fetches every cache line of the heap handed out so far. After the
// host has slept between frames little of it is left in the processor's
// caches, and a frame reads its blocks at random: fetched first, their lines
// come in together rather than one miss at a time.
void HeapWarmUp();
