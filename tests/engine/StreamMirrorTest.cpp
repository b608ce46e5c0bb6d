// Mirrors that are changed, by their host or by observers while a record is applied.

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::size_t roomy = Kiv::NboAttrLog::Out::defaultLimit;
constexpr auto writable = Kiv::Endpoint::Access::writable;

/// One change of each kind.
void changeEverything(Qos::Input::Config& config) {
  config.agentNameIs(std::string(70'000, 'a'));
  config.configPriorityIs(4);
  config.cosToTcMapIs(1, 2);
  config.hwMonitoredPriIs(3, true);
  config.globalEcnConfigIs(1, 2, Qos::bytes, 3)->weightIs(4);
  addQueue(*config.intfConfigIs("Ethernet1"), 0)->bandwidthIs(9);
  config.intfConfigIs("Ethernet1")->pfcPortConfigIs("pfc", true)->enabledIs(false);
  config.intfConfigIs("Ethernet2");
  config.intfConfigDel("Ethernet2");
}

Ptr<Qos::Input::Config> changedConfig() {
  Ptr<Qos::Input::Config> config = Qos::Input::configFactory("input");
  changeEverything(*config);
  return config;
}

// ---- Read-only mirrors

TEST(StreamReadOnly, ALocalChangeIsRefusedAndStaysInTheMirror) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.copy->txQueueConfig(multicastQueue(0));
  queue->bandwidthIs(9);
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 1U);
  EXPECT_EQ(tap.far.demuxer().lastRefusal(),
            "attribute bandwidth of " + queue->fullName() + " is read-only");
  EXPECT_EQ(tap.backward(), 0U);
  // Nothing is pending on either end: only the count tells the host.
  EXPECT_TRUE(tap.far.quiet());
  EXPECT_TRUE(tap.near.quiet());
  EXPECT_NE(queue->bandwidth(), tap.source->txQueueConfig(multicastQueue(0))->bandwidth());

  tap.source->txQueueConfig(multicastQueue(0))->bandwidthIs(10);
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamReadOnly, ARecordFromAReadOnlyPeerEndsTheLink) {
  for (bool const isMarker : {false, true}) {
    Tap tap(interfaceWithQueues(1));
    Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
    Kiv::U64 const id =
        adapterAt(tap.far, tap.copy->txQueueConfig(multicastQueue(0))).entityId().value();
    Record const record =
        isMarker ? markerRecord(id, 262, Marker::open) : fixedRecord(id, 266, Body().u8(1));
    tap.near.receive(record.framed());
    Kiv::String8 const text =
        "write-update from readonly proxy: " + queue->fullName() + " peerName: mirror";
    EXPECT_THAT(tap.near.error().c_str(), testing::EndsWith(text.c_str()));
    EXPECT_FALSE(queue->delayEcnEnabled());
  }
}

// ---- Writable mirrors

TEST(StreamWritable, ChangesFlowEitherWayWithoutEcho) {
  for (bool const atMirror : {false, true}) {
    Tap tap(Qos::Input::configFactory("input"), roomy, writable);
    changeEverything(atMirror ? *tap.copy : *tap.source);
    atMirror ? carryAll(tap.far, tap.near) : tap.sent();
    EXPECT_THAT(atMirror ? tap.sent() : carryAll(tap.far, tap.near), IsEmpty());
    EXPECT_EQ(difference(changedConfig(), atMirror ? tap.source : tap.copy), "");
  }
}

/// Each record of a value that the mirror does not hold counts one change of its entity, and one of
/// a value that it holds counts none, whether or not an observer hears the entity; either kind of
/// mirror writes nothing back of them.
TEST(StreamMirror, AnAppliedValueCountsOneChangeAndAHeldOneNone) {
  for (Kiv::Endpoint::Access const access : {Kiv::Endpoint::Access::readOnly, writable}) {
    for (bool const observed : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "writable " << (access == writable) << ", observed " << observed);
      Tap tap(interfaceWithQueues(1), roomy, access);
      Ptr<Qos::TxQueueConfig> const sent = tap.source->txQueueConfig(multicastQueue(0));
      Ptr<Qos::TxQueueConfig> const queue = tap.copy->txQueueConfig(multicastQueue(0));
      std::optional<Reaction> observer;
      if (observed) observer.emplace(queue);
      Kiv::U32 const before = queue->changeCount();

      // A settable argument and a scalar.
      sent->bandwidthIs(9);
      sent->delayEcnEnabledIs(true);
      Records const records = tap.sent();
      ASSERT_EQ(records.size(), 2U);
      EXPECT_EQ(queue->bandwidth(), Qos::Percent(9));
      EXPECT_TRUE(queue->delayEcnEnabled());
      EXPECT_EQ(queue->changeCount() - before, 2U);

      tap.forge(records);
      EXPECT_EQ(queue->changeCount() - before, 2U);
      if (observed) {
        EXPECT_THAT(observer->heard, ElementsAre(260, 266));
      }
      EXPECT_THAT(carryAll(tap.far, tap.near), IsEmpty());
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

TEST(StreamWritable, AChangeFromOneMirrorReachesAnother) {
  Tap first(Qos::Input::configFactory("input"), roomy, writable);
  Tap second(first.source);
  changeEverything(*first.copy);
  first.settle();
  second.settle();
  EXPECT_EQ(difference(changedConfig(), second.copy), "");
}

TEST(StreamWritable, CrossingChangesSettleOnOneValue) {
  Tap tap(interfaceWithQueues(0), roomy, writable);
  tap.source->defaultCosIs(1);
  tap.copy->defaultCosIs(2);
  tap.settle();
  EXPECT_EQ(tap.source->defaultCos(), Qos::Cos(2));
  EXPECT_EQ(tap.copy->defaultCos(), Qos::Cos(2));
}

TEST(StreamWritable, AReferenceIsSentAgainOnceItsIdNamesAnotherEntity) {
  Tap tap(Qos::hwStatusFactory("hardware"), roomy, writable);
  Qos::TxQueue const key = multicastQueue(3);
  tap.source->hwTxQueueIs(4, tap.source->cliTxQueueToHwTxQueueIs(1, key, 1));
  tap.settle();
  Kiv::EntityId const queueId(tap.idOf(tap.source->cliTxQueueToHwTxQueue(key)));
  // The slot keeps the queue that leaves its collection. Before the mirror hears of it, it sends
  // its own queue under the same id, which the source gives to a new queue of its own.
  tap.source->cliTxQueueToHwTxQueueDel(key);
  tap.near.consumeOutput(tap.near.output().size());
  Body const arguments = Body().u8(1).raw(queueKeyBytes(3).bytes).u8(1);
  tap.near.receive(creationRecord(Kiv::EntityId(tap.id).turned().value(), 291, arguments,
                                  queueId.turned().value())
                       .framed());
  tap.settle();
  EXPECT_FALSE(tap.source->hwTxQueue(4)->parent());
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The source's and the mirror's new policers cross, so the source owes the mirror the one that it
// takes. Observers of the policers that leave the source's tree apply the mirror's records while
// the source makes a policer of its own, until the mirror's last one stands in its place: the
// source then writes that policer at once, and with it what the mirror's own no longer holds there.
TEST(StreamWritable, AChildThatTheSourceOwesGoesWithItsStateWhenWrittenAtOnce) {
  Tap tap(Qos::classActionFactory("web"), roomy, writable);
  tap.source->policerIs("p", 16, 2, 3, 4);
  tap.settle();
  tap.source->policerIs("q", 16, 2, 3, 4);
  tap.copy->policerIs("m1", 16, 2, 3, 4);
  std::size_t const firstPolicer = tap.far.output().size();
  tap.copy->policerIs("m2", 16, 2, 3, 4)->greenActionsIs(Qos::actionSetBandwidth);
  // The mirror takes the source's policer in place of its own.
  tap.forward();

  // Each delivers once, when its policer leaves the tree.
  std::deque<Reaction> leaving;
  auto const deliverOnLeaving = [&](Ptr<Kiv::Entity> const& policer, std::size_t most) {
    leaving.emplace_back(policer, [&tap, most, done = false]() mutable {
      if (!std::exchange(done, true)) Wire::carry(tap.far, tap.near, most);
    });
  };
  deliverOnLeaving(tap.source->policer(), firstPolicer);
  Reaction const onPolicer(tap.source, [&] {
    Ptr<Qos::PolicerConfig> const held = tap.source->policer();
    if (held && held->name() == "m1" && leaving.size() == 1) deliverOnLeaving(held, Wire::all);
  });
  tap.source->policerIs("s", 16, 2, 3, 4);
  ASSERT_EQ(leaving.size(), 2U);
  ASSERT_EQ(tap.source->policer()->name(), "m2");
  leaving.clear();
  tap.settle();
  EXPECT_EQ(tap.copy->policer()->name(), "m2");
  EXPECT_TRUE(tap.copy->policer()->greenActions(Qos::actionSetBandwidth));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// How a policer leaves the source's class: removed, it lives through its removal, and its adapter
// holds the id until another takes it; replaced, it is gone once another stands in its place, and
// no adapter holds the id.
struct LeavingPolicer {
  char const* name;
  void (*leave)(Qos::ClassAction& source);
};

void PrintTo(LeavingPolicer const& c, std::ostream* out) { *out << c.name; }

auto const leavingPolicers = testing::Values(
    LeavingPolicer{"Removed", [](Qos::ClassAction& source) { source.policerDel(); }},
    LeavingPolicer{"Replaced",
                   [](Qos::ClassAction& source) { source.policerIs("s", 16, 2, 3, 4); }});

std::string nameOf(testing::TestParamInfo<LeavingPolicer> const& info) { return info.param.name; }

// Lets the source's policer leave as `leave` says. An observer of it, once it no longer stands in
// its place and before the class announces that, has `arrive` apply a record of the mirror's that
// makes a policer under the leaving one's id. The policer named `made` then stands at the source,
// and the mirror, which still holds the leaving one under that id, takes its state.
void expectTheNewPolicersState(Tap<Qos::ClassAction>& tap, LeavingPolicer const& leave,
                               std::function<void()> const& arrive, std::string const& made) {
  Kiv::Entity const* const leaving = tap.source->policer().ptr();
  bool answered = false;
  Reaction const atSource(tap.source->policer(), [&] {
    if (tap.source->policer().ptr() == leaving || std::exchange(answered, true)) return;
    arrive();
  });
  leave.leave(*tap.source);
  ASSERT_TRUE(answered);
  ASSERT_EQ(tap.source->policer()->name(), made);
  tap.settle();
  EXPECT_FALSE(tap.copy->policer()->redActions(Qos::actionSetShape));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The mirror sends the source's new policer back, under the source's id and with its state, and
// the source gives that policer an action and lets it go before it hears of it. An observer hears
// the action leave once the policer has left the class, before the class announces that, and
// applies what the mirror sent: a policer made from it takes the place under the id of the one that
// leaves. The mirror still holds that one under the id, with the action that the source sent it,
// so it must take the new one's state.
class StreamWritableSourcesPolicer : public testing::TestWithParam<LeavingPolicer> {};

TEST_P(StreamWritableSourcesPolicer, OneMadeUnderItsIdInItsPlaceGoesWithItsState) {
  Tap tap(Qos::classActionFactory("web"), roomy, writable);
  tap.source->policerIs("p", 16, 2, 3, 4);
  tap.settle();
  // The mirror's answer to the record waits for the record's end, by which the record's policer
  // stands in the place again: the mirror then sends that one.
  bool mirrorAnswered = false;
  Reaction const atMirror(tap.copy->policer(), [&] {
    if (!std::exchange(mirrorAnswered, true)) tap.copy->policerIs("m", 16, 2, 3, 4);
  });
  tap.source->policerIs("q", 16, 2, 3, 4);
  tap.forward();
  ASSERT_TRUE(mirrorAnswered);

  tap.source->policer()->redActionsIs(Qos::actionSetShape);
  expectTheNewPolicersState(
      tap, GetParam(), [&] { tap.backward(); }, "q");
}

INSTANTIATE_TEST_SUITE_P(, StreamWritableSourcesPolicer, leavingPolicers, nameOf);

// The same for a queue that the source removes, which its interface holds under a key: a queue
// removed from its collection lives through the removal, whoever else holds it. The mirror has
// heard all that the source wrote, and sends the queue back under the source's id before it hears
// of the removal.
TEST(StreamWritable, AQueueMadeUnderTheIdOfOneThatIsLeavingGoesWithItsState) {
  Tap tap(interfaceWithQueues(1), roomy, writable);
  Ptr<Qos::TxQueueConfig> const leaving = tap.source->txQueueConfig(multicastQueue(0));
  leaving->delayEcnEnabledIs(true);
  tap.settle();
  tap.copy->defaultCosIs(2);
  tap.settle();
  Record const fromMirror =
      creationRecord(Kiv::EntityId(tap.id).turned().value(), 263, queueArgumentBytes(0),
                     Kiv::EntityId(tap.idOf(leaving)).turned().value());
  bool answered = false;
  Reaction const atSource(leaving, [&] {
    if (leaving->parent() || std::exchange(answered, true)) return;
    tap.near.receive(fromMirror.framed());
  });
  tap.source->txQueueConfigDel(multicastQueue(0));
  ASSERT_TRUE(answered);
  ASSERT_TRUE(tap.source->txQueueConfig(multicastQueue(0)));
  ASSERT_NE(tap.source->txQueueConfig(multicastQueue(0)), leaving);
  tap.settle();
  EXPECT_FALSE(tap.copy->txQueueConfig(multicastQueue(0))->delayEcnEnabled());
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A policer that the mirror made, and to which the source has given an action, leaves the source.
// Before the class announces that, an observer applies the mirror's record that made the policer,
// sent again before the mirror heard of the action: a policer made from it takes the place under
// the mirror's id. The mirror still holds its own under that id, with the source's action.
class StreamWritableMirrorsPolicer : public testing::TestWithParam<LeavingPolicer> {};

TEST_P(StreamWritableMirrorsPolicer, OneMadeUnderItsIdInItsPlaceGoesWithItsState) {
  Tap tap(Qos::classActionFactory("web"), roomy, writable);
  tap.copy->policerIs("m", 16, 2, 3, 4);
  Records const made = decodeRecords(tap.far.output());
  auto const creation = std::ranges::find(made, 259, &Record::attribute);
  ASSERT_NE(creation, made.end());
  tap.settle();
  tap.source->policer()->redActionsIs(Qos::actionSetShape);
  tap.settle();
  ASSERT_TRUE(tap.copy->policer()->redActions(Qos::actionSetShape));

  expectTheNewPolicersState(
      tap, GetParam(), [&] { tap.near.receive(creation->framed()); }, "m");
}

INSTANTIATE_TEST_SUITE_P(, StreamWritableMirrorsPolicer, leavingPolicers, nameOf);

// A child that one end made and both hold is taken away at the mirror while its log is full, so
// that the change waits. Before the source hears of it, it writes the child's parent with that
// child. A child made from that record would hold nothing of what the source has of the one that
// left: the mirror's change stands, and reaches the source.
struct TakenAtMirror {
  char const* name;
  /// Makes the child at either end, with something that a new one lacks.
  std::function<void(Qos::ClassAction& maker)> make;
  std::function<Ptr<Kiv::Entity>(Qos::ClassAction& holder)> find;
  std::function<void(Qos::ClassAction& mirror)> remove;
  int attribute;
  Body arguments;
};

void PrintTo(TakenAtMirror const& c, std::ostream* out) { *out << c.name; }

class StreamWritableTakenAtMirror : public testing::TestWithParam<TakenAtMirror> {};

TEST_P(StreamWritableTakenAtMirror, ARecordThatNamesItMakesItNoMore) {
  TakenAtMirror const& taken = GetParam();
  // Made by either end; the host may hold it after its removal.
  for (bool const atSource : {false, true}) {
    for (bool const held : {false, true}) {
      SCOPED_TRACE(std::string(atSource ? "the source's" : "the mirror's") +
                   (held ? ", held" : ", let go"));
      Tap tap(Qos::classActionFactory("web"), Wire::smallest, writable);
      taken.make(atSource ? *tap.source : *tap.copy);
      tap.settle();
      Ptr<Kiv::Entity> child = taken.find(*tap.copy);
      Kiv::EntityId const named = adapterAt(tap.far, child).entityId().turned();
      if (!held) child = nullptr;
      // A change that the log takes first, so that the removal waits.
      tap.copy->countIs(true);
      taken.remove(*tap.copy);
      ASSERT_FALSE(tap.far.output().empty());

      tap.forge({creationRecord(tap.id, taken.attribute, taken.arguments, named.value())});
      Ptr<Qos::ClassAction> const asChanged = Qos::classActionFactory("web");
      asChanged->countIs(true);
      EXPECT_EQ(difference(asChanged, tap.copy), "");
      tap.settle();
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , StreamWritableTakenAtMirror,
    testing::Values(
        TakenAtMirror{"Single",
                      [](Qos::ClassAction& maker) {
                        maker.policerIs("m", 16, 2, 3, 4)->greenActionsIs(Qos::actionSetDscp);
                      },
                      [](Qos::ClassAction& holder) -> Ptr<Kiv::Entity> { return holder.policer(); },
                      [](Qos::ClassAction& mirror) { mirror.policerDel(); }, 259,
                      Body().string("m").u64(16).u32(2).u64(3).u32(4)},
        TakenAtMirror{
            "Keyed",
            [](Qos::ClassAction& maker) { maker.policyActionIs(Qos::actionSetDscp)->valueIs(7); },
            [](Qos::ClassAction& holder) -> Ptr<Kiv::Entity> {
              return holder.policyAction(Qos::actionSetDscp);
            },
            [](Qos::ClassAction& mirror) { mirror.policyActionDel(Qos::actionSetDscp); }, 258,
            Body().u32(Qos::actionSetDscp)}),
    [](testing::TestParamInfo<TakenAtMirror> const& info) { return std::string(info.param.name); });

// Both ends hold the policer "p". The source takes it away, and an observer of the one that leaves
// puts a new "p" in its place, gives it a red action and has the link serviced: the source's log
// holds the new one's creation and all of its state, and then, as the removal is announced, the
// creation again, but no removal. The mirror keeps its own "p" for the first creation, and an
// observer of it takes it away while that record is applied, before the record could bind it: the
// state finds nothing there, and the removal waits until the rest has arrived. The second creation
// names the policer that the mirror has taken away, and was written before the source heard of
// that: the removal is the later change, and stands at both ends.
TEST(StreamWritable, APolicerTakenAwayWhileItsRecordIsAppliedIsNotMadeAgainByALaterOne) {
  Tap tap(Qos::classActionFactory("web"), Kiv::NboAttrLog::Out::defaultLimit, writable);
  tap.source->policerIs("p", 16, 2, 3, 4);
  tap.settle();
  bool replaced = false;
  Reaction const atSource(tap.source->policer(), [&] {
    if (std::exchange(replaced, true)) return;
    tap.source->policerIs("p", 24, 2, 3, 4)->redActionsIs(Qos::actionSetShape);
    // As a host's loop that services the link from an observer: what waits is written now.
    tap.near.output();
  });
  bool taken = false;
  Reaction const atMirror(tap.copy->policer(), [&] {
    if (!std::exchange(taken, true)) tap.copy->policerDel();
  });
  tap.source->policerDel();
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(tap.source->policer());
  Records const sent = ofEntity(decodeRecords(tap.near.output()), tap.id);
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].attribute, 259);
  EXPECT_EQ(sent[1].attribute, 259);

  // All of it arrives before the mirror sends anything.
  tap.forward();
  ASSERT_TRUE(taken);
  EXPECT_FALSE(tap.copy->policer());
  tap.settle();
  EXPECT_FALSE(tap.source->policer());
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The mirror's new action crosses one of the source's, so the source sends all its actions again,
// which names the mirror's first action under its id. Before that arrives, the mirror replaced that
// action with another of the same type while its log was full. The later one stands at both ends.
TEST(StreamWritable, AnActionThatTheMirrorReplacedDuringTheSourcesWalkStands) {
  Tap tap(Qos::classActionFactory("web"), Wire::smallest, writable);
  tap.copy->policyActionIs(Qos::actionSetDscp)->valueIs(7);
  tap.settle();
  tap.source->policyActionIs(Qos::actionSetBandwidth);
  tap.copy->policyActionIs(Qos::actionSetShape);
  // The mirror's record is on its way; the log fills again before the replacement.
  std::string const crossing(tap.far.output());
  tap.far.consumeOutput(crossing.size());
  tap.copy->countIs(true);
  ASSERT_FALSE(tap.far.output().empty());
  tap.copy->policyActionDel(Qos::actionSetDscp);
  tap.copy->policyActionIs(Qos::actionSetDscp)->valueIs(9);
  tap.near.receive(crossing);
  // The walk reaches the mirror before anything that waits there is sent.
  while (tap.forward() > 0) {
  }
  tap.settle();
  Ptr<Qos::Action> const atSource = tap.source->policyAction(Qos::actionSetDscp);
  ASSERT_TRUE(atSource);
  EXPECT_EQ(atSource->value(), 9U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Either kind

// An observer of the policer that leaves the mirror puts one of its own in its place, which a
// read-only mirror refuses and a writable one marks for the source. The record's policer is then
// stored there after all: it is the source's, so the mirror's end binds it, refuses nothing more,
// and what the source does to it before it hears from the mirror stands at both ends.
class StreamEitherKind : public testing::TestWithParam<Kiv::Endpoint::Access> {};

TEST_P(StreamEitherKind, ARecordsChildStaysTheSourcesAfterAnObserverOfTheOneItReplaces) {
  Tap tap(Qos::classActionFactory("web"), roomy, GetParam());
  tap.source->policerIs("p", 16, 2, 3, 4);
  tap.settle();
  bool answered = false;
  Reaction const observer(tap.copy->policer(), [&] {
    if (!std::exchange(answered, true)) tap.copy->policerIs("mine", 16, 2, 3, 4);
  });
  tap.source->policerIs("s", 16, 2, 3, 4);
  tap.forward();
  ASSERT_TRUE(answered);
  tap.source->policer()->cirIs(40);
  tap.settle();
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), GetParam() == writable ? 0U : 1U);
  EXPECT_EQ(tap.source->policer()->name(), "s");
  EXPECT_EQ(tap.copy->policer()->cir(), 40U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

INSTANTIATE_TEST_SUITE_P(, StreamEitherKind,
                         testing::Values(Kiv::Endpoint::Access::readOnly, writable),
                         [](testing::TestParamInfo<Kiv::Endpoint::Access> const& info) {
                           return std::string(info.param == writable ? "Writable" : "ReadOnly");
                         });

// ---- Reconnection

TEST(StreamReconnection, ObserversStayBoundAndHearOnlyRealDifferences) {
  Ptr<Qos::Input::Config> const source = changedConfig();
  Ptr<Qos::Input::Config> const mirror = changedConfig();
  mirror->intfConfigIs("Ethernet9");
  mirror->hwMonitoredPriIs(9, true);
  mirror->intfConfig("Ethernet1")->txQueueConfig(multicastQueue(0))->bandwidthIs(10);
  source->globalEcnConfigDel();
  Reaction const ofRoot(mirror);
  Reaction const ofIntf(mirror->intfConfig("Ethernet1"));
  Reaction const ofQueue(mirror->intfConfig("Ethernet1")->txQueueConfig(multicastQueue(0)));

  Wire(source, mirror, Wire::smallest).settle();

  EXPECT_EQ(difference(source, mirror), "");
  EXPECT_THAT(ofRoot.heard, ElementsAre(260, 272, 280));
  EXPECT_THAT(ofIntf.heard, IsEmpty());
  EXPECT_THAT(ofQueue.heard, ElementsAre(260));
}

/// A queue that differs from a new one in each attribute that a creation record may name.
void changeNamedAttributes(Qos::TxQueueConfig& queue) {
  queue.wredConfigIs(1, 2, Qos::kbytes, 3);
  queue.delayEcnEnabledIs(true);
  queue.ecnDelayThresholdIs({Qos::ecnDelayThresholdNs, 5});
}

TEST(StreamReconnection, AKeptChildTakesWhatTheRecordsAfterItsCreationSay) {
  Ptr<Qos::IntfConfig> const source = interfaceWithQueues(1);
  Ptr<Qos::IntfConfig> const mirror = interfaceWithQueues(1);
  Ptr<Qos::TxQueueConfig> const queue = mirror->txQueueConfig(multicastQueue(0));
  changeNamedAttributes(*queue);
  Reaction const ofQueue(queue);

  Wire wire(source, mirror);
  Records const sent = carryAll(wire.near, wire.far);
  wire.settle();

  EXPECT_EQ(difference(source, mirror), "");
  EXPECT_EQ(mirror->txQueueConfig(multicastQueue(0)), queue);
  EXPECT_THAT(ofQueue.heard, ElementsAre(263, 266, 267));
  // Each attribute of the queue but its arguments has a record of its own, as a new queue's would.
  Kiv::U64 const id =
      adapterAt(wire.near, source->txQueueConfig(multicastQueue(0))).entityId().value();
  std::vector<int> ofTheQueue;
  for (Record const& each : sent) {
    if (each.entity == id) ofTheQueue.push_back(each.attribute);
  }
  EXPECT_THAT(ofTheQueue, ElementsAre(-262, -263, -264, 266, 267));
}

TEST(StreamReconnection, AnObserverOfAKeptChildMayChangeWhatTheSameCreationRecordSets) {
  // Another attribute that the record names, an argument, and the named one again.
  std::function<void(Qos::TxQueueConfig&)> const answers[] = {
      [](Qos::TxQueueConfig& queue) { queue.delayEcnEnabledIs(false); },
      [](Qos::TxQueueConfig& queue) {
        queue.ecnDelayThresholdIs({Qos::ecnDelayThresholdNs, 9});
      },
      [](Qos::TxQueueConfig& queue) { queue.bandwidthIs(77); },
      [](Qos::TxQueueConfig& queue) { queue.wredConfigIs(4, 5, Qos::bytes, 6); },
  };
  for (std::size_t each = 0; each < std::size(answers); ++each) {
    Ptr<Qos::IntfConfig> const source = interfaceWithQueues(1);
    Ptr<Qos::IntfConfig> const mirror = interfaceWithQueues(1);
    Ptr<Qos::TxQueueConfig> const queue = mirror->txQueueConfig(multicastQueue(0));
    changeNamedAttributes(*queue);
    bool answered = false;
    Reaction const observer(queue, [&] {
      if (!std::exchange(answered, true)) answers[each](*queue);
    });
    Wire(source, mirror, roomy, writable).settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(difference(source, mirror), "") << each;
  }
}

TEST(StreamReconnection, AKeptChildOfADerivedTypeTakesItsOwnAttributesToo) {
  // A named policer's own attributes have ids past its base's.
  Ptr<Qos::CliAclConfig> const source = Qos::cliAclConfigFactory("acl");
  source->namedPolicerIs("gold", 1000, 10, 2000, 20);
  Ptr<Qos::CliAclConfig> const mirror = Qos::cliAclConfigFactory("acl");
  Ptr<Qos::NamedPolicerConfig> const kept = mirror->namedPolicerIs("gold", 1000, 10, 2000, 20);
  kept->namedIs(true);
  kept->sharedIs(true);
  kept->versionInc(3);
  kept->paramChangeVersionInc(4);
  Wire(source, mirror).settle();
  EXPECT_EQ(mirror->namedPolicer("gold"), kept);
  EXPECT_EQ(difference(source, mirror), "");
}

// The close lets go of the kept queue's adapter while the queue takes what a new one holds; the
// rest of the records must not reach that adapter.
TEST(StreamReconnection, AnObserverMayCloseTheLinkWhileAKeptChildTakesWhatANewOneHolds) {
  Ptr<Qos::IntfConfig> const source = interfaceWithQueues(1);
  Ptr<Qos::IntfConfig> const mirror = interfaceWithQueues(1);
  Ptr<Qos::TxQueueConfig> const queue = mirror->txQueueConfig(multicastQueue(0));
  changeNamedAttributes(*queue);
  Wire wire(source, mirror);
  Reaction const observer(queue, [&] { wire.far.close("enough"); });
  carryAll(wire.near, wire.far);
  EXPECT_EQ(wire.far.error(), "enough");

  Wire(source, mirror).settle();
  EXPECT_EQ(difference(source, mirror), "");
}

// ---- Observers that act while a record is applied

TEST(StreamObservers, WhatAnObserverMakesOfARecordFlowsBack) {
  Tap tap(Qos::Input::configFactory("input"), roomy, writable);
  Reaction const observer(tap.copy, [&] {
    tap.copy->agentNameIs("mine");
    tap.copy->configPriorityIs(1);
    tap.copy->cosToTcMapIs(1, 7);
    tap.copy->hwMonitoredPriDel(3);
    tap.copy->globalEcnConfigDel();
    tap.copy->intfConfigDel("Ethernet1");
  });
  changeEverything(*tap.source);
  tap.settle();
  EXPECT_EQ(tap.source->agentName(), "mine");
  EXPECT_EQ(tap.source->hwMonitoredPri().size(), 0U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamObservers, AChildMayBeRecreatedByAnObserverOfItsDetaching) {
  Tap tap(interfaceWithQueues(1), roomy, writable);
  Reaction const observer(tap.copy->txQueueConfig(multicastQueue(0)),
                          [&] { addQueue(*tap.copy, 0); });
  tap.source->txQueueConfigDelAll();
  tap.settle();
  EXPECT_EQ(difference(interfaceWithQueues(1), tap.source), "");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamObservers, AnObserverMayTakeTheKeyOfAChildThatMakesWayForOtherConstants) {
  Tap tap(Qos::hwStatusFactory("hardware"), roomy, writable);
  auto const addOwn = [&] { tap.copy->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1); };
  addOwn();
  tap.settle();
  Reaction const observer(tap.copy, addOwn);
  Kiv::U64 const id = tap.idOf(tap.source->cliTxQueueToHwTxQueue(multicastQueue(3)));
  tap.forge({creationRecord(tap.id, 291, Body().u8(2).raw(queueKeyBytes(3).bytes).u8(2), id)});
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

/// Its single child "old" has a child, so observers hear its destructor: after its successor is
/// stored, and before that is announced.
Ptr<Qos::PolicyMapConfig> policyWithOldClass() {
  Ptr<Qos::PolicyMapConfig> policy = Qos::policyMapConfigFactory("policy", Qos::mapQos);
  policy->classDefaultIs("old", Qos::mapQos)->matchIs(Qos::matchBuiltIn);
  return policy;
}

TEST(StreamObservers, AChildMayBeFilledByAnObserverOfTheOneThatItReplaces) {
  Tap tap(policyWithOldClass(), roomy, writable);
  Reaction const observer(tap.source->classDefault(), [&] {
    if (tap.source->classDefault()->name() == "new")
      tap.source->classDefault()->matchIs(Qos::matchVlan);
  });
  tap.copy->classDefaultIs("new", Qos::mapQos);
  tap.settle();
  EXPECT_TRUE(tap.copy->classDefault()->match(Qos::matchVlan));
}

TEST(StreamObservers, AChildThatAnObserverPutsInThePeersPlaceGetsAnIdOfItsOwn) {
  Tap tap(policyWithOldClass(), roomy, writable);
  Reaction const observer(tap.copy->classDefault(), [&] {
    if (tap.copy->classDefault()->name() == "new") tap.copy->classDefaultIs("mine", Qos::mapQos);
  });
  tap.source->classDefaultIs("new", Qos::mapQos)->matchIs(Qos::matchVlan);
  Kiv::U64 const sourcesId = tap.idOf(tap.source->classDefault());
  tap.settle();
  EXPECT_EQ(tap.source->classDefault()->name(), "mine");
  EXPECT_NE(tap.idOf(tap.source->classDefault()), sourcesId);
  EXPECT_FALSE(tap.copy->classDefault()->match(Qos::matchVlan));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamObservers, AKeptChildMayBeCorrectedOrRemovedWhileANewLinkSetsItsArguments) {
  for (bool const removes : {false, true}) {
    Ptr<Qos::IntfConfig> const source = interfaceWithQueues(1);
    Ptr<Qos::IntfConfig> const mirror = interfaceWithQueues(1);
    Ptr<Qos::TxQueueConfig> const queue = mirror->txQueueConfig(multicastQueue(0));
    queue->bandwidthIs(10);
    Reaction const observer(queue, [&] {
      if (!queue->parent()) return;
      removes ? mirror->txQueueConfigDelAll() : queue->bandwidthIs(20);
    });
    Wire(source, mirror, roomy, writable).settle();
    EXPECT_EQ(difference(source, mirror), "") << removes;
  }
}

TEST(StreamObservers, AnObserverOfOneArgumentMayChangeAnotherThatTheSameRecordSets) {
  Ptr<Qos::ClassMapMatchVlan> const source = Qos::classMapMatchVlanFactory("match", 1, 1);
  Ptr<Qos::ClassMapMatchVlan> const mirror = Qos::classMapMatchVlanFactory("match", 2, 2);
  Reaction const observer(mirror, [&] {
    if (mirror->vlanMask() == 2) mirror->vlanMaskIs(3);
  });
  // The source has written nothing since that record, so it sees no crossing.
  Wire wire(source, mirror, Wire::smallest, writable);
  wire.forward();
  wire.backward();
  wire.settle();
  EXPECT_EQ(difference(source, mirror), "");
}

TEST(StreamObservers, AnObserverMayRemoveTheEntityThatARecordIsFor) {
  Tap tap(interfaceWithQueues(1), roomy, writable);
  Reaction const observer(tap.copy->txQueueConfig(multicastQueue(0)),
                          [&] { tap.copy->txQueueConfigDelAll(); });
  tap.source->txQueueConfig(multicastQueue(0))->ecnConfigIs(1, 2, Qos::bytes, 3);
  tap.settle();
  EXPECT_FALSE(observer.notifier());
  EXPECT_EQ(difference(interfaceWithQueues(0), tap.source), "");
}

TEST(StreamObservers, AnObserverMayCloseTheLinkAtAnyChange) {
  // The stale mirror hears values, creations, replacements and a sweep.
  for (int closingChange = 1;; ++closingChange) {
    Ptr<Qos::Input::Config> const source = changedConfig();
    Ptr<Qos::Input::Config> const mirror = Qos::Input::configFactory("input");
    addQueue(*mirror->intfConfigIs("Ethernet1"), 0);
    for (char const* stale : {"Ethernet8", "Ethernet9"}) mirror->intfConfigIs(stale);
    mirror->globalEcnConfigIs(5, 6, Qos::bytes, 7);

    Wire wire(source, mirror, roomy, writable);
    int changes = 0;
    std::deque<Reaction> observers;
    for (Ptr<Kiv::Entity> const& entity : subtreeOf(mirror)) {
      observers.emplace_back(entity, [&] {
        if (++changes == closingChange) wire.far.close("enough");
      });
    }
    carryAll(wire.near, wire.far);
    if (changes < closingChange) return;
    EXPECT_EQ(wire.far.error(), "enough");
    // The record at hand is finished: a child is detached, and then its parent tells.
    EXPECT_LE(changes, closingChange + 1);

    Wire(source, mirror).settle();
    EXPECT_EQ(difference(source, mirror), "") << closingChange;
  }
}

}  // namespace
}  // namespace Testing
