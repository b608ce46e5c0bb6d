// The records of the slice roots, of the per-slice copies of policy-map status, of the counter tree
// and of the request time stamps, read as a peer of another make reads them: what a new link sends
// of each, where a flow-out that the log stops resumes, what the mirror's end makes of records that
// no writer of this library sends, and what each end counts while it writes and reads.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using namespace Qos;

Records opened(U64 entity, int attribute, Records const& entries = {}) {
  Records pass{markerRecord(entity, attribute, Marker::open)};
  pass.insert(pass.end(), entries.begin(), entries.end());
  pass.push_back(markerRecord(entity, attribute, Marker::close));
  return pass;
}

Records joined(std::vector<Records> const& parts) {
  Records all;
  for (Records const& each : parts) all.insert(all.end(), each.begin(), each.end());
  return all;
}

// ---- A new link

// Each entity's own records go in the order of its attribute ids: every scalar, though it holds
// what a new entity holds, and every collection whole, between the markers of a pass, a child
// created by its key and followed, under its own id, by its own attributes.
TEST(SliceAndCounterWire, ANewLinkSendsEachEntitysAttributesInTheOrderOfTheirIds) {
  {
    Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
    Ptr<PolicyMapTypeHwStatus> const qos = slice->pmapTypeIs(mapQos);
    Ptr<HwProgrammingVersionAndStatus> const feature = slice->hwProgrammingVersionAndStatusIs(ecn);
    Ptr<HwGuaranteedBw> const bandwidth = slice->hwGuaranteedBwIs("Ethernet1");
    Wire wire(slice);
    Records const sent = carryAll(wire.near, wire.far);
    auto const idOf = [&](Ptr<Kiv::Entity const> const& entity) {
      return adapterAt(wire.near, entity).entityId().value();
    };
    U64 const id = idOf(slice);
    EXPECT_EQ(ofEntity(sent, id),
              joined({{fixedRecord(id, 258, Body().u8(0))},
                      opened(id, 259, {creationRecord(id, 259, Body().u32(1), idOf(qos))}),
                      {fixedRecord(id, 260, Body().u8(1)),
                       fixedRecord(id, 261, Body().u8(1)),
                       {id, 262, timeBody(0)}},
                      opened(id, 263, {creationRecord(id, 263, Body().u32(3), idOf(feature))}),
                      {{id, 264, Body().u32(1)}},
                      opened(id, 265, {creationRecord(id, 265, ethernetBytes(1), idOf(bandwidth))}),
                      {{id, 266, timeBody(0)}}}));
    EXPECT_EQ(ofEntity(sent, idOf(feature)), (Records{{idOf(feature), 259, timeBody(0)},
                                                      {idOf(feature), 260, Body().u32(1)},
                                                      {idOf(feature), 261, Body()}}));
    EXPECT_EQ(ofEntity(sent, idOf(qos)), opened(idOf(qos), 259));
    EXPECT_EQ(ofEntity(sent, idOf(bandwidth)), opened(idOf(bandwidth), 259));
  }
  {
    Ptr<AclSliceHwStatus> const slice = aclSliceHwStatusFactory("slice");
    Wire wire(slice);
    U64 const id = adapterAt(wire.near, slice).entityId().value();
    EXPECT_EQ(ofEntity(carryAll(wire.near, wire.far), id),
              joined({{fixedRecord(id, 258, Body().u8(0))},
                      opened(id, 259),
                      {{id, 260, timeBody(0)}},
                      opened(id, 261),
                      {{id, 262, Body().u32(1)}, {id, 263, timeBody(0)}}}));
  }
  {
    Ptr<HwCounter> const tree = hwCounterFactory("counters");
    Ptr<SliceHwCounter> const slice = tree->sliceHwCounterIs("Linecard1");
    Ptr<ChipCounter> const chip = slice->perChipCountIs("Chip0");
    chip->ecnCountIs(3);
    Wire wire(tree);
    Records const sent = carryAll(wire.near, wire.far);
    U64 const id = adapterAt(wire.near, tree).entityId().value();
    U64 const sliceId = adapterAt(wire.near, slice).entityId().value();
    U64 const chipId = adapterAt(wire.near, chip).entityId().value();
    EXPECT_EQ(ofEntity(sent, id),
              opened(id, 258, {creationRecord(id, 258, Body().string("Linecard1"), sliceId)}));
    EXPECT_EQ(ofEntity(sent, sliceId),
              joined({{{sliceId, 258, timeBody(0)}},
                      opened(sliceId, 259,
                             {creationRecord(sliceId, 259, Body().string("Chip0"), chipId)})}));
    EXPECT_EQ(ofEntity(sent, chipId), (Records{fixedRecord(chipId, 258, Body().u64(3))}));
  }
  {
    Ptr<Shadow> const copies = new Shadow("copies");
    Ptr<SliceStatusBase> const copy = copies->sliceStatusBaseIs("Linecard1");
    Ptr<PolicyMapTypeStatus> const pdp = copy->pmapTypeIs(mapPdp);
    Wire wire(copies);
    Records const sent = carryAll(wire.near, wire.far);
    U64 const id = adapterAt(wire.near, copies).entityId().value();
    U64 const copyId = adapterAt(wire.near, copy).entityId().value();
    EXPECT_EQ(ofEntity(sent, id),
              opened(id, 258, {creationRecord(id, 258, Body().string("Linecard1"), copyId)}));
    EXPECT_EQ(ofEntity(sent, copyId),
              opened(copyId, 258,
                     {creationRecord(copyId, 258, Body().u32(2),
                                     adapterAt(wire.near, pdp).entityId().value())}));
  }
  {
    Ptr<CounterConfig> const requests = counterConfigFactory("requests");
    requests->clearPolicyQosCountersRequestTimeIs(2.5);
    Wire wire(requests);
    U64 const id = adapterAt(wire.near, requests).entityId().value();
    EXPECT_EQ(ofEntity(carryAll(wire.near, wire.far), id), (Records{{id, 258, timeBody(0)},
                                                                    {id, 259, timeBody(0)},
                                                                    {id, 260, timeBody(2.5)},
                                                                    {id, 261, timeBody(0)}}));
  }
  {
    Ptr<HwConfig> const requests = hwConfigFactory("requests");
    Wire wire(requests);
    U64 const id = adapterAt(wire.near, requests).entityId().value();
    EXPECT_EQ(ofEntity(carryAll(wire.near, wire.far), id),
              (Records{{id, 258, timeBody(0)}, {id, 259, timeBody(0)}}));
  }
}

// ---- A flow-out that the log stops

template <class T>
void waitFor(Tap<T>& tap, std::function<void(T&)> const& changes) {
  Kiv::StreamAdapter::FlagAnchor const wait(tap.sender(), Kiv::StreamAdapter::alwaysDefer, true);
  changes(*tap.source);
}

struct Step {
  Kiv::AttributeId from;
  /// Where the next call is to go on; 0 once all is written.
  Kiv::AttributeId next;
  /// The attribute ids of what the call wrote for the root.
  std::vector<int> wrote;
};

/// Calls the scheduled flow-out as the runtime does, from the id that each call returns, with a
/// log that one record fills and that the peer empties between calls.
template <class T>
void expectSteps(Tap<T>& tap, std::vector<Step> const& steps) {
  for (Step const& each : steps) {
    SCOPED_TRACE("from " + std::to_string(each.from));
    EXPECT_EQ(tap.sender().handleAttrFlowOut(each.from), each.next);
    std::vector<int> wrote;
    for (Record const& record : moveWritten(tap, tap.id)) wrote.push_back(record.attribute);
    EXPECT_EQ(wrote, each.wrote);
  }
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// After a scalar that filled the log the next call goes on at the next id. After a collection it
// goes on at the same id while keys of it wait, else at the next id while anything else waits, and
// otherwise it is done. The last attribute ends the flow-out, whether the log is full or not.
TEST(SliceAndCounterWire, AFlowOutThatTheLogStopsGoesOnWhereItsRecordsLeftOff) {
  {
    SCOPED_TRACE("a slice");
    Tap tap(sliceHwStatusFactory("slice"), Wire::smallest);
    waitFor<SliceHwStatus>(tap, [](SliceHwStatus& slice) {
      slice.statusIs(hwPrgmFail);
      slice.hwInitializedIs(true);
      slice.hwProgrammingVersionAndStatusIs(ecn);
      slice.pmapCounterUpdateTimeIs(3);
    });
    ASSERT_TRUE(tap.sender().flowOut());
    EXPECT_EQ(tap.sender().flowOut()->attrId(), 264);
    expectSteps(tap, {{258, 259, {258}}, {259, 264, {263}}, {264, 265, {264}}, {265, 0, {266}}});
  }
  {
    SCOPED_TRACE("a slice's policy side");
    Tap tap(aclSliceHwStatusFactory("slice"), Wire::smallest);
    waitFor<AclSliceHwStatus>(tap, [](AclSliceHwStatus& slice) {
      slice.statusIs(hwPrgmFail);
      slice.pmapTypeIs(mapQos);
      slice.pmapTypeIs(mapPdp);
    });
    // Below the first own id the base's attributes go first; they have nothing to send.
    expectSteps(tap, {{257, 259, {259}}, {259, 260, {259}}, {260, 263, {262}}, {263, 0, {}}});
    EXPECT_EQ(tap.sender().handleAttrFlowOut(264), 0);
  }
  {
    SCOPED_TRACE("the counter root");
    Tap tap(hwCounterFactory("counters"), Wire::smallest);
    waitFor<HwCounter>(tap, [](HwCounter& tree) {
      for (char const* name : {"a", "b", "c"}) tree.sliceHwCounterIs(name);
    });
    EXPECT_EQ(tap.sender().flowOut()->attrId(), 258);
    expectSteps(tap, {{258, 258, {258}}, {258, 258, {258}}, {258, 0, {258}}});
  }
  {
    SCOPED_TRACE("a slice's counters");
    Tap tap(sliceHwCounterFactory("Linecard1"), Wire::smallest);
    waitFor<SliceHwCounter>(tap, [](SliceHwCounter& slice) {
      slice.perChipCountIs("a");
      slice.counterUpdateTimeIs(2);
      slice.perChipCountIs("b");
    });
    EXPECT_EQ(tap.sender().flowOut()->attrId(), 259);
    expectSteps(tap, {{258, 259, {258}}, {259, 259, {259}}, {259, 0, {259}}});
  }
  {
    SCOPED_TRACE("the per-slice copies");
    Tap tap(Ptr<Shadow>(new Shadow("copies")), Wire::smallest);
    waitFor<Shadow>(tap, [](Shadow& copies) {
      copies.sliceStatusBaseIs("a");
      copies.sliceStatusBaseIs("b");
    });
    expectSteps(tap, {{257, 258, {258}}, {258, 0, {258}}});
  }
  {
    SCOPED_TRACE("the counter requests");
    Tap tap(counterConfigFactory("requests"), Wire::smallest);
    waitFor<CounterConfig>(tap, [](CounterConfig& requests) {
      requests.clearPdpCountersRequestTimeIs(2);
      requests.pmapCounterUpdateRequestTimeIs(1);
      requests.clearCoppCountersRequestTimeIs(1);
    });
    EXPECT_EQ(tap.sender().flowOut()->attrId(), 261);
    expectSteps(tap, {{0, 259, {258}}, {259, 260, {259}}, {260, 0, {261}}});
    EXPECT_EQ(tap.sender().handleAttrFlowOut(262), 0);
  }
}

// A collection sent whole again opens its pass with the first child, goes on with one child a call,
// and closes it with the last; the next call goes on at the same id until the close.
TEST(SliceAndCounterWire, APassThatTheLogStopsResumesAtTheNextChildWithoutASecondOpen) {
  auto const expectPass = [](auto tap, int attribute) {
    tap.sender().resend(attribute);
    Records const open{markerRecord(tap.id, attribute, Marker::open)};
    Records const close{markerRecord(tap.id, attribute, Marker::close)};
    std::vector<Records> calls;
    for (Kiv::AttributeId next : {attribute, attribute, 0}) {
      EXPECT_EQ(tap.sender().handleAttrFlowOut(attribute), next);
      calls.push_back(moveWritten(tap, tap.id));
    }
    ASSERT_EQ(calls[0].size(), 2U);
    EXPECT_EQ(calls[0].front(), open.front());
    EXPECT_EQ(calls[0].back().creationTag, 151U);
    ASSERT_EQ(calls[1].size(), 1U);
    EXPECT_EQ(calls[1].front().creationTag, 151U);
    ASSERT_EQ(calls[2].size(), 2U);
    EXPECT_EQ(calls[2].front().creationTag, 151U);
    EXPECT_EQ(calls[2].back(), close.front());
    // Each child once.
    EXPECT_NE(calls[0].back(), calls[1].front());
    EXPECT_NE(calls[1].front(), calls[2].front());
    EXPECT_NE(calls[0].back(), calls[2].front());
    tap.settle();
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  };
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  for (FeatureName const feature : {ecn, wred, nonEct}) {
    slice->hwProgrammingVersionAndStatusIs(feature);
  }
  expectPass(Tap(slice, Wire::smallest), 263);
  Ptr<HwCounter> const tree = hwCounterFactory("counters");
  for (char const* name : {"a", "b", "c"}) tree->sliceHwCounterIs(name);
  expectPass(Tap(tree, Wire::smallest), 258);
}

// A child made and taken away again while its key waited goes as a deletion alone; one made anew
// after that, as its creation. A scalar that waited goes once, with what it holds at the flow-out,
// and then nothing of it is owed any more.
TEST(SliceAndCounterWire, AKeyThatWaitedGoesAsItStandsAtTheFlowOut) {
  {
    Ptr<HwCounter> const tree = hwCounterFactory("counters");
    Ptr<SliceHwCounter> const slice = tree->sliceHwCounterIs("Linecard1");
    Tap tap(tree);
    U64 const sliceId = tap.idOf(slice);
    {
      Kiv::StreamAdapter::FlagAnchor const wait(adapterAt(tap.near, slice),
                                                Kiv::StreamAdapter::alwaysDefer, true);
      slice->perChipCountIs("gone");
      slice->perChipCountDel("gone");
      slice->counterUpdateTimeIs(1.0);
      slice->counterUpdateTimeIs(2.0);
    }
    EXPECT_EQ(tap.sent(),
              (Records{{sliceId, 258, timeBody(2.0)}, {sliceId, -259, Body().string("gone")}}));
    auto const flowOut = adapterAt(tap.near, slice).flowOut();
    EXPECT_TRUE(!flowOut || !flowOut->hasDirtyAttributes());
    EXPECT_TRUE(tap.near.quiet());
  }
  {
    Tap tap(sliceHwStatusFactory("slice"));
    waitFor<SliceHwStatus>(tap, [](SliceHwStatus& slice) {
      slice.hwGuaranteedBwIs("Ethernet1");
      slice.hwGuaranteedBwDel("Ethernet1");
    });
    EXPECT_EQ(tap.sent(), (Records{{tap.id, -265, ethernetBytes(1)}}));
  }
}

// ---- Records that no writer of this library sends

struct Unknown {
  char const* what;
  std::function<Ptr<Kiv::Entity>()> make;
  std::vector<int> attributes;
};

// A record for an id that the type does not have, such as the deletion of a scalar, the id of an
// attribute of the other slice root, or an alternative-id record of a type that holds no children,
// is skipped and counted once; the link goes on.
TEST(SliceAndCounterWire, ARecordForAnIdThatTheTypeDoesNotHaveIsSkippedAndCounted) {
  Unknown const cases[] = {
      {"slice", [] { return sliceHwStatusFactory("slice"); }, {-258, -264, -266, 267, 257, 154}},
      {"slice's policy side", [] { return aclSliceHwStatusFactory("slice"); }, {-260, -263, 264}},
      {"copies", [] { return Ptr<Shadow>(new Shadow("copies")); }, {259, -259}},
      {"one copy", [] { return Ptr<SliceStatusBase>(new SliceStatusBase("copy")); }, {259}},
      {"counter root", [] { return hwCounterFactory("counters"); }, {259, -259}},
      {"slice's counters", [] { return sliceHwCounterFactory("Linecard1"); }, {-258, 260}},
      {"chip", [] { return chipCounterFactory("Chip0"); }, {-258, 259, 144, -144}},
      {"counter requests", [] { return counterConfigFactory("r"); }, {-258, 262, 144}},
      {"hardware requests", [] { return hwConfigFactory("r"); }, {-259, 260, 144, -144}},
  };
  for (Unknown const& each : cases) {
    for (int const attribute : each.attributes) {
      SCOPED_TRACE(std::string(each.what) + ", attribute " + std::to_string(attribute));
      Tap<Kiv::Entity> tap(each.make());
      // An alternative-id record that names one of the type's scalars names no child attribute.
      Body const body = Body().u16(8).u16(0).u32(258).u32(0).u64(0);
      tap.forge({{tap.id, attribute, body}});
      EXPECT_EQ(tap.far.error(), "");
      EXPECT_TRUE(tap.far.isOpen());
      EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

// A body shorter than its value ends the link and applies nothing; bytes after the value are
// skipped, and a bool is true whatever its byte but 0.
TEST(SliceAndCounterWire, ABodyShorterThanItsValueEndsTheLinkAndALongerOneIsRead) {
  struct Case {
    char const* what;
    std::function<Ptr<Kiv::Entity>()> make;
    int attribute;
    Body body;
    /// Null if the link is to end.
    std::function<bool(Kiv::Entity const&)> taken;
  };
  auto const slice = [] { return sliceHwStatusFactory("slice"); };
  auto const counters = [] { return sliceHwCounterFactory("Linecard1"); };
  auto const tree = [] { return hwCounterFactory("counters"); };
  auto const chip = [] { return chipCounterFactory("Chip0"); };
  auto const requests = [] { return counterConfigFactory("r"); };
  auto const asSlice = [](Kiv::Entity const& e) -> SliceHwStatus const& {
    return dynamic_cast<SliceHwStatus const&>(e);
  };
  Case const cases[] = {
      {"an empty bool", slice, 258, Body(), nullptr},
      {"a bool of 2", slice, 258, Body().u8(2),
       [&](Kiv::Entity const& e) { return asSlice(e).hwInitialized(); }},
      {"a short status", slice, 264, Body().u16(0), nullptr},
      {"a status and more", slice, 264, Body().u32(0).u32(9),
       [&](Kiv::Entity const& e) { return asSlice(e).status() == hwPrgmFail; }},
      {"a short feature key", slice, 263, Body().u16(3), nullptr},
      {"a feature without its child's id", slice, 263, Body().u32(3), nullptr},
      {"a short time", counters, 258, Body().u32(0).u16(0).u8(0), nullptr},
      {"a time and more", counters, 258, timeBody(4).u8(1),
       [](Kiv::Entity const& e) {
         return dynamic_cast<SliceHwCounter const&>(e).counterUpdateTime() == 4;
       }},
      {"a name past the body", tree, 258, Body().u32(9).raw("Line").u64(unusedId), nullptr},
      {"a deletion's name past the body", tree, -258, Body().u32(9).raw("Line"), nullptr},
      {"half a count", chip, 258, Body().u32(7), nullptr},
      {"a request and more", requests, 261, timeBody(8).u32(1),
       [](Kiv::Entity const& e) {
         return dynamic_cast<CounterConfig const&>(e).clearPdpCountersRequestTime() == 8;
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap<Kiv::Entity> tap(each.make());
    tap.forge({{tap.id, each.attribute, each.body}});
    if (each.taken) {
      EXPECT_EQ(tap.far.error(), "");
      EXPECT_TRUE(each.taken(*tap.copy));
    } else {
      EXPECT_FALSE(tap.far.isOpen());
      EXPECT_NE(tap.far.error(), "");
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

// A marker changes only the collection that it names, by the ids of the type that receives it:
// the two slice roots, and the two levels of the counter tree, give the same id to a collection in
// one and to a scalar in the other. Transactions on two collections of one entity may overlap.
TEST(SliceAndCounterWire, AMarkerChangesOnlyTheCollectionThatItsTypeNumbersSo) {
  {
    Ptr<AclSliceHwStatus> const slice = aclSliceHwStatusFactory("slice");
    slice->hwProgrammingVersionAndStatusIs(ecn);
    slice->pmapTypeIs(mapQos);
    Tap tap(slice);
    tap.forge(opened(tap.id, 263));
    tap.forge(opened(tap.id, 262));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    tap.forge(opened(tap.id, 261));
    EXPECT_FALSE(tap.copy->hwProgrammingVersionAndStatus(ecn));
    EXPECT_TRUE(tap.copy->pmapType(mapQos));
    EXPECT_EQ(tap.far.error(), "");
  }
  {
    Ptr<SliceHwCounter> const slice = sliceHwCounterFactory("Linecard1");
    slice->perChipCountIs("Chip0");
    Tap tap(slice);
    tap.forge(opened(tap.id, 258));
    EXPECT_TRUE(tap.copy->perChipCount("Chip0"));
    tap.forge(opened(tap.id, 259));
    EXPECT_FALSE(tap.copy->perChipCount("Chip0"));
  }
  {
    Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
    for (MapType const type : {mapQos, mapPdp}) slice->pmapTypeIs(type);
    for (FeatureName const feature : {ecn, wred}) slice->hwProgrammingVersionAndStatusIs(feature);
    slice->hwGuaranteedBwIs("Ethernet1");
    Tap tap(slice);
    U64 const qos = tap.idOf(slice->pmapType(mapQos));
    U64 const ecnId = tap.idOf(slice->hwProgrammingVersionAndStatus(ecn));
    tap.forge({markerRecord(tap.id, 259, Marker::open), markerRecord(tap.id, 263, Marker::open),
               creationRecord(tap.id, 263, Body().u32(3), ecnId),
               creationRecord(tap.id, 259, Body().u32(1), qos),
               markerRecord(tap.id, 259, Marker::close),
               // Features still in doubt stay so until their own close.
               markerRecord(tap.id, 265, Marker::close)});
    EXPECT_TRUE(tap.copy->pmapType(mapQos));
    EXPECT_FALSE(tap.copy->pmapType(mapPdp));
    EXPECT_TRUE(tap.copy->hwProgrammingVersionAndStatus(wred));
    EXPECT_TRUE(tap.copy->hwGuaranteedBw("Ethernet1"));
    tap.forge({markerRecord(tap.id, 263, Marker::close)});
    EXPECT_TRUE(tap.copy->hwProgrammingVersionAndStatus(ecn));
    EXPECT_FALSE(tap.copy->hwProgrammingVersionAndStatus(wred));
    EXPECT_EQ(tap.far.error(), "");
    // Nothing of it goes back.
    EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
  }
}

// The sync mode 2 opens every collection of the entity and 0 or 1 closes them; a type without
// collections only takes the mode. A number that is no mode ends the link.
TEST(SliceAndCounterWire, TheSyncModeOpensAndClosesEveryCollectionOfTheEntity) {
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  for (MapType const type : {mapQos, mapPdp}) slice->pmapTypeIs(type);
  slice->hwProgrammingVersionAndStatusIs(ecn);
  slice->hwGuaranteedBwIs("Ethernet1");
  Tap tap(slice);
  tap.forge({{tap.id, 135, Body().u32(2)},
             creationRecord(tap.id, 259, Body().u32(2), tap.idOf(slice->pmapType(mapPdp))),
             {tap.id, 135, Body().u32(1)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->pmapType(mapPdp));
  EXPECT_FALSE(tap.copy->pmapType(mapQos));
  EXPECT_FALSE(tap.copy->hwProgrammingVersionAndStatus(ecn));
  EXPECT_FALSE(tap.copy->hwGuaranteedBw("Ethernet1"));

  Ptr<AclSliceHwStatus> const acl = aclSliceHwStatusFactory("slice");
  acl->pmapTypeIs(mapQos);
  acl->hwProgrammingVersionAndStatusIs(ecn);
  Tap aclTap(acl);
  aclTap.forge({{aclTap.id, 135, Body().u32(2)}, {aclTap.id, 135, Body().u32(0)}});
  EXPECT_FALSE(aclTap.copy->pmapType(mapQos));
  EXPECT_FALSE(aclTap.copy->hwProgrammingVersionAndStatus(ecn));

  // A mode given to a child opens and closes the child's own collections, and no other.
  Ptr<HwCounter> const tree = hwCounterFactory("counters");
  Ptr<SliceHwCounter> const kept = tree->sliceHwCounterIs("Linecard1");
  tree->sliceHwCounterIs("Linecard2")->perChipCountIs("Chip1");
  for (char const* chip : {"Chip0", "Chip1"}) kept->perChipCountIs(chip);
  Tap counters(tree);
  U64 const keptId = counters.idOf(kept);
  counters.forge({{keptId, 135, Body().u32(2)},
                  creationRecord(keptId, 259, Body().string("Chip1"),
                                 counters.idOf(kept->perChipCount("Chip1"))),
                  {keptId, 135, Body().u32(0)}});
  EXPECT_EQ(counters.far.error(), "");
  Ptr<SliceHwCounter> const mirrored = counters.copy->sliceHwCounter("Linecard1");
  EXPECT_FALSE(mirrored->perChipCount("Chip0"));
  EXPECT_TRUE(mirrored->perChipCount("Chip1"));
  EXPECT_TRUE(counters.copy->sliceHwCounter("Linecard2")->perChipCount("Chip1"));

  Ptr<CounterConfig> const requests = counterConfigFactory("r");
  requests->clearCoppCountersRequestTimeIs(3);
  Tap requestsTap(requests);
  requestsTap.forge({{requestsTap.id, 135, Body().u32(2)}, {requestsTap.id, 135, Body().u32(0)}});
  EXPECT_EQ(requestsTap.far.error(), "");
  EXPECT_EQ(difference(requestsTap.source, requestsTap.copy), "");
  requestsTap.forge({{requestsTap.id, 135, Body().u32(3)}});
  EXPECT_FALSE(requestsTap.far.isOpen());
}

// The source has the last word on what its collections hold: markers and sync modes that a
// writable mirror sends take nothing away from it, not even a child that the mirror has yet to
// hear of.
TEST(SliceAndCounterWire, TheSourceTakesNoMarkerOrSyncModeOfTheMirrorsAsAReasonToRemove) {
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  slice->pmapTypeIs(mapQos);
  slice->hwProgrammingVersionAndStatusIs(ecn);
  slice->hwGuaranteedBwIs("Ethernet1");
  Tap tap(slice, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  slice->hwProgrammingVersionAndStatusIs(wred);
  // The mirror's end names the root by the id that the source gave it, with the bit that says so.
  U64 const root = Kiv::EntityId(tap.id).turned().value();
  std::string bytes;
  for (int const attribute : {259, 263, 265}) {
    bytes += markerRecord(root, attribute, Marker::open).framed();
    bytes += markerRecord(root, attribute, Marker::close).framed();
  }
  bytes += Record{root, 135, Body().u32(2)}.framed() + Record{root, 135, Body().u32(0)}.framed();
  tap.near.receive(bytes);
  EXPECT_EQ(tap.near.error(), "");
  EXPECT_TRUE(slice->pmapType(mapQos));
  EXPECT_TRUE(slice->hwProgrammingVersionAndStatus(ecn));
  EXPECT_TRUE(slice->hwProgrammingVersionAndStatus(wred));
  EXPECT_TRUE(slice->hwGuaranteedBw("Ethernet1"));
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Counts at both ends

// The writer looks up the entry that changed, or reads the scalar, once. The mirror looks up a
// child once before it creates or keeps it, and its writer once more to bind the child's adapter;
// a deletion is looked up by the writer alone, and one of an absent child by nobody. Every
// creation and deletion counts one change, also the creation that keeps the child it finds.
TEST(SliceAndCounterWire, EachEndCountsTheAccessesAndChangesOfItsWritersAndReaders) {
  struct Case {
    char const* what;
    std::function<void(Tap<SliceHwStatus>&)> make;
    bool atMirror;
    U32 accesses;
    U32 changes;
  };
  Case const cases[] = {
      {"a new map type", [](auto& tap) { tap.source->pmapTypeIs(mapQos); }, false, 1, 1},
      {"a map type again", [](auto& tap) { tap.source->pmapTypeIs(mapPdp); }, false, 0, 1},
      {"a map type's deletion", [](auto& tap) { tap.source->pmapTypeDel(mapQos); }, false, 1, 1},
      {"a status", [](auto& tap) { tap.source->statusIs(hwPrgmFail); }, false, 1, 1},
      {"a new interface", [](auto& tap) { tap.source->hwGuaranteedBwIs("Ethernet2"); }, false, 1,
       1},
      {"the mirror's new feature",
       [](auto& tap) { tap.forge({creationRecord(tap.id, 263, Body().u32(5), unusedId)}); }, true,
       2, 1},
      {"the mirror's feature again",
       [](auto& tap) { tap.forge({creationRecord(tap.id, 263, Body().u32(5), unusedId)}); }, true,
       2, 1},
      {"the mirror's deletion",
       [](auto& tap) {
         tap.forge({{tap.id, -263, Body().u32(5)}});
       },
       true, 1, 1},
      {"the mirror's deletion of what it has not",
       [](auto& tap) {
         tap.forge({{tap.id, -263, Body().u32(6)}});
       },
       true, 0, 0},
      {"the mirror's status",
       [](auto& tap) {
         tap.forge({{tap.id, 264, Body().u32(1)}});
       },
       true, 0, 1},
      {"an answer", [](auto& tap) { ask(tap.sender(), 259, Body().u32(2).u64(unusedId)); }, false,
       1, 0},
  };
  Ptr<SliceHwStatus> const slice = sliceHwStatusFactory("slice");
  slice->pmapTypeIs(mapPdp);
  Tap tap(slice);
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Kiv::Entity const& entity = each.atMirror ? *tap.copy : *tap.source;
    U32 const accesses = entity.accessCount();
    U32 const changes = entity.changeCount();
    each.make(tap);
    EXPECT_EQ(entity.accessCount() - accesses, each.accesses);
    EXPECT_EQ(entity.changeCount() - changes, each.changes);
    EXPECT_EQ(tap.far.error(), "");
    tap.sent();
  }

  // The same on the counter tree, and on the request time stamps.
  Ptr<HwCounter> const tree = hwCounterFactory("counters");
  Tap counters(tree);
  U32 const sourceBefore = tree->accessCount();
  tree->sliceHwCounterIs("Linecard1");
  EXPECT_EQ(tree->accessCount() - sourceBefore, 1U);
  U32 const mirrorBefore = counters.copy->accessCount();
  counters.forge({creationRecord(counters.id, 258, Body().string("Linecard2"), unusedId)});
  EXPECT_EQ(counters.copy->accessCount() - mirrorBefore, 2U);

  Ptr<CounterConfig> const requests = counterConfigFactory("r");
  Tap requestsTap(requests);
  U32 const requestsBefore = requests->accessCount();
  requests->clearCoppCountersRequestTimeIs(1);
  EXPECT_EQ(requests->accessCount() - requestsBefore, 1U);
}

// ---- Records in an explicit input

// A record in an explicit input is answered with what the entity holds of that attribute or key.
// A number that names no enumerator is counted at the answering end, and then answered as any key.
TEST(SliceAndCounterWire, AnAnswerCountsAnUnknownEnumeratorAndSendsWhatTheEntityHolds) {
  {
    Ptr<AclSliceHwStatus> const slice = aclSliceHwStatusFactory("slice");
    slice->pmapTypeIs(mapPdp);
    Tap tap(slice);
    U64 const pdpId = tap.idOf(slice->pmapType(mapPdp));
    ask(tap.sender(), 259, Body().u32(2).u64(unusedId));
    ask(tap.sender(), 261, Body().u32(77).u64(unusedId));
    ask(tap.sender(), 262, Body().u32(9));
    ask(tap.sender(), 263, timeBody(4));
    EXPECT_EQ(tap.near.demuxer().unknownEnums(), 2U);
    EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 259, Body().u32(2), pdpId),
                                   {tap.id, -261, Body().u32(77)},
                                   {tap.id, 262, Body().u32(1)},
                                   {tap.id, 263, timeBody(0)}}));
  }
  {
    Ptr<Shadow> const copies = new Shadow("copies");
    Ptr<SliceStatusBase> const copy = copies->sliceStatusBaseIs("a");
    copy->pmapTypeIs(mapQos);
    Tap tap(copies);
    U64 const copyId = tap.idOf(copy);
    U64 const qosId = tap.idOf(copy->pmapType(mapQos));
    ask(tap.sender(), 258, Body().string("a").u64(unusedId));
    ask(tap.sender(), -258, Body().string("b"));
    ask(adapterAt(tap.near, copy), -258, Body().u32(1));
    ask(adapterAt(tap.near, copy), 258, Body().u32(99).u64(unusedId));
    EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
    EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 258, Body().string("a"), copyId),
                                   {tap.id, -258, Body().string("b")},
                                   creationRecord(copyId, 258, Body().u32(1), qosId),
                                   {copyId, -258, Body().u32(99)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<HwConfig> const requests = hwConfigFactory("r");
    requests->clearHwStatusErrorRequestTimeIs(5);
    Tap tap(requests);
    ask(tap.sender(), 259, timeBody(1));
    ask(tap.sender(), 258, timeBody(1));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, timeBody(5)}, {tap.id, 258, timeBody(0)}}));
    EXPECT_EQ(requests->configVersionUpdateTime(), 0.0);
  }
}

}  // namespace
}  // namespace Testing
