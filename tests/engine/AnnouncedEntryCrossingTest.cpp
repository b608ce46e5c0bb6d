// A writable mirror's host announces a service policy, as `servicePolicyConfigNotify` does, after
// the source has taken that policy away and made it anew under the same key, and before the mirror
// has heard of either. An announcement changes nothing: once quiet, both ends hold the source's new
// policy as the source made it.
//
// The mirror's log is full, so the announcement goes later: the policy's creation under the id of
// the child that the source took away, then a walk of `intfIds` whose entries are marked as state.
// The source keeps its new policy, under that id, and sends it whole again. It drops the mirror's
// state of the entries meanwhile; so the close of its pass must take away the entries that the
// mirror walked after the pass had opened, as it takes away those that it walked before.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Access = Kiv::Endpoint::Access;

/// What the policy's `intfIds` holds, as "name=bool " in the order of the names; "none" without a
/// policy.
std::string entriesOf(Kiv::Ptr<Qos::ServicePolicyConfig const> const& policy) {
  if (!policy) return "none";
  std::map<std::string, bool> byName;
  for (auto const& each : policy->intfIds()) {
    std::ostringstream name;
    name << each.key;
    byName[name.str()] = each.value;
  }
  std::ostringstream text;
  for (auto const& [name, value] : byName) text << name << '=' << (value ? "true" : "false") << ' ';
  return text.str();
}

/// A policer whose yellow action shapes at a rate in kilobits a second.
Kiv::Ptr<Qos::PolicerConfig> policerThatShapes() {
  auto const policer = Qos::policerConfigFactory("policer", 1000, 10, 2000, 20);
  policer->yellowActionsIs(Qos::actionSetShape)->rateIs()->rateUnitIs(Qos::rateUnitKbps);
  return policer;
}

struct Case {
  char const* what;
  /// Whether the source's removal and new policy have left it, though not reached the mirror, when
  /// the mirror announces; otherwise they wait in the source's full log.
  bool sentFirst;
};

TEST(AnnouncedEntryCrossing, AnnouncedPolicyGivesWayToTheSourcesNewOne) {
  Qos::ServicePolicyKey const key(Qos::mapQos, Qos::output, "pm");
  for (Case const& each : {Case{"the source's new policy waits", false},
                           Case{"the source's new policy is under way", true}}) {
    SCOPED_TRACE(each.what);
    // One record fills either end's log.
    Tap<Qos::Config> tap(Qos::configFactory("config"), Wire::smallest, Access::writable);
    auto const old = tap.source->servicePolicyConfigIs(key);
    old->intfIdsIs(Ovrix::IntfId("Ethernet1"), true);
    old->intfIdsIs(Ovrix::IntfId("Ethernet3/1.7"), true);
    tap.settle();
    ASSERT_EQ(entriesOf(tap.copy->servicePolicyConfig(key)), entriesOf(old));

    std::string underWay;
    if (!each.sentFirst) tap.source->hwConfigVerificationEnabledIs(false);
    tap.source->servicePolicyConfigDel(key);
    tap.source->servicePolicyConfigIs(key)->intfIdsIs(Ovrix::IntfId("Ethernet11"), false);
    if (each.sentFirst) underWay = takeAllOutput(tap.near);
    // The mirror's first change fills its log, and its announcement waits.
    tap.copy->dscpRewriteEnabledIs(true);
    tap.copy->servicePolicyConfigNotify(key);
    // What the source sent of its new policy reaches the mirror while the announcement waits.
    tap.far.receive(std::exchange(underWay, {}));

    // The mirror's change reaches the source, and then the announced policy's creation.
    carryOnce(tap.far, tap.near);
    carryOnce(tap.far, tap.near);
    // The source's records reach the mirror one by one until a pass over the policy's `intfIds`
    // has opened (the root's `servicePolicyConfig` has the same id, 259); the rest stays under way
    // while the mirror sends its walk.
    Body const opening = markerRecord(tap.id, 259, Marker::open).body;
    for (bool opened = false; !opened;) {
      if (underWay.empty()) underWay = takeOutput(tap.near);
      if (underWay.empty()) break;
      std::size_t const size = firstRecordSize(underWay);
      Record const record = decodeRecords(underWay.substr(0, size)).front();
      opened = record.entity != tap.id && record.attribute == 137 && record.body == opening;
      tap.far.receive(underWay.substr(0, size));
      underWay.erase(0, size);
    }
    while (tap.backward() > 0) {
    }
    tap.far.receive(underWay);
    ASSERT_EQ(tap.settled(), "");

    EXPECT_EQ(entriesOf(tap.source->servicePolicyConfig(key)), "Ethernet11=false ");
    EXPECT_EQ(entriesOf(tap.copy->servicePolicyConfig(key)), "Ethernet11=false ");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// The source announces a policer's yellow action, which both ends hold as it is, and its record is
// under way when the writable mirror's host takes the action away. An observer of the action hears
// it leave its parent, before the parent has told its adapter, and has the mirror's end apply what
// has arrived: the announcement comes while the place is already empty. The removal is the later
// change, as the source wrote the announcement before it had heard of it: once quiet, neither end
// holds the action. Made anew from the announcement, the action would stand at the mirror without
// the rate that the source's has, and the source, which knows it by that id, would send it no more.
TEST(AnnouncedEntryCrossing, RemovalStandsWhereTheAnnouncementArrivesAsTheChildLeaves) {
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "the mirror's log is full"
                                         : "the mirror's log has room");
    Tap<Qos::PolicerConfig> tap(policerThatShapes(), limit, Access::writable);
    Kiv::Ptr<Qos::Action> const leaving = tap.copy->yellowActions(Qos::actionSetShape);
    ASSERT_TRUE(leaving && leaving->rate());

    tap.source->yellowActionsNotify(Qos::actionSetShape);
    std::string underWay = takeOutput(tap.near);
    ASSERT_FALSE(underWay.empty());
    // With the smallest limit, a change of the mirror's fills its log, and the removal waits.
    if (limit == Wire::smallest) tap.copy->cmdVersionIs(7);
    Reaction const observer(leaving, [&] {
      if (!underWay.empty()) tap.far.receive(std::exchange(underWay, {}));
    });
    tap.copy->yellowActionsDel(Qos::actionSetShape);
    ASSERT_TRUE(underWay.empty()) << "the observer never heard the action leave";
    ASSERT_EQ(tap.settled(), "");

    EXPECT_FALSE(tap.source->yellowActions(Qos::actionSetShape));
    EXPECT_FALSE(tap.copy->yellowActions(Qos::actionSetShape));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// On a link made anew, the source's first walk has opened its pass over a policy's `intfIds`, sent
// one entry and stopped there with its log full, when the writable mirror announces the policy. The
// mirror's host had set an entry that the source does not hold while no link mounted the mirror,
// which the mount replaces with the source's entries. The announcement goes once the mirror's log
// has room, as the policy's state: a walk of `intfIds` whose entries are marked as state, written
// after the source's opening marker had arrived. Nothing of the source's crossed it, but the
// mirror's copy of the source's pass still takes away at its close each entry that the pass did not
// send, as the source's walk stands for what the source holds. Once quiet, both ends hold the
// source's entries.
TEST(AnnouncedEntryCrossing, AnnouncedPolicyDuringTheSourcesPassOnANewLinkAddsNoEntry) {
  Qos::ServicePolicyKey const key(Qos::mapQos, Qos::output, "pm");
  auto const source = Qos::configFactory("config");
  auto const policy = source->servicePolicyConfigIs(key);
  policy->intfIdsIs(Ovrix::IntfId("Ethernet1"), true);
  policy->intfIdsIs(Ovrix::IntfId("Ethernet2"), false);
  Kiv::Ptr<Qos::Config> copy;
  {
    Wire first(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    first.settle();
    copy = first.mirror<Qos::Config>();
  }
  Ovrix::IntfId const own("Ethernet3/1.7");
  copy->servicePolicyConfig(key)->intfIdsIs(own, true);

  // One record fills either end's log.
  Wire again(source, copy, Wire::smallest, Access::writable);
  Kiv::U64 const root = idOn(again, source);
  // The root's `servicePolicyConfig` has the id of the policy's `intfIds`, 259.
  Body const opening = markerRecord(root, 259, Marker::open).body;
  for (bool opened = false; !opened;) {
    std::string const bytes = takeOutput(again.near);
    ASSERT_FALSE(bytes.empty()) << "the pass over intfIds never opened";
    for (Record const& record : decodeRecords(bytes)) {
      opened =
          opened || (record.entity != root && record.attribute == 137 && record.body == opening);
    }
    again.far.receive(bytes);
  }
  // The entry is in doubt at the mirror, not yet taken away.
  ASSERT_TRUE(copy->servicePolicyConfig(key)->intfIds(own));

  // The mirror's change fills its log, and the announcement waits for room. All that the mirror
  // then sends reaches the source, whose own output stays where it is.
  copy->dscpRewriteEnabledIs(true);
  copy->servicePolicyConfigNotify(key);
  while (again.backward() > 0) {
  }
  ASSERT_EQ(again.settled(), "");

  EXPECT_EQ(entriesOf(source->servicePolicyConfig(key)), "Ethernet1=true Ethernet2=false ");
  EXPECT_EQ(entriesOf(copy->servicePolicyConfig(key)), "Ethernet1=true Ethernet2=false ");
  EXPECT_EQ(difference(source, copy), "");
}

// The same with a collection of children: on a link made anew, the source's first walk has opened
// its pass over a policy map's `classAction` and sent one class action, and its log is full with a
// record of another entity, when the writable mirror announces the policy map. The mirror's host
// had made a class action of its own while no link mounted the mirror. The announcement goes once
// the mirror's log has room, as the policy map's state: a walk of `classAction` whose children are
// marked as state, written after the source's opening marker had arrived, and crossing nothing of
// the policy map's. The source's walk stands for what the source holds, and the mirror's copy of
// the pass takes the mirror's own class action away at its close: the source makes none from that
// state, which its walk, gone past that place, would never send. Once quiet, both ends hold the
// source's class actions.
TEST(AnnouncedEntryCrossing, AnnouncedPolicyMapDuringTheSourcesPassOnANewLinkAddsNoChild) {
  auto const source = Qos::cliAclConfigFactory("acl");
  auto const map = source->pmapTypeIs(Qos::mapQos)->pmapIs("pm");
  for (char const* name : {"a", "b"}) map->classActionIs(name);
  Kiv::Ptr<Qos::CliAclConfig> copy;
  {
    Wire first(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    first.settle();
    copy = first.mirror<Qos::CliAclConfig>();
  }
  copy->pmapType(Qos::mapQos)->pmap("pm")->classActionIs("own");

  // One record fills either end's log.
  Wire again(source, copy, Wire::smallest, Access::writable);
  // The source's records reach the mirror one by one until its pass over the policy map's
  // `classAction`, 260, has sent the first class action; the next, of that class action itself,
  // waits in the source's log.
  std::string underWay;
  for (bool sent = false; !sent;) {
    if (underWay.empty()) underWay = takeOutput(again.near);
    ASSERT_FALSE(underWay.empty()) << "the pass over classAction never sent a class action";
    Kiv::StreamAdapter const* const walked = map->adapterOn(*again.near.demuxer().out());
    std::size_t const size = firstRecordSize(underWay);
    Record const record = decodeRecords(underWay.substr(0, size)).front();
    sent = walked && record.entity == walked->entityId().value() && record.attribute == 260;
    again.far.receive(underWay.substr(0, size));
    underWay.erase(0, size);
  }
  // The class action is in doubt at the mirror, not yet taken away.
  ASSERT_TRUE(copy->pmapType(Qos::mapQos)->pmap("pm")->classAction("own"));

  // The mirror's change fills its log, and the announcement waits for room. All that the mirror
  // then sends reaches the source, whose own output stays where it is.
  copy->routedPortSubIntfQosAclSharingIs(true);
  copy->pmapType(Qos::mapQos)->pmapNotify("pm");
  while (again.backward() > 0) {
  }
  ASSERT_EQ(again.settled(), "");

  EXPECT_FALSE(map->classAction("own"));
  EXPECT_FALSE(copy->pmapType(Qos::mapQos)->pmap("pm")->classAction("own"));
  EXPECT_EQ(difference(source, copy), "");
}

// A writable mirror's host takes an interface away, and an observer of the interface, which hears
// it leave its parent before the parent tells the link, makes the interface anew under the same
// name: the link's end hears of the new interface first, and then of the removal. The host still
// holds the interface that went, and so its priority flow control, which the source had sent with
// it. As in one process, the interface that stands at both ends once quiet is the new one, without
// the flow control of the old, whether the mirror's log takes the records at once or later.
TEST(AnnouncedEntryCrossing, InterfaceMadeAnewAsTheOldOneLeavesStandsEmptyAtBothEnds) {
  Ovrix::IntfId const name("Ethernet3/1.7");
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "the mirror's log is full"
                                         : "the mirror's log has room");
    auto const config = Qos::configFactory("config");
    config->intfConfigIs(name)->pfcPortConfigIs("pfc", true);
    Tap<Qos::Config> tap(config, limit, Access::writable);
    Kiv::Ptr<Qos::IntfConfig> const gone = tap.copy->intfConfig(name);
    ASSERT_TRUE(gone && gone->pfcPortConfig());

    // With the smallest limit, a change of the mirror's fills its log, and what follows waits.
    if (limit == Wire::smallest) tap.copy->dscpRewriteEnabledIs(true);
    Reaction const remaker(gone, [&] {
      if (!tap.copy->intfConfig(name)) tap.copy->intfConfigIs(name);
    });
    tap.copy->intfConfigDel(name);
    ASSERT_TRUE(tap.copy->intfConfig(name) && tap.copy->intfConfig(name) != gone);
    ASSERT_EQ(tap.settled(), "");

    ASSERT_TRUE(tap.source->intfConfig(name));
    EXPECT_FALSE(tap.source->intfConfig(name)->pfcPortConfig());
    EXPECT_FALSE(tap.copy->intfConfig(name)->pfcPortConfig());
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// The same for a single child: the host takes an action's rate away, and an observer of the rate
// that went puts a new one in its place. Both ends end with the new rate, as it starts.
TEST(AnnouncedEntryCrossing, RateMadeAnewAsTheOldOneLeavesStandsAsItStartsAtBothEnds) {
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "the mirror's log is full"
                                         : "the mirror's log has room");
    Tap<Qos::PolicerConfig> tap(policerThatShapes(), limit, Access::writable);
    Kiv::Ptr<Qos::Action> const action = tap.copy->yellowActions(Qos::actionSetShape);
    Kiv::Ptr<Qos::ActionRate> const gone = action->rate();
    ASSERT_TRUE(gone && gone->rateUnit() == Qos::rateUnitKbps);

    if (limit == Wire::smallest) tap.copy->cmdVersionIs(7);
    Reaction const remaker(gone, [&] {
      if (!action->rate()) action->rateIs();
    });
    action->rateDel();
    ASSERT_TRUE(action->rate() && action->rate() != gone);
    ASSERT_EQ(tap.settled(), "");

    Kiv::Ptr<Qos::ActionRate const> const atSource =
        tap.source->yellowActions(Qos::actionSetShape)->rate();
    ASSERT_TRUE(atSource);
    EXPECT_NE(atSource->rateUnit(), Qos::rateUnitKbps);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// The source takes a policy away and makes it anew under the same key, and its records are under
// way when the writable mirror's host takes away the policy that it holds. An observer of that
// policy hears it leave its parent, before the parent has told its adapter, and has the mirror's
// end apply what has arrived: the new policy's creation, under an id that the mirror has never
// seen, comes while the place is empty. The host's removal is the later change, as the source made
// its new policy before it had heard of it: once quiet, neither end holds a policy under the key,
// as in one process that made the three changes in that order.
TEST(AnnouncedEntryCrossing, RemovalStandsWhereANewChildsCreationArrivesAsTheOldOneLeaves) {
  Qos::ServicePolicyKey const key(Qos::mapQos, Qos::output, "pm");
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "the mirror's log is full"
                                         : "the mirror's log has room");
    auto const config = Qos::configFactory("config");
    config->servicePolicyConfigIs(key)->intfIdsIs(Ovrix::IntfId("Ethernet1"), true);
    Tap<Qos::Config> tap(config, limit, Access::writable);
    Kiv::Ptr<Qos::ServicePolicyConfig> const leaving = tap.copy->servicePolicyConfig(key);
    ASSERT_EQ(entriesOf(leaving), "Ethernet1=true ");

    tap.source->servicePolicyConfigDel(key);
    tap.source->servicePolicyConfigIs(key)->intfIdsIs(Ovrix::IntfId("Ethernet2"), false);
    std::string underWay = takeOutput(tap.near);
    ASSERT_FALSE(underWay.empty());
    // With the smallest limit, a change of the mirror's fills its log, and the removal waits.
    if (limit == Wire::smallest) tap.copy->dscpRewriteEnabledIs(true);
    Reaction const observer(leaving, [&] {
      if (!underWay.empty()) tap.far.receive(std::exchange(underWay, {}));
    });
    tap.copy->servicePolicyConfigDel(key);
    ASSERT_TRUE(underWay.empty()) << "the observer never heard the policy leave";
    ASSERT_EQ(tap.settled(), "");

    EXPECT_EQ(entriesOf(tap.source->servicePolicyConfig(key)), "none");
    EXPECT_EQ(entriesOf(tap.copy->servicePolicyConfig(key)), "none");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// The source takes a kind of policy map away and makes it anew, with a policy map under it, and
// all of that is under way when the writable mirror announces the kind that it holds: the source's
// first, which the mirror has not yet heard left. The mirror made nothing: the source's new kind
// stands, under the id by which the source has sent it. The mirror then hears of the new kind, and
// its host takes the policy map away from it, keeping it or not, before the source's answer to the
// announcement arrives. That removal is the later change: once quiet, neither end holds the policy
// map. Were the new kind to take the id of the one that left, the source would hear the removal
// under an id that names nothing any more, and send the policy map again under the other.
TEST(AnnouncedEntryCrossing, AnnouncedKindThatTheSourceMadeAnewKeepsItsIdAndHearsTheRemoval) {
  struct Case {
    char const* what;
    std::size_t limit;
    /// Whether the mirror's host holds on to the policy map that it takes away.
    bool keeps;
  };
  Qos::PolicyMapHwStatusKey const key(Qos::output, "pm");
  for (Case const& each :
       {Case{"the host keeps the policy map", Kiv::NboAttrLog::Out::defaultLimit, true},
        Case{"the host keeps it, and the removal waits", Wire::smallest, true},
        Case{"the host lets it go", Kiv::NboAttrLog::Out::defaultLimit, false}}) {
    SCOPED_TRACE(each.what);
    Tap<Qos::AclSliceHwStatus> tap(Qos::aclSliceHwStatusFactory("slice"), each.limit,
                                   Access::writable);
    tap.source->pmapTypeIs(Qos::mapPdp);
    tap.settle();
    ASSERT_TRUE(tap.copy->pmapType(Qos::mapPdp));

    tap.source->pmapTypeDel(Qos::mapPdp);
    tap.source->pmapTypeIs(Qos::mapPdp)->pmapIs(key);
    std::string const underWay = takeAllOutput(tap.near);
    tap.copy->pmapTypeNotify(Qos::mapPdp);
    // The announcement reaches the source, whose answer stays under way.
    carryAll(tap.far, tap.near);
    std::string const answer = takeAllOutput(tap.near);
    tap.far.receive(underWay);
    ASSERT_TRUE(tap.copy->pmapType(Qos::mapPdp) && tap.copy->pmapType(Qos::mapPdp)->pmap(key));
    // With the smallest limit, a change of the mirror's fills its log, and the removal waits.
    if (each.limit == Wire::smallest) tap.copy->configVersionUpdateTimeIs(1);
    Kiv::Ptr<Qos::PolicyMapHwStatus> held = tap.copy->pmapType(Qos::mapPdp)->pmapDel(key);
    if (!each.keeps) held = nullptr;
    tap.far.receive(answer);
    ASSERT_EQ(tap.settled(), "");

    ASSERT_TRUE(tap.source->pmapType(Qos::mapPdp));
    EXPECT_FALSE(tap.source->pmapType(Qos::mapPdp)->pmap(key));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// A writable mirror announces the policy maps of one type while its log is full, so the
// announcement goes later: the type's creation, then a walk of its maps, marked as state. It is
// under way when the mirror's host takes one map's programming away, holding on to it, and that
// removal waits in the full log too. Meanwhile the source takes the type away, makes it anew and
// takes that away again, all before it hears of the announcement: the mirror keeps what it
// announced against the first removal, but the new type, under another id, replaces its own, and
// the removal that waited in it goes with it; the second removal takes the new type away, for the
// announcement was not of that one. The announcement then reaches the source, which makes the type
// anew under the id that the mirror named, with the maps that the walk sent, and sends it whole.
// The map that the host took away left its place long before, and nothing of the mirror's will
// take it away at the source: once quiet, both ends hold the same maps.
TEST(AnnouncedEntryCrossing, EntryTakenAwayBeforeItsParentWasReplacedComesBackWithTheAnnouncement) {
  Qos::PolicyMapHwStatusKey const held(Qos::output, "pm");
  auto const slice = Qos::sliceHwStatusFactory("slice");
  slice->pmapTypeIs(Qos::mapQos)->pmapIs(held);
  slice->pmapType(Qos::mapQos)->pmapIs(Qos::PolicyMapHwStatusKey(Qos::input, "pm"));
  // One record fills either end's log.
  Tap<Qos::SliceHwStatus> tap(slice, Wire::smallest, Access::writable);
  ASSERT_TRUE(tap.copy->pmapType(Qos::mapQos) && tap.copy->pmapType(Qos::mapQos)->pmap(held));

  // The mirror's change fills its log, and the announcement waits; then all of it leaves the
  // mirror, and stays under way.
  tap.copy->hwInitializedIs(true);
  tap.copy->pmapTypeNotify(Qos::mapQos);
  std::string announcement = takeAllOutput(tap.far);
  ASSERT_FALSE(announcement.empty());
  // Another change fills the log, and the host's removal waits.
  tap.copy->dscpToCosRewriteEnabledIs(false);
  Kiv::Ptr<Qos::PolicyMapHwStatus> const gone = tap.copy->pmapType(Qos::mapQos)->pmapDel(held);
  ASSERT_TRUE(gone);

  // Each change of the source's leaves it before the next.
  std::string fromSource;
  auto const sendAll = [&] { fromSource += takeAllOutput(tap.near); };
  tap.source->pmapTypeDel(Qos::mapQos);
  sendAll();
  tap.source->pmapTypeIs(Qos::mapQos);
  sendAll();
  tap.source->pmapTypeDel(Qos::mapQos);
  sendAll();
  tap.far.receive(std::exchange(fromSource, {}));
  // The new type replaced the announced one at the mirror, and went with the source's removal.
  ASSERT_FALSE(tap.copy->pmapType(Qos::mapQos));

  tap.near.receive(std::exchange(announcement, {}));
  ASSERT_EQ(tap.settled(), "");

  Kiv::Ptr<Qos::PolicyMapTypeHwStatus const> const atSource = tap.source->pmapType(Qos::mapQos);
  Kiv::Ptr<Qos::PolicyMapTypeHwStatus const> const atMirror = tap.copy->pmapType(Qos::mapQos);
  ASSERT_EQ(!atSource, !atMirror);
  if (atSource) {
    EXPECT_EQ(!atSource->pmap(held), !atMirror->pmap(held));
  }
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The source takes a queue away, and before the writable mirror hears of it, the mirror's host
// announces that queue. The removal then reaches the mirror, where the announcement, which the
// source had not seen, stands: the mirror keeps the queue, and its host names it in a slot. That
// is the mirror's last change of the slot, made after the announcement, and the source had changed
// neither: once quiet, both ends hold the queue and the slot names it. Where the mirror's log is
// full, the announcement waits, and the slot, changed once the log has room, would go first: the
// source would find nothing under the id that it names, and undo the mirror's change with its own
// slot. The queue's creation must reach the source ahead of the slot.
TEST(AnnouncedEntryCrossing, SlotNamingAQueueThatTheMirrorAnnouncedAfterTheSourceTookItAwayStands) {
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "the mirror's log is full"
                                         : "the mirror's log has room");
    auto const hardware = Qos::hwStatusFactory("hardware");
    for (Kiv::U8 v = 1; v <= 3; ++v) hardware->cliTxQueueToHwTxQueueIs(v, multicastQueue(v), 1);
    hardware->hwTxQueueIs(1, hardware->cliTxQueueToHwTxQueue(multicastQueue(1)));
    Tap<Qos::HwStatus> tap(hardware, limit, Access::writable);
    ASSERT_EQ(namedIn(*tap.copy, 1), "1");

    tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    // The host names another queue in the slot first. With the smallest limit, that change fills
    // the mirror's log, and the announcement waits.
    tap.copy->hwTxQueueIs(1, tap.copy->cliTxQueueToHwTxQueue(multicastQueue(2)));
    tap.copy->cliTxQueueToHwTxQueueNotify(multicastQueue(3));
    carryAll(tap.near, tap.far);
    // The mirror's first record leaves it, and its log has room for the host's next change.
    carryOnce(tap.far, tap.near);
    Kiv::Ptr<Qos::HwTxQueue> const kept = tap.copy->cliTxQueueToHwTxQueue(multicastQueue(3));
    ASSERT_TRUE(kept) << "the source's removal stood over the mirror's announcement";
    tap.copy->hwTxQueueIs(1, kept);
    ASSERT_EQ(tap.settled(), "");

    EXPECT_EQ(namedIn(*tap.source, 1), "3");
    EXPECT_EQ(namedIn(*tap.copy, 1), "3");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

/// Where the first record of the attribute stands among `records`; their number if none does.
std::ptrdiff_t firstOf(Records const& records, Kiv::AttributeId attribute) {
  return std::ranges::find_if(records, [&](Record const& r) { return r.attribute == attribute; }) -
         records.begin();
}

// With one record filling either end's log, the source takes queue 2 away and makes it anew, and
// empties slot 2 too if `sourceEmpties`; only the removal leaves. The writable mirror, yet to hear
// of it, announces the queue 2 that it holds and names it in slot 2, and then the removal comes.
void announceQueueThatTheSourceMakesAnew(Tap<Qos::HwStatus>& tap, bool sourceEmpties) {
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(2));
  tap.source->cliTxQueueToHwTxQueueIs(2, multicastQueue(2), 1);
  if (sourceEmpties) tap.source->hwTxQueueDel(2);
  std::string const removal = takeOutput(tap.near);
  ASSERT_FALSE(removal.empty());
  tap.copy->cliTxQueueToHwTxQueueNotify(multicastQueue(2));
  tap.copy->hwTxQueueIs(2, hardwareQueue(*tap.copy, 2));
  tap.far.receive(removal);
  ASSERT_TRUE(hardwareQueue(*tap.copy, 2)) << "the removal stood over the announcement";
}

// The source takes a queue away and makes a new one under the same key, and its log is full: the
// removal leaves it, the new queue waits. Before the writable mirror hears of either, its host
// announces the queue that it holds and names it in a slot. The removal then reaches the mirror,
// which keeps the queue that it announced, and tells the source that it has seen the removal after
// the announcement and ahead of the slot. At the source, the announced queue's creation, under the
// id of the queue that went, gives way to the new one, and the slot that names that id means the
// new one too: the mirror is yet to hear of it. The slot is the later change, made before the
// mirror heard of anything of the source's, and whatever the source's slot held: once quiet, both
// ends name there the queue of number 2. Were the source to look only for the queue that went,
// which it forgets once the mirror has seen the removal, it would find nothing under the id, and
// undo the mirror's change with its own slot.
TEST(AnnouncedEntryCrossing, SlotNamingAnAnnouncedQueueThatTheSourceMadeAnewStands) {
  struct Case {
    char const* what;
    /// Whether the source empties its slot before the mirror's records reach it.
    bool sourceEmpties;
  };
  for (Case const& each : {Case{"the source's slot names another queue", false},
                           Case{"the source empties its slot", true}}) {
    SCOPED_TRACE(each.what);
    auto const hardware = hardwareWithQueues();
    hardware->hwTxQueueIs(2, hardwareQueue(*hardware, 1));
    // One record fills either end's log.
    Tap<Qos::HwStatus> tap(hardware, Wire::smallest, Access::writable);
    ASSERT_EQ(namedIn(*tap.copy, 2), "1");

    ASSERT_NO_FATAL_FAILURE(announceQueueThatTheSourceMakesAnew(tap, each.sourceEmpties));
    // All that the mirror sends reaches the source, whose own output stays where it is. The
    // collection of queues is 291, the slots 292.
    Records const up = carryAll(tap.far, tap.near);
    std::ptrdiff_t const creation = firstOf(up, 291);
    std::ptrdiff_t const slot = firstOf(up, 292);
    ASSERT_LT(slot, std::ssize(up)) << "the mirror sent no slot";
    ASSERT_LT(creation, slot) << "the announcement did not go ahead of the slot";
    ASSERT_TRUE(std::any_of(up.begin() + creation, up.begin() + slot, [](Record const& r) {
      return r.attribute == Kiv::RuntimeId::seen;
    })) << "the mirror told of nothing it had seen between the announcement and the slot";
    ASSERT_EQ(tap.settled(), "");

    EXPECT_EQ(namedIn(*tap.source, 2), "2");
    EXPECT_EQ(namedIn(*tap.copy, 2), "2");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// The same, but the source's host takes its new queue away too, after the mirror's announcement has
// reached it and before the slot has: the source's record of the place still waits in its full
// log, so the mirror has heard of neither the new queue nor its removal. The removal is the later
// change of the collection, made after the announcement: once quiet, neither end holds a queue of
// number 2 there. The slot is the mirror's change, and the source made none: both ends name there
// a queue of number 2 all the same, as one that left the collection. Were the source to look only
// for the queue that stands in the place now, it would find none, and undo the mirror's slot.
TEST(AnnouncedEntryCrossing, SlotNamingAnAnnouncedQueueWhoseStandInTheSourceTookAwayStands) {
  auto const hardware = hardwareWithQueues();
  hardware->hwTxQueueIs(2, hardwareQueue(*hardware, 1));
  // One record fills either end's log.
  Tap<Qos::HwStatus> tap(hardware, Wire::smallest, Access::writable);
  ASSERT_EQ(namedIn(*tap.copy, 2), "1");

  ASSERT_NO_FATAL_FAILURE(announceQueueThatTheSourceMakesAnew(tap, false));
  // The announcement alone reaches the source; the collection of queues is 291.
  Records const announced = carryOnce(tap.far, tap.near);
  ASSERT_LT(firstOf(announced, 291), std::ssize(announced)) << "the announcement did not go first";
  ASSERT_EQ(firstOf(announced, 292), std::ssize(announced)) << "the slot went with it";
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(2));
  ASSERT_EQ(tap.settled(), "");

  EXPECT_FALSE(hardwareQueue(*tap.source, 2));
  EXPECT_FALSE(hardwareQueue(*tap.copy, 2));
  EXPECT_EQ(namedIn(*tap.source, 2), "2");
  EXPECT_EQ(namedIn(*tap.copy, 2), "2");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The source takes away its new queue, which the mirror's announcement gave way to, and makes a
// third; the mirror's host, yet to hear of either, announces its queue again, which gives way to
// the third. The second queue is then of no more use to the link, and the link lets go of it: an
// observer that hears of its last reference closes the link. The link ends with the host's reason,
// as it would were the queue let go of anywhere else, and the source holds the third queue.
TEST(AnnouncedEntryCrossing, AnObserverClosesTheLinkAsTheQueueThatStoodInEnds) {
  auto const hardware = hardwareWithQueues();
  hardware->hwTxQueueIs(2, hardwareQueue(*hardware, 1));
  Tap<Qos::HwStatus> tap(hardware, Wire::smallest, Access::writable);
  ASSERT_NO_FATAL_FAILURE(announceQueueThatTheSourceMakesAnew(tap, false));
  carryOnce(tap.far, tap.near);
  auto const word = Kiv::Ptr<LastReference>(new LastReference(
      hardwareQueue(*tap.source, 2), [&] { tap.near.close("closed by the host"); }));
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(2));
  tap.source->cliTxQueueToHwTxQueueIs(2, multicastQueue(2), 1);
  tap.copy->cliTxQueueToHwTxQueueNotify(multicastQueue(2));
  std::string const ended = tap.settled();

  EXPECT_EQ(word->heard, 1);
  EXPECT_EQ(word->notifier(), nullptr) << "the queue is still kept";
  EXPECT_FALSE(tap.near.isOpen());
  EXPECT_NE(ended.find("closed by the host"), std::string::npos) << ended;
  ASSERT_TRUE(hardwareQueue(*tap.source, 2));
}

// The source takes a queue away, makes a new one under the same key and names it in a slot, and
// before the writable mirror hears of any of it, the mirror's host announces the queue that it
// holds. Each end's log is full, so all of that waits. The new queue's creation reaches the mirror
// while the announcement still waits, and gives way to it: the mirror keeps its queue, which the
// source takes for its new one once the announcement arrives, under that queue's id, and then names
// so in the slot again. Meanwhile the slot that names the new queue by the id that the mirror gave
// way to finds nothing there, and must wait for that. The slot is the source's change, and the
// mirror made none of it, for an announcement of a queue changes no slot: once quiet, both ends
// name there the queue of number 3. Were the mirror to send back what its slot held, as its own
// change, the source would take it, and both would name the queue of number 1.
TEST(AnnouncedEntryCrossing, SlotNamingAQueueMadeAnewThatCrossedTheMirrorsAnnouncementStands) {
  auto const hardware = hardwareWithQueues();
  hardware->hwTxQueueIs(2, hardwareQueue(*hardware, 1));
  // One record fills either end's log.
  Tap<Qos::HwStatus> tap(hardware, Wire::smallest, Access::writable);
  ASSERT_EQ(namedIn(*tap.copy, 2), "1");

  // Each end's first change fills its log, and what follows waits.
  tap.source->hwInitializedIs(true);
  tap.copy->forceQosConfigIs(true);
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
  tap.source->cliTxQueueToHwTxQueueIs(3, multicastQueue(3), 1);
  tap.source->hwTxQueueIs(2, hardwareQueue(*tap.source, 3));
  tap.copy->cliTxQueueToHwTxQueueNotify(multicastQueue(3));
  // All that the source sends reaches the mirror, whose own output stays where it is. The
  // collection of queues is 291, the slots 292.
  Records const down = carryAll(tap.near, tap.far);
  std::ptrdiff_t const creation = firstOf(down, 291);
  std::ptrdiff_t const slot = firstOf(down, 292);
  ASSERT_LT(slot, std::ssize(down)) << "the source sent no slot";
  ASSERT_LT(creation, slot) << "the new queue did not go ahead of the slot";
  ASSERT_EQ(namedIn(*tap.copy, 2), "1");
  ASSERT_EQ(tap.settled(), "");

  EXPECT_EQ(namedIn(*tap.source, 2), "3");
  EXPECT_EQ(namedIn(*tap.copy, 2), "3");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The writable mirror's host announces queue 3, whose record leaves the mirror and stays under way
// in `announcement`; then the source takes the queue away, makes it anew and takes the new one
// away too, and nothing of that has left the source yet.
void announceQueueThatTheSourceReplacesAndTakesAway(Tap<Qos::HwStatus>& tap,
                                                    std::string& announcement) {
  tap.copy->cliTxQueueToHwTxQueueNotify(multicastQueue(3));
  announcement = takeOutput(tap.far);
  ASSERT_FALSE(announcement.empty());
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
  tap.source->cliTxQueueToHwTxQueueIs(3, multicastQueue(3), 1);
  tap.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
}

// The writable mirror's host announces a queue, whose record leaves the mirror and stays under way.
// Meanwhile the source takes the queue away, makes it anew and takes the new one away too, and all
// of that reaches the mirror: the announcement stands against the first removal, but the new queue
// replaces the announced one, and the second removal takes it away, for the announcement was not
// of that one. Kept, the new queue would be one that the source no longer holds and that the
// announcement does not bring back: a slot that the mirror's host then named it in would find
// nothing at the source, which would send its own slot back, and the host's change would be lost.
// Once the announcement reaches the source, which makes the announced queue anew under the id that
// the mirror named, both ends hold that queue, and a slot that names it stands at both.
TEST(AnnouncedEntryCrossing,
     AnnouncedQueueThatTheSourceReplacedAndTookAwayComesBackWithTheAnnouncement) {
  auto const hardware = hardwareWithQueues();
  Tap<Qos::HwStatus> tap(hardware, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
  ASSERT_TRUE(hardwareQueue(*tap.copy, 3));

  std::string announcement;
  ASSERT_NO_FATAL_FAILURE(announceQueueThatTheSourceReplacesAndTakesAway(tap, announcement));
  carryAll(tap.near, tap.far);
  EXPECT_FALSE(hardwareQueue(*tap.copy, 3))
      << "the mirror kept the queue that the source took away";

  tap.near.receive(announcement);
  ASSERT_EQ(tap.settled(), "");
  ASSERT_TRUE(hardwareQueue(*tap.source, 3));
  ASSERT_TRUE(hardwareQueue(*tap.copy, 3));
  tap.copy->hwTxQueueIs(1, hardwareQueue(*tap.copy, 3));
  ASSERT_EQ(tap.settled(), "");
  EXPECT_EQ(namedIn(*tap.source, 1), "3");
  EXPECT_EQ(namedIn(*tap.copy, 1), "3");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The same history, but an observer of the mirror's collection hears the source's new queue take
// the place of the announced one, and its host announces the new queue and names it in a slot, as a
// host that programs whatever queue it finds would. Those changes are later than the new queue, and
// the source wrote its removal of that queue before it heard of them: they stand against it, as any
// change of the mirror's stands against a record of the source's that crossed it. Once quiet, both
// ends hold the queue, and the slot names it at both.
TEST(AnnouncedEntryCrossing, AnnouncementThatAnObserverMakesOfTheSourcesNewQueueStands) {
  auto const hardware = hardwareWithQueues();
  Tap<Qos::HwStatus> tap(hardware, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
  Kiv::Ptr<Qos::HwTxQueue> const announced = hardwareQueue(*tap.copy, 3);
  ASSERT_TRUE(announced);

  std::string announcement;
  ASSERT_NO_FATAL_FAILURE(announceQueueThatTheSourceReplacesAndTakesAway(tap, announcement));
  bool heard = false;
  Reaction const observer(tap.copy, [&] {
    Kiv::Ptr<Qos::HwTxQueue> const standing = hardwareQueue(*tap.copy, 3);
    if (heard || !standing || standing == announced) return;
    heard = true;
    tap.copy->cliTxQueueToHwTxQueueNotify(multicastQueue(3));
    tap.copy->hwTxQueueIs(1, standing);
  });
  carryAll(tap.near, tap.far);
  ASSERT_TRUE(heard) << "the observer never heard the new queue arrive";
  EXPECT_TRUE(hardwareQueue(*tap.copy, 3))
      << "the source's removal took away the queue that the mirror's host announced after it";
  EXPECT_EQ(namedIn(*tap.copy, 1), "3");

  tap.near.receive(announcement);
  ASSERT_EQ(tap.settled(), "");
  EXPECT_TRUE(hardwareQueue(*tap.source, 3));
  EXPECT_EQ(namedIn(*tap.source, 1), "3");
  EXPECT_EQ(namedIn(*tap.copy, 1), "3");
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A writable mirror holds a class map's statement from a link before, and the link is made anew:
// the source's root has arrived, the statement has not, when the mirror's host announces it. Until
// the source's first walk sends the statement again, the mirror cannot tell whether the source
// still holds it, nor what it holds of it: the announcement claims nothing of it yet. Once the walk
// has sent it, the announcement goes as of a statement that both ends know, and the history ends as
// on a link that both ends held all along; where the walk leaves it out, the statement stays, as
// one that the mirror made, and so reaches the source.
TEST(AnnouncedEntryCrossing, StatementHeldFromBeforeTheLinkIsAnnouncedOnceTheWalkHasTold) {
  struct Case {
    char const* what;
    /// The source's log: with room, its walk is all written before the source's change.
    std::size_t limit;
    bool removed;
    bool announced;
    /// The statement's text at both ends once quiet, or "none"; null where it is what the same
    /// history leaves on a link that both ends held all along.
    char const* expected;
  };
  constexpr std::size_t room = Kiv::NboAttrLog::Out::defaultLimit;
  Qos::ClassMapMatchOption const vlan = Qos::matchVlan;
  auto const textOf = [&](Qos::ClassMapConfig const& map) -> std::string {
    Kiv::Ptr<Qos::ClassMapMatch const> const statement = map.match(vlan);
    return statement ? std::string(statement->strValue().view()) : "none";
  };
  // Runs the history on a link made anew over the mirror's tree, or on the link that made it, and
  // gives the text at the source and at the mirror.
  auto const run = [&](Case const& each, bool madeAnew) {
    auto const source = Qos::classMapConfigFactory("map", Qos::mapQos);
    source->matchIs(vlan)->strValueIs("before");
    auto const first = std::make_unique<Wire>(source, nullptr, each.limit, Access::writable);
    first->settle();
    Kiv::Ptr<Qos::ClassMapConfig> const copy = first->mirror<Qos::ClassMapConfig>();
    std::unique_ptr<Wire> again;
    std::string underWay;
    if (madeAnew) {
      again = std::make_unique<Wire>(source, copy, each.limit, Access::writable);
      // The source's records arrive one by one until the mirror's root is on the link; a full log
      // holds the rest of the walk back meanwhile.
      while (!copy->adapterOn(*again->far.demuxer().out())) {
        if (underWay.empty()) underWay = takeOutput(again->near);
        if (underWay.empty()) break;
        std::size_t const size = firstRecordSize(underWay);
        again->far.receive(underWay.substr(0, size));
        underWay.erase(0, size);
      }
    }
    Wire& wire = madeAnew ? *again : *first;
    EXPECT_EQ(textOf(*copy), "before");
    if (each.removed) {
      source->matchDel(vlan);
    } else {
      source->match(vlan)->strValueIs("after");
    }
    if (each.announced) copy->matchNotify(vlan);
    // The mirror's announcement, if any, leaves before it hears of the source's change.
    std::string const up = takeAllOutput(wire.far);
    wire.far.receive(underWay + takeAllOutput(wire.near));
    wire.near.receive(up);
    EXPECT_EQ(wire.settled(), "");
    EXPECT_EQ(difference(source, copy), "");
    return std::pair(textOf(*source), textOf(*copy));
  };
  for (Case const& each : {
           Case{"the source changes the text", room, false, true, "after"},
           Case{"the source changes the text, its log full", Wire::smallest, false, true, "after"},
           Case{"the source takes away the statement that its walk sent", room, true, true,
                nullptr},
           Case{"the source takes the statement away ahead of its walk", Wire::smallest, true, true,
                "before"},
           Case{"nothing is announced", room, true, false, "none"},
           Case{"nothing is announced, the source's log full", Wire::smallest, true, false, "none"},
       }) {
    SCOPED_TRACE(each.what);
    auto const [allAlong, allAlongAtMirror] = run(each, false);
    EXPECT_EQ(allAlong, allAlongAtMirror);
    std::string const expected = each.expected ? each.expected : allAlong;
    auto const [atSource, atMirror] = run(each, true);
    EXPECT_EQ(atSource, expected);
    EXPECT_EQ(atMirror, expected);
  }
}

// The same one level down, so that the statement's class map itself waits for the walk when its
// host announces the statement: the source changes the text meanwhile, and its records reach the
// mirror one by one, each answered before the next. The announcement changes nothing: both ends
// end with the source's text.
TEST(AnnouncedEntryCrossing, StatementOfAClassMapThatWaitsTooIsAnnouncedOnceTheWalkHasTold) {
  Qos::ClassMapMatchOption const vlan = Qos::matchVlan;
  auto const source = Qos::cliAclConfigFactory("acl");
  source->cmapTypeIs(Qos::mapQos)->cmapIs("map")->matchIs(vlan)->strValueIs("before");
  auto const textOf = [&](Qos::CliAclConfig const& root) -> std::string {
    auto const statement = root.cmapType(Qos::mapQos)->cmap("map")->match(vlan);
    return statement ? std::string(statement->strValue().view()) : "none";
  };
  Kiv::Ptr<Qos::CliAclConfig> copy;
  {
    Wire first(source, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    first.settle();
    copy = first.mirror<Qos::CliAclConfig>();
  }
  Wire again(source, copy, Wire::smallest, Access::writable);
  std::string underWay;
  auto const step = [&] {
    if (underWay.empty()) underWay = takeOutput(again.near);
    if (underWay.empty()) return false;
    std::size_t const size = firstRecordSize(underWay);
    again.far.receive(underWay.substr(0, size));
    underWay.erase(0, size);
    return true;
  };
  while (!copy->adapterOn(*again.far.demuxer().out())) ASSERT_TRUE(step());
  Kiv::Ptr<Qos::ClassMapConfig> const map = copy->cmapType(Qos::mapQos)->cmap("map");
  Kiv::StreamAdapter const* const waiting = map->adapterOn(*again.far.demuxer().out());
  ASSERT_TRUE(waiting && waiting->awaitsPeer()) << "the class map no longer waits for the walk";
  copy->cmapType(Qos::mapQos)->cmap("map")->matchNotify(vlan);
  source->cmapType(Qos::mapQos)->cmap("map")->match(vlan)->strValueIs("after");
  do {
    while (again.backward() > 0) {
    }
  } while (step());
  ASSERT_EQ(again.settled(), "");

  EXPECT_EQ(textOf(*source), "after");
  EXPECT_EQ(textOf(*copy), "after");
  EXPECT_EQ(difference(source, copy), "");
}

// The writable mirror's host announces a queue that both ends know while the source changes the
// queue's bandwidth, one of its arguments, and neither has heard the other. The announcement tells
// the queue as the mirror holds it, and is the mirror's change, which reaches the source after the
// source's own: whichever end reads first, both end with the bandwidth that the mirror announced.
TEST(AnnouncedEntryCrossing, AnnouncedArgumentsStandAgainstTheSourcesCrossingChange) {
  for (bool mirrorReadsFirst : {true, false}) {
    SCOPED_TRACE(mirrorReadsFirst ? "the mirror reads first" : "the source reads first");
    Kiv::Ptr<Qos::QosProfile> const profile = Qos::qosProfileFactory("profile");
    profile->txQueueConfigIs(multicastQueue(0), Qos::priorityStrict, 40, {5000, Qos::shapeRatePps},
                             {70, Qos::guaranteedBwPercent});
    Tap<Qos::QosProfile> tap(profile, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    tap.source->txQueueConfig(multicastQueue(0))->bandwidthIs(60);
    tap.copy->txQueueConfigNotify(multicastQueue(0));
    std::string const change = takeOutput(tap.near);
    std::string const announcement = takeOutput(tap.far);
    ASSERT_FALSE(announcement.empty());
    if (mirrorReadsFirst) tap.far.receive(change);
    tap.near.receive(announcement);
    if (!mirrorReadsFirst) tap.far.receive(change);
    ASSERT_EQ(tap.settled(), "");
    EXPECT_EQ(tap.source->txQueueConfig(multicastQueue(0))->bandwidth(), Qos::Percent(40));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

}  // namespace
}  // namespace Testing
