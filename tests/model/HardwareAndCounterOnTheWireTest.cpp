// The records of the hardware roots, the slice roots, the per-slice copies, the counter tree and
// the LAG map that a peer of another make relies on and that no other test pins: which ids an
// alternative-id record may stand for, how a resumed first walk of the hardware root goes, what a
// sync mode and a transaction take away, and what a mirror skips, counts or drops.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::AttributeId;
using Kiv::Ptr;
using Kiv::U64;
using namespace Qos;

// ---- Shared by the suites

/// The sync mode 2 and then 0 on the mirror's copy of the root: what the mirror holds afterwards.
template <class T>
Ptr<T> afterSyncModes(Ptr<T> const& root) {
  Tap<T> tap(root);
  tap.forge({{tap.id, 135, Body().u32(2)}, {tap.id, 135, Body().u32(0)}});
  EXPECT_EQ(tap.far.error(), "");
  return tap.copy;
}

// ---- The hardware root

// An alternative-id record stands for a record of the first of its ids that names one of the five
// collections of children, or its deletion. The scheduling groups and the queue table are no such
// collections: a record that names only them is skipped and counted. A positive id is followed by
// four bytes to skip, and the second offset says where the child's entity id stands.
TEST(HwStatusOnTheWire, AnAlternativeIdRecordStandsOnlyForACollectionOfChildren) {
  Ptr<HwStatus> const hw = hwStatusFactory("hw");
  hw->hwShapeRatesIs("Ethernet1");
  hw->isSchGroupConfigurableIs(3, true);
  struct Case {
    char const* what;
    Record record;
    U64 skipped;
    std::function<bool(HwStatus const&)> holds;
  };
  Case const cases[] = {
      {"a deletion after an id of no attribute",
       {0, -144, Body().u16(12).u16(0).u32(999).u32(-294).raw(ethernetBytes(1).bytes)},
       0,
       [](HwStatus const& copy) { return !copy.hwShapeRates("Ethernet1"); }},
      {"a creation whose child's id stands past four bytes more",
       {0, 144,
        Body().u16(8).u16(24).u32(294).u32(0).raw(ethernetBytes(2).bytes).u32(7).u64(unusedId)},
       0,
       [](HwStatus const& copy) {
         return copy.hwShapeRates("Ethernet2") && copy.hwShapeRates("Ethernet1");
       }},
      {"a scheduling group",
       {0, 144, Body().u16(8).u16(0).u32(293).u32(0).u8(5).u8(1)},
       1,
       [](HwStatus const& copy) { return !copy.isSchGroupConfigurable(5); }},
      {"a scheduling group's deletion",
       {0, -144, Body().u16(8).u16(0).u32(-293).u8(3)},
       1,
       [](HwStatus const& copy) { return copy.isSchGroupConfigurable(3); }},
      {"a queue slot",
       {0, 144, Body().u16(8).u16(0).u32(292).u32(0).u8(3).u64(0)},
       1,
       [](HwStatus const& copy) { return copy.isSchGroupConfigurable(3); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(hw);
    Record record = each.record;
    record.entity = tap.id;
    tap.forge({record});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), each.skipped);
    EXPECT_TRUE(each.holds(*tap.copy));
  }
}

// The two constants of the type have no record, nor has a scalar a deletion: such records are
// skipped and counted, as is one past the last id.
TEST(HwStatusOnTheWire, RecordsOfTheConstantsAndOfNoAttributeAreSkippedAndCounted) {
  expectSkippedAndCounted([] { return hwStatusFactory("hw"); }, {{0, 273, Body().u8(8)},
                                                                 {0, 275, Body().u8(8)},
                                                                 {0, -258, Body().u8(1)},
                                                                 {0, -313, Body().u32(1)},
                                                                 {0, -281, Body().u32(1)},
                                                                 {0, 333, Body().u8(1)}});
}

// Sent whole again on a log that one record fills, the root goes an attribute a call in the order
// of its ids, the constants left out. A collection opens with its first entry and closes with its
// last, or at once when it is empty; an array does the same slot by slot, the sentinel slot
// included. After the last attribute the flow-out is done.
TEST(HwStatusOnTheWire, AWalkThatTheLogStopsAfterEachRecordGoesOnInTheOrderOfTheIds) {
  Ptr<HwStatus> const hw = hwStatusFactory("hw");
  hw->pmapTypeIs(mapQos);
  hw->isSchGroupConfigurableIs(1, true);
  std::map<int, int> const entries{{268, 0}, {271, 1}, {291, 0}, {293, 1}, {294, 0}, {330, 0}};
  std::map<int, int> const slots{{292, 17}, {302, 9},  {303, 65}, {304, 17},
                                 {305, 17}, {306, 17}, {307, 17}};
  std::vector<int> ids;
  for (int id = 258; id <= 332; ++id) {
    if (id != 273 && id != 275) ids.push_back(id);
  }
  std::vector<FlowOutStep> expected;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    int const id = ids[i];
    AttributeId const next = i + 1 < ids.size() ? ids[i + 1] : 0;
    std::string const own = std::to_string(id);
    std::string const open = "open " + own;
    std::string const close = "close " + own;
    int const count = entries.contains(id) ? entries.at(id)
                      : slots.contains(id) ? slots.at(id)
                                           : -1;
    if (count < 0) {
      expected.push_back({next, {own}});
    } else if (count == 0) {
      expected.push_back({next, {open, close}});
    } else if (count == 1) {
      expected.push_back({next, {open, own, close}});
    } else {
      expected.push_back({id, {open, own}});
      for (int slot = 1; slot + 1 < count; ++slot) expected.push_back({id, {own}});
      expected.push_back({next, {own, close}});
    }
  }
  Tap tap(hw, Wire::smallest);
  expectFlowOutSteps(tap, expected);
}

// The sync mode 2 opens each of the six keyed attributes and 0 closes them: what no record
// confirmed in between is gone. The queue table and the default tables are no collections, and
// keep their slots.
TEST(HwStatusOnTheWire, ASyncModeEmptiesTheKeyedAttributesAndLeavesTheSlots) {
  Ptr<HwStatus> const hw = hwStatusFactory("hw");
  hw->coppStaticClassIs(cmapCpStaticLacp, 100, 10, rateUnitPps, 3);
  hw->pmapTypeIs(mapQos);
  Ptr<HwTxQueue> const queue = hw->cliTxQueueToHwTxQueueIs(TxQueueId(2), multicastQueue(3), 7);
  hw->hwTxQueueIs(TxQueueId(2), queue);
  hw->isSchGroupConfigurableIs(2, true);
  hw->hwShapeRatesIs("Ethernet1");
  hw->hwGuaranteedBwIs("Ethernet1");
  hw->defaultCosToTcMapIs(Cos(1), TrafficClass(2));
  Ptr<HwStatus> const copy = afterSyncModes(hw);
  EXPECT_FALSE(copy->coppStaticClass(cmapCpStaticLacp));
  EXPECT_FALSE(copy->pmapType(mapQos));
  EXPECT_FALSE(copy->cliTxQueueToHwTxQueue(multicastQueue(3)));
  EXPECT_EQ(copy->isSchGroupConfigurable().size(), 0U);
  EXPECT_FALSE(copy->hwShapeRates("Ethernet1"));
  EXPECT_FALSE(copy->hwGuaranteedBw("Ethernet1"));
  EXPECT_EQ(namedIn(*copy, 2), "2");
  EXPECT_EQ(copy->defaultCosToTcMap(Cos(1)), TrafficClass(2));
}

// A pass over a collection reads it at its start and at its end; a close that removed a child
// passes once more, and the writer looks the child up as it hears of the removal, where the
// scheduling groups' writer looks in the map itself. A marker of a table changes no counter.
TEST(HwStatusOnTheWire, EachPassOfATransactionCountsTheReadsOfItsCollection) {
  Ptr<HwStatus> const hw = hwStatusFactory("hw");
  hw->coppStaticClassIs(cmapCpStaticLacp, 100, 10, rateUnitPps, 3);
  hw->pmapTypeIs(mapQos);
  hw->cliTxQueueToHwTxQueueIs(TxQueueId(2), multicastQueue(3), 7);
  hw->isSchGroupConfigurableIs(2, true);
  hw->hwShapeRatesIs("Ethernet1");
  hw->hwGuaranteedBwIs("Ethernet1");
  PassReads const cases[] = {
      {"classes", hw, 268, 2, 5},     {"map types", hw, 271, 2, 5},
      {"queues", hw, 291, 2, 5},      {"scheduling groups", hw, 293, 2, 4},
      {"shaping", hw, 294, 2, 5},     {"guaranteed rates", hw, 330, 2, 5},
      {"queue table", hw, 292, 0, 0}, {"a default table", hw, 303, 0, 0},
  };
  for (PassReads const& each : cases) expectPassReads(each);
}

// A child under a map type that names no enumerator is named by the number's text form.
TEST(HwStatusOnTheWire, AChildUnderAnUnknownMapTypeIsNamedByTheNumber) {
  Tap tap(hwStatusFactory("hw"));
  tap.forge({creationRecord(tap.id, 271, Body().u32(7), unusedId)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
  ASSERT_TRUE(tap.copy->pmapType(MapType(7)));
  EXPECT_EQ(tap.copy->pmapType(MapType(7))->name(), Kiv::Name("'MapType(7)'"));
}

// ---- The policy capability root

// The sync mode 2 and then 0 take away the actions, the named policers and the classes that no
// record confirmed; the default policy map, a single child, stays.
TEST(AclHwStatusOnTheWire, ASyncModeKeepsTheDefaultPolicyMap) {
  Ptr<AclHwStatus> const acl = aclHwStatusFactory("acl");
  acl->policyQosActionsSupportedIs(actionSetDrop, true);
  acl->defaultNamedPolicerStatusIs("gold");
  acl->defaultPdpPmapCfgIs("pdp", mapPdp);
  acl->coppStaticClassIs(cmapCpStaticLacp, 100, 10, rateUnitPps, 3);
  Ptr<AclHwStatus> const copy = afterSyncModes(acl);
  EXPECT_EQ(copy->policyQosActionsSupported().size(), 0U);
  EXPECT_FALSE(copy->defaultNamedPolicerStatus("gold"));
  EXPECT_FALSE(copy->coppStaticClass(cmapCpStaticLacp));
  EXPECT_TRUE(copy->defaultPdpPmapCfg());
}

TEST(AclHwStatusOnTheWire, EachPassOfATransactionCountsTheReadsOfItsCollection) {
  Ptr<AclHwStatus> const acl = aclHwStatusFactory("acl");
  acl->policyQosActionsSupportedIs(actionSetDrop, true);
  acl->defaultNamedPolicerStatusIs("gold");
  acl->coppStaticClassIs(cmapCpStaticLacp, 100, 10, rateUnitPps, 3);
  PassReads const cases[] = {
      {"actions", acl, 260, 2, 4},
      {"named policers", acl, 263, 2, 5},
      {"classes", acl, 268, 2, 5},
  };
  for (PassReads const& each : cases) expectPassReads(each);
}

// ---- The slice roots

TEST(SliceHwStatusOnTheWire, EachPassOfATransactionCountsTheReadsOfItsCollection) {
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  slice->pmapTypeIs(mapQos);
  slice->hwProgrammingVersionAndStatusIs(ecn);
  slice->hwGuaranteedBwIs("Ethernet1");
  PassReads const cases[] = {
      {"map types", slice, 259, 2, 5},
      {"features", slice, 263, 2, 5},
      {"guaranteed rates", slice, 265, 2, 5},
  };
  for (PassReads const& each : cases) expectPassReads(each);
}

TEST(SliceHwStatusOnTheWire, AChildUnderAnUnknownMapTypeIsNamedByTheNumber) {
  Tap tap(sliceHwStatusFactory("slice"));
  tap.forge({creationRecord(tap.id, 259, Body().u32(7), unusedId)});
  EXPECT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->pmapType(MapType(7)));
  EXPECT_EQ(tap.copy->pmapType(MapType(7))->name(), Kiv::Name("'MapType(7)'"));
}

TEST(AclSliceHwStatusOnTheWire, EachPassOfATransactionCountsTheReadsOfItsCollection) {
  Ptr<AclSliceHwStatus> const slice = aclSliceHwStatusFactory("slice");
  slice->pmapTypeIs(mapQos);
  slice->hwProgrammingVersionAndStatusIs(ecn);
  PassReads const cases[] = {
      {"map types", slice, 259, 2, 5},
      {"features", slice, 261, 2, 5},
  };
  for (PassReads const& each : cases) expectPassReads(each);
}

// ---- A feature's programming result

// The pieces of a message that have arrived are dropped by an abort or a close of its attribute,
// so that a last piece without its first sets nothing; an open, or a marker of another attribute,
// leaves them.
TEST(HwProgrammingVersionAndStatusOnTheWire, AnAbortOrACloseDropsThePiecesOfAMessage) {
  struct Case {
    char const* what;
    AttributeId attribute;
    Marker marker;
    char const* message;
  };
  Case const cases[] = {
      {"an abort", 261, Marker::abort, "old"},
      {"a close", 261, Marker::close, "old"},
      {"an open", 261, Marker::open, "abcdef"},
      {"an abort of the version", 259, Marker::abort, "abcdef"},
  };
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  Ptr<HwProgrammingVersionAndStatus> const feature = slice->hwProgrammingVersionAndStatusIs(ecn);
  feature->errMessageIs("old");
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(slice);
    U64 const id = tap.idOf(feature);
    Ptr<HwProgrammingVersionAndStatus> const copy = tap.copy->hwProgrammingVersionAndStatus(ecn);
    tap.forge({{id, 261, Body().u8(2).raw("abc")},
               markerRecord(id, each.attribute, each.marker),
               {id, 261, Body().u8(1).raw("def")}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(copy->errMessage(), each.message);
  }
}

// ---- The per-slice copies

TEST(ShadowOnTheWire, ASyncModeAndEachPassOfATransactionCountOnTheCopies) {
  Ptr<Shadow> const copies = new Shadow("copies");
  copies->sliceStatusBaseIs("a")->pmapTypeIs(mapQos);
  EXPECT_FALSE(afterSyncModes(copies)->sliceStatusBase("a"));
  expectPassReads({"copies", copies, 258, 2, 5});
}

TEST(SliceStatusBaseOnTheWire, AChildUnderAnUnknownMapTypeIsNamedByTheNumber) {
  Tap tap(Ptr<SliceStatusBase>(new SliceStatusBase("copy")));
  tap.forge({creationRecord(tap.id, 258, Body().u32(7), unusedId)});
  EXPECT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->pmapType(MapType(7)));
  EXPECT_EQ(tap.copy->pmapType(MapType(7))->name(), Kiv::Name("'MapType(7)'"));
  Ptr<SliceStatusBase> const copy = new SliceStatusBase("copy");
  copy->pmapTypeIs(mapQos);
  expectPassReads({"map types", copy, 258, 2, 5});
}

// ---- The counter tree

TEST(HwCounterOnTheWire, EachPassOfATransactionCountsTheReadsOfTheSlices) {
  Ptr<HwCounter> const tree = hwCounterFactory("counters");
  tree->sliceHwCounterIs("Linecard1");
  expectPassReads({"slices", tree, 258, 2, 5});
}

TEST(SliceHwCounterOnTheWire, EachPassOfATransactionCountsTheReadsOfTheChips) {
  Ptr<SliceHwCounter> const slice = sliceHwCounterFactory("Linecard1");
  slice->perChipCountIs("Chip0");
  expectPassReads({"chips", slice, 259, 2, 5});
}

// ---- The LAG map

// An entry that a record brings again as it stands is heard by nobody, nor is the deletion of a
// port that has none. The map holds no children, so an alternative-id record never stands for one
// of its records, and is skipped and counted. A sync mode takes away what no record confirmed.
TEST(IntfToLagMapOnTheWire, WhatTheMirrorHearsSkipsAndTakesAway) {
  Ptr<IntfToLagMap> const lags = intfToLagMapFactory("lags");
  lags->portToLagIs("Ethernet1", "Port-Channel1");
  Tap tap(lags);
  Reaction const heard(tap.copy);
  tap.forge({{tap.id, 258, ethernetBytes(1).raw(portChannelBytes(1).bytes)},
             {tap.id, -258, ethernetBytes(9)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_THAT(heard.heard, testing::IsEmpty());
  expectSkippedAndCounted([&] { return lags; },
                          {{0, 144,
                            Body()
                                .u16(8)
                                .u16(0)
                                .u32(258)
                                .u32(0)
                                .raw(ethernetBytes(3).bytes)
                                .raw(portChannelBytes(1).bytes)},
                           {0, -144, Body().u16(8).u16(0).u32(-258).raw(ethernetBytes(1).bytes)},
                           {0, 259, ethernetBytes(1)}});
  EXPECT_EQ(afterSyncModes(lags)->portToLag("Ethernet1"), Ovrix::IntfId(""));
  expectPassReads({"ports", lags, 258, 2, 4});
}

}  // namespace
}  // namespace Testing
