#include <Kiv/core/OffLimits.h>
#include <Kiv/core/SlotPool.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace Kiv {
namespace {

constexpr std::size_t pageSize = 8192;

}  // namespace

/// The first slot of a page holds its header.
struct SlotPool::Page {
  struct Free {
    Free* next;
  };

  static constexpr std::size_t slots = pageSize / slotSize;
  /// All but the header's.
  static constexpr std::size_t usable = slots - 1;

  static Page* of(void* slot) {
    char* const at = static_cast<char*>(slot);
    return reinterpret_cast<Page*>(at - (reinterpret_cast<std::uintptr_t>(at) & (pageSize - 1)));
  }

  char* slotAt(std::size_t index) { return reinterpret_cast<char*>(this) + index * slotSize; }

  /// Gives the page back to the heap.
  void release() {
    offLimitsIs(slotAt(1), pageSize - slotSize, false);
    std::free(this);
  }

  Free* free = nullptr;
  /// The slots from here on have never been taken.
  std::size_t fresh = 1;
  std::size_t taken = 0;
  Page* previous = nullptr;
  Page* next = nullptr;
};

SlotPool::~SlotPool() {
  while (Page* const page = open_) {
    open_ = page->next;
    page->release();
  }
}

void* SlotPool::take() {
  static_assert(sizeof(Page) <= slotSize, "a page's header takes its first slot");
  std::lock_guard const lock(mutex_);
  if (!open_) {
    void* const memory = std::aligned_alloc(pageSize, pageSize);
    if (!memory) throw std::bad_alloc();
    open_ = new (memory) Page;
    offLimitsIs(open_->slotAt(1), pageSize - slotSize, true);
  }
  Page& page = *open_;
  void* slot = page.free;
  if (slot) {
    offLimitsIs(slot, slotSize, false);
    page.free = page.free->next;
  } else {
    slot = page.slotAt(page.fresh++);
    offLimitsIs(slot, slotSize, false);
  }
  if (++page.taken == Page::usable) {
    // Full, it leaves the open pages; as the first of them, it has none before it.
    open_ = page.next;
    if (open_) open_->previous = nullptr;
    page.next = nullptr;
  }
  return slot;
}

void SlotPool::give(void* slot) noexcept {
  std::lock_guard const lock(mutex_);
  Page& page = *Page::of(slot);
  bool const wasFull = page.taken == Page::usable;
  page.free = new (slot) Page::Free{page.free};
  offLimitsIs(slot, slotSize, true);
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

}  // namespace Kiv
