// A child's setter fails when an observer of the child lets its exception out of the report. The
// parent's mutator then stops there: it neither counts nor notifies, and keeps the child it had.

#include <gmock/gmock.h>

#include "support/InterfaceObserver.h"
#include "support/Queues.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;

/// Throws from a callback, and lets the exception out of the report.
template <class Base>
struct Failing : Base {
  void onNotificationException(Kiv::AttributeId) override { throw; }
};

struct FailingQueueObserver : Failing<TxQueueConfig::Notifiee> {
  void onBandwidth() override { throw 1; }
};

struct FailingFlowControlObserver : Failing<Pfc::PortConfig::NotifieeConst> {
  void onEnabled() override { throw 1; }
};

struct ChildSetterFailure : testing::Test {
  template <class Observer>
  static Ptr<Observer> observe(Ptr<Kiv::Entity> const& child) {
    Ptr<Observer> const observer = new Observer;
    observer->isRegisteredNotifieeIs(true);
    observer->notifierIs(child);
    return observer;
  }

  std::string log;
  Ptr<IntfConfig> const intf = intfConfigFactory("Ethernet1");
  InterfaceObserver observer{intf, log};
};

TEST_F(ChildSetterFailure, KeepsTheSettersBeforeItInAFindOrCreateAndCountsNoChange) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 1, 5);
  auto const failing = observe<FailingQueueObserver>(queue);
  log.clear();
  Kiv::U32 const changes = intf->changeCount();

  ShapeRate const rate(1000, shapeRatePps);
  EXPECT_THROW(intf->txQueueConfigIs(queueKey(1), priorityRoundRobin, 6, rate, {}), int);
  EXPECT_EQ(queue->priority(), priorityRoundRobin);
  EXPECT_EQ(queue->bandwidth(), Percent(6));
  EXPECT_EQ(queue->shapeRate(), ShapeRate());
  EXPECT_EQ(intf->changeCount(), changes);
  EXPECT_EQ(intf->txQueueConfig(queueKey(1)), queue);
  EXPECT_EQ(log, "");
}

TEST_F(ChildSetterFailure, LeavesTheOldChildInPlaceInASetOrReplace) {
  Ptr<Pfc::PortConfig> const first = intf->pfcPortConfigIs("a", false);
  auto const failing = observe<FailingFlowControlObserver>(first);
  log.clear();
  Kiv::U32 const changes = intf->changeCount();

  EXPECT_THROW(intf->pfcPortConfigIs("b", true), int);
  EXPECT_TRUE(first->enabled());
  EXPECT_EQ(intf->pfcPortConfig(), first);
  EXPECT_EQ(first->parent(), intf);
  EXPECT_EQ(intf->changeCount(), changes);
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace Testing
