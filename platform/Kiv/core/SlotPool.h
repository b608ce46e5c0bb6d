#pragma once

#include <Kiv/core/Types.h>

#include <atomic>

namespace Kiv {

/// Blocks of one size, taken from pages of 8 KB; a page goes back once none of its blocks is taken,
/// unless it is the pool's only open page and came from the heap. The pages come from the heap
/// until all pools hold 8 MB in them, and past that from runs that the system may back with huge
/// pages. A block costs no header, and one whose size is a multiple of a cache line's starts one.
/// Any thread may take and give.
class KIV_PUBLIC SlotPool : NoCopy {
 public:
  /// The sizes that a pool can have are the multiples of this, up to `largestSlot`. It suits
  /// objects of pointers and numbers; nothing that needs more goes to a pool.
  static constexpr std::size_t alignment = 8;
  static constexpr std::size_t largestSlot = 1024;
  /// The size of the slot that holds `bytes`: the next multiple of `alignment`.
  static constexpr std::size_t slotFor(std::size_t bytes) {
    return (bytes + alignment - 1) / alignment * alignment;
  }

  explicit SlotPool(std::size_t slotSize);
  /// Every slot must have been given back.
  ~SlotPool();

  std::size_t slotSize() const { return slotSize_; }
  /// Raises `std::bad_alloc` if neither the heap nor the system has a page to give.
  void* take();
  /// `slot` must have come from this pool.
  void give(void* slot) noexcept;

 private:
  struct Page;

  /// Held for a few instructions at a time, so a waiter spins, and yields the processor meanwhile.
  class Lock {
   public:
    explicit Lock(std::atomic<bool>& held) : held_(held) { take(held_); }
    ~Lock() { letGo(held_); }

    /// What the lock does, for a caller that holds it without an object, to keep no frame.
    static void take(std::atomic<bool>& held) {
      if (!takeAtOnce(held)) [[unlikely]] {
        wait(held);
      }
    }
    /// Takes it if nobody holds it. False, and it takes nothing, if somebody does.
    static bool takeAtOnce(std::atomic<bool>& held) {
      return !held.exchange(true, std::memory_order_acquire);
    }
    static void letGo(std::atomic<bool>& held) { held.store(false, std::memory_order_release); }

   private:
    /// Spins until the holder lets go, and takes it. Out of line, as it is seldom needed.
    static void wait(std::atomic<bool>& held);

    std::atomic<bool>& held_;
  };

  /// Takes a page as the one open page, while there is none. Out of line: a page
  /// serves many slots, and the call that takes one keeps its own frame small.
  Page& openPage();
  /// `take` once it holds the lock. It lets go of the lock, also if there is no page to give.
  void* takeHolding();
  /// `take` where somebody else holds the lock: it waits for it. Out of line, so that a take that
  /// finds the lock free keeps nothing to call the wait with.
  void* takeAfterWaiting();
  /// `take` once it holds the lock and has no open page. It lets go of the lock, also if the heap
  /// has no page to give.
  void* takeFromNewPage();
  /// Takes a slot of an open page.
  void* takeFrom(Page& page);

  std::size_t const slotSize_;
  /// Of a page.
  std::size_t const slots_;
  std::atomic<bool> held_ = false;
  /// The pages that have a free slot, most recently freed first.
  Page* open_ = nullptr;
};

/// A pool for each size, in steps of `SlotPool::alignment`, for objects of many sizes; a larger
/// object goes to the heap. The pools live until the process ends, for such an object may outlive
/// every static one.
class KIV_PUBLIC SlotPools : NoCopy {
 public:
  static void* take(std::size_t size);
  /// `size` is the one given to `take`.
  static void give(void* block, std::size_t size) noexcept;
  /// What the pools hold in runs of pages mapped from the system apart from the heap, which the
  /// heap's own figures leave out.
  struct Runs {
    /// A run goes back once none of its pages is taken, unless no other run is empty: one stays,
    /// for the next page.
    std::size_t mapped;
    /// What the pages hold that pools have taken from runs and not given back.
    std::size_t taken;
  };
  static Runs runs();
};

}  // namespace Kiv
