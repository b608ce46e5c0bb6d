// Taking and dropping references to two objects at once, where plain stores may do it: each count
// must allow it and neither object may be immortal, or neither count moves.

#include <Kiv/core/PtrInterface.h>
#include <gtest/gtest.h>

#include <vector>

namespace Testing {
namespace {

using Kiv::U32;

struct Counted : Kiv::PtrInterface {};

/// Gives the object `count` references, or makes it immortal for -1.
void hold(Counted const& object, int count) {
  if (count < 0) return object.referencesLeak();
  for (int n = 0; n < count; ++n) object.referencesInc();
}

struct Case {
  int first;
  int second;
  bool taken;
  bool dropped;
};

TEST(ReferencePair, MovesBothCountsOnlyWhereEachAllowsIt) {
  std::vector<Case> const cases = {
      {1, 1, true, false},   {2, 2, true, true},     {0, 1, false, false}, {1, 0, false, false},
      {0, 0, false, false},  {1, 2, true, false},    {2, 1, true, false},  {-1, 2, false, false},
      {2, -1, false, false}, {-1, -1, false, false}, {5, 3, true, true},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(testing::Message() << each.first << " and " << each.second);
    Counted first;
    Counted second;
    hold(first, each.first);
    hold(second, each.second);
    U32 const firstBefore = first.references();
    U32 const secondBefore = second.references();

    bool const taken = Kiv::VFPtrInterface::referencesIncBothIfPlain(first, second);
    EXPECT_EQ(taken, each.taken);
    U32 const step = taken ? 1 : 0;
    EXPECT_EQ(first.references(), firstBefore + step);
    EXPECT_EQ(second.references(), secondBefore + step);
    if (taken) {
      // Dropping what was just taken always leaves each object held.
      EXPECT_TRUE(Kiv::VFPtrInterface::referencesDecBothIfPlain(first, second));
    }

    bool const dropped = Kiv::VFPtrInterface::referencesDecBothIfPlain(first, second);
    EXPECT_EQ(dropped, each.dropped);
    U32 const back = dropped ? 1 : 0;
    EXPECT_EQ(first.references(), firstBefore - back);
    EXPECT_EQ(second.references(), secondBefore - back);

    // The objects live on the stack: what remains of their counts is let go of without them.
    if (each.first > 0) first.referencesLeak();
    if (each.second > 0) second.referencesLeak();
  }
}

}  // namespace
}  // namespace Testing
