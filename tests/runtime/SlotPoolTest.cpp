// The pools of fixed slots: each slot is its own however slots are taken back, and is aligned.

#include <Kiv/core/Exception.h>
#include <Kiv/core/OffLimits.h>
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
    std::memset(slot, mark, pool.slotSize());
    taken.push_back({slot, mark});
  }
}

/// Whether every slot is aligned as asked, and still holds its own mark, so that none overlaps
/// another.
::testing::AssertionResult intact(std::vector<Taken> const& taken, std::size_t size,
                                  std::size_t alignment) {
  for (Taken const& each : taken) {
    if (reinterpret_cast<std::uintptr_t>(each.slot) % alignment != 0) {
      return ::testing::AssertionFailure() << "a slot is not aligned to " << alignment;
    }
    for (std::size_t byte = 0; byte < size; ++byte) {
      if (each.slot[byte] != each.mark) return ::testing::AssertionFailure() << "slots overlap";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(SlotPool, GivesSlotsOfTheirOwnAcrossPagesAndTakesThemBackInAnyOrder) {
  struct Case {
    std::size_t size;
    /// A slot whose size is a multiple of a cache line starts one.
    std::size_t alignment;
  };
  for (Case const& each :
       {Case{8, 8}, Case{16, 16}, Case{80, 16}, Case{120, 8}, Case{128, 64}, Case{1024, 64}}) {
    SCOPED_TRACE(each.size);
    Kiv::SlotPool pool(each.size);
    std::mt19937 random(7);
    std::vector<Taken> taken;
    // Enough for several pages, some of which empty and go back while others stay.
    std::size_t const many = 4 * 8192 / each.size;
    take(pool, taken, many);
    EXPECT_TRUE(intact(taken, each.size, each.alignment));
    for (int round = 0; round < 20; ++round) {
      std::shuffle(taken.begin(), taken.end(), random);
      std::size_t const kept = random() % (taken.size() + 1);
      for (std::size_t index = kept; index < taken.size(); ++index) pool.give(taken[index].slot);
      taken.resize(kept);
      take(pool, taken, random() % many);
      EXPECT_TRUE(intact(taken, each.size, each.alignment));
    }
    for (Taken const& left : taken) pool.give(left.slot);
  }
}

TEST(SlotPool, PastWhatTheHeapGivesTakesRunsOfPagesAndGivesBackThoseThatEmpty) {
  std::size_t const run = std::size_t{2} << 20;
  Kiv::SlotPools::Runs const before = Kiv::SlotPools::runs();
  Kiv::SlotPool pool(1024);
  std::vector<Taken> taken;
  // Twice what the heap gives, whatever other pools of the process hold.
  take(pool, taken, (std::size_t{16} << 20) / pool.slotSize());
  EXPECT_TRUE(intact(taken, pool.slotSize(), 64));
  Kiv::SlotPools::Runs const full = Kiv::SlotPools::runs();
  EXPECT_GE(full.mapped, before.mapped + 4 * run);
  EXPECT_GE(full.taken, before.taken + 4 * run - 4 * 8192);
  EXPECT_LE(full.taken, full.mapped);

  // Pages of runs and of the heap go back and are taken again in any order.
  std::mt19937 random(11);
  std::shuffle(taken.begin(), taken.end(), random);
  std::size_t const kept = taken.size() / 3;
  for (std::size_t index = kept; index < taken.size(); ++index) pool.give(taken[index].slot);
  taken.resize(kept);
  take(pool, taken, kept);
  EXPECT_TRUE(intact(taken, pool.slotSize(), 64));

  for (Taken const& left : taken) pool.give(left.slot);
  // Every page of a run goes back, and every run but one empty one, which stays for the next page.
  Kiv::SlotPools::Runs const after = Kiv::SlotPools::runs();
  EXPECT_EQ(after.taken, before.taken);
  EXPECT_LE(after.mapped, before.mapped + run);
  EXPECT_GE(after.mapped, run);

  // With a run to spare, a small model's pages still come from the heap.
  Kiv::SlotPool small(64);
  void* const slot = small.take();
  EXPECT_EQ(Kiv::SlotPools::runs().taken, after.taken);
  small.give(slot);
}

std::uintptr_t runOf(void const* slot) {
  return reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t{(std::size_t{2} << 20) - 1};
}

TEST(SlotPool, TakesPagesFromTheLowestRunThatHasOne) {
  Kiv::SlotPool pool(1024);
  std::size_t const perPage = (8192 - 64) / pool.slotSize();
  // The pages of runs in the order they came, each as the slots on it; a fresh pool fills a page
  // before it opens another.
  std::vector<std::vector<void*>> pages;
  std::vector<std::uintptr_t> runs;
  std::vector<void*> others;
  // Until a third run gives a page: as the runs give pages in turn, the first two are then full.
  while (runs.size() < 3) {
    std::size_t const taken = Kiv::SlotPools::runs().taken;
    void* const slot = pool.take();
    bool const fromARun = Kiv::SlotPools::runs().taken > taken;
    if (!fromARun && (pages.empty() || pages.back().size() == perPage)) {
      others.push_back(slot);
      continue;
    }
    if (fromARun) {
      pages.emplace_back();
      if (runs.empty() || runs.back() != runOf(slot)) runs.push_back(runOf(slot));
    }
    pages.back().push_back(slot);
  }
  // A page of each of the first two runs empties and goes back while the third's page is open;
  // the higher run goes back last.
  std::uintptr_t const low = std::min(runs[0], runs[1]);
  auto pageOf = [&](std::uintptr_t run) {
    for (std::vector<void*>& page : pages)
      if (page.size() == perPage && runOf(page.front()) == run) return &page;
    return static_cast<std::vector<void*>*>(nullptr);
  };
  for (std::uintptr_t const run : {low, std::max(runs[0], runs[1])}) {
    std::vector<void*>* const page = pageOf(run);
    ASSERT_NE(page, nullptr);
    for (void* const slot : *page) pool.give(slot);
    page->clear();
  }
  // The third run's page fills, and the next page comes from the lowest of the three.
  while (pages.back().size() < perPage) pages.back().push_back(pool.take());
  void* const next = pool.take();
  EXPECT_EQ(runOf(next), std::min(low, runs[2]));

  pool.give(next);
  for (std::vector<void*> const& page : pages)
    for (void* const slot : page) pool.give(slot);
  for (void* const slot : others) pool.give(slot);
}

TEST(SlotPool, TakesFromThePageThatHadASlotGivenBackLast) {
  Kiv::SlotPool pool(1024);
  std::size_t const perPage = (8192 - 64) / pool.slotSize();
  // Three full pages: a fresh pool fills a page before it opens another.
  std::vector<void*> slots;
  for (std::size_t index = 0; index < 3 * perPage; ++index) slots.push_back(pool.take());
  void* const ofFirst = slots[1];
  void* const ofLast = slots[2 * perPage + 1];
  pool.give(ofFirst);
  pool.give(ofLast);
  EXPECT_EQ(pool.take(), ofLast);
  EXPECT_EQ(pool.take(), ofFirst);
  for (void* const slot : slots) pool.give(slot);
}

/// A pool whose pages of the heap are all full, and whose one open page came from a run: the
/// page of `first`, its only slot taken.
class PoolPastTheHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    for (;;) {
      void* const slot = pool.take();
      if (Kiv::SlotPools::runs().taken > before) {
        first = slot;
        return;
      }
      full.push_back(slot);
    }
  }
  void TearDown() override {
    for (void* const slot : full) pool.give(slot);
  }

  static char* pageOf(void* slot) {
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t{8191});
  }

  std::size_t const before = Kiv::SlotPools::runs().taken;
  Kiv::SlotPool pool{1024};
  std::vector<void*> full;
  void* first = nullptr;
};

TEST_F(PoolPastTheHeap, GivesBackItsLonePageOfARunAndKeepsTheRunForTheNext) {
  pool.give(first);
  EXPECT_EQ(Kiv::SlotPools::runs().taken, before);
  // The run stays, empty, and serves the next page, which goes back in its turn, however often.
  std::size_t const mapped = Kiv::SlotPools::runs().mapped;
  EXPECT_GE(mapped, std::size_t{2} << 20);
  for (int again = 0; again < 3; ++again) {
    void* const slot = pool.take();
    EXPECT_EQ(Kiv::SlotPools::runs().taken, before + 8192);
    pool.give(slot);
    EXPECT_EQ(Kiv::SlotPools::runs().taken, before);
    EXPECT_EQ(Kiv::SlotPools::runs().mapped, mapped);
  }
}

#if defined(KIV_ADDRESS_SANITIZER)
::testing::AssertionResult offLimits(void const* block, std::size_t size) {
  auto const* const bytes = static_cast<char const*>(block);
  for (std::size_t byte = 0; byte < size; ++byte) {
    if (!__asan_address_is_poisoned(bytes + byte)) {
      return ::testing::AssertionFailure() << "byte " << byte << " may be read";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PoolPastTheHeap, KeepsFreeSlotsAndThePagesOfRunsOffLimitsUntilTaken) {
  void* const second = pool.take();
  ASSERT_EQ(pageOf(second), pageOf(first));
  pool.give(second);
  EXPECT_TRUE(offLimits(second, pool.slotSize()));
  char* const page = pageOf(first);
  pool.give(first);
  EXPECT_TRUE(offLimits(page, 8192));
  // The run gives the same page again, and what is taken of it may be read and written.
  void* const again = pool.take();
  EXPECT_EQ(pageOf(again), page);
  EXPECT_EQ(__asan_region_is_poisoned(again, pool.slotSize()), nullptr);
  pool.give(again);
}
#endif

TEST(SlotPool, RefusesASizeThatIsNoMultipleOfItsAlignment) {
  for (std::size_t const size : {0, 4, 20, 1032})
    EXPECT_THROW(Kiv::SlotPool{size}, Kiv::RangeException);
}

}  // namespace
}  // namespace Testing
