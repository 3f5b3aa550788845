#include "platform/heap.h"

#include <memory>
#include <new>

#include "platform/runtime_error.h"

namespace {

// Free blocks are chained through their own first 8 bytes, in address order;
// every block is a multiple of 8 bytes, so each has room for its link.
struct FreeBlock {
  std::uint32_t next;  // offset of the next free block, or kNone
  std::uint32_t size;
};
constexpr std::uint32_t kNone = 0xffffffff;

struct AlignedDelete {
  void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t(16)); }
};

std::unique_ptr<unsigned char[], AlignedDelete> arena;
std::size_t capacity = 0;
std::size_t top = 0;             // offset of the first byte never handed out
std::uint32_t freeList = kNone;  // offset of the lowest free block

FreeBlock& At(std::uint32_t offset) { return *reinterpret_cast<FreeBlock*>(arena.get() + offset); }

std::size_t Rounded(std::uint16_t size) { return (std::size_t(size) + 7) & ~std::size_t(7); }

}  // namespace

void HeapInit(std::size_t bytes) {
  arena.reset(new (std::align_val_t(16)) unsigned char[bytes ? bytes : 1]);
  capacity = bytes;
  top = 0;
  freeList = kNone;
}

void HeapWarmUp() {
  // Prefetches rather than loads: the program goes on while the lines come
  // in, and lines still in the cache cost next to nothing.
  constexpr std::size_t kLine = 64;
  for (std::size_t at = 0; at < top; at += kLine) __builtin_prefetch(arena.get() + at);
}

void* HeapAllocate(std::uint16_t size) {
  const std::size_t need = Rounded(size);
  if (need == 0) return nullptr;
  // First fit among the freed blocks, lowest address first.
  for (std::uint32_t* link = &freeList; *link != kNone; link = &At(*link).next) {
    const std::uint32_t offset = *link;
    FreeBlock block = At(offset);
    if (block.size < need) continue;
    if (block.size == need) {
      *link = block.next;
    } else {  // hand out the front, keep the rest free
      const std::uint32_t rest = offset + std::uint32_t(need);
      At(rest) = FreeBlock{block.next, block.size - std::uint32_t(need)};
      *link = rest;
    }
    return arena.get() + offset;
  }
  if (capacity - top < need) RuntimeError(kHeapOverflow, ERROR_LOCATION());
  void* block = arena.get() + top;
  top += need;
  return block;
}

void HeapRelease(void* block, std::uint16_t size) {
  const std::size_t length = Rounded(size);
  if (length == 0) return;
  auto* p = static_cast<unsigned char*>(block);
  if (p < arena.get() || p >= arena.get() + top || std::size_t(p - arena.get()) + length > top) {
    RuntimeError(kInvalidPointer, ERROR_LOCATION());
  }
  auto offset = std::uint32_t(p - arena.get());
  auto blockSize = std::uint32_t(length);
  // Find the free neighbours on either side, in address order.
  std::uint32_t* link = &freeList;
  std::uint32_t* previousLink = nullptr;
  while (*link != kNone && *link < offset) {
    previousLink = link;
    link = &At(*link).next;
  }
  std::uint32_t next = *link;
  if (next != kNone && offset + blockSize == next) {  // merge with the free block above
    blockSize += At(next).size;
    next = At(next).next;
  }
  if (previousLink && *previousLink + At(*previousLink).size == offset) {  // and the one below
    offset = *previousLink;
    blockSize += At(offset).size;
    link = previousLink;
  }
  if (offset + blockSize == top) {  // free space reaching the top goes back to the top
    *link = kNone;
    top = offset;
    return;
  }
  *link = offset;
  At(offset) = FreeBlock{next, blockSize};
}

std::size_t HeapFreeBytes() {
  std::size_t total = capacity - top;
  for (std::uint32_t b = freeList; b != kNone; b = At(b).next) total += At(b).size;
  return total;
}
