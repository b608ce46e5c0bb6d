/*
 * Drives the mutators of interface, queue, policer and profile entities, and checks three traces
 * of each call: the value stored, the change and access counters, and the text an observer logs.
 * The fixture ties these together, since its observer writes to the log that the tests read and
 * empties between steps. Counting and notifying are separate effects here, and several tests turn
 * on a call that does one without the other. Later tests pass refused values and check that
 * nothing was stored, counted or told. The last two work without the fixture, because they need
 * entities of their own.
 */
#include <gmock/gmock.h>

#include "support/InterfaceObserver.h"
#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;

struct EntityMutators : testing::Test {
  // Hands over the log and leaves it empty, so each expectation covers just what was told since
  // the previous call.
  std::string heard() { return std::exchange(log, ""); }

  // Declared ahead of the observer that is built with it, and so destroyed after it.
  std::string log;
  Ptr<IntfConfig> const intf = intfConfigFactory("Ethernet1");
  InterfaceObserver observer{intf, log};
};

TEST_F(EntityMutators, StartFromTheDefaults) {
  // Has to come first: the getters below raise the access count. One sum checks both counters, as
  // neither can be negative.
  EXPECT_EQ(intf->changeCount() + intf->accessCount(), 0U);
  EXPECT_EQ(intf->name(), "");
  EXPECT_EQ(intf->trustMode(), Qos::invalid);
  // The defaults lie one past the valid values: a CoS has three bits, 0 to 7, and a DSCP six, 0 to
  // 63.
  EXPECT_EQ(intf->defaultCos().value(), 8);
  EXPECT_EQ(intf->defaultDscp().value(), 64);
  EXPECT_EQ(intf->fabricPfcDlb(), 0);

  Ptr<TxQueueConfig> const queue =
      txQueueConfigFactory("q", queueKey(1), priorityStrict, 5, {}, {});
  EXPECT_EQ(queue->name(), "q");
  EXPECT_FALSE(queue->parent());
  EXPECT_FALSE(queue->delayEcnEnabled());
  EXPECT_EQ(queue->ecnDelayThreshold(), EcnDelayThreshold(ecnDelayThresholdInvalidUnit, 100000001));
}

// The second round stores the values already present and leaves no trace. That gives two changes
// from the first round and one from the call after the loop.
TEST_F(EntityMutators, CountAndNotifyOnlyAValueThatDiffers) {
  for (int round = 0; round < 2; ++round) {
    intf->trustModeIs(Qos::cos);
    intf->shapeRateIs({1000, shapeRateKbps});
  }
  // The number is still 1000 and just the unit differs, which is enough to make it another value.
  intf->shapeRateIs({1000, shapeRatePps});
  EXPECT_EQ(heard(), "trustMode shapeRate shapeRate ");
  EXPECT_EQ(intf->changeCount(), 3U);
  EXPECT_EQ(intf->accessCount(), 0U);
}

TEST_F(EntityMutators, LeaveTheCountingOfAccessesToTheAccessors) {
  queueIs(*intf, 1);
  // The key is present by now, so this call takes the path of an update where the one before took
  // that of an addition.
  queueIs(*intf, 1);
  intf->pfcPortConfigIs("pfc", true);
  intf->txQueueConfigDel(queueKey(1));
  intf->pfcPortConfigDel();
  EXPECT_EQ(intf->accessCount(), 0U);

  IntfConfig const& readOnly = *intf;
  readOnly.intfId();
  readOnly.trustMode();
  readOnly.txQueueConfig(queueKey(1));
  readOnly.pfcPortConfig();
  intf->txQueueConfig(queueKey(1));
  intf->pfcPortConfig();
  // Four reads through the const reference and two through the mutable pointer: both kinds of
  // access count.
  EXPECT_EQ(intf->accessCount(), 6U);
}

TEST_F(EntityMutators, AttachANewKeyedChildBeforeObserversHear) {
  // Runs inside the notification, so it fails if the child were stored, or given its parent, after
  // the observers are told.
  observer.reaction = [&] { EXPECT_EQ(intf->txQueueConfig(queueKey(3))->parent(), intf); };
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 3);
  EXPECT_EQ(heard(), "queue3 ");
  EXPECT_EQ(queue->name(), "Value('Qos::TxQueue', ** {'id': 3, 'type': 'ucq'})");
  EXPECT_EQ(queue->parentAttrId(), 263);
  // The values a child is created with are no changes of it, and reading its parent, name or
  // parent attribute is no counted access.
  EXPECT_EQ(queue->changeCount() + queue->accessCount(), 0U);
  EXPECT_EQ(intf->changeCount(), 1U);
}

TEST_F(EntityMutators, NameAKeyedChildAfterItsKeyEvenOnceItHasLeftItsParent) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 4);
  intf->txQueueConfigDel(queueKey(4));
  EXPECT_EQ(queue->parent(), nullptr);
  EXPECT_EQ(queue->name(), "Value('Qos::TxQueue', ** {'id': 4, 'type': 'ucq'})");
}

TEST_F(EntityMutators, UpdateAPresentKeyedChildThroughItsSetters) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 3);
  EXPECT_EQ(queueIs(*intf, 3), queue);
  EXPECT_EQ(queue->changeCount(), 0U);

  GuaranteedBw const guarantee(7, guaranteedBwPps);
  intf->txQueueConfigIs(queueKey(3), priorityRoundRobin, 60, {9, shapeRatePps}, guarantee);
  // Priority, bandwidth, shape rate and guaranteed bandwidth each differ from what the queue held,
  // one change apiece.
  EXPECT_EQ(queue->changeCount(), 4U);
  // Checked before the getter below, which would count. The setters compare old and new values
  // without counting an access.
  EXPECT_EQ(queue->accessCount(), 0U);
  EXPECT_EQ(queue->guaranteedBw(), guarantee);
  // One for the addition and one for each of the two later calls, even the one that altered
  // nothing in the queue. The log below shows that the updates were counted but not told to the
  // interface's observer.
  EXPECT_EQ(intf->changeCount(), 3U);
  EXPECT_EQ(heard(), "queue3 ");
}

TEST_F(EntityMutators, DetachARemovedChildWithAllThatItHolds) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 3);
  Ptr<EcnWredConfig> const profile = queue->ecnConfigIs(1, 2, kbytes, 3);
  // Set after the queue was added, so it runs for the removal alone. By then the queue must have
  // lost its parent and the interface its entry.
  observer.reaction = [&] { EXPECT_FALSE(queue->parent() || intf->txQueueConfig(queueKey(3))); };
  EXPECT_EQ(intf->txQueueConfigDel(queueKey(3)), queue);
  EXPECT_FALSE(intf->txQueueConfigDel(queueKey(3)));
  EXPECT_FALSE(intf->pfcPortConfigDel());
  EXPECT_EQ(heard(), "queue3 queue3 ");
  EXPECT_EQ(intf->changeCount(), 2U);
  // Removal cuts the link between interface and queue; the profile below the queue stays attached
  // to it.
  EXPECT_EQ(profile->parent(), queue);
}

TEST_F(EntityMutators, RemoveAllEntriesOneByOneInTheOrderOfIteration) {
  for (U8 id = 0; id < 5; ++id) queueIs(*intf, id);
  // Recorded before the removal, from the iteration itself, so the test does not depend on which
  // order the collection uses.
  std::string expected;
  for (auto const& queue : intf->txQueueConfig()) {
    expected += "queue" + std::to_string(queue->txQueue().id().value()) + " ";
  }
  log.clear();
  intf->txQueueConfigDelAll();
  intf->txQueueConfigDelAll();
  EXPECT_EQ(heard(), expected);
  // Five additions and five removals; the second call finds the collection empty and adds nothing.
  EXPECT_EQ(intf->changeCount(), 10U);
}

TEST_F(EntityMutators, RemoveAllEntriesWhileAnObserverRemovesOthers) {
  for (U8 id = 0; id < 8; ++id) queueIs(*intf, id);
  // Every removal starts another full removal from within its notification, so the outer call must
  // cope with entries that vanish under it. Eight additions and eight removals make 16: no queue
  // is removed twice.
  observer.reaction = [&] { intf->txQueueConfigDelAll(); };
  intf->txQueueConfigDelAll();
  EXPECT_TRUE(intf->txQueueConfig().empty());
  EXPECT_EQ(intf->changeCount(), 16U);
}

TEST_F(EntityMutators, NotifyAnAbsentKeyWithoutCounting) {
  intf->txQueueConfigNotify(queueKey(9));
  EXPECT_EQ(heard(), "queue9 ");
  EXPECT_EQ(intf->changeCount(), 0U);
}

TEST_F(EntityMutators, KeepASingleChildWhoseIdentifyingArgumentsMatch) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 3);
  Ptr<EcnWredConfig> const first = queue->wredConfigIs(1, 2, kbytes, 3);
  // The weight is not among the arguments that identify the child, so the next call still matches
  // and keeps it.
  first->weightIs(7);
  EXPECT_EQ(queue->wredConfigIs(1, 2, kbytes, 3), first);
  EXPECT_EQ(queue->changeCount(), 2U);

  Ptr<EcnWredConfig> const second = queue->wredConfigIs(0, 2, kbytes, 3);
  // A replacement counts twice, taking the total from 2 to 4, while the matching call before it
  // counted once.
  EXPECT_EQ(queue->changeCount(), 4U);
  // Two calls compared the present child with their arguments, and each read all four: 4 + 4 = 8.
  // The second did so although the first argument already differs.
  EXPECT_EQ(first->accessCount(), 8U);
  EXPECT_FALSE(first->parent());
  EXPECT_EQ(second->parent(), queue);
  EXPECT_EQ(second->parentAttrId(), 263);
  EXPECT_EQ(second->weight().value(), 0U);
  EXPECT_EQ(queue->wredConfig(), second);
}

TEST_F(EntityMutators, HandSettableArgumentsEvenToASingleChildThatIsReplaced) {
  Ptr<Pfc::PortConfig> const first = intf->pfcPortConfigIs("a", false);
  EXPECT_EQ(intf->pfcPortConfigIs("a", true), first);
  EXPECT_TRUE(first->enabled());
  EXPECT_EQ(heard(), "pfc ");

  EXPECT_EQ(intf->pfcPortConfigIs("b", false)->name(), "b");
  // The old child was given the new call's false before it was replaced; it held true until then.
  EXPECT_FALSE(first->enabled());
  EXPECT_EQ(heard(), "pfc ");
  // One for the creation, one for the update and two for the replacement, though the observer
  // heard the replacement once.
  EXPECT_EQ(intf->changeCount(), 4U);
}

TEST_F(EntityMutators, NeitherCountNorNotifyTheCreationStep) {
  // The two creation steps differ: this one already makes the queue reachable under its key, while
  // the one for the single child sets its parent but does not store it.
  Ptr<TxQueueConfig> const queue = intf->newTxQueueConfig(queueKey(1), priorityStrict, 5, {}, {});
  EXPECT_EQ(intf->txQueueConfig(queueKey(1)), queue);
  EXPECT_EQ(intf->newPfcPortConfig("a", true)->parent(), intf);
  EXPECT_FALSE(intf->pfcPortConfig());
  EXPECT_EQ(intf->changeCount(), 0U);
  EXPECT_EQ(heard(), "");
}

TEST_F(EntityMutators, RefuseANumberThatIsOutOfRangeBeforeItIsNarrowed) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 1, 5);
  log.clear();
  Kiv::U32 const changes = intf->changeCount();
  // Cut to eight bits, 300 would become 44, a valid percentage, so a check made after the
  // narrowing would let it pass.
  int wide = 256 + 44;  // Not a constant, which the compiler would see cut.
  std::string const error = "Percent::value < Percent::min or > Percent::invalid not allowed";
  using Kiv::RangeException;

  EXPECT_EQ(thrown<RangeException>([&] { queue->bandwidthIs(wide); }), error);
  // Queue 1 is present and queue 2 is not, so both the update and the addition are tried.
  for (Kiv::U8 const id : {1, 2}) {
    EXPECT_EQ(thrown<RangeException>(
                  [&] { intf->txQueueConfigIs(queueKey(id), priorityStrict, wide, {}, {}); }),
              error);
  }
  EXPECT_EQ(thrown<RangeException>(
                [&] { txQueueConfigFactory("q", queueKey(1), priorityStrict, wide, {}, {}); }),
            error);
  EXPECT_EQ(queue->bandwidth(), Percent(5));
  EXPECT_FALSE(intf->txQueueConfig(queueKey(2)));
  EXPECT_EQ(intf->changeCount(), changes);
  EXPECT_EQ(heard(), "");
}

// Every reader refuses such a structure, so a link that carried it would end at its record.
TEST_F(EntityMutators, RefuseAStructureWithANumberThatNamesNoEnumerator) {
  Ptr<TxQueueConfig> const queue = queueIs(*intf, 1, 5);
  Ptr<PolicerHwStatus> const policer = policerHwStatusFactory("policer", "Ethernet1");
  log.clear();
  Kiv::U32 const changes = intf->changeCount() + queue->changeCount();
  ShapeRate const rate(1000, ShapeRateUnit(9));
  using Kiv::RangeException;

  // Pairs the expected error text with a call that must raise it. The calls reach the check by
  // setters, reflection, keys, additions and updates, creation steps, factories and generic
  // construction.
  std::pair<char const*, std::function<void()>> const stores[] = {
      {"ShapeRateUnit", [&] { intf->shapeRateIs(rate); }},
      {"ShapeRateUnit",
       [&] { apply(handleOf(intf), "shapeRate", Op::set, nullptr, Kiv::handleOn(rate)); }},
      {"ShapeRateUnit", [&] { intf->txQueueConfigIs(queueKey(1), priorityStrict, 5, rate, {}); }},
      {"ShapeRateUnit", [&] { intf->txQueueConfigIs(queueKey(2), priorityStrict, 5, rate, {}); }},
      {"ShapeRateUnit", [&] { intf->newTxQueueConfig(queueKey(2), priorityStrict, 5, rate, {}); }},
      {"QueueType",
       [&] { intf->txQueueConfigIs(queueKey(2, QueueType(9)), priorityStrict, 5, {}, {}); }},
      {"GuaranteedBwUnit",
       [&] {
         intf->txQueueConfigIs(queueKey(1), priorityStrict, 5, {}, {1, GuaranteedBwUnit(-1)});
       }},
      {"ShapeRateUnit",
       [&] { txQueueConfigFactory("q", queueKey(1), priorityStrict, 5, rate, {}); }},
      // Of several refused arguments, the first one's error is raised.
      {"QueueType",
       [&] {
         intf->txQueueConfigIs(queueKey(2, QueueType(9)), priorityStrict, 5, rate,
                               {1, GuaranteedBwUnit(-1)});
       }},
      {"ShapeRateUnit",
       [&] {
         txQueueConfigFactory("q", queueKey(1), priorityStrict, 5, rate, {1, GuaranteedBwUnit(-1)});
       }},
      {"ActionType", [&] { policer->greenActionStatusIs(ActionStatus(ActionType(99))); }},
      {"ActionType", [&] { policer->newGreenActionStatus(ActionStatus(ActionType(99))); }},
      {"ShapeRateUnit",
       [&] {
         ShapeRate::_fwkType()->genericIf(
             Kiv::argumentList(ShapeRateVal(5), ShapeRateUnit(9)).ptr(), false);
       }},
  };
  // The state is compared once, after all the calls, so a trace left by any one of them would show
  // below.
  for (auto const& [error, store] : stores) EXPECT_EQ(thrown<RangeException>(store), error);
  EXPECT_EQ(intf->shapeRate(), ShapeRate());
  EXPECT_EQ(queue->shapeRate(), ShapeRate());
  EXPECT_EQ(queue->guaranteedBw(), GuaranteedBw());
  EXPECT_EQ(intf->txQueueConfig().size(), 1U);
  EXPECT_TRUE(policer->greenActionStatus().empty());
  EXPECT_EQ(intf->changeCount() + queue->changeCount(), changes);
  EXPECT_EQ(heard(), "");

  // An enumeration on its own may come from a newer peer, and is kept.
  intf->trustModeIs(TrustMode(9));
  EXPECT_EQ(intf->trustMode(), TrustMode(9));
}

// A single child under another key replaces the one present, but only once every argument has been
// checked: neither the present child nor the parent changes for a refused one.
TEST(EntitySingleChild, RefusesAStructureWithANumberThatNamesNoEnumeratorBeforeItChanges) {
  // The direction differs from that of the bound policy, so an accepted key would replace it.
  ServicePolicyKey const refused(mapQos, Direction(9), "voice");
  for (bool const present : {false, true}) {
    Ptr<QosProfile> const profile = qosProfileFactory("p");
    Ptr<ServicePolicyConfig> const bound =
        present ? profile->servicePolicyConfigIs(ServicePolicyKey(mapQos, input, "voice"))
                : nullptr;
    Kiv::U32 const changes = profile->changeCount();
    EXPECT_EQ(thrown<Kiv::RangeException>([&] { profile->servicePolicyConfigIs(refused); }),
              "Direction")
        << present;
    // With no policy bound, this compares with null: the refused call must not leave a new child
    // either.
    EXPECT_EQ(profile->servicePolicyConfig(), bound) << present;
    EXPECT_EQ(profile->changeCount(), changes) << present;
  }
  // Of two refused fields, the first one's error is raised.
  EXPECT_EQ(thrown<Kiv::RangeException>([] {
              qosProfileFactory("p")->servicePolicyConfigIs(
                  ServicePolicyKey(MapType(9), Direction(9), "voice"));
            }),
            "MapType");
}

TEST(EntityChildren, ThatOutliveTheirParentHaveNone) {
  Ptr<IntfConfig> intf = intfConfigFactory("Ethernet1");
  // A keyed child, a stored single child and one that was created but never stored. The array
  // keeps all three alive.
  Ptr<Kiv::Entity> const children[] = {queueIs(*intf, 1), intf->pfcPortConfigIs("held", true),
                                       intf->newPfcPortConfig("never stored", true)};
  // Drops the reference to the interface, which dies while its children live on; each must then
  // report no parent rather than a dead one.
  intf = nullptr;
  for (auto const& child : children) EXPECT_FALSE(child->parent()) << child->name();
}

}  // namespace
}  // namespace Testing
