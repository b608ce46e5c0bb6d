// The published status root on a link, record by record: what its first walk and each change put on
// the wire, what its mirror takes, refuses and answers, and what a new flow-out owes. The hardware
// status of policy maps and classes, which the root's neighbours hold, follows at the end.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using namespace Qos;

/// A whole pass over a fixed-slot map that holds nothing: every slot goes, with the sentinel.
Records emptyMapPass(U64 entity, int attribute, int slots, int sentinel) {
  Records pass{markerRecord(entity, attribute, Marker::open)};
  for (int slot = 0; slot < slots; ++slot) {
    pass.push_back({entity, attribute, Body().u8(slot).u8(sentinel)});
  }
  pass.push_back(markerRecord(entity, attribute, Marker::close));
  return pass;
}

Records emptyCollectionPass(U64 entity, int attribute) {
  return {markerRecord(entity, attribute, Marker::open),
          markerRecord(entity, attribute, Marker::close)};
}

Records operator+(Records first, Records const& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

Ovrix::IntfId const port("Ethernet1");

// ---- Output

// A new link walks the root in the order of its ids: each collection between its markers, each
// map slot by slot with the sentinel where nothing is set, each scalar at its starting value, and
// the absent global ECN record as its deletion.
TEST(StatusRootWire, AFirstWalkSendsEveryAttributeInIdOrderAtItsStartingValue) {
  Ptr<Status> const root = statusFactory("status");
  Wire wire(root);
  U64 const id = adapterAt(wire.near, root).entityId().value();
  Records const expected =
      emptyCollectionPass(id, 258) + emptyMapPass(id, 259, 9, 16) + emptyMapPass(id, 260, 65, 16) +
      emptyMapPass(id, 261, 17, 8) + emptyMapPass(id, 262, 17, 64) + emptyMapPass(id, 263, 17, 16) +
      emptyMapPass(id, 264, 17, 16) + emptyCollectionPass(id, 265) +
      Records{fixedRecord(id, 266, Body().u8(0)),
              fixedRecord(id, 267, Body().u8(0)),
              {id, 268, timeBody(0)}} +
      // 269, the watchdog's recovery, is the platform's to write.
      Records{{id, 270, Body().u32(Pfc::watchdogActionDisablePort)},
              {id, 271, timeBody(0)},
              fixedRecord(id, 272, Body().u8(0))} +
      emptyCollectionPass(id, 273) + emptyCollectionPass(id, 274) + emptyCollectionPass(id, 275) +
      emptyCollectionPass(id, 276) +
      Records{{id, 277, Body().u32(ecnDelayThresholdInvalidUnit).u32(100000001)},
              fixedRecord(id, -278),
              fixedRecord(id, 279, Body().u8(0)),
              {id, 280, timeBody(0)},
              {id, 281, timeBody(0)}};
  Records walked = ofEntity(carryAll(wire.near, wire.far), id);
  std::erase_if(walked, [](Record const& each) { return each.attribute == 269; });
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(difference(root, wire.mirror<Status>()), "");
}

// Each scalar goes in its own form, read when it is written; a map slot as its key and value, a
// cleared one with the sentinel; a priority flag as two built-ins, its removal as the key alone.
// Only the scalars are read through the root's accessors.
TEST(StatusRootWire, EachChangeTravelsInTheFormOfItsKind) {
  Tap tap(statusFactory("status"));
  Status& root = *tap.source;
  U32 const accesses = root.accessCount();
  root.cosRewriteEnabledIs(true);
  root.dscpRewriteEnabledIs(true);
  root.watchdogTimeoutIs(2.5);
  root.watchdogActionIs(Pfc::watchdogActionDrop);
  root.watchdogPollingIntervalIs(-0.5);
  root.watchdogNonDisruptivePrioritiesIs(0xA5);
  root.ecnDelayThresholdIs({ecnDelayThresholdNs, 500});
  root.ecnAllowNonEctIs(true);
  root.configVersionUpdateTimeIs(7.0);
  root.clearHwStatusErrorRequestTimeIs(8.0);
  EXPECT_EQ(root.accessCount() - accesses, 10U);
  root.cosToTcMapIs(3, 5);
  root.cosToTcMapDel(3);
  root.tcToMcTxQueueMapIs(2, 16);
  root.tcToMcTxQueueMapIs(2, 4);
  root.hwMonitoredPriIs(5, true);
  root.hwMonitoredPriIs(5, false);
  root.hwMonitoredPriDel(5);
  EXPECT_EQ(root.accessCount() - accesses, 10U);
  U64 const id = tap.id;
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(id, 266, Body().u8(1)),
                                 fixedRecord(id, 267, Body().u8(1)),
                                 {id, 268, timeBody(2.5)},
                                 {id, 270, Body().u32(2)},
                                 {id, 271, timeBody(-0.5)},
                                 fixedRecord(id, 272, Body().u8(0xA5)),
                                 {id, 277, Body().u32(0).u32(500)},
                                 fixedRecord(id, 279, Body().u8(1)),
                                 {id, 280, timeBody(7.0)},
                                 {id, 281, timeBody(8.0)},
                                 {id, 259, Body().u8(3).u8(5)},
                                 {id, 259, Body().u8(3).u8(16)},
                                 {id, 264, Body().u8(2).u8(4)},
                                 fixedRecord(id, 273, Body().u8(5).u8(1)),
                                 fixedRecord(id, 273, Body().u8(5).u8(0)),
                                 fixedRecord(id, -273, Body().u8(5))}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Input

TEST(StatusRootInput, EachValueIsCheckedByItsOwnTypeAndAnUnknownEnumeratorIsKept) {
  Body const ethernet = ethernetBytes(1);
  Body const thresholds = Body().u32(10).u32(20);
  expectForged<Status>(
      [] { return statusFactory("status"); },
      {
          {259, Body().u8(9).u8(5), "Cos::value < Cos::min or > Cos::invalid not allowed"},
          {259, Body().u8(3).u8(17),
           "TrafficClass::value < TrafficClass::min or > TrafficClass::invalid not allowed"},
          {260, Body().u8(65).u8(5), "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
          {261, Body().u8(2).u8(9), "Cos::value < Cos::min or > Cos::invalid not allowed"},
          {262, Body().u8(2).u8(65), "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
          {263, Body().u8(2).u8(17),
           "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid not allowed"},
          {264, Body().u8(2).u8(17),
           "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid not allowed"},
          {263, Body().u8(2).u8(16), "", 0,
           [](Status const& root) { return root.tcToTxQueueMap(2) == TxQueueId(16); }},
          {270, Body().u32(7), "", 1,
           [](Status const& root) { return root.watchdogAction() == Pfc::WatchdogAction(7); }},
          {277, Body().u32(2).u32(5), "EcnDelayThresholdUnit"},
          {277, Body().u32(0).u32(0),
           "EcnDelayThresholdValue::value < EcnDelayThresholdValue::min or > "
           "EcnDelayThresholdValue::invalid not allowed"},
          {277, Body().u32(0).u32(100000002), "EcnDelayThresholdValue::value"},
          {258, ethernet.u32(7).u8(5).u8(46).u64(unusedId), "", 1,
           [](Status const& root) {
             Ptr<IntfStatus const> const intf = root.intfStatus(port);
             return intf && intf->trustMode() == TrustMode(7) && intf->defaultDscp() == Dscp(46);
           }},
          {258, ethernet.u32(1).u8(9).u8(46).u64(unusedId), "Cos::value"},
          {258, ethernet.u32(1).u8(5).u8(65).u64(unusedId), "Dscp::value"},
          {265, Body().u32(1).u32(5).string("sp").u64(unusedId), "Direction"},
          {265, Body().u32(7).u32(1).string("sp").u64(unusedId), "MapType"},
          {-265, Body().u32(7).u32(1).string("sp"), "MapType"},
          {278, thresholds.u32(7).u8(30).u64(unusedId), "", 1,
           [](Status const& root) {
             return root.globalEcnStatus() &&
                    root.globalEcnStatus()->unit() == QueueThresholdUnit(7);
           }},
          {278, thresholds.u32(1).u8(0).u64(unusedId),
           "Percent::value < Percent::min or > Percent::invalid not allowed"},
          {278, thresholds.u32(1).u8(102).u64(unusedId), "Percent::value"},
          {278, thresholds.u32(1).u8(101).u64(unusedId), "", 0,
           [](Status const& root) {
             return root.globalEcnStatus()->maxDroprate() == Percent(101);
           }},
          {135, Body().u32(99), "SyncMode"},
      });
}

// No scalar, map slot or single child of the root has a record under its negative id, and ids
// beyond the root's last are no records of it either: each is passed over, and counted.
TEST(StatusRootInput, TheNegativeIdOfAScalarOrASlotIsPassedOver) {
  Ptr<Status> const root = statusFactory("status");
  root->cosToTcMapIs(3, 5);
  root->tcToTxQueueMapIs(2, 4);
  root->cosRewriteEnabledIs(true);
  root->ecnDelayThresholdIs({ecnDelayThresholdNs, 500});
  Tap tap(root);
  Reaction const heard(tap.copy);
  tap.forge({{tap.id, -259, Body().u8(3)},
             {tap.id, -263, Body().u8(2)},
             fixedRecord(tap.id, -266),
             {tap.id, -277},
             {tap.id, 282, Body().u8(1)},
             fixedRecord(tap.id, 272, Body().u8(4))});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 5U);
  EXPECT_THAT(heard.heard, testing::ElementsAre(272));
  EXPECT_EQ(tap.copy->cosToTcMap(3), TrafficClass(5));
  EXPECT_EQ(tap.copy->tcToTxQueueMap(2), TxQueueId(4));
  EXPECT_TRUE(tap.copy->cosRewriteEnabled());
}

// The open marker of the priority flags marks every flag; a record of a flag confirms it, even one
// that changes nothing; the close marker takes away the flags still marked, and a flag that the
// mirror's host set after the open marker is none of them. The global ECN record is never taken
// away by its markers, and the markers of a map change no slot.
TEST(StatusRootInput, MarkersKeepOnlyTheFlagsThatTheirPassBrought) {
  Ptr<Status> const root = statusFactory("status");
  for (U32 key : {1, 2, 3}) root->hwMonitoredPriIs(key, true);
  root->cosToTcMapIs(3, 5);
  root->globalEcnStatusIs(10, 20, segments, 30);
  Tap tap(root);
  Reaction const heard(tap.copy);
  tap.forge({markerRecord(tap.id, 273, Marker::open)});
  tap.copy->hwMonitoredPriIs(8, true);
  tap.forge({fixedRecord(tap.id, 273, Body().u8(3).u8(1)), markerRecord(tap.id, 273, Marker::close),
             markerRecord(tap.id, 278, Marker::open), markerRecord(tap.id, 278, Marker::close),
             markerRecord(tap.id, 259, Marker::open), markerRecord(tap.id, 259, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->hwMonitoredPri(1));
  EXPECT_FALSE(tap.copy->hwMonitoredPri(2));
  EXPECT_TRUE(tap.copy->hwMonitoredPri(3));
  EXPECT_TRUE(tap.copy->hwMonitoredPri(8));
  EXPECT_TRUE(tap.copy->globalEcnStatus());
  EXPECT_EQ(tap.copy->cosToTcMap(3), TrafficClass(5));
  // The host's own flag, and the two removals.
  EXPECT_THAT(heard.heard, testing::ElementsAre(273, 273, 273));
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});

  // A close marker alone takes away no flag: none is marked.
  tap.copy->hwMonitoredPriIs(9, true);
  tap.forge({markerRecord(tap.id, 273, Marker::close)});
  EXPECT_TRUE(tap.copy->hwMonitoredPri(9));
}

// An alternative-id record may name the global ECN record and its deletion, and skips to the
// offset that it gives before the child's id; a priority flag it cannot name.
TEST(StatusRootInput, AnAlternativeIdRecordNamesTheGlobalEcnRecordToo) {
  Tap tap(statusFactory("status"));
  U64 const child = Kiv::EntityId::own(1001).value();
  // The list ends at 8, the child's id begins at 28: three bytes follow the four values.
  Body const values = Body().u32(1).u32(2).u32(3).u8(30);
  tap.forge({{tap.id, 144,
              Body().u16(8).u16(28).u32(278).u32(0).raw(values.bytes).u8(9).u8(9).u8(9).u64(child)},
             {child, 262, Body().u32(7)}});
  EXPECT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->globalEcnStatus());
  EXPECT_EQ(tap.copy->globalEcnStatus()->maxThd(), QueueThreshold(2));
  EXPECT_EQ(tap.copy->globalEcnStatus()->weight(), Weight(7));

  tap.forge({{tap.id, 144, Body().u16(8).u16(0).u32(273).u32(0).u8(5).u8(1)},
             {tap.id, -144, Body().u16(12).u16(0).u32(999).u32(-278)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->hwMonitoredPri(5));
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  EXPECT_FALSE(tap.copy->globalEcnStatus());
}

// A record in an explicit input is read and dropped, and answered with what the root holds of
// that attribute or key: a slot or flag as it stands, a child's creation where it is, a deletion
// where it is not.
TEST(StatusRootInput, ARecordInAnExplicitInputIsAnsweredWithWhatTheRootHolds) {
  Ptr<Status> const root = statusFactory("status");
  root->cosRewriteEnabledIs(true);
  root->watchdogActionIs(Pfc::watchdogActionNotifyOnly);
  root->cosToTcMapIs(3, 5);
  root->hwMonitoredPriIs(5, true);
  Ptr<EcnWredStatus> const ecn = root->globalEcnStatusIs(10, 20, segments, 30);
  Ptr<PolicyMapTypeStatus> const maps = root->pmapTypeIs(mapQos);
  Tap tap(root);
  ask(tap.sender(), 266, Body().u8(0));
  ask(tap.sender(), 270, Body().u32(7));
  ask(tap.sender(), 259, Body().u8(3).u8(1));
  ask(tap.sender(), 273, Body().u8(5).u8(0));
  ask(tap.sender(), -273, Body().u8(6));
  ask(tap.sender(), -278, Body());
  ask(tap.sender(), -274, Body().u32(1));
  ask(tap.sender(), 274, Body().u32(2).u64(unusedId));
  Body const thresholds = Body().u32(10).u32(20).u32(3).u8(30);
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 266, Body().u8(1)),
                                 {tap.id, 270, Body().u32(3)},
                                 {tap.id, 259, Body().u8(3).u8(5)},
                                 fixedRecord(tap.id, 273, Body().u8(5).u8(1)),
                                 fixedRecord(tap.id, -273, Body().u8(6)),
                                 creationRecord(tap.id, 278, thresholds, tap.idOf(ecn)),
                                 creationRecord(tap.id, 274, Body().u32(1), tap.idOf(maps)),
                                 {tap.id, -274, Body().u32(2)}}));
  // The watchdog's action named no enumerator, and was counted though it was answered.
  EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// What the mirror reads through the root's accessors as it applies records: a child's creation
// looks the key up once before and once as the child's adapter is bound, the global ECN record
// reads the child once for each, and each pass of a marker reads the collection twice.
TEST(StatusRootInput, EachRecordCountsTheAccessesThatItsKindGives) {
  Tap tap(statusFactory("status"));
  U64 const ecnChild = Kiv::EntityId::own(1001).value();
  Body const ecn = Body().u32(1).u32(2).u32(3).u8(4);
  struct Case {
    char const* what;
    Records records;
    U32 accesses;
  };
  Case const cases[] = {
      {"a scalar", {fixedRecord(tap.id, 266, Body().u8(1))}, 0},
      {"a slot", {{tap.id, 259, Body().u8(3).u8(5)}}, 0},
      {"a new interface",
       {creationRecord(tap.id, 258, ethernetBytes(2).u32(1).u8(1).u8(2), unusedId)},
       2},
      {"the same interface",
       {creationRecord(tap.id, 258, ethernetBytes(2).u32(1).u8(1).u8(3), unusedId)},
       2},
      {"a new ECN record", {creationRecord(tap.id, 278, ecn, ecnChild)}, 1},
      {"the same ECN record", {creationRecord(tap.id, 278, ecn, ecnChild)}, 2},
      {"the ECN record's deletion", {fixedRecord(tap.id, -278)}, 1},
      {"an open marker", {markerRecord(tap.id, 258, Marker::open)}, 2},
      // The interface goes, and a second pass finds the collection as it left it.
      {"a close marker", {markerRecord(tap.id, 258, Marker::close)}, 5},
      {"a close marker of the flags", {markerRecord(tap.id, 273, Marker::close)}, 2},
      {"a close marker of the ECN record", {markerRecord(tap.id, 278, Marker::close)}, 1},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    U32 const before = tap.copy->accessCount();
    tap.forge(each.records);
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.copy->accessCount() - before, each.accesses);
  }
  EXPECT_FALSE(tap.copy->intfStatus(Ovrix::IntfId("Ethernet2")));
}

// ---- Pending output

/// The bits of a new flow-out of `root`'s adapter that starts at `start`, a map's bit set once it
/// has synced.
U32 startingBits(Ptr<Kiv::Entity> const& root, Kiv::AttributeId start) {
  Wire const wire(root);
  Ptr<Kiv::NboAttrLog::FlowOut> const made =
      adapterAt(wire.near, root).flowOutIs(nullptr, {}, false, start);
  return dynamicPtrCast<Pattern::FlowOut>(made)->dirtyWord(0);
}

// Each attribute has the bit of its id less 257. A new flow-out owes each scalar, map and single
// child from its start on, and has synced each collection before it; ids compare unsigned.
TEST(StatusRootFlowOut, ANewFlowOutOwesWhatLiesFromItsStartOn) {
  struct Case {
    std::function<Ptr<Kiv::Entity>()> root;
    Kiv::AttributeId start;
    U32 bits;
  };
  auto const status = [] { return Ptr<Kiv::Entity>(statusFactory("status")); };
  auto const classes = [] { return Ptr<Kiv::Entity>(classMapHwStatusFactory("class")); };
  auto const maps = [] { return Ptr<Kiv::Entity>(new PolicyMapTypeHwStatus("'mapQos'", mapQos)); };
  // Collections 258, 265, 273 to 276; maps 259 to 264; the rest scalars and the ECN record.
  U32 const synced = 0x2 | 0x100 | 0xF0000;
  Case const cases[] = {
      {status, 0, 0x1F0FEFC},
      {status, 258, 0x1F0FEFC},
      {status, 259, 0x1F0FEFE},
      {status, 270, 0xE000 | 0x1F00000 | 0x2 | 0x100},
      {status, 273, 0x1F00000 | 0x2 | 0x100},
      {status, 282, synced},
      {status, Kiv::NboAttrLog::FlowOut::noStart, synced},
      // Twelve scalars, then the policers.
      {classes, 258, 0x1FFE},
      {classes, 265, 0x1F00},
      {classes, 270, 0},
      {classes, 271, 0x2000},
      {classes, -1, 0x2000},
      {maps, 259, 0},
      {maps, 260, 0x2},
  };
  for (Case const& each : cases) {
    Ptr<Kiv::Entity> const root = each.root();
    SCOPED_TRACE(root->fwkType()->name().view());
    EXPECT_EQ(startingBits(root, each.start), each.bits) << "from " << each.start;
  }
}

TEST(StatusRootFlowOut, AChangeThatWaitsMakesAFlowOutThatOwesItAlone) {
  Tap tap(statusFactory("status"));
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    tap.source->cosRewriteEnabledIs(true);
  }
  EXPECT_THAT(tap.near.demuxer().out()->pending(), testing::IsEmpty());
  Status::KivNboAttrLogSa::FlowOut const* const pending = tap.sender().flowOut();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->dirtyWord(0), 0x2U | 0x100 | 0xF0000 | 0x200);
  EXPECT_EQ(pending->attrId(), 266);
  EXPECT_TRUE(pending->hasDirtyAttributes());
  tap.settle();
  EXPECT_TRUE(tap.copy->cosRewriteEnabled());
}

// ---- The hardware status of policy maps and classes

// A map type's maps go in the order of their keys, each direction's together, the input first;
// a map's key is its direction and its name. Its orphan record carries its name and its type.
TEST(PolicyHardwareWire, MapsGoInTheOrderOfTheirKeysAndTheOrphanNamesTheType) {
  Ptr<PolicyMapTypeHwStatus> const maps = new PolicyMapTypeHwStatus("'mapQos'", mapQos);
  for (auto const& [direction, name] :
       {std::pair{output, "a"}, {input, "z"}, {input, "b"}, {output, "b"}}) {
    maps->pmapIs({direction, name});
  }
  Wire wire(maps);
  U64 const id = adapterAt(wire.near, maps).entityId().value();
  std::vector<Body> keys;
  for (Record const& each : ofEntity(carryAll(wire.near, wire.far), id)) {
    if (each.attribute != 259) continue;
    EXPECT_EQ(each.creationTag, 151U);
    // The child's id, which closes the record, is of no interest here.
    keys.push_back({each.body.bytes.substr(0, each.body.bytes.size() - 8)});
  }
  EXPECT_EQ(keys, (std::vector<Body>{Body().u32(0).string("b"), Body().u32(0).string("z"),
                                     Body().u32(1).string("a"), Body().u32(1).string("b")}));

  Tap tap(Ptr<PolicyMapTypeHwStatus>(new PolicyMapTypeHwStatus("'mapQos'", mapQos)));
  tap.sender().doSerializeOrphan();
  EXPECT_EQ(tap.sent().at(0),
            orphanRecord({"Qos::PolicyMapTypeHwStatus"}, Body().string("'mapQos'").u32(1), tap.id));
}

// A class's counts and flags are built-ins, its rates and units are not; a rate goes unchecked,
// its sentinel too.
TEST(PolicyHardwareWire, AClassWritesEachScalarInTheFormOfItsType) {
  Tap tap(classMapHwStatusFactory("class"));
  ClassMapHwStatus& status = *tap.source;
  status.outCountIs(0x102030405);
  status.bandwidthValIs(7);
  status.policerRateValIs(10000001);
  status.policerBurstUnitIs(burstUnitBytes);
  status.dscpPrgmdIs(true);
  status.dropPrgmdIs(true);
  status.cosPrgmdIs(true);
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 259, Body().u64(0x102030405)),
                                 {tap.id, 261, Body().u32(7)},
                                 {tap.id, 262, Body().u32(10000001)},
                                 {tap.id, 265, Body().u32(0)},
                                 fixedRecord(tap.id, 266, Body().u8(1)),
                                 fixedRecord(tap.id, 267, Body().u8(1)),
                                 fixedRecord(tap.id, 268, Body().u8(1))}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

}  // namespace
}  // namespace Testing
