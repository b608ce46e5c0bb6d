/*
 * Checks which attribute reports a handle on an interface entity passes to its observer, and when.
 * A test changes the entity, the handle calls the listener, and the listener appends to a text log
 * that the test compares and empties. The first fixture hears of changes as they are made. The
 * second puts the handle under an activity, so reports wait until that activity runs or the handle
 * leaves it.
 */
#include <gmock/gmock.h>

#include <functional>

#include "support/Queues.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::GenericIfEntity;
using Kiv::Ptr;
using Qos::IntfConfig;

/// Notes "id" or "id/queue" for each report, and then reacts.
struct Listener : GenericIfEntity::Observer {
  void onAttribute(Kiv::AttributeId id, Ptr<Kiv::GenericIf const> const& key) override {
    log += std::to_string(id);
    if (key) log += "/" + std::to_string(Kiv::valueOf<Qos::TxQueue>(key).id().value());
    // The entry is logged before the reaction runs, so it stands even if the reaction throws or
    // drops the handle.
    log += " ";
    reaction();
  }

  std::string log;
  std::function<void()> reaction = [] {};
};

struct ChangeReports : testing::Test {
  ChangeReports() { handle->observerIs(listener); }

  // Taking the log also empties it, so each call returns only what was reported since the one
  // before.
  std::string reported() const { return std::exchange(listener->log, ""); }

  // Declared before the handle, whose initializer uses it.
  Ptr<IntfConfig> intf = Qos::intfConfigFactory("Ethernet1");
  Ptr<IntfConfig::GenericIf_> handle = new IntfConfig::GenericIf_(intf, false);
  Ptr<Listener> const listener = new Listener;
};

TEST_F(ChangeReports, GiveTheIdAndTheKeyAtOnce) {
  intf->trustModeIs(Qos::cos);
  queueIs(*intf, 3)->delayEcnEnabledIs(true);
  intf->pfcPortConfigIs("pfc", true);
  EXPECT_EQ(reported(), "259 263/3 264 ");
}

// Changes made during a pause are lost, not saved up: only the second and the last of the four
// appear.
TEST_F(ChangeReports, PauseWhileTheHandleIsInactiveOrAZombie) {
  handle->hasNotificationActiveIs(false);
  intf->trustModeIs(Qos::cos);
  handle->hasNotificationActiveIs(true);
  intf->defaultCosIs(1);
  handle->kivDoZombieReactors(true);
  intf->defaultDscpIs(1);
  handle->kivDoZombieReactors(false);
  intf->fabricPfcDlbIs(1);
  EXPECT_EQ(reported(), "260 265 ");
}

TEST_F(ChangeReports, ResumeOnlyForAHandleThatWasRegisteredWhenSwitchedOff) {
  for (bool const registered : {true, false}) {
    handle->isRegisteredNotifieeIs(registered);
    handle->hasNotificationActiveIs(false);
    // The values differ between the passes, so the second pass's silence can't come from setting
    // what is already held.
    intf->trustModeIs(registered ? Qos::cos : Qos::dscp);
    handle->hasNotificationActiveIs(true);
    intf->defaultCosIs(registered ? 1 : 2);
  }
  EXPECT_EQ(reported(), "260 ");
}

TEST_F(ChangeReports, EndWithTheLastReferenceOfAnEntityThatTheHandleHoldsWeakly) {
  handle->isWeakReferenceIs(true);
  intf->trustModeIs(Qos::cos);
  intf = nullptr;
  EXPECT_EQ(reported(), "259 ");
  EXPECT_FALSE(handle->hasNotificationActive());
  EXPECT_FALSE(handle->obj());
}

TEST_F(ChangeReports, FollowAHandleThatLeavesAnEntityWhichOnlyItHeld) {
  // This drops the test's reference to the first interface, leaving the handle's as the last one
  // until it moves on.
  intf = Qos::intfConfigFactory("Ethernet2");
  handle->notifierIs(intf);
  intf->trustModeIs(Qos::cos);
  EXPECT_EQ(reported(), "259 ");
}

TEST_F(ChangeReports, StopForAHandleGivenAnotherTypesEntityAndComeBackWithItsOwn) {
  Ptr<Qos::TxQueueConfig> const queue = Qos::txQueueConfigFactory("q", {}, {}, {}, {}, {});
  handle->notifierIs(queue);
  EXPECT_FALSE(handle->obj());
  // A count of one, the test's own, shows that the handle holds neither entity.
  EXPECT_EQ(intf->references(), 1U);
  EXPECT_EQ(queue->references(), 1U);
  intf->trustModeIs(Qos::cos);
  handle->notifierIs(intf);
  intf->defaultCosIs(1);
  EXPECT_EQ(reported(), "260 ");
}

TEST_F(ChangeReports, ReachEveryListenerThoughOneDropsTheHandleAndThrows) {
  Ptr<Listener> const second = new Listener;
  handle->observerIs(second);
  listener->reaction = [&] {
    handle = nullptr;
    throw 1;
  };
  queueIs(*intf, 1);
  // The handle is gone by now, so queue 2 goes unreported.
  queueIs(*intf, 2);
  EXPECT_EQ(second->log, "263/1 ");
  EXPECT_EQ(intf->references(), 1U);
}

struct DeferredReports : ChangeReports {
  DeferredReports() { handle->activityConfigIs(activity); }

  // Also checks that nothing was reported before the activity ran.
  std::string run() const {
    EXPECT_EQ(reported(), "");
    activity->run();
    return reported();
  }

  Ptr<Kiv::ActivityConfig> const activity = new Kiv::ActivityConfig;
};

TEST_F(DeferredReports, MergeTheChangesOfOneAttribute) {
  intf->defaultCosIs(1);
  intf->defaultCosIs(2);
  EXPECT_EQ(run(), "260 ");
  EXPECT_EQ(run(), "");
}

TEST_F(DeferredReports, GiveAKeyOnlyForASingleChangeHoweverManyThereWere) {
  // A count kept in eight bits would wrap to 0 at 256 and to 1 at 257, where many changes would
  // pass for one.
  for (int const changes : {2, 256, 257}) {
    for (int i = 0; i < changes; ++i) intf->txQueueConfigNotify(queueKey(1));
    EXPECT_EQ(run(), "263 ") << changes;
    intf->txQueueConfigNotify(queueKey(4));
    EXPECT_EQ(run(), "263/4 ") << changes;
  }
}

TEST_F(DeferredReports, OfAListenersOwnChangeWaitForTheNextRun) {
  listener->reaction = [&] { queueIs(*intf, 2); };
  queueIs(*intf, 1);
  EXPECT_EQ(run(), "263/1 ");
  // The reaction asks for queue 2 again here, but it already exists, so nothing is left pending.
  EXPECT_EQ(run(), "263/2 ");
  EXPECT_FALSE(activity->hasPending());
}

TEST_F(DeferredReports, AreMadeWhenTheHandleLeavesItsActivity) {
  queueIs(*intf, 1);
  handle->activityConfigIs(nullptr);
  EXPECT_EQ(reported(), "263/1 ");
  EXPECT_FALSE(activity->hasPending());
}

TEST_F(DeferredReports, GoWithAHandleThatAListenerDrops) {
  Ptr<IntfConfig::GenericIf_> later = new IntfConfig::GenericIf_(intf, false);
  later->activityConfigIs(activity);
  later->observerIs(listener);
  // Both handles have a report due; whichever goes first drops both, so 259 is logged once.
  listener->reaction = [&] { handle = later = nullptr; };
  intf->trustModeIs(Qos::cos);
  EXPECT_EQ(run(), "259 ");
  EXPECT_FALSE(activity->hasPending());
}

}  // namespace
}  // namespace Testing
