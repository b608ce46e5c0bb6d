// The published status on the log where each type has its own say: what a new flow-out owes, what
// an explicit input is answered with, where a flow-out on a full log resumes, how a mirror takes
// the records of an interface and of its queues, and how the containers of policy maps and class
// maps take a creation record for a key that they hold.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::AttributeId;
using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;
using testing::IsEmpty;

Body const ethernet1 = ethernetBytes(1);

Ptr<Qos::IntfStatus> interfaceStatus() {
  return new Qos::IntfStatus(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
}

/// With the arguments whose bytes are `queueArgumentBytes(id)`.
Ptr<Qos::TxQueueStatus> addQueueStatus(Qos::IntfStatus& intf, Kiv::U8 id) {
  return intf.txQueueStatusIs(multicastQueue(id), Qos::priorityStrict, 40,
                              {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
}

Ptr<Qos::TxQueueStatus> queueStatus() {
  return Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                   {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
}

/// The four constants of a queue's threshold record.
Body thresholds(U32 min, U32 max, U32 unit, Kiv::U8 droprate) {
  return Body().u32(min).u32(max).u32(unit).u8(droprate);
}

/// The ids of the attributes that are marked.
std::vector<AttributeId> marked(std::initializer_list<std::pair<AttributeId, bool>> marks) {
  std::vector<AttributeId> ids;
  for (auto const& [id, mark] : marks) {
    if (mark) ids.push_back(id);
  }
  return ids;
}

// ---- Alternative ids

// A record that offers alternative ids and whose list holds none is one of an attribute that the
// entity does not have, after the 4 bytes that follow, and the records after it are taken as ever.
TEST(StatusLogInput, AnAlternativeIdRecordThatOffersNoIdIsPassedOver) {
  Record const wrapper{0, 144, Body().u16(4).u16(0).u32(0)};
  {
    Tap tap(Ptr<Qos::PolicyMapTypeStatus>(new Qos::PolicyMapTypeStatus("m", Qos::mapQos)));
    U64 const unknown = tap.far.demuxer().unknownAttributes();
    Record offered = wrapper;
    offered.entity = tap.id;
    tap.forge({offered, creationRecord(tap.id, 259, Body().string("a"), unusedId)});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->pmap("a"));
    EXPECT_EQ(tap.far.demuxer().unknownAttributes() - unknown, 1U);
  }
  {
    Tap tap(interfaceStatus());
    U64 const unknown = tap.far.demuxer().unknownAttributes();
    Record offered = wrapper;
    offered.entity = tap.id;
    tap.forge({offered, creationRecord(tap.id, 265, queueArgumentBytes(3), unusedId)});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->txQueueStatus(multicastQueue(3)));
    EXPECT_EQ(tap.far.demuxer().unknownAttributes() - unknown, 1U);
  }
}

// ---- What a new flow-out owes

// A new flow-out owes each attribute from its start on, and no settable argument of the
// constructor, which travels in the creation record; a collection is owed whole.
TEST(StatusLogFlowOut, ANewFlowOutOwesWhatLiesFromItsStartOnButTheConstructorsArguments) {
  using FlowOut = Kiv::NboAttrLog::FlowOut;
  struct Case {
    char const* what;
    std::function<Ptr<Kiv::Entity>()> make;
    /// Those that a flow-out from the first attribute owes.
    std::vector<AttributeId> owedFromTheStart;
    std::function<std::vector<AttributeId>(FlowOut const&)> owed;
  };
  Case const cases[] = {
      {"interface",
       [] { return Ptr<Kiv::Entity>(interfaceStatus()); },
       {262, 263, 264, 265},
       [](FlowOut const& made) {
         auto const& f = dynamic_cast<Qos::IntfStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{259, f.kivIsTrustModeDirty()},
                        {260, f.kivIsDefaultCosDirty()},
                        {261, f.kivIsDefaultDscpDirty()},
                        {262, f.kivIsShapeRateDirty()},
                        {263, f.kivIsPfcPortStatusDirty()},
                        {264, f.kivIsFabricPfcDlbDirty()},
                        {265, !f.kivTxQueueStatusHasSynced()}});
       }},
      {"queue",
       [] { return Ptr<Kiv::Entity>(queueStatus()); },
       {262, 263, 264, 266, 267},
       [](FlowOut const& made) {
         auto const& f = dynamic_cast<Qos::TxQueueStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{259, f.kivIsPriorityDirty()},
                        {260, f.kivIsBandwidthDirty()},
                        {261, f.kivIsShapeRateDirty()},
                        {262, f.kivIsEcnStatusDirty()},
                        {263, f.kivIsNonEctStatusDirty()},
                        {264, f.kivIsWredStatusDirty()},
                        {265, f.kivIsGuaranteedBwDirty()},
                        {266, f.kivIsDelayEcnEnabledDirty()},
                        {267, f.kivIsEcnDelayThresholdDirty()}});
       }},
      {"binding",
       [] {
         return Ptr<Kiv::Entity>(new Qos::ServicePolicyStatus({Qos::mapQos, Qos::input, "sp"}));
       },
       {259, 260, 261},
       [](FlowOut const& made) {
         auto const& f =
             dynamic_cast<Qos::ServicePolicyStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{259, !f.kivIntfIdsHasSynced()},
                        {260, f.kivIsInputVersionDirty()},
                        {261, f.kivIsVersionDirty()}});
       }},
      {"named policer",
       [] { return Ptr<Kiv::Entity>(new Qos::NamedPolicerStatus("np")); },
       {258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268},
       [](FlowOut const& made) {
         auto const& f =
             dynamic_cast<Qos::NamedPolicerStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{258, f.kivIsSharedDirty()},
                        {259, f.kivIsCirDirty()},
                        {260, f.kivIsBcDirty()},
                        {261, f.kivIsPirDirty()},
                        {262, f.kivIsBeDirty()},
                        {263, f.kivIsCirUnitDirty()},
                        {264, f.kivIsBcUnitDirty()},
                        {265, f.kivIsPirUnitDirty()},
                        {266, f.kivIsBeUnitDirty()},
                        {267, f.kivIsVersionDirty()},
                        {268, f.kivIsParamChangeVersionDirty()}});
       }},
      {"policy maps",
       [] { return Ptr<Kiv::Entity>(new Qos::PolicyMapTypeStatus("m", Qos::mapQos)); },
       {259},
       [](FlowOut const& made) {
         auto const& f =
             dynamic_cast<Qos::PolicyMapTypeStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{259, !f.kivPmapHasSynced()}});
       }},
      {"class maps",
       [] { return Ptr<Kiv::Entity>(new Qos::ClassMapTypeStatus("c", Qos::mapQos)); },
       {259},
       [](FlowOut const& made) {
         auto const& f =
             dynamic_cast<Qos::ClassMapTypeStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{259, !f.kivCmapHasSynced()}});
       }},
      {"class map",
       [] { return Ptr<Kiv::Entity>(new Qos::ClassMapStatus("cm")); },
       {258, 259},
       [](FlowOut const& made) {
         auto const& f = dynamic_cast<Qos::ClassMapStatus::KivNboAttrLogSa::FlowOut const&>(made);
         return marked({{258, f.kivIsTypeDirty()}, {259, f.kivIsVersionDirty()}});
       }},
  };
  for (Case const& each : cases) {
    Tap tap(each.make());
    Kiv::StreamAdapter& sender = adapterAt(tap.near, tap.source);
    for (AttributeId const start :
         {0, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 0x7FFFFFFF}) {
      SCOPED_TRACE(testing::Message() << each.what << " from " << start);
      std::vector<AttributeId> expected;
      for (AttributeId const id : each.owedFromTheStart) {
        if (id >= start) expected.push_back(id);
      }
      Ptr<FlowOut> const made = sender.flowOutIs(nullptr, {}, false, start);
      ASSERT_TRUE(made);
      EXPECT_EQ(each.owed(*made), expected);
      EXPECT_EQ(made->hasDirtyAttributes(), !expected.empty());
    }
  }
}

// ---- Resuming on a full log

// On a log that one record fills, each call sends what it can and tells where to go on: an
// interface asks before each attribute, and a binding's versions follow its interfaces even when
// the pass over them ends on a full log.
TEST(StatusLogFlowOut, AFlowOutOnAFullLogResumesWhereItStopped) {
  Ptr<Qos::IntfStatus> const intf = interfaceStatus();
  intf->fabricPfcDlbIs(3);
  intf->pfcPortStatusIs("pfc", true);
  addQueueStatus(*intf, 3);
  addQueueStatus(*intf, 4);
  Tap<Qos::IntfStatus> onInterface(intf, Wire::smallest);
  expectFlowOutSteps(onInterface, {{263, {"262"}},
                                   {264, {"263"}},
                                   {265, {"264"}},
                                   {265, {"open 265", "265"}},
                                   {0, {"265", "close 265"}}});

  for (int const bound : {1, 2}) {
    SCOPED_TRACE(bound);
    Ptr<Qos::ServicePolicyStatus> const binding =
        new Qos::ServicePolicyStatus({Qos::mapQos, Qos::input, "sp"});
    for (int port = 1; port <= bound; ++port) {
      binding->intfIdsIs({Ovrix::IntfId("Ethernet" + std::to_string(port)), Ovrix::IntfId()}, true);
    }
    binding->inputVersionIs(3);
    binding->versionIs(4);
    Tap<Qos::ServicePolicyStatus> onBinding(binding, Wire::smallest);
    if (bound == 1) {
      expectFlowOutSteps(onBinding,
                         {{260, {"open 259", "259", "close 259"}}, {261, {"260"}}, {0, {"261"}}});
    } else {
      expectFlowOutSteps(
          onBinding,
          {{259, {"open 259", "259"}}, {260, {"259", "close 259"}}, {261, {"260"}}, {0, {"261"}}});
    }
  }
}

// ---- Answers to an explicit input

// A record in an explicit input is read and answered with what the source holds: nothing for a
// settable argument of the constructor, which travels in the creation record; for a child, its
// creation record, or its deletion where the source holds none.
TEST(StatusLogInput, AnExplicitInputIsAnsweredWithWhatTheSourceHolds) {
  {
    Ptr<Qos::IntfStatus> const source = interfaceStatus();
    source->shapeRateIs({7000, Qos::shapeRatePps});
    source->fabricPfcDlbIs(3);
    Ptr<Qos::TxQueueStatus> const queue = addQueueStatus(*source, 3);
    Tap tap(source);
    ask(tap.sender(), 259, Body().u32(2));
    ask(tap.sender(), 260, Body().u8(2));
    ask(tap.sender(), 261, Body().u8(2));
    EXPECT_EQ(tap.sent(), Records{});
    ask(tap.sender(), 262, Body().u32(1).u32(0));
    ask(tap.sender(), 264, Body().u8(9));
    ask(tap.sender(), 263, Body().string("pfc").u8(1).u64(unusedId));
    ask(tap.sender(), 265, queueArgumentBytes(5).u64(unusedId));
    ask(tap.sender(), -265, queueKeyBytes(3));
    EXPECT_EQ(tap.sent(),
              (Records{{tap.id, 262, Body().u32(7000).u32(1)},
                       fixedRecord(tap.id, 264, Body().u8(3)),
                       fixedRecord(tap.id, -263),
                       {tap.id, -265, queueKeyBytes(5)},
                       creationRecord(tap.id, 265, queueArgumentBytes(3), tap.idOf(queue))}));
    EXPECT_EQ(source->trustMode(), Qos::dscp);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<Qos::TxQueueStatus> const source = queueStatus();
    Ptr<Qos::EcnWredStatus> const ecn = source->ecnStatusIs(10, 20, Qos::segments, 30);
    source->delayEcnEnabledIs(true);
    Tap tap(source);
    ask(tap.sender(), 259, Body().u32(0));
    ask(tap.sender(), 260, Body().u8(2));
    ask(tap.sender(), 261, Body().u32(1).u32(0));
    ask(tap.sender(), 265, Body().u32(1).u32(2));
    EXPECT_EQ(tap.sent(), Records{});
    ask(tap.sender(), 266, Body().u8(0));
    ask(tap.sender(), 262, thresholds(1, 2, 0, 3).u64(unusedId));
    ask(tap.sender(), -263, Body());
    EXPECT_EQ(tap.sent(),
              (Records{fixedRecord(tap.id, 266, Body().u8(1)),
                       creationRecord(tap.id, 262, thresholds(10, 20, 3, 30), tap.idOf(ecn)),
                       fixedRecord(tap.id, -263)}));
    EXPECT_EQ(source->priority(), Qos::priorityStrict);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  // The containers answer a name as they hold it, whichever way the record asks.
  auto const containers = [](auto source, auto child) {
    Tap tap(source);
    U64 const held = tap.idOf(child);
    ask(tap.sender(), 259, Body().string("a").u64(unusedId));
    ask(tap.sender(), 259, Body().string("x").u64(unusedId));
    ask(tap.sender(), -259, Body().string("a"));
    ask(tap.sender(), -259, Body().string("y"));
    EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 259, Body().string("a"), held),
                                   {tap.id, -259, Body().string("x")},
                                   creationRecord(tap.id, 259, Body().string("a"), held),
                                   {tap.id, -259, Body().string("y")}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  };
  Ptr<Qos::PolicyMapTypeStatus> const policies = new Qos::PolicyMapTypeStatus("m", Qos::mapQos);
  containers(policies, policies->pmapIs("a"));
  Ptr<Qos::ClassMapTypeStatus> const classes = new Qos::ClassMapTypeStatus("c", Qos::mapQos);
  containers(classes, classes->cmapIs("a"));
}

// ---- What the mirror of an interface and of its queues takes

TEST(StatusLogInput, AnInterfaceAndItsQueuesCheckEachValueByItsOwnType) {
  using Qos::IntfStatus;
  using Qos::TxQueueStatus;
  struct Case {
    char const* what;
    std::function<Ptr<Kiv::Entity>()> make;
    std::function<Record(U64)> record;
    /// Empty if the record is taken.
    char const* error;
    /// Numbers that are no enumerator, counted and kept.
    U64 unknown;
    std::function<bool(Kiv::Entity const&)> taken = nullptr;
  };
  auto const intf = [] { return Ptr<Kiv::Entity>(interfaceStatus()); };
  auto const queue = [] { return Ptr<Kiv::Entity>(queueStatus()); };
  auto const onIntf = [](auto test) {
    return [test](Kiv::Entity const& each) { return test(dynamic_cast<IntfStatus const&>(each)); };
  };
  auto const onQueue = [](auto test) {
    return
        [test](Kiv::Entity const& each) { return test(dynamic_cast<TxQueueStatus const&>(each)); };
  };
  char const* const cos = "Cos::value < Cos::min or > Cos::invalid not allowed";
  char const* const percent = "Percent::value < Percent::min or > Percent::invalid not allowed";
  Case const cases[] = {
      {"trust mode 9", intf,
       [](U64 id) {
         return Record{id, 259, Body().u32(9)};
       },
       "", 1, onIntf([](IntfStatus const& e) { return e.trustMode() == Qos::TrustMode(9); })},
      {"default CoS 8", intf,
       [](U64 id) {
         return Record{id, 260, Body().u8(8)};
       },
       "", 0, onIntf([](IntfStatus const& e) { return e.defaultCos().value() == 8; })},
      {"default CoS 9", intf,
       [](U64 id) {
         return Record{id, 260, Body().u8(9)};
       },
       cos, 0},
      {"default DSCP 65", intf,
       [](U64 id) {
         return Record{id, 261, Body().u8(65)};
       },
       "Dscp::value < Dscp::min or > Dscp::invalid not allowed", 0},
      {"shape rate of unit 2", intf,
       [](U64 id) {
         return Record{id, 262, Body().u32(10).u32(2)};
       },
       "ShapeRateUnit", 0},
      {"a queue of priority 7", intf,
       [](U64 id) {
         Body const arguments = queueKeyBytes(3).u32(7).u8(40).u32(5000).u32(1).u32(70).u32(2);
         return creationRecord(id, 265, arguments, unusedId);
       },
       "", 1, onIntf([](IntfStatus const& e) {
         Ptr<TxQueueStatus const> const made = e.txQueueStatus(multicastQueue(3));
         return made && made->priority() == Qos::TxQueuePriority(7);
       })},
      {"a queue of bandwidth 0", intf,
       [](U64 id) {
         Body const arguments = queueKeyBytes(3).u32(1).u8(0).u32(5000).u32(1).u32(70).u32(2);
         return creationRecord(id, 265, arguments, unusedId);
       },
       percent, 0},
      // A sender may append fields to a child's arguments, which the record's second length skips.
      {"a queue among alternative ids", intf,
       [](U64 id) {
         Body const arguments = queueArgumentBytes(3);
         U32 const idsEnd = 12;
         U32 const entityIdAt = idsEnd + 4 + arguments.bytes.size() + 3;
         return Record{id, 144,
                       Body()
                           .u16(idsEnd)
                           .u16(entityIdAt)
                           .u32(300)
                           .u32(265)
                           .u32(99)
                           .raw(arguments.bytes)
                           .raw("new")
                           .u64(unusedId)};
       },
       "", 0, onIntf([](IntfStatus const& e) { return bool(e.txQueueStatus(multicastQueue(3))); })},
      {"queue priority 7", queue,
       [](U64 id) {
         return Record{id, 259, Body().u32(7)};
       },
       "", 1,
       onQueue([](TxQueueStatus const& e) { return e.priority() == Qos::TxQueuePriority(7); })},
      {"queue bandwidth 101", queue,
       [](U64 id) {
         return Record{id, 260, Body().u8(101)};
       },
       "", 0, onQueue([](TxQueueStatus const& e) { return e.bandwidth().value() == 101; })},
      {"queue bandwidth 0", queue,
       [](U64 id) {
         return Record{id, 260, Body().u8(0)};
       },
       percent, 0},
      {"WRED thresholds of unit 9", queue,
       [](U64 id) { return creationRecord(id, 264, thresholds(1, 2, 9, 3), unusedId); }, "", 1,
       onQueue([](TxQueueStatus const& e) {
         return e.wredStatus() && e.wredStatus()->unit() == Qos::QueueThresholdUnit(9);
       })},
      {"ECN thresholds of drop rate 0", queue,
       [](U64 id) { return creationRecord(id, 262, thresholds(1, 2, 3, 0), unusedId); }, percent,
       0},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(each.make());
    tap.forge({each.record(tap.id)});
    expectMirrorMade(tap, each.error, each.unknown, each.taken);
  }
}

// A threshold record with the constants of the one that the queue holds keeps it; with others it
// replaces it.
TEST(StatusLogInput, AQueueKeepsAThresholdRecordWithTheSameConstants) {
  Ptr<Qos::TxQueueStatus> const source = queueStatus();
  Ptr<Qos::EcnWredStatus> const nonEct = source->nonEctStatusIs(10, 20, Qos::segments, 30);
  Tap tap(source);
  Ptr<Qos::EcnWredStatus> const held = tap.copy->nonEctStatus();
  Reaction const observer(tap.copy);
  tap.forge({creationRecord(tap.id, 263, thresholds(10, 20, 3, 30), tap.idOf(nonEct))});
  EXPECT_EQ(tap.copy->nonEctStatus(), held);
  EXPECT_THAT(observer.heard, IsEmpty());
  tap.forge({creationRecord(tap.id, 263, thresholds(11, 20, 3, 30), unusedId),
             {unusedId, 262, Body().u32(5)}});
  EXPECT_EQ(tap.far.error(), "");
  ASSERT_NE(tap.copy->nonEctStatus(), held);
  EXPECT_EQ(tap.copy->nonEctStatus()->minThd().value(), 11U);
  EXPECT_EQ(tap.copy->nonEctStatus()->weight(), Qos::Weight(5));
  EXPECT_THAT(observer.heard, ElementsAre(263));
}

// ---- Transactions

// A close removes the policy maps that the pass did not confirm in the order of their names.
TEST(StatusLogInput, ACloseRemovesPolicyMapsInTheOrderOfTheirNames) {
  Ptr<Qos::PolicyMapTypeStatus> const source = new Qos::PolicyMapTypeStatus("m", Qos::mapQos);
  for (char const* name : {"d", "b", "a", "c"}) source->pmapIs(name);
  Tap tap(source);
  struct Names : Qos::PolicyMapTypeStatus::NotifieeConst {
    explicit Names(Ptr<Qos::PolicyMapTypeStatus> const& maps) {
      isWeakReferenceIs(true);
      notifierIs(maps);
      isRegisteredNotifieeIs(true);
    }
    void onPmap(Kiv::Name name) override { heard.emplace_back(name.view()); }
    std::vector<std::string> heard;
  } const names(tap.copy);
  tap.forge({markerRecord(tap.id, 259, Marker::open),
             creationRecord(tap.id, 259, Body().string("b"), tap.idOf(source->pmap("b"))),
             markerRecord(tap.id, 259, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_THAT(names.heard, ElementsAre("a", "c", "d"));
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
}

// Each pass over a collection reads it at its start and at its end, and the writer looks up the
// child whose removal it hears; a close that removed one passes once more. A marker on a single
// child reads it, and reads it again where it is there.
TEST(StatusLogInput, EachPassOfATransactionCountsTheReadsOfTheStatus) {
  Ptr<Qos::PolicyMapTypeStatus> const policies = new Qos::PolicyMapTypeStatus("m", Qos::mapQos);
  policies->pmapIs("a");
  Ptr<Qos::ClassMapTypeStatus> const classes = new Qos::ClassMapTypeStatus("c", Qos::mapQos);
  classes->cmapIs("a");
  Ptr<Qos::PolicyMapStatus> const policy = new Qos::PolicyMapStatus("pm");
  policy->cmapCountersIs("a");
  Ptr<Qos::IntfStatus> const queues = interfaceStatus();
  addQueueStatus(*queues, 3);
  Ptr<Qos::IntfStatus> const pfc = interfaceStatus();
  pfc->pfcPortStatusIs("pfc", true);
  Ptr<Qos::TxQueueStatus> const ecn = queueStatus();
  ecn->ecnStatusIs(1, 2, Qos::segments, 3);
  PassReads const cases[] = {
      {"policy maps", policies, 259, 2, 5},
      {"class maps", classes, 259, 2, 5},
      {"class counters", policy, 259, 2, 5},
      {"queues", queues, 265, 2, 5},
      {"PFC", pfc, 263, 2, 2},
      {"ECN thresholds", ecn, 262, 2, 2},
  };
  for (PassReads const& each : cases) expectPassReads(each);
}

// ---- Output

TEST(StatusLogOutput, ClosingAnInterfaceSendsItsThreeTrustSettingsOnce) {
  Tap tap(interfaceStatus());
  tap.source->doClose();
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, Body().u32(3)},
                                 {tap.id, 260, Body().u8(8)},
                                 {tap.id, 261, Body().u8(64)}}));
  tap.source->doClose();
  EXPECT_EQ(tap.sent(), Records{});
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The first walk of an interface or of a queue: the orphan record holds the constructor's
// arguments, and what follows holds the rest, an absent single child as its deletion and the
// queues between markers, and no argument again.
TEST(StatusLogOutput, AFirstWalkOwesWhatTheOrphanRecordDoesNotHold) {
  for (bool const children : {false, true}) {
    SCOPED_TRACE(children ? "with children" : "without children");
    Ptr<Qos::IntfStatus> const intf = interfaceStatus();
    intf->shapeRateIs({7000, Qos::shapeRatePps});
    Ptr<Pfc::PortConfig> const port = children ? intf->pfcPortStatusIs("pfc", true) : nullptr;
    Ptr<Qos::TxQueueStatus> const queue = children ? addQueueStatus(*intf, 3) : nullptr;
    Wire wire(intf);
    U64 const id = idOn(wire, intf);
    Records const walk = firstWalk(wire, id);
    Records expected{orphanRecord({"Qos::IntfStatus"}, ethernet1.u32(1).u8(5).u8(46), id),
                     {id, 262, Body().u32(7000).u32(1)}};
    if (children) {
      expected.insert(expected.end(),
                      {creationRecord(id, 263, Body().string("pfc").u8(1), idOn(wire, port)),
                       fixedRecord(id, 264, Body().u8(0)), markerRecord(id, 265, Marker::open),
                       creationRecord(id, 265, queueArgumentBytes(3), idOn(wire, queue)),
                       markerRecord(id, 265, Marker::close)});
    } else {
      expected.insert(expected.end(),
                      {fixedRecord(id, -263), fixedRecord(id, 264, Body().u8(0)),
                       markerRecord(id, 265, Marker::open), markerRecord(id, 265, Marker::close)});
    }
    EXPECT_EQ(walk, expected);
    EXPECT_EQ(difference(intf, wire.mirror<Kiv::Entity>()), "");
  }

  Ptr<Qos::TxQueueStatus> const queue = queueStatus();
  queue->delayEcnEnabledIs(true);
  Wire wire(queue);
  U64 const id = idOn(wire, queue);
  Records const walk = firstWalk(wire, id);
  Body const arguments = Body().string("q").raw(queueArgumentBytes(3).bytes);
  // The delay threshold holds what a new queue holds: not set, in an invalid unit.
  EXPECT_EQ(walk, (Records{orphanRecord({"Qos::TxQueueStatus"}, arguments, id),
                           fixedRecord(id, -262),
                           fixedRecord(id, -263),
                           fixedRecord(id, -264),
                           fixedRecord(id, 266, Body().u8(1)),
                           {id, 267, Body().u32(1).u32(100000001)}}));
  EXPECT_EQ(difference(queue, wire.mirror<Kiv::Entity>()), "");
}

}  // namespace
}  // namespace Testing
