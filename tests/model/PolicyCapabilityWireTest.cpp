// The records of the policy capability record and of the two slice roots: each scalar in the width
// of its type, what a mirror makes of numbers that name no enumerator, of alternative ids and of
// transactions, and what the runtime's calls by attribute id and from a start attribute write.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using namespace Qos;

// ---- Scalars

/// How a scalar travels: a built-in number of a fixed width, whose size is in the header, or a
/// time or an enumeration's number, whose size is not.
enum class Form { flag, u8, u16, u32, seconds, outcome };

struct Scalar {
  char const* name;
  int id;
  Form form;
};

/// The body that carries the `n`th of two distinct values of the form.
Body bodyOf(Form form, int n) {
  switch (form) {
    case Form::flag: return Body().u8(n);
    case Form::u8: return Body().u8(0x5A + n);
    case Form::u16: return Body().u16(0xA55A + n);
    case Form::u32: return Body().u32(0xA55A5AA5 + n);
    case Form::seconds: return timeBody(2.5 + n);
    case Form::outcome: return Body().u32(n);
  }
  return {};
}
/// A handle on that value, of the attribute's own type.
Handle handleFor(Form form, int n) {
  switch (form) {
    case Form::flag: return Kiv::handleOn(n == 1);
    case Form::u8: return Kiv::handleOn(U8(0x5A + n));
    case Form::u16: return Kiv::handleOn(U16(0xA55A + n));
    case Form::u32: return Kiv::handleOn(U32(0xA55A5AA5 + n));
    case Form::seconds: return Kiv::handleOn(2.5 + n);
    case Form::outcome: return Kiv::handleOn(HwProgrammingStatus(n));
  }
  return nullptr;
}
bool fixedWidth(Form form) { return form != Form::seconds && form != Form::outcome; }

/// Each scalar, set by its name, goes in one record of the form that its type gives; the mirror
/// takes a record of that form from the peer, and refuses one a byte short of it.
template <class T>
void expectScalars(std::function<Ptr<T>()> const& make, std::vector<Scalar> const& scalars) {
  for (Scalar const& each : scalars) {
    SCOPED_TRACE(each.name);
    Tap<T> tap(make());
    Handle const source = handleOf(tap.source);
    ASSERT_EQ(source->attributeId(each.name), each.id);
    // A flag goes to what it does not hold and back; the outcome, which starts as a success, to a
    // failure and back; a number to one value and then another.
    int sent = 0;
    int received = 1;
    if (each.form == Form::flag) {
      received = Kiv::valueOf<bool>(apply(source, each.name, Op::get)) ? 1 : 0;
      sent = 1 - received;
    } else if (each.form == Form::outcome) {
      ASSERT_EQ(apply(source, each.name, Op::get)->strRep().view(), "'hwPrgmSuccess'");
    }
    apply(source, each.name, Op::set, nullptr, handleFor(each.form, sent));
    Body const body = bodyOf(each.form, sent);
    Record const expected =
        fixedWidth(each.form) ? fixedRecord(tap.id, each.id, body) : Record{tap.id, each.id, body};
    EXPECT_EQ(tap.sent(), Records{expected});
    EXPECT_EQ(difference(tap.source, tap.copy), "");

    Reaction const heard(tap.copy);
    Body const incoming = bodyOf(each.form, received);
    tap.forge({{tap.id, each.id, incoming, !fixedWidth(each.form),
                fixedWidth(each.form) ? static_cast<U32>(incoming.bytes.size()) : 0U}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_THAT(heard.heard, testing::ElementsAre(each.id));
    apply(source, each.name, Op::set, nullptr, handleFor(each.form, received));
    EXPECT_EQ(difference(tap.source, tap.copy), "");

    Tap<T> shortOne(make());
    Body const cut{incoming.bytes.substr(0, incoming.bytes.size() - 1)};
    shortOne.forge({{shortOne.id, each.id, cut}});
    EXPECT_NE(shortOne.far.error(), "");
    EXPECT_EQ(difference(shortOne.source, shortOne.copy), "");
  }
}

TEST(PolicyCapabilityWire, EachScalarGoesInTheWidthOfItsType) {
  std::vector<Scalar> const scalars{
      {"hwInitialized", 258, Form::flag},
      {"policyQosSupported", 259, Form::flag},
      {"policyQosNumCMapSupported", 261, Form::u16},
      {"ip6AclsSupported", 262, Form::flag},
      {"sharedPolicyMapSupported", 264, Form::flag},
      {"coppSupported", 266, Form::flag},
      {"intfCoppSupported", 267, Form::flag},
      {"coppNumCMapSupported", 269, Form::u8},
      {"coppDynamicClassSupported", 270, Form::flag},
      {"coppPpsSupported", 271, Form::flag},
      {"coppKbpsSupported", 272, Form::flag},
      {"coppOutCounterSupported", 273, Form::flag},
      {"coppDropCounterSupported", 274, Form::flag},
      {"pmapCounterUpdateTime", 275, Form::seconds},
      {"dropActionSupported", 276, Form::flag},
      {"ingressPolicingSupported", 277, Form::flag},
      {"ingressTrTcmPolicingSupported", 278, Form::flag},
      {"policeByteModeSupported", 279, Form::flag},
      {"policePacketModeSupported", 280, Form::flag},
      {"policerInDefaultClassV4V6Supported", 281, Form::flag},
      {"policeByteModeMinRateKbps", 282, Form::u32},
      {"policeByteModeMaxRateKbps", 283, Form::u32},
      {"policeByteModeMinBurstBytes", 284, Form::u32},
      {"policeByteModeMaxBurstBytes", 285, Form::u32},
      {"policePacketModeMinRatePps", 286, Form::u32},
      {"policePacketModeMaxRatePps", 287, Form::u32},
      {"policePacketModeMinBurstPackets", 288, Form::u32},
      {"policePacketModeMaxBurstPackets", 289, Form::u32},
      {"pdpPolicerYellowActionNeeded", 290, Form::flag},
      {"sharedPolicerSupported", 291, Form::flag},
      {"namedSharedPolicerSupported", 292, Form::flag},
      {"policerOnLagSupported", 293, Form::flag},
      {"asyncSupportRequired", 294, Form::flag},
      {"hwStatusReportingSupported", 295, Form::flag},
      {"subIntfPolicyQosSupported", 296, Form::flag},
      {"sviPolicyQosSupported", 297, Form::flag},
      {"vlanMatchInClassMapSupported", 298, Form::flag},
      {"dscpEcnMatchInClassMapSupported", 299, Form::flag},
      {"sviPolicyQosSharingSupported", 300, Form::flag},
      {"sviPolicyQosDefaultSharing", 301, Form::flag},
      {"routedPortSubIntfQosAclSharingSupported", 302, Form::flag},
      {"coppHwStatusReportingSupported", 303, Form::flag},
      {"mplsTrafficClassMatchInClassMapSupported", 304, Form::flag},
  };
  ASSERT_EQ(scalars.size(), 43U);
  expectScalars<AclHwStatus>([] { return aclHwStatusFactory("acl"); }, scalars);
}

TEST(SliceWire, EachScalarGoesAsItsTypeSaysUnderEachRootsOwnIds) {
  expectScalars<SliceHwStatus>([] { return sliceHwStatusFactory("slice"); },
                               {{"hwInitialized", 258, Form::flag},
                                {"dscpToCosRewriteEnabled", 260, Form::flag},
                                {"cosToDscpRewriteEnabled", 261, Form::flag},
                                {"configVersionUpdateTime", 262, Form::seconds},
                                {"status", 264, Form::outcome},
                                {"pmapCounterUpdateTime", 266, Form::seconds}});
  expectScalars<AclSliceHwStatus>([] { return aclSliceHwStatusFactory("slice"); },
                                  {{"hwInitialized", 258, Form::flag},
                                   {"configVersionUpdateTime", 260, Form::seconds},
                                   {"status", 262, Form::outcome},
                                   {"pmapCounterUpdateTime", 263, Form::seconds}});
}

// ---- Input

// The type of the default policy map and the type and rate unit of a CoPP class are taken as they
// come, each number that names no enumerator counted once.
TEST(PolicyCapabilityWire, AnEnumerationNumberOfAChildsArgumentsIsCountedAndKept) {
  struct Case {
    char const* what;
    Record record;
    U64 unknown;
    std::function<bool(AclHwStatus const&)> taken;
  };
  Case const cases[] = {
      {"a policy map of no known type",
       creationRecord(0, 265, Body().string("pdp").u32(9), unusedId), 1,
       [](AclHwStatus const& acl) {
         return acl.defaultPdpPmapCfg() && acl.defaultPdpPmapCfg()->type() == MapType(9);
       }},
      {"a class of no known rate unit",
       creationRecord(0, 268, Body().u32(2).u32(100).u32(10).u32(9).u8(5), unusedId), 1,
       [](AclHwStatus const& acl) {
         Ptr<CoppStaticClass const> const copp = acl.coppStaticClass(cmapCpStaticLacp);
         return copp && copp->defaultRateUnit() == RateUnit(9) && copp->defaultMax() == 100;
       }},
      {"a class of no known type and rate unit",
       creationRecord(0, 268, Body().u32(88).u32(100).u32(10).u32(99).u8(5), unusedId), 2,
       [](AclHwStatus const& acl) { return bool(acl.coppStaticClass(ClassMapCpStaticType(88))); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(aclHwStatusFactory("acl"));
    Record record = each.record;
    record.entity = tap.id;
    tap.forge({record});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), each.unknown);
    EXPECT_TRUE(each.taken(*tap.copy));
  }
}

// An enumeration is open, so the source's map of actions may hold an action that names no
// enumerator: its mirrors keep the entry and count the number, and take it away again when the
// source does. Refused, it would end the link, and every change after it would be lost.
TEST(PolicyCapabilityWire, AnActionThatNamesNoEnumeratorIsMirroredAndTakenAwayAgain) {
  Ptr<AclHwStatus> const source = aclHwStatusFactory("acl");
  Tap tap(source);
  auto const unknown = static_cast<ActionType>(7);
  source->policyQosActionsSupportedIs(unknown, true);
  source->hwInitializedIs(true);
  EXPECT_EQ(tap.sent(),
            (Records{{tap.id, 260, Body().u32(7).u8(1)}, fixedRecord(tap.id, 258, Body().u8(1))}));
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
  EXPECT_TRUE(tap.copy->policyQosActionsSupported(unknown));
  EXPECT_TRUE(tap.copy->hwInitialized());
  // A new mirror's first walk brings it too.
  Tap later(source);
  EXPECT_EQ(later.far.error(), "");
  EXPECT_TRUE(later.copy->policyQosActionsSupported(unknown));

  source->policyQosActionsSupportedDel(unknown);
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -260, Body().u32(7)}}));
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// An alternative-id record takes the first of its ids that is one of the record's children, and
// passes over the id of the map of actions. A length for the arguments skips what follows them.
TEST(PolicyCapabilityWire, AnAlternativeIdRecordTakesOnlyAChildsIdAndMaySkipPastTheArguments) {
  Ptr<AclHwStatus> const source = aclHwStatusFactory("acl");
  source->policyQosActionsSupportedIs(actionSetDrop, true);
  Ptr<NamedPolicerStatus> const gold = source->defaultNamedPolicerStatusIs("gold");
  Ptr<CoppStaticClass> const lacp =
      source->coppStaticClassIs(cmapCpStaticLacp, 100, 10, rateUnitKbps, 5);
  Tap tap(source);
  Reaction const heard(tap.copy);
  tap.forge({{tap.id, 144,
              Body().u16(16).u16(0).u32(300).u32(260).u32(263).u32(0).string("np").u64(unusedId)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->defaultNamedPolicerStatus("np"));

  // The list ends after the ids; the arguments end four bytes after the child's own, and the
  // child's entity id comes after those: a record for that id reaches the child.
  Body const arguments = Body().u32(2).u32(100).u32(10).u32(2).u8(5);
  U64 const goldId = tap.idOf(gold);
  tap.forge({{tap.id, 144,
              Body()
                  .u16(8)
                  .u16(33)
                  .u32(268)
                  .u32(0)
                  .raw(arguments.bytes)
                  .u32(0xFFFFFFFF)
                  .u64(tap.idOf(lacp))},
             {tap.id, 144, Body().u16(8).u16(24).u32(263).u32(0).string("gold").u32(7).u64(goldId)},
             fixedRecord(goldId, 258, Body().u8(1))});
  EXPECT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->coppStaticClass(cmapCpStaticLacp));
  EXPECT_EQ(tap.copy->coppStaticClass(cmapCpStaticLacp)->defaultMax(), 100U);
  ASSERT_TRUE(tap.copy->defaultNamedPolicerStatus("gold"));
  EXPECT_TRUE(tap.copy->defaultNamedPolicerStatus("gold")->shared());

  // A deletion takes no U32 after its id, and needs no body.
  tap.forge({{tap.id, 144,
              Body().u16(12).u16(0).u32(300).u32(265).u32(0).string("pdp").u32(2).u64(unusedId)},
             {tap.id, -144, Body().u16(12).u16(0).u32(-260).u32(-265)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->defaultPdpPmapCfg());
  EXPECT_TRUE(tap.copy->policyQosActionsSupported(actionSetDrop));

  // Without a child's id, the record is one of an attribute that is not here.
  tap.forge({{tap.id, 144, Body().u16(12).u16(0).u32(300).u32(260).u32(0).u32(5).u8(0)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  EXPECT_TRUE(tap.copy->policyQosActionsSupported(actionSetDrop));
  EXPECT_THAT(heard.heard, testing::ElementsAre(263, 265, 265));
}

// A transaction keeps of the map of actions what the peer sent again, whether it changed or not;
// an abort changes nothing. The default policy map is never removed by a transaction. Each slice
// root runs transactions on its own ids of its collections only.
TEST(PolicyCapabilityWire, ATransactionKeepsWhatThePeerSentAgainInEachCollectionByItsOwnId) {
  {
    Ptr<AclHwStatus> const source = aclHwStatusFactory("acl");
    for (auto const action : {actionSetCos, actionSetTc, actionSetDrop}) {
      source->policyQosActionsSupportedIs(action, true);
    }
    source->defaultPdpPmapCfgIs("pdp", mapPdp);
    Tap tap(source);
    tap.forge({markerRecord(tap.id, 260, Marker::open),
               {tap.id, 260, Body().u32(4).u8(1)},
               {tap.id, 260, Body().u32(5).u8(0)},
               markerRecord(tap.id, 260, Marker::abort),
               markerRecord(tap.id, 260, Marker::close),
               markerRecord(tap.id, 265, Marker::open),
               markerRecord(tap.id, 265, Marker::close)});
    EXPECT_EQ(tap.far.error(), "");
    std::vector<std::pair<ActionType, bool>> entries;
    for (auto const& entry : tap.copy->policyQosActionsSupported()) {
      entries.emplace_back(entry.key, entry.value);
    }
    EXPECT_THAT(entries, testing::UnorderedElementsAre(std::pair(actionSetTc, true),
                                                       std::pair(actionSetDrop, false)));
    EXPECT_TRUE(tap.copy->defaultPdpPmapCfg());
  }
  auto const closed = [](auto tap, int attribute) {
    tap.forge({markerRecord(tap.id, attribute, Marker::open),
               markerRecord(tap.id, attribute, Marker::close)});
    EXPECT_EQ(tap.far.error(), "");
    return difference(tap.source, tap.copy);
  };
  auto const aclSlice = [] {
    Ptr<AclSliceHwStatus> const slice = aclSliceHwStatusFactory("slice");
    slice->hwProgrammingVersionAndStatusIs(ecn);
    slice->pmapTypeIs(mapQos);
    return Tap(slice);
  };
  EXPECT_EQ(closed(aclSlice(), 263), "");
  EXPECT_EQ(closed(aclSlice(), 261), "/hwProgrammingVersionAndStatus: 1 entries against 0");
  EXPECT_EQ(closed(aclSlice(), 259), "/pmapType: 1 entries against 0");
  auto const slice = [] {
    Ptr<SliceHwStatus> const root = sliceHwStatusFactory("slice");
    root->hwProgrammingVersionAndStatusIs(ecn);
    root->hwGuaranteedBwIs("Ethernet1");
    return Tap(root);
  };
  EXPECT_EQ(closed(slice(), 261), "");
  EXPECT_EQ(closed(slice(), 263), "/hwProgrammingVersionAndStatus: 1 entries against 0");
  EXPECT_EQ(closed(slice(), 265), "/hwGuaranteedBw: 1 entries against 0");
}

// A record handed in with an input of its own is answered with what the source holds there: a
// value, an entry or its removal, a child's creation or its removal.
TEST(PolicyCapabilityWire, ARecordInAnExplicitInputIsAnsweredWithWhatTheSourceHolds) {
  Ptr<AclHwStatus> const source = aclHwStatusFactory("acl");
  source->sviPolicyQosSupportedIs(true);
  source->policyQosNumCMapSupportedIs(12);
  source->policyQosActionsSupportedIs(actionSetDrop, false);
  Ptr<NamedPolicerStatus> const gold = source->defaultNamedPolicerStatusIs("gold");
  Tap tap(source);
  ask(tap.sender(), 297, Body().u8(0));
  ask(tap.sender(), 261, Body().u16(7));
  ask(tap.sender(), 275, timeBody(4.0));
  ask(tap.sender(), 260, Body().u32(5).u8(1));
  ask(tap.sender(), -260, Body().u32(4));
  ask(tap.sender(), -263, Body().string("gold"));
  ask(tap.sender(), 263, Body().string("silver").u64(unusedId));
  ask(tap.sender(), 265, Body().string("pdp").u32(2).u64(unusedId));
  ask(tap.sender(), -268, Body().u32(2));
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 297, Body().u8(1)),
                                 fixedRecord(tap.id, 261, Body().u16(12)),
                                 {tap.id, 275, timeBody(0.0)},
                                 {tap.id, 260, Body().u32(5).u8(0)},
                                 {tap.id, -260, Body().u32(4)},
                                 creationRecord(tap.id, 263, Body().string("gold"), tap.idOf(gold)),
                                 {tap.id, -263, Body().string("silver")},
                                 fixedRecord(tap.id, -265),
                                 {tap.id, -268, Body().u32(2)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Output that the runtime asks for

// The runtime runs a writer by its attribute's id; a collection's writer answers to its negated id
// too, and a scalar's to its own alone.
TEST(PolicyCapabilityWire, TheRuntimeRunsAWriterByItsAttributesId) {
  Tap acl(aclHwStatusFactory("acl"));
  Kiv::Name gold("gold");
  ActionType drop = actionSetDrop;
  acl.sender().doNotification(-263, &gold);
  acl.sender().doNotification(-258, nullptr);
  acl.sender().doNotification(-261, nullptr);
  acl.sender().doNotification(257, nullptr);
  acl.sender().doNotification(305, nullptr);
  acl.sender().doNotification(-260, &drop);
  acl.sender().doNotification(265, nullptr);
  acl.sender().doNotification(283, nullptr);
  EXPECT_EQ(acl.sent(), (Records{{acl.id, -263, Body().string("gold")},
                                 {acl.id, -260, Body().u32(5)},
                                 fixedRecord(acl.id, -265),
                                 fixedRecord(acl.id, 283, Body().u32(200000000))}));

  Tap slice(sliceHwStatusFactory("slice"));
  FeatureName feature = ecn;
  MapType type = mapQos;
  Ovrix::IntfId port("Ethernet1");
  slice.sender().doNotification(264, nullptr);
  slice.sender().doNotification(-263, &feature);
  slice.sender().doNotification(-258, nullptr);
  slice.sender().doNotification(257, nullptr);
  slice.sender().doNotification(267, nullptr);
  slice.sender().doNotification(-264, nullptr);
  slice.sender().doNotification(-259, &type);
  slice.sender().doNotification(-265, &port);
  EXPECT_EQ(slice.sent(), (Records{{slice.id, 264, Body().u32(1)},
                                   {slice.id, -263, Body().u32(3)},
                                   {slice.id, -259, Body().u32(1)},
                                   {slice.id, -265, ethernetBytes(1)}}));

  Tap aclSlice(aclSliceHwStatusFactory("slice"));
  aclSlice.sender().doNotification(263, nullptr);
  aclSlice.sender().doNotification(-261, &feature);
  aclSlice.sender().doNotification(264, nullptr);
  aclSlice.sender().doNotification(-263, &feature);
  EXPECT_EQ(aclSlice.sent(),
            (Records{{aclSlice.id, 263, timeBody(0.0)}, {aclSlice.id, -261, Body().u32(3)}}));
}

// A FlowOut owes each scalar and single child from its start on, and each collection before it
// counts as sent whole. The one that a waiting change makes owes that change alone.
TEST(PolicyCapabilityWire, ANewFlowOutOwesWhatLiesFromItsStartOn) {
  Tap acl(aclHwStatusFactory("acl"));
  for (Kiv::AttributeId const start : {258, 265, 269, 304, 305, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const made = dynamicPtrCast<AclHwStatus::KivNboAttrLogSa::FlowOut>(
        acl.sender().flowOutIs(nullptr, {}, false, start));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kivIsHwInitializedDirty(), start <= 258);
    EXPECT_EQ(made->kivPolicyQosActionsSupportedHasSynced(), start > 260);
    EXPECT_EQ(made->kivIsSharedPolicyMapSupportedDirty(), start <= 264);
    EXPECT_EQ(made->kivDefaultNamedPolicerStatusHasSynced(), start > 263);
    EXPECT_EQ(made->kivIsDefaultPdpPmapCfgDirty(), start <= 265);
    EXPECT_EQ(made->kivCoppStaticClassHasSynced(), start > 268);
    EXPECT_EQ(made->kivIsCoppNumCMapSupportedDirty(), start <= 269);
    EXPECT_EQ(made->kivIsPolicePacketModeMaxBurstPacketsDirty(), start <= 289);
    EXPECT_EQ(made->kivIsMplsTrafficClassMatchInClassMapSupportedDirty(), start <= 304);
    EXPECT_EQ(made->hasDirtyAttributes(), start <= 304);
  }

  Tap slice(sliceHwStatusFactory("slice"));
  for (Kiv::AttributeId const start : {259, 263, 267}) {
    SCOPED_TRACE(start);
    auto const made = dynamicPtrCast<SliceHwStatus::KivNboAttrLogSa::FlowOut>(
        slice.sender().flowOutIs(nullptr, {}, false, start));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->kivIsHwInitializedDirty());
    EXPECT_EQ(made->kivPmapTypeHasSynced(), start > 259);
    EXPECT_EQ(made->kivIsConfigVersionUpdateTimeDirty(), start <= 262);
    EXPECT_EQ(made->kivHwProgrammingVersionAndStatusHasSynced(), start > 263);
    EXPECT_EQ(made->kivIsStatusDirty(), start <= 264);
    EXPECT_EQ(made->kivHwGuaranteedBwHasSynced(), start > 265);
    EXPECT_EQ(made->kivIsPmapCounterUpdateTimeDirty(), start <= 266);
    EXPECT_EQ(made->hasDirtyAttributes(), start <= 266);
  }

  Tap waits(sliceHwStatusFactory("slice"));
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(waits.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    waits.source->hwInitializedIs(true);
  }
  SliceHwStatus::KivNboAttrLogSa::FlowOut const* const pending = waits.sender().flowOut();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->attrId(), 258);
  EXPECT_TRUE(pending->kivIsHwInitializedDirty());
  EXPECT_FALSE(pending->kivIsStatusDirty());
  EXPECT_TRUE(pending->kivPmapTypeHasSynced());
  EXPECT_TRUE(pending->kivHwProgrammingVersionAndStatusHasSynced());
  EXPECT_TRUE(pending->kivHwGuaranteedBwHasSynced());

  // A flow-out from past the last attribute answers the aborts and sends nothing else; one from
  // the first sends what waits.
  waits.sender().flowOut()->pendingAbortIs(263);
  EXPECT_EQ(waits.sender().handleAttrFlowOut(267), 0);
  EXPECT_EQ(moveWritten(waits, waits.id), Records{markerRecord(waits.id, 263, Marker::abort)});
  EXPECT_TRUE(waits.sender().flowOut()->kivIsHwInitializedDirty());
  EXPECT_EQ(waits.sent(), Records{fixedRecord(waits.id, 258, Body().u8(1))});
  EXPECT_EQ(difference(waits.source, waits.copy), "");
}

// Each slice root, sent without a parent, names its own type and its name.
TEST(SliceWire, AnOrphanRecordNamesEachRootsOwnType) {
  auto const expect = [](auto tap, char const* type) {
    SCOPED_TRACE(type);
    tap.sender().doSerializeOrphan();
    EXPECT_EQ(tap.sent().at(0), orphanRecord({type}, Body().string("Linecard3"), tap.id));
  };
  expect(Tap(sliceHwStatusFactory("Linecard3")), "Qos::SliceHwStatus");
  expect(Tap(aclSliceHwStatusFactory("Linecard3")), "Qos::AclSliceHwStatus");
}

}  // namespace
}  // namespace Testing
