// The source takes a match statement's `dscpEcnValue` away and puts a new one in its place, under
// the same name but with another `dscp`, while its log is full: only the new child's creation goes,
// under a new id. The writable mirror holds the old child, whose constants are the record's, and
// which takes the record's settable arguments; an observer of it answers that by announcing the
// match statement, which sends the statement back as the mirror holds it. The old child has another
// id on the link all the same, so it is not the record's child: the new one replaces it, and what
// the source then changes of the new one reaches the mirror. Kept under its old id, the mirror's
// child would hear none of that.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Access = Kiv::Endpoint::Access;

Qos::DscpRange dscpRange(int min, int max) {
  Qos::DscpRange range;
  range.minIs(min);
  range.maxIs(max);
  return range;
}

TEST(ReplacedSingleChild, ANewChildWithTheOldOnesConstantsTakesItsPlaceAtTheMirror) {
  // One record fills the source's log.
  Tap tap(Qos::classMapConfigFactory("c", Qos::mapQos), Wire::smallest, Access::writable);
  tap.source->matchIs(Qos::matchIpAccessGroup)->dscpEcnValueIs("d", Qos::DscpVal(1), Acl::ecnAny);
  ASSERT_EQ(tap.settled(), "");
  Kiv::Ptr<Qos::ClassMapMatchDscpEcn> const old =
      tap.copy->match(Qos::matchIpAccessGroup)->dscpEcnValue();
  ASSERT_TRUE(old);
  bool announced = false;
  Reaction const observer(old, [&] {
    if (!std::exchange(announced, true)) tap.copy->matchNotify(Qos::matchIpAccessGroup);
  });

  // A change of another attribute fills the log; the removal and the new child wait behind it.
  Kiv::Ptr<Qos::ClassMapMatch> const match = tap.source->match(Qos::matchIpAccessGroup);
  match->intValueIs(7);
  match->dscpEcnValueDel();
  Kiv::Ptr<Qos::ClassMapMatchDscpEcn> const made =
      match->dscpEcnValueIs("d", Qos::DscpVal(2), Acl::ecnAny);
  ASSERT_EQ(tap.settled(), "");
  ASSERT_TRUE(announced) << "the old child never took the new one's dscp";
  made->dscpCollIs(dscpRange(9, 8), true);
  ASSERT_EQ(tap.settled(), "");

  Kiv::Ptr<Qos::ClassMapMatchDscpEcn const> const held =
      tap.copy->match(Qos::matchIpAccessGroup)->dscpEcnValue();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->dscp(), Qos::DscpVal(2));
  EXPECT_TRUE(held->dscpColl(dscpRange(9, 8)));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

}  // namespace
}  // namespace Testing
