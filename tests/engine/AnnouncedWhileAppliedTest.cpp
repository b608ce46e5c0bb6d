// An observer at a writable mirror announces an entity while a record of the source's is being
// applied to it, before the entity has told its adapter of the record's change: the child that the
// change touches first tells its own observers, who hear it leave its parent. The announcement
// attaches the entity's adapter again, which must go on taking what follows as the record's echo.
// Once quiet, both ends hold the same, and the source's later change stands.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Access = Kiv::Endpoint::Access;
using Kiv::Ptr;

Qos::DscpRange dscpRange(int min, int max) {
  Qos::DscpRange range;
  range.minIs(min);
  range.maxIs(max);
  return range;
}

// The source puts a match statement's `dscpEcnValue` of another name in the place of its own. At
// the mirror, the old child leaves first, and its observer announces the match statement; the new
// one comes after. What the source then changes of the new child reaches the mirror.
TEST(AnnouncedWhileApplied, ReplacedSingleChildsObserverAnnouncesTheParent) {
  Tap tap(Qos::classMapConfigFactory("c", Qos::mapQos), Wire::all, Access::writable);
  tap.source->matchIs(Qos::matchIpAccessGroup)->dscpEcnValueIs("d", Qos::DscpVal(1), Acl::ecnAny);
  ASSERT_EQ(tap.settled(), "");
  Ptr<Qos::ClassMapMatchDscpEcn> const old =
      tap.copy->match(Qos::matchIpAccessGroup)->dscpEcnValue();
  ASSERT_TRUE(old);
  int announced = 0;
  Reaction const observer(old, [&] {
    if (!old->parent() && announced++ == 0) tap.copy->matchNotify(Qos::matchIpAccessGroup);
  });

  Ptr<Qos::ClassMapMatch> const match = tap.source->match(Qos::matchIpAccessGroup);
  Ptr<Qos::ClassMapMatchDscpEcn> const made =
      match->dscpEcnValueIs("e", Qos::DscpVal(2), Acl::ecnAny);
  tap.forward();
  ASSERT_EQ(announced, 1) << "the old child never heard itself leave";
  // Later than the replacement, before the source hears anything of the mirror's.
  made->dscpCollIs(dscpRange(9, 8), true);
  ASSERT_EQ(tap.settled(), "");

  Ptr<Qos::ClassMapMatchDscpEcn const> const held =
      tap.copy->match(Qos::matchIpAccessGroup)->dscpEcnValue();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->name(), Kiv::Name("e"));
  EXPECT_TRUE(held->dscpColl(dscpRange(9, 8)));
  EXPECT_TRUE(
      tap.source->match(Qos::matchIpAccessGroup)->dscpEcnValue()->dscpColl(dscpRange(9, 8)));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The source takes a queue away. At the mirror the queue hears itself leave its interface first,
// and its observer announces the interface. The source then makes the queue anew, before it has
// heard anything of the mirror's: that creation is the later change, and stands at both ends.
TEST(AnnouncedWhileApplied, RemovedQueuesObserverAnnouncesTheInterface) {
  Ptr<Qos::Config> const root = Qos::configFactory("config");
  queueIs(*root->intfConfigIs("Ethernet1"), 2, 40);
  Tap tap(root, Wire::all, Access::writable);
  Ptr<Qos::IntfConfig> const intf = tap.copy->intfConfig("Ethernet1");
  ASSERT_TRUE(intf);
  Ptr<Qos::TxQueueConfig> const queue = intf->txQueueConfig(queueKey(2));
  ASSERT_TRUE(queue);
  int announced = 0;
  Reaction const observer(queue, [&] {
    if (!queue->parent() && announced++ == 0) tap.copy->intfConfigNotify(intf->intfId());
  });

  tap.source->intfConfig("Ethernet1")->txQueueConfigDel(queueKey(2));
  tap.forward();
  ASSERT_EQ(announced, 1) << "the queue never heard itself leave";
  queueIs(*tap.source->intfConfig("Ethernet1"), 2, 70);
  ASSERT_EQ(tap.settled(), "");

  EXPECT_EQ(difference(tap.source, tap.copy), "");
  Ptr<Qos::TxQueueConfig const> const held = intf->txQueueConfig(queueKey(2));
  ASSERT_TRUE(held) << "the source's later queue is missing at the mirror";
  EXPECT_EQ(held->bandwidth(), Qos::Percent(70));
}

// The same with the single child: the source takes it away and then puts one of the same name in
// its place.
TEST(AnnouncedWhileApplied, RemovedSingleChildsObserverAnnouncesTheParent) {
  Tap tap(Qos::classMapConfigFactory("c", Qos::mapQos), Wire::all, Access::writable);
  tap.source->matchIs(Qos::matchIpAccessGroup)->dscpEcnValueIs("d", Qos::DscpVal(1), Acl::ecnAny);
  ASSERT_EQ(tap.settled(), "");
  Ptr<Qos::ClassMapMatchDscpEcn> const old =
      tap.copy->match(Qos::matchIpAccessGroup)->dscpEcnValue();
  ASSERT_TRUE(old);
  int announced = 0;
  Reaction const observer(old, [&] {
    if (!old->parent() && announced++ == 0) tap.copy->matchNotify(Qos::matchIpAccessGroup);
  });

  Ptr<Qos::ClassMapMatch> const match = tap.source->match(Qos::matchIpAccessGroup);
  match->dscpEcnValueDel();
  tap.forward();
  ASSERT_EQ(announced, 1) << "the old child never heard itself leave";
  match->dscpEcnValueIs("d", Qos::DscpVal(3), Acl::ecnAny);
  ASSERT_EQ(tap.settled(), "");

  EXPECT_EQ(difference(tap.source, tap.copy), "");
  Ptr<Qos::ClassMapMatchDscpEcn const> const held =
      tap.copy->match(Qos::matchIpAccessGroup)->dscpEcnValue();
  ASSERT_TRUE(held) << "the source's later child is missing at the mirror";
  EXPECT_EQ(held->dscp(), Qos::DscpVal(3));
}

Ptr<Qos::Config> blankConfig() { return Qos::configFactory("config"); }

// Along a chain of writable mirrors, the middle's observer of a queue that the source takes away
// announces the interface at the middle, and the source then makes the queue anew.
TEST(AnnouncedWhileApplied, ChainsMiddleAnnouncesTheInterfaceOfARemovedQueue) {
  ChainOf<Qos::Config> chain(blankConfig, Access::writable, Wire::all, Access::writable, Wire::all);
  queueIs(*chain.source->intfConfigIs("Ethernet1"), 2, 40);
  ASSERT_EQ(chain.settle(), "");
  Ptr<Qos::IntfConfig> const intf = chain.middle->intfConfig("Ethernet1");
  ASSERT_TRUE(intf);
  Ptr<Qos::TxQueueConfig> const queue = intf->txQueueConfig(queueKey(2));
  ASSERT_TRUE(queue);
  int announced = 0;
  Reaction const observer(queue, [&] {
    if (!queue->parent() && announced++ == 0) chain.middle->intfConfigNotify(intf->intfId());
  });

  chain.source->intfConfig("Ethernet1")->txQueueConfigDel(queueKey(2));
  chain.step(0);
  ASSERT_EQ(announced, 1) << "the queue never heard itself leave";
  queueIs(*chain.source->intfConfig("Ethernet1"), 2, 70);
  ASSERT_EQ(chain.settle(), "");

  EXPECT_EQ(chain.lacks(chain.source), "");
  Ptr<Qos::TxQueueConfig const> const held =
      chain.last->intfConfig("Ethernet1")->txQueueConfig(queueKey(2));
  ASSERT_TRUE(held) << "the source's later queue is missing at the last";
  EXPECT_EQ(held->bandwidth(), Qos::Percent(70));
}

// The same upward: the last takes the queue away, the middle's observer announces the interface as
// the removal is applied there, and the last then makes the queue anew.
TEST(AnnouncedWhileApplied, ChainsMiddleAnnouncesTheInterfaceOfAQueueTheLastRemoved) {
  ChainOf<Qos::Config> chain(blankConfig, Access::writable, Wire::all, Access::writable, Wire::all);
  queueIs(*chain.source->intfConfigIs("Ethernet1"), 2, 40);
  ASSERT_EQ(chain.settle(), "");
  Ptr<Qos::IntfConfig> const intf = chain.middle->intfConfig("Ethernet1");
  Ptr<Qos::TxQueueConfig> const queue = intf->txQueueConfig(queueKey(2));
  ASSERT_TRUE(queue);
  int announced = 0;
  Reaction const observer(queue, [&] {
    if (!queue->parent() && announced++ == 0) chain.middle->intfConfigNotify(intf->intfId());
  });

  chain.last->intfConfig("Ethernet1")->txQueueConfigDel(queueKey(2));
  chain.step(3);
  ASSERT_EQ(announced, 1) << "the queue never heard itself leave";
  queueIs(*chain.last->intfConfig("Ethernet1"), 2, 70);
  ASSERT_EQ(chain.settle(), "");

  EXPECT_EQ(chain.lacks(chain.source), "");
  Ptr<Qos::TxQueueConfig const> const held =
      chain.source->intfConfig("Ethernet1")->txQueueConfig(queueKey(2));
  ASSERT_TRUE(held) << "the last's later queue is missing at the source";
  EXPECT_EQ(held->bandwidth(), Qos::Percent(70));
}

}  // namespace
}  // namespace Testing
