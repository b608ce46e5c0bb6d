// The pool of fixed slots: each is a cache line's start and its own, however slots are taken back.

#include <Kiv/core/SlotPool.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace Testing {
namespace {

struct Taken {
  unsigned char* slot;
  unsigned char mark;
};

/// Takes `count` slots and fills each with a mark of its own.
void take(Kiv::SlotPool& pool, std::vector<Taken>& taken, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    auto* const slot = static_cast<unsigned char*>(pool.take());
    auto const mark = static_cast<unsigned char>(taken.size() * 7 + 1);
    std::memset(slot, mark, Kiv::SlotPool::slotSize);
    taken.push_back({slot, mark});
  }
}

/// Whether every slot is aligned, and still holds its own mark, so that none overlaps another.
::testing::AssertionResult intact(std::vector<Taken> const& taken) {
  for (Taken const& each : taken) {
    if (reinterpret_cast<std::uintptr_t>(each.slot) % 64 != 0) {
      return ::testing::AssertionFailure() << "a slot is not aligned to a cache line";
    }
    for (std::size_t byte = 0; byte < Kiv::SlotPool::slotSize; ++byte) {
      if (each.slot[byte] != each.mark) return ::testing::AssertionFailure() << "slots overlap";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(SlotPool, GivesSlotsOfTheirOwnAcrossPagesAndTakesThemBackInAnyOrder) {
  Kiv::SlotPool pool;
  std::mt19937 random(7);
  std::vector<Taken> taken;
  // Enough for several pages, some of which empty and go back while others stay.
  take(pool, taken, 500);
  EXPECT_TRUE(intact(taken));
  for (int round = 0; round < 20; ++round) {
    std::shuffle(taken.begin(), taken.end(), random);
    std::size_t const kept = random() % (taken.size() + 1);
    for (std::size_t index = kept; index < taken.size(); ++index) pool.give(taken[index].slot);
    taken.resize(kept);
    take(pool, taken, random() % 400);
    EXPECT_TRUE(intact(taken));
  }
  for (Taken const& each : taken) pool.give(each.slot);
}

}  // namespace
}  // namespace Testing
