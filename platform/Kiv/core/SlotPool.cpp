#include <Kiv/core/Exception.h>
#include <Kiv/core/OffLimits.h>
#include <Kiv/core/SlotPool.h>

#include <sys/mman.h>

#if defined(KIV_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

namespace Kiv {

/// What a pool's page, which is carved into slots, and a run, which is carved into pages, both
/// keep: the units from `fresh` on have never been taken, those given back wait on `free`, and a
/// block that has a unit to give is linked among the open blocks of its kind.
template <class Block>
struct CarvedBlock {
  struct Free {
    Free* next;
  };

  /// The units begin `header` bytes into the block.
  explicit CarvedBlock(std::size_t header) : fresh(reinterpret_cast<char*>(this) + header) {}

  /// A unit that nobody holds, taken off limits no longer.
  void* take(std::size_t size) {
    void* unit = free;
    if (unit) {
      offLimitsIs(unit, size, false);
      free = free->next;
    } else {
      unit = std::exchange(fresh, fresh + size);
      offLimitsIs(unit, size, false);
    }
    ++taken;
    return unit;
  }

  /// Takes back a unit, which is off limits until it is taken again.
  void give(void* unit, std::size_t size) {
    free = new (unit) Free{free};
    offLimitsIs(unit, size, true);
    --taken;
  }

  /// Joins the open blocks that start at `open`, after `before`, or first if that is null.
  void join(Block*& open, Block* before) {
    Block* const after = before ? before->next : open;
    previous = before;
    next = after;
    (before ? before->next : open) = static_cast<Block*>(this);
    if (after) after->previous = static_cast<Block*>(this);
  }

  /// Leaves the open blocks that start at `open`.
  void leave(Block*& open) {
    (previous ? previous->next : open) = next;
    if (next) next->previous = previous;
    previous = next = nullptr;
  }

  Free* free = nullptr;
  char* fresh;
  std::size_t taken = 0;
  Block* previous = nullptr;
  Block* next = nullptr;
};

namespace {

constexpr std::size_t pageSize = 8192;
/// Where the slots of a page begin, after its header, on a cache line of their own.
constexpr std::size_t firstSlot = 64;

/// Pages come one at a time from the heap while the pools hold less than this in them, which the
/// processor's cache of address translations still covers with small pages of the system. Past it
/// they come from runs of pages, which the system may back with huge pages: a model that large
/// reads its objects at random, and would otherwise miss a translation on almost every one.
constexpr std::size_t heapPagesLimit = std::size_t{8} << 20;
/// The size and alignment of a huge page.
constexpr std::size_t runSize = std::size_t{2} << 20;

/// Pages mapped together. The run's own header stands in its first page, so the others serve.
struct Run : CarvedBlock<Run> {
  static constexpr std::size_t pages = runSize / pageSize - 1;

  Run() : CarvedBlock(pageSize) {}

  static Run* of(void* page) {
    char* const at = static_cast<char*>(page);
    return reinterpret_cast<Run*>(at - (reinterpret_cast<std::uintptr_t>(at) & (runSize - 1)));
  }
};

/// Where every pool's pages come from, and go back to. Taken and given once for each page's worth
/// of slots, so a plain lock serves.
class PageSource : NoCopy {
 public:
  /// A page aligned to its size, or null if neither the heap nor the system has one. `inRun` says
  /// where it came from, for `give`.
  void* take(bool& inRun) {
    std::lock_guard const lock(lock_);
    // Below the limit the heap serves even while a run has pages: what a small model holds, and
    // the pools' open pages, do not then depend on whether a large one came and went before it.
    if (heapBytes_ < heapPagesLimit) {
      if (void* const page = takeFromHeap(inRun)) return page;
    }
    if (!open_) open_ = mapRun();
    if (!open_) return takeFromHeap(inRun);
    inRun = true;
    return takeFrom(*open_);
  }

  void give(void* page, bool inRun) noexcept {
    std::lock_guard const lock(lock_);
    if (!inRun) {
      heapBytes_ -= pageSize;
      return std::free(page);
    }
    Run& run = *Run::of(page);
    bool const wasFull = run.taken == Run::pages;
    run.give(page, pageSize);
    --runPages_;
    if (wasFull) {
      open(run);
    } else if (run.taken == 0) {
      // One empty run stays, so that pages taken and given where one run ends and the next begins
      // do not map and unmap a run each time; any other goes back to the system.
      if (!spare_) {
        spare_ = &run;
        return;
      }
      run.leave(open_);
      unmap(&run);
    }
  }

  SlotPools::Runs runs() {
    std::lock_guard const lock(lock_);
    return {runs_ * runSize, runPages_ * pageSize};
  }

 private:
  void* takeFromHeap(bool& inRun) {
    void* const page = std::aligned_alloc(pageSize, pageSize);
    if (page) heapBytes_ += pageSize;
    inRun = false;
    return page;
  }

  void* takeFrom(Run& run) {
    if (&run == spare_) spare_ = nullptr;
    void* const page = run.take(pageSize);
    ++runPages_;
    if (run.taken == Run::pages) run.leave(open_);
    return page;
  }

  /// Puts a run that was full among the open ones, in the order of their addresses: pages are
  /// taken from the lowest, so that those higher up can empty and go back.
  void open(Run& run) {
    Run* before = nullptr;
    Run* after = open_;
    while (after && std::less<Run*>{}(after, &run)) before = std::exchange(after, after->next);
    run.join(open_, before);
  }

  /// A run aligned to its size, or null if the system has none. It maps twice the size and gives
  /// back what lies outside the aligned run.
  Run* mapRun() {
    void* const mapped =
        mmap(nullptr, 2 * runSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* const from = static_cast<char*>(mapped);
    std::size_t const before = -reinterpret_cast<std::uintptr_t>(from) & (runSize - 1);
    char* const run = from + before;
    if (before) munmap(from, before);
    munmap(run + runSize, runSize - before);
#if defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the run is served by small ones.
    madvise(run, runSize, MADV_HUGEPAGE);
#endif
#if defined(KIV_ADDRESS_SANITIZER)
    // The heap's pages are searched for pointers to blocks that would leak; so are those of runs.
    __lsan_register_root_region(run, runSize);
#endif
    offLimitsIs(run + pageSize, runSize - pageSize, true);
    ++runs_;
    return new (run) Run;
  }

  void unmap(Run* run) noexcept {
    offLimitsIs(run, runSize, false);
#if defined(KIV_ADDRESS_SANITIZER)
    __lsan_unregister_root_region(run, runSize);
#endif
    munmap(run, runSize);
    --runs_;
  }

  std::mutex lock_;
  /// What the pages taken from the heap, and not given back, hold.
  std::size_t heapBytes_ = 0;
  std::size_t runs_ = 0;
  /// The pages of runs that are taken.
  std::size_t runPages_ = 0;
  /// The runs that have a page to give, by their addresses.
  Run* open_ = nullptr;
  /// The one open run that has no page taken, if any.
  Run* spare_ = nullptr;
};

/// Made before any code runs, and never destroyed, so that it outlives every pool.
constinit PageSource source;
static_assert(std::is_trivially_destructible_v<PageSource>);

PageSource& pageSource() { return source; }

}  // namespace

struct SlotPool::Page : CarvedBlock<Page> {
  Page() : CarvedBlock(firstSlot) {}

  static Page* of(void* slot) {
    char* const at = static_cast<char*>(slot);
    return reinterpret_cast<Page*>(at - (reinterpret_cast<std::uintptr_t>(at) & (pageSize - 1)));
  }

  char* slots() { return reinterpret_cast<char*>(this) + firstSlot; }

  /// Gives the page back to where it came from.
  void release() {
    offLimitsIs(slots(), pageSize - firstSlot, false);
    pageSource().give(this, inRun);
  }

  bool inRun = false;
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
  bool inRun = false;
  void* const memory = pageSource().take(inRun);
  if (!memory) throw std::bad_alloc();
  open_ = new (memory) Page;
  open_->inRun = inRun;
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
  void* const slot = page.take(slotSize_);
  // Full, it leaves the open pages.
  if (page.taken == slots_) page.leave(open_);
  return slot;
}

void SlotPool::give(void* slot) noexcept {
  Lock const lock(held_);
  Page& page = *Page::of(slot);
  bool const wasFull = page.taken == slots_;
  page.give(slot, slotSize_);
  if (wasFull) {
    page.join(open_, nullptr);
  } else if (page.taken == 0 && (page.previous || page.next || page.inRun)) {
    // Empty, and another page is open, or it holds a run that could otherwise go back: this one
    // goes back.
    page.leave(open_);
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

SlotPools::Runs SlotPools::runs() { return pageSource().runs(); }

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
