#pragma once

#include <Kiv/core/Types.h>

#include <mutex>

namespace Kiv {

/// Blocks of one size, each on cache lines of its own, taken from pages of the heap; a page goes
/// back once none of its blocks is taken. A block costs no header, and its first line holds what
/// an object reads first. Any thread may take and give.
class KIV_PUBLIC SlotPool : NoCopy {
 public:
  static constexpr std::size_t slotSize = 128;

  SlotPool() = default;
  /// Every slot must have been given back.
  ~SlotPool();

  /// Raises `std::bad_alloc` if the heap has no page to give.
  void* take();
  /// `slot` must have come from this pool.
  void give(void* slot) noexcept;

 private:
  struct Page;

  std::mutex mutex_;
  /// The pages that have a free slot, most recently freed first.
  Page* open_ = nullptr;
};

}  // namespace Kiv
