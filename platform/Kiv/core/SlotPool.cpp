#include <Kiv/core/Exception.h>
#include <Kiv/core/OffLimits.h>
#include <Kiv/core/SlotPool.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

namespace Kiv {
namespace {

constexpr std::size_t pageSize = 8192;
/// Where the slots of a page begin, after its header, on a cache line of their own.
constexpr std::size_t firstSlot = 64;

}  // namespace

struct SlotPool::Page {
  struct Free {
    Free* next;
  };

  static Page* of(void* slot) {
    char* const at = static_cast<char*>(slot);
    return reinterpret_cast<Page*>(at - (reinterpret_cast<std::uintptr_t>(at) & (pageSize - 1)));
  }

  char* slots() { return reinterpret_cast<char*>(this) + firstSlot; }

  /// Gives the page back to the heap.
  void release() {
    offLimitsIs(slots(), pageSize - firstSlot, false);
    std::free(this);
  }

  Free* free = nullptr;
  /// The slots from here on have never been taken.
  char* fresh = slots();
  std::size_t taken = 0;
  Page* previous = nullptr;
  Page* next = nullptr;
};

namespace {

std::size_t checkedSlotSize(std::size_t size) {
  if (size == 0 || size % SlotPool::alignment != 0 || size > SlotPool::largestSlot) {
    throwRangeException("a slot's size is a multiple of 8, up to 1024");
  }
  return size;
}

}  // namespace

SlotPool::SlotPool(std::size_t slotSize)
    : slotSize_(checkedSlotSize(slotSize)), slots_((pageSize - firstSlot) / slotSize_) {
  static_assert(sizeof(Page) <= firstSlot, "a page's header stands before its slots");
}

[[gnu::noinline]] void SlotPool::Lock::wait(std::atomic<bool>& held) {
  do {
    while (held.load(std::memory_order_relaxed)) std::this_thread::yield();
  } while (held.exchange(true, std::memory_order_acquire));
}

SlotPool::~SlotPool() {
  while (Page* const page = open_) {
    open_ = page->next;
    page->release();
  }
}

[[gnu::noinline]] SlotPool::Page& SlotPool::openPage() {
  void* const memory = std::aligned_alloc(pageSize, pageSize);
  if (!memory) throw std::bad_alloc();
  open_ = new (memory) Page;
  offLimitsIs(open_->slots(), pageSize - firstSlot, true);
  return *open_;
}

void* SlotPool::take() {
  // The lock is held without an object for it, and a wait for it goes out of line, so that a take
  // from an open page, the usual one, calls nothing and keeps no frame.
  if (!Lock::takeAtOnce(held_)) [[unlikely]]
    return takeAfterWaiting();
  return takeHolding();
}

[[gnu::noinline]] void* SlotPool::takeAfterWaiting() {
  Lock::take(held_);
  return takeHolding();
}

inline void* SlotPool::takeHolding() {
  if (!open_) [[unlikely]]
    return takeFromNewPage();
  void* const slot = takeFrom(*open_);
  Lock::letGo(held_);
  return slot;
}

[[gnu::noinline]] void* SlotPool::takeFromNewPage() {
  try {
    openPage();
  } catch (...) {
    Lock::letGo(held_);
    throw;
  }
  void* const slot = takeFrom(*open_);
  Lock::letGo(held_);
  return slot;
}

inline void* SlotPool::takeFrom(Page& page) {
  void* slot = page.free;
  if (slot) {
    offLimitsIs(slot, slotSize_, false);
    page.free = page.free->next;
  } else {
    slot = std::exchange(page.fresh, page.fresh + slotSize_);
    offLimitsIs(slot, slotSize_, false);
  }
  if (++page.taken == slots_) {
    // Full, it leaves the open pages; as the first of them, it has none before it.
    open_ = page.next;
    if (open_) open_->previous = nullptr;
    page.next = nullptr;
  }
  return slot;
}

void SlotPool::give(void* slot) noexcept {
  Lock const lock(held_);
  Page& page = *Page::of(slot);
  bool const wasFull = page.taken == slots_;
  page.free = new (slot) Page::Free{page.free};
  offLimitsIs(slot, slotSize_, true);
  --page.taken;
  if (wasFull) {
    page.next = open_;
    if (open_) open_->previous = &page;
    open_ = &page;
  } else if (page.taken == 0 && (page.previous || page.next)) {
    // Empty, and another page is open: this one goes back to the heap.
    (page.previous ? page.previous->next : open_) = page.next;
    if (page.next) page.next->previous = page.previous;
    page.release();
  }
}

namespace {

#if !defined(KIV_ADDRESS_SANITIZER)
constexpr std::size_t classes = SlotPool::largestSlot / SlotPool::alignment;
using Pools = std::array<SlotPool*, classes>;

Pools const* makePools() {
  auto* const made = new Pools;
  for (std::size_t each = 0; each < classes; ++each) {
    (*made)[each] = new SlotPool((each + 1) * SlotPool::alignment);
  }
  return made;
}

/// Null until the first call that asks for a pool has made them.
constinit std::atomic<Pools const*> madePools = nullptr;

/// Makes them once, whichever thread asks first; apart from the calls, so that each of them takes
/// in no more than a load of the pointer to them.
[[gnu::noinline]] Pools const& firstPools() {
  static Pools const* const pools = makePools();
  madePools.store(pools, std::memory_order_release);
  return *pools;
}

bool fitsAPool(std::size_t size) { return size && size <= SlotPool::largestSlot; }

SlotPool& poolFor(Pools const& pools, std::size_t size) {
  return *pools[(size - 1) / SlotPool::alignment];
}

/// `SlotPools::take` of the first size that fits a pool.
[[gnu::noinline]] void* takeFirst(std::size_t size) { return poolFor(firstPools(), size).take(); }
#endif

}  // namespace

// Under AddressSanitizer no pool takes any size, so that the heap's own guards stand between
// objects.

void* SlotPools::take(std::size_t size) {
#if !defined(KIV_ADDRESS_SANITIZER)
  if (fitsAPool(size)) {
    // Once the pools are made, this calls nothing but the pool, and keeps no frame.
    Pools const* const pools = madePools.load(std::memory_order_acquire);
    if (!pools) [[unlikely]]
      return takeFirst(size);
    return poolFor(*pools, size).take();
  }
#endif
  return ::operator new(size);
}

void SlotPools::give(void* block, [[maybe_unused]] std::size_t size) noexcept {
#if !defined(KIV_ADDRESS_SANITIZER)
  if (fitsAPool(size)) {
    Pools const* const pools = madePools.load(std::memory_order_acquire);
    return poolFor(pools ? *pools : firstPools(), size).give(block);
  }
#endif
  ::operator delete(block);
}

}  // namespace Kiv
