/*
 * Replaces the global allocation operators to count calls per thread, and reads heap use from the
 * allocator's statistics.
 */
#include "Allocations.h"

#include <Kiv/core/SlotPool.h>

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t count = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++count;
  // `malloc(0)` may return null, which would look like exhaustion here, so an empty request takes
  // one byte.
  if (void* const block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

std::size_t Bench::allocations() { return count; }

std::size_t Bench::heapInUse() {
  struct mallinfo2 const heap = mallinfo2();
  return heap.uordblks + heap.hblkhd + Kiv::SlotPools::runs().taken;
}
