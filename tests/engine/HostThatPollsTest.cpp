// What an end owes a host that writes only when asked, as one that polls does, once a change that
// waited may go.

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;

/// A hardware root, and at the source's end a mirror of a tree that the peer publishes only later:
/// a reference into it waits until the peer has sent its entity.
struct HardwareWithLater {
  HardwareWithLater() {
    wire.near.mirror("later", here);
    wire.settle();
    copy = wire.mirror<Qos::HwStatus>();
  }
  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const here = Qos::hwStatusFactory("later");
  Ptr<Qos::HwStatus> const there = Qos::hwStatusFactory("later");
  Wire wire{source, nullptr};
  Ptr<Qos::HwStatus> copy;
};

// A reference that waited for the peer's entity asks to be written once that entity has arrived:
// a host that writes only when asked, as one that polls does, sends it.
TEST(HostThatPolls, AReferenceThatWaitedForThePeersEntityAsksToBeWrittenOnceItHasArrived) {
  HardwareWithLater hardware;
  ASSERT_TRUE(hardware.copy);
  Ptr<Qos::HwTxQueue> const queue = hardware.here->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  hardware.there->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  hardware.source->hwTxQueueIs(1, queue);
  hardware.wire.settle();
  ASSERT_FALSE(hardware.wire.near.hasOutput());
  ASSERT_FALSE(hardware.wire.near.quiet());
  hardware.wire.far.publish("later", hardware.there);
  hardware.wire.backward();
  bool const asks = hardware.wire.near.hasOutput();
  EXPECT_FALSE(hardware.wire.near.output().empty()) << "the reference can go now";
  EXPECT_TRUE(asks);
  hardware.wire.settle();
  EXPECT_EQ(hardware.copy->hwTxQueue(1), hardware.there->cliTxQueueToHwTxQueue(multicastQueue(3)));
  EXPECT_TRUE(hardware.wire.near.quiet());
}

/// Carries both ways for as long as either end says that it has output, as a host that polls
/// does, and returns how many rounds it took.
int carryWhileAsked(Wire& wire) {
  int rounds = 0;
  while ((wire.near.hasOutput() || wire.far.hasOutput()) && rounds < 100'000) {
    wire.forward();
    wire.backward();
    ++rounds;
  }
  return rounds;
}

// A pass over an array that goes past a slot waiting for good, and that the log then stops, waits
// only for room: once the host has written what the log held, the end asks to write the rest.
TEST(HostThatPolls, APassThatWentPastAWaitingSlotAsksToGoOnOnceThereIsRoom) {
  for (bool const firstWalk : {true, false}) {
    SCOPED_TRACE(firstWalk ? "in the first walk" : "in a pass sent again");
    Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
    Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
    Ptr<Qos::HwTxQueue> const queue = source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1);
    Ptr<Qos::HwTxQueue> const unpublished =
        elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
    Wire wire(source, nullptr, Wire::smallest);
    wire.near.mirror("elsewhere", elsewhere);
    if (!firstWalk) wire.settle();
    source->hwTxQueueIs(1, unpublished);
    source->hwTxQueueIs(5, queue);
    if (!firstWalk) adapterAt(wire.near, source).resend(292);
    carryWhileAsked(wire);
    auto const copy = wire.mirror<Qos::HwStatus>();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
    EXPECT_EQ(copy->hwTxQueue(5), copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
    EXPECT_TRUE(wire.near.isOpen()) << wire.near.error();
    // The end said it had nothing to write; asked all the same, it writes the rest of the pass.
    EXPECT_EQ(wire.near.output().size(), 0U);
  }
}

// A reference into a tree that the peer never publishes waits for good, and holds back nothing
// else of its entity: a later change goes to a host that writes only when asked, too.
TEST(HostThatPolls, AReferenceThatWaitsForGoodHoldsBackNoLaterChangeFromAHostThatPolls) {
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "over the smallest log" : "over a log with room");
    Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
    Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
    Wire wire(source, nullptr, limit);
    wire.near.mirror("elsewhere", elsewhere);
    wire.settle();
    auto const copy = wire.mirror<Qos::HwStatus>();
    ASSERT_TRUE(copy);
    source->hwTxQueueIs(1, elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
    carryWhileAsked(wire);
    source->hwInitializedIs(true);
    source->numTcSupportedIs(4);
    carryWhileAsked(wire);
    EXPECT_TRUE(copy->hwInitialized());
    EXPECT_EQ(copy->numTcSupported(), 4);
  }
}

/// A configuration that the near end publishes writable, and at the far end, which mirrors it, a
/// hardware root whose reference into a tree that the near end never publishes waits for good, if
/// `waits`: the far end's scheduler is then never idle.
struct WritableMirrorBeside {
  WritableMirrorBeside(std::size_t limit, bool waits)
      : wire(source, nullptr, limit, Access::writable) {
    wire.far.mirror("elsewhere", elsewhere);
    wire.far.publish("hardware", hardware);
    carryWhileAsked(wire);
    mirror = wire.mirror<Qos::Config>();
    if (waits) {
      hardware->hwTxQueueIs(1, elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
      carryWhileAsked(wire);
    }
  }

  Ptr<Qos::Config> const source = Qos::configFactory("config");
  Ptr<Qos::HwStatus> const hardware = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
  Wire wire;
  Ptr<Qos::Config> mirror;
};

// A writable mirror's end keeps a note of each entity that leaves the mirror until the peer has
// seen its removal. A reference that waits for good holds back no removal, and so none of those
// notes: they go once the peer has seen the removals, and do not pile up with every one.
TEST(HostThatPolls, AReferenceThatWaitsForGoodKeepsNoNoteOfWhatLeftAWritableMirror) {
  for (bool const waits : {false, true}) {
    SCOPED_TRACE(waits ? "a reference waits for good" : "nothing waits");
    WritableMirrorBeside ends(Kiv::NboAttrLog::Out::defaultLimit, waits);
    Wire& wire = ends.wire;
    ASSERT_TRUE(ends.mirror);
    ASSERT_EQ(wire.far.quiet(), !waits);
    // Past the number of notes from which the end asks the peer what it has seen.
    for (int round = 0; round < 1500; ++round) {
      ends.mirror->intfConfigIs("Ethernet5");
      carryWhileAsked(wire);
      ends.mirror->intfConfigDel("Ethernet5");
      carryWhileAsked(wire);
    }
    ends.source->intfConfigIs("Ethernet1");
    carryWhileAsked(wire);
    EXPECT_EQ(difference(ends.source, ends.mirror), "");
    EXPECT_FALSE(ends.source->intfConfig("Ethernet5"));
    EXPECT_TRUE(wire.far.isOpen()) << wire.far.error();
    EXPECT_EQ(wire.far.demuxer().seenByPeer(), wire.far.demuxer().out()->recordCount());
    EXPECT_FALSE(wire.far.demuxer().manyWent())
        << "the notes of what left are kept though the peer has seen every record";
  }
}

// The same notes stand while a removal waits among what the log had no room for: the peer may see
// records written after it left and before its removal, and a reference of the peer's to it must
// still be known as one that crossed the removal.
TEST(HostThatPolls, ANoteOfWhatLeftAWritableMirrorStandsUntilItsRemovalHasGone) {
  WritableMirrorBeside ends(Wire::smallest, true);
  Wire& wire = ends.wire;
  ends.source->intfConfigIs("Ethernet99");
  carryWhileAsked(wire);
  ASSERT_TRUE(ends.mirror && ends.mirror->intfConfig("Ethernet99"));
  Kiv::EntityId const gone = adapterAt(wire.far, ends.mirror->intfConfig("Ethernet99")).entityId();

  // The log takes one record: the first creation goes, and the rest wait with the removal, which
  // goes in its place among them.
  for (int index = 1; index <= 20; ++index) {
    ends.mirror->intfConfigIs(Ovrix::IntfId(("Ethernet" + std::to_string(index)).c_str()));
  }
  ends.mirror->intfConfigDel("Ethernet99");
  int steps = 0;
  for (; ends.source->intfConfig("Ethernet99") && steps < 1000; ++steps) {
    wire.backward();
    // The source writes, and says first what it has seen.
    ends.source->watchdogTimeoutIs(1.0 + steps % 100);
    wire.forward();
    if (ends.source->intfConfig("Ethernet99")) {
      ASSERT_TRUE(wire.far.demuxer().wentUnseen(gone))
          << "the note went before the removal, after " << steps << " steps";
    }
  }
  EXPECT_GT(steps, 1) << "the removal went with the first record, and waited behind nothing";
  carryWhileAsked(wire);
  EXPECT_EQ(difference(ends.source, ends.mirror), "");
}

// A reference into a tree that the peer has not mounted waits; once its target leaves that tree, it
// names an entity of no tree of the peer's, which goes as an orphan before it. Nothing on the link
// hears the target leave, and a host that polls is asked to write it all the same.
TEST(HostThatPolls, AReferenceWhoseTargetLeavesAMirrorThatThePeerNeverMountedAsksToGo) {
  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
  Wire wire(source);
  wire.near.mirror("elsewhere", elsewhere);
  carryWhileAsked(wire);
  auto const copy = wire.mirror<Qos::HwStatus>();
  ASSERT_TRUE(copy);
  source->hwTxQueueIs(1, elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
  carryWhileAsked(wire);
  ASSERT_FALSE(wire.near.quiet()) << "the reference waits while its target stands in the mirror";
  ASSERT_FALSE(copy->hwTxQueue(1));

  elsewhere->cliTxQueueToHwTxQueueDel(multicastQueue(3));
  EXPECT_TRUE(wire.near.hasOutput());
  carryWhileAsked(wire);
  ASSERT_TRUE(copy->hwTxQueue(1));
  EXPECT_EQ(copy->hwTxQueue(1)->hwId(), Qos::TxQueueId(7));
  EXPECT_TRUE(wire.near.quiet());
  EXPECT_FALSE(wire.near.hasOutput());
}

/// Carries one output of `from` to `to`, if `from` says that it has any, and returns its records.
Records pollOnce(Kiv::Endpoint& from, Kiv::Endpoint& to) {
  if (!from.hasOutput()) return {};
  return carryOnce(from, to);
}

/// A host that polls both ends, where the source's bytes reach the mirror one record at a time:
/// the mirror's end writes in between, whenever it says that it has output.
struct RecordByRecord {
  /// Delivers one record, if one is there or the source's end has output; false if none was.
  bool deliverOne() {
    if (wire.near.hasOutput()) {
      std::string_view const out = wire.near.output();
      underWay += out;
      wire.near.consumeOutput(out.size());
    }
    std::size_t const size = firstRecordSize(underWay);
    if (size == 0) return false;
    last = decodeRecords(underWay.substr(0, size)).front();
    wire.far.receive(underWay.substr(0, size));
    underWay.erase(0, size);
    pollOnce(wire.far, wire.near);
    return true;
  }
  /// Until a record that `isLast` accepts has arrived; the rest stays under way.
  void until(LastRecord const& isLast) {
    while (deliverOne()) {
      if (isLast(last)) return;
    }
    throw std::runtime_error("the record never came");
  }
  /// Until nothing moves.
  void rest() {
    for (int round = 0; round < 100'000; ++round) {
      if (!deliverOne() && !wire.far.hasOutput()) return;
      pollOnce(wire.far, wire.near);
    }
  }

  Wire& wire;
  std::string underWay{};
  Record last{0, 0};
};

/// What is amiss once the host has nothing more to carry: an end that has ended, one that says
/// that it has output but gives none, or one that is not quiet.
std::string restless(Wire& wire) {
  std::string amiss;
  for (auto const& [end, name] :
       {std::pair{&wire.near, "source"}, std::pair{&wire.far, "mirror"}}) {
    std::string const at = std::string("the ") + name + "'s end ";
    if (!end->isOpen()) amiss += at + "has ended: " + end->error().c_str() + "; ";
    if (end->hasOutput()) amiss += at + "says that it has output; ";
    if (!end->quiet()) amiss += at + "is not quiet; ";
  }
  return amiss;
}

// A writable mirror's note of an entity that left it stands while the removal waits in a flow-out
// that is parked, too, behind one parked before it that waits for good and holds no removal. The
// log, full, defers the removal of a queue, whose dirty key then stands behind that of a queue that
// the mirror's host made first, and whose creation waits for an id that the log cannot hand out
// just now: a collection's later dirty keys wait with it. The source, which has seen what the
// mirror wrote since, names the queue that left: the reference crossed the removal, and the mirror,
// which never wrote that slot, drops it. Once the source hears of the removal, its slot still names
// the queue, which no collection holds any more, and the mirror's names the same.
TEST(HostThatPolls, ANoteOfWhatLeftAWritableMirrorStandsWhileAParkedFlowOutHoldsItsRemoval) {
  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  source->cliTxQueueToHwTxQueueIs(2, multicastQueue(2), 1);
  Ptr<Qos::HwTxQueue> const leaving = source->cliTxQueueToHwTxQueueIs(5, multicastQueue(5), 1);
  Wire wire(source, nullptr, Wire::smallest, Access::writable);
  // The mirror's end publishes a root whose reference into a tree that the source never publishes
  // waits for good.
  Ptr<Qos::HwStatus> const local = Qos::hwStatusFactory("local");
  Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
  wire.far.mirror("elsewhere", elsewhere);
  wire.far.publish("local", local);
  carryWhileAsked(wire);
  local->hwTxQueueIs(1, elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
  carryWhileAsked(wire);
  auto const mirror = wire.mirror<Qos::HwStatus>();
  ASSERT_TRUE(mirror && mirror->cliTxQueueToHwTxQueue(multicastQueue(5)));
  Kiv::NboAttrLog::Demuxer& far = wire.far.demuxer();
  ASSERT_FALSE(far.scheduler().idle());
  Kiv::EntityId const gone =
      adapterAt(wire.far, mirror->cliTxQueueToHwTxQueue(multicastQueue(5))).entityId();

  // Short of an id even once the queue has left.
  far.entityLimitIs(far.reactorCount() - 1);
  mirror->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1);
  mirror->hwInitializedIs(true);
  mirror->cliTxQueueToHwTxQueueDel(multicastQueue(5));
  carryWhileAsked(wire);
  ASSERT_TRUE(source->hwInitialized());
  ASSERT_TRUE(source->cliTxQueueToHwTxQueue(multicastQueue(5))) << "the removal did not wait";
  ASSERT_FALSE(far.scheduler().hasReady()) << "what holds the removal is not parked";

  mirror->forceQosConfigIs(true);
  carryWhileAsked(wire);
  ASSERT_TRUE(source->forceQosConfig());
  source->hwTxQueueIs(4, leaving);
  carryWhileAsked(wire);
  EXPECT_TRUE(far.wentUnseen(gone)) << "the note went before the removal";
  EXPECT_TRUE(source->hwTxQueue(4) == leaving) << "the mirror undid a slot that it never wrote";

  far.entityLimitIs(Wire::all);
  carryWhileAsked(wire);
  EXPECT_FALSE(source->cliTxQueueToHwTxQueue(multicastQueue(5)));
  EXPECT_TRUE(source->cliTxQueueToHwTxQueue(multicastQueue(1)));
  EXPECT_TRUE(source->hwTxQueue(4) == leaving) << "the source's slot lost the queue that left";
  ASSERT_TRUE(mirror->hwTxQueue(4)) << "the mirror's slot names nothing";
  EXPECT_EQ(mirror->hwTxQueue(4)->hwId(), Qos::TxQueueId(5));
  EXPECT_EQ(difference(source, mirror), "");
  EXPECT_TRUE(wire.far.isOpen()) << wire.far.error();
  EXPECT_TRUE(wire.near.quiet());
  EXPECT_FALSE(wire.far.hasOutput());
}

// Both ends add an interface before either has heard of the other's, so the source sends its
// interfaces again whole, and the opening marker puts the mirror's in doubt. A change that the
// mirror's host makes to one of them meanwhile waits until the source has sent it again, and then
// goes, though nothing else has the mirror's end write.
TEST(HostThatPolls, AWritableMirrorsChangeOfAChildInDoubtGoesOnceTheSourceSendsItAgain) {
  Ptr<Qos::Config> const source = Qos::configFactory("config");
  for (char const* name : {"Ethernet1", "Ethernet2", "Ethernet3"}) source->intfConfigIs(name);
  Wire wire(source, nullptr, Wire::smallest, Access::writable);
  carryWhileAsked(wire);
  ASSERT_EQ(restless(wire), "");
  auto const mirror = wire.mirror<Qos::Config>();
  ASSERT_TRUE(mirror);

  source->intfConfigIs("Ethernet4");
  mirror->intfConfigIs("Ethernet5");
  // The mirror's creation reaches the source first: the two crossed.
  pollOnce(wire.far, wire.near);
  RecordByRecord host{wire};
  host.until(opening(258));
  std::vector<std::string> changed;
  for (auto const& intf : mirror->intfConfig()) {
    if (!adapterAt(wire.far, intf).has(Kiv::StreamAdapter::unconfirmed)) continue;
    intf->trustModeIs(Qos::dscp);
    changed.push_back(Kiv::valueToStrep(intf->intfId()).c_str());
  }
  ASSERT_FALSE(changed.empty()) << "no interface is in doubt";
  host.rest();
  carryWhileAsked(wire);
  EXPECT_EQ(restless(wire), "");
  EXPECT_EQ(difference(source, mirror), "")
      << "changed in doubt: " << testing::PrintToString(changed);
}

// On a link made anew, the mirror's host changes an interface that the source has yet to send
// again, and that the source removed while there was no link: the walk's closing marker takes it
// away. What waited of it has nowhere to go, whether the host still holds it or nothing does, and
// the mirror's end is quiet once the walk is over, though it has nothing to write.
TEST(HostThatPolls, ALinkMadeAnewComesToRestWhenTheWalkRemovesAnEntityWhoseChangeWaited) {
  for (bool const held : {false, true}) {
    SCOPED_TRACE(held ? "the host holds it" : "nothing holds it");
    Ptr<Qos::Config> const source = Qos::configFactory("config");
    Ptr<Qos::Config> const mirror = Qos::configFactory("config");
    for (char const* name : {"Ethernet1", "Ethernet2"}) source->intfConfigIs(name);
    {
      Wire first(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
      carryWhileAsked(first);
      ASSERT_EQ(restless(first), "");
    }
    source->intfConfigDel("Ethernet2");
    Wire wire(source, mirror, Wire::smallest, Access::writable);
    // The mount and the root arrive, and the mirror's entities wait for the source's walk.
    pollOnce(wire.near, wire.far);
    Ptr<Qos::IntfConfig> leaving = mirror->intfConfig("Ethernet2");
    ASSERT_TRUE(leaving);
    leaving->trustModeIs(Qos::dscp);
    pollOnce(wire.far, wire.near);
    if (!held) leaving = nullptr;
    RecordByRecord{wire}.rest();
    carryWhileAsked(wire);
    EXPECT_FALSE(mirror->intfConfig("Ethernet2"));
    EXPECT_EQ(restless(wire), "");
    EXPECT_EQ(difference(source, mirror), "");
  }
}

// The same where the walk takes away or replaces a single child whose change waited, whether the
// host still holds that child or nothing does: what waited goes with it.
TEST(HostThatPolls, ALinkMadeAnewComesToRestWhenTheWalkTakesAwayAChildWhoseChangeWaited) {
  for (bool const replaced : {false, true}) {
    for (bool const held : {false, true}) {
      SCOPED_TRACE(std::string(replaced ? "replaced" : "deleted") +
                   (held ? ", the host holds it" : ", nothing holds it"));
      Ptr<Qos::ClassMapMatch> const source(new Qos::ClassMapMatch("match", Qos::matchVlan));
      Ptr<Qos::ClassMapMatch> const mirror(new Qos::ClassMapMatch("match", Qos::matchVlan));
      source->vlanValueIs("before", 1, 2);
      {
        Wire first(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
        carryWhileAsked(first);
        ASSERT_EQ(restless(first), "");
      }
      if (replaced) {
        source->vlanValueIs("after", 1, 2);
      } else {
        source->vlanValueDel();
      }
      Wire wire(source, mirror, Wire::smallest, Access::writable);
      pollOnce(wire.near, wire.far);
      Ptr<Qos::ClassMapMatchVlan> leaving = mirror->vlanValue();
      ASSERT_TRUE(leaving);
      leaving->maskValidIs(false);
      EXPECT_THAT(pollOnce(wire.far, wire.near), testing::IsEmpty());
      if (!held) leaving = nullptr;
      RecordByRecord{wire}.rest();
      carryWhileAsked(wire);
      EXPECT_EQ(restless(wire), "");
      EXPECT_EQ(difference(source, mirror), "");
    }
  }
}

// A writable mirror's change of a single child in doubt waits; when the source's record then puts
// another child in its place, the one that waited waits for nothing, whoever still holds it.
TEST(HostThatPolls, AChangeThatWaitedOnADoubtedChildThatTheSourceReplacedLetsTheEndRest) {
  for (bool const held : {false, true}) {
    SCOPED_TRACE(held ? "the host holds the replaced child" : "nobody holds it");
    Ptr<Qos::ClassMapMatch> const root(new Qos::ClassMapMatch("match", Qos::matchVlan));
    root->vlanValueIs("v", 1, 2);
    Tap tap(root, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    tap.forge({markerRecord(tap.id, 260, Marker::open)});
    Ptr<Qos::ClassMapMatchVlan> replaced = tap.copy->vlanValue();
    ASSERT_TRUE(replaced);
    replaced->maskValidIs(false);
    EXPECT_THAT(carryOnce(tap.far, tap.near), testing::IsEmpty());
    ASSERT_FALSE(tap.far.hasOutput()) << "the change waits for the doubt to go";
    ASSERT_FALSE(tap.far.quiet());
    root->vlanValueIs("w", 3, 4);
    tap.forward();
    ASSERT_NE(tap.copy->vlanValue(), replaced);
    tap.forge({markerRecord(tap.id, 260, Marker::close)});
    carryWhileAsked(tap);
    EXPECT_EQ(tap.copy->vlanValue()->vlan(), 3);
    if (!held) replaced = nullptr;
    EXPECT_TRUE(tap.far.quiet());
    EXPECT_TRUE(tap.near.quiet());
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

}  // namespace
}  // namespace Testing
