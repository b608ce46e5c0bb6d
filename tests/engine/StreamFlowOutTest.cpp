// What the sending end keeps back while the log is full, and how it catches up.

#include <Kiv/log/FlowIn.h>
#include <gmock/gmock.h>

#include <map>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::IsEmpty;

template <class T>
void expectInStep(Tap<T>& tap) {
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  EXPECT_TRUE(tap.near.quiet());
}

/// Its ordered collection `classPrio` (261) has the keys from 1 to 5.
Ptr<Qos::PolicyMapConfig> policyWithPriorities() {
  Ptr<Qos::PolicyMapConfig> policy = Qos::policyMapConfigFactory("policy", Qos::mapQos);
  for (U32 index = 1; index <= 5; ++index) policy->classPrioIs(index);
  return policy;
}

Record priorityRecord(Tap<Qos::PolicyMapConfig> const& tap, U32 index) {
  return creationRecord(tap.id, 261, Body().u32(index), tap.idOf(tap.source->classPrio(index)));
}

// ---- Marks

TEST(StreamFlowOut, AWalkBegunAtAConstantOfTheTypeSendsNothing) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    tap.source->hwInitializedIs(true);
  }
  tap.sender().flowOut()->markFrom(0);
  for (Kiv::AttributeId const constant : {273, 275}) {
    EXPECT_EQ(tap.sender().handleAttrFlowOut(constant), 0) << constant;
  }
  EXPECT_THAT(tap.near.demuxer().out()->pending(), IsEmpty());
  expectInStep(tap);
}

TEST(StreamFlowOut, AMarkBehindAStepThatIsMarkedAgainAtEveryTurnIsSent) {
  Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest);
  tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  tap.settle();
  // The array's walk is under way when the collection before it is marked.
  tap.sender().resend(292);
  carryOnce(tap.near, tap.far);
  tap.sender().resend(291);
  bool sent = false;
  for (int turn = 0; turn < 100 && !sent; ++turn) {
    tap.sender().resend(292);
    for (Record const& each : carryOnce(tap.near, tap.far)) sent |= each.attribute == 291;
  }
  EXPECT_TRUE(sent);
}

TEST(StreamFlowOut, ACollectionSentWholeIsFinishedBeforeAnEarlierOneBegins) {
  Ptr<Qos::PolicerHwStatus> const policer = Qos::policerHwStatusFactory("policer", "Ethernet1");
  for (Qos::ActionType const type : {Qos::actionSetCos, Qos::actionSetTc}) {
    policer->greenActionStatusIs(Qos::ActionStatus(type));
    policer->redActionStatusIs(Qos::ActionStatus(type));
  }
  Tap tap(policer, Wire::smallest);
  tap.sender().resend(265);
  carryOnce(tap.near, tap.far);
  tap.sender().resend(264);
  Records const sent = tap.sent();
  auto const at = [&](int attribute, Marker type) {
    return std::ranges::find(sent, markerRecord(tap.id, attribute, type)) - sent.begin();
  };
  EXPECT_LT(at(265, Marker::close), at(264, Marker::open));
  EXPECT_LT(at(264, Marker::open), std::ssize(sent));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(StreamFlowOut, ManyChangesWhileTheLogIsFullLeaveOneRecordEach) {
  Tap tap(Qos::configFactory("config"), Wire::smallest);
  tap.source->ecnAllowNonEctIs(true);
  for (int n = 1; n <= 200; ++n) {
    tap.source->hwMonitoredPriIs(1, true);
    tap.source->hwMonitoredPriDel(1);
    tap.source->watchdogNonDisruptivePrioritiesIs(n);
  }
  EXPECT_FALSE(tap.sender().has(Kiv::StreamAdapter::noFlowOut));
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 277, Body().u8(1)),
                                 fixedRecord(tap.id, 265, Body().u8(200)),
                                 fixedRecord(tap.id, -266, Body().u8(1))}));
  EXPECT_TRUE(tap.sender().has(Kiv::StreamAdapter::noFlowOut));
  EXPECT_FALSE(tap.sender().flowOut());
}

TEST(StreamFlowOut, AChangeBehindTheResumeIdIsStillSent) {
  Tap tap(policyWithPriorities(), Wire::smallest);
  tap.sender().doThis();
  tap.sentUntil(priorityRecord(tap, 2));
  tap.source->dynamicIs(true);
  tap.source->sharedIs(true);
  expectInStep(tap);
}

TEST(StreamFlowOut, AnUnfinishedLastStepReturnsItsOwnId) {
  Tap lags(Qos::intfToLagMapFactory("lags"), Wire::smallest);
  lags.source->portToLagIs("Ethernet1", "Port-Channel1");
  lags.source->portToLagIs("Ethernet2", "Port-Channel1");
  EXPECT_EQ(lags.sender().handleAttrFlowOut(258), 258);
  expectInStep(lags);

  Tap status(Qos::hwProgrammingVersionAndStatusFactory(Qos::dscpRewrite), Wire::smallest);
  status.source->errMessageIs(std::string(40'000, 'e'));
  EXPECT_EQ(status.sender().handleAttrFlowOut(0), 261);
  status.forward();
  EXPECT_EQ(status.sender().handleAttrFlowOut(261), 0);
  EXPECT_FALSE(status.sender().flowOut()->hasDirtyAttributes());
  expectInStep(status);
}

TEST(StreamFlowOut, ACollectionStepThatFillsTheLogReturnsTheNextIdWhileWorkIsLeft) {
  Tap tap(interfaceWithQueues(0), Wire::smallest);
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    addQueue(*tap.source, 0);
    tap.source->fabricPfcDlbIs(1);
  }
  // The queue's creation record fills the log, and `fabricPfcDlb` is still owed.
  EXPECT_EQ(tap.sender().handleAttrFlowOut(263), 264);
  expectInStep(tap);
}

TEST(StreamFlowOut, ADeferredDeletionAndCreationAreOneRecordThatReplacesTheChild) {
  Ptr<Qos::IntfConfig> const intf = interfaceWithQueues(1);
  intf->pfcPortConfigIs("pfc", true);
  Tap tap(intf, Wire::smallest);
  Ptr<Kiv::Entity> const oldQueue = tap.copy->txQueueConfig(multicastQueue(0));
  Ptr<Kiv::Entity> const oldPfc = tap.copy->pfcPortConfig();

  intf->fabricPfcDlbIs(1);
  intf->txQueueConfigDel(multicastQueue(0));
  intf->pfcPortConfigDel();
  addQueue(*intf, 0);
  intf->pfcPortConfigIs("pfc", true);

  Records const records = ofEntity(tap.sent(), tap.id);
  EXPECT_THAT(records, testing::ElementsAre(testing::_, testing::Field(&Record::attribute, 263),
                                            testing::Field(&Record::attribute, 264)));
  EXPECT_FALSE(oldQueue->parent());
  EXPECT_FALSE(oldPfc->parent());
  expectInStep(tap);
}

// ---- Walks

TEST(StreamFlowOut, AWalkSendsEachEntryOnceThoughEveryRecordFillsTheLog) {
  Tap tap(policyWithPriorities(), Wire::smallest);
  tap.sender().resend(261);
  Records expected{markerRecord(tap.id, 261, Marker::open)};
  for (U32 index = 1; index <= 5; ++index) expected.push_back(priorityRecord(tap, index));
  expected.push_back(markerRecord(tap.id, 261, Marker::close));

  Records const records = ofEntity(tap.sent(), tap.id);
  EXPECT_EQ(records, expected);
}

TEST(StreamFlowOut, AWalkThatRunsToItsEndGoesOnWithTheKeysThatChangedWhileItWasOwed) {
  Tap tap(policyWithPriorities());
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    tap.source->classPrioDel(3);
    tap.sender().flowOut()->mark(261);
  }
  // One call sends the whole pass, its closing marker and then the removal.
  EXPECT_EQ(tap.sender().handleAttrFlowOut(261), 0);
  EXPECT_FALSE(tap.sender().flowOut()->hasDirtyAttributes());

  Records expected{markerRecord(tap.id, 261, Marker::open)};
  for (U32 index : {1, 2, 4, 5}) expected.push_back(priorityRecord(tap, index));
  expected.push_back(markerRecord(tap.id, 261, Marker::close));
  expected.push_back({tap.id, -261, Body().u32(3)});
  Records const records = ofEntity(tap.sent(), tap.id);
  EXPECT_EQ(records, expected);
  expectInStep(tap);
}

TEST(StreamFlowOut, TheChangeThatMakesTheFlowOutSetsWhereItStands) {
  // The collection's own writer sends what it owes only where the FlowOut stands on it; the
  // scheduled flow-out sends the rest.
  for (bool const collectionFirst : {true, false}) {
    SCOPED_TRACE(collectionFirst ? "the collection waits first" : "the scalar waits first");
    Tap tap(policyWithPriorities());
    {
      Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                   true);
      if (collectionFirst) tap.source->classPrioDel(3);
      tap.source->sharedIs(true);
      if (!collectionFirst) tap.source->classPrioDel(3);
      EXPECT_EQ(tap.sender().flowOut()->attrId(), collectionFirst ? 261 : 259);
    }
    Kiv::NboAttrLog::Out const& out = *tap.near.demuxer().out();
    U64 const before = out.recordCount();
    EXPECT_TRUE(tap.sender().kivHandleClassPrioSerializeColl());
    EXPECT_EQ(out.recordCount() - before, collectionFirst ? 1U : 0U);
    EXPECT_THAT(tap.sent(), testing::UnorderedElementsAre(Record{tap.id, -261, Body().u32(3)},
                                                          fixedRecord(tap.id, 259, Body().u8(1))));
    expectInStep(tap);
  }
}

TEST(StreamFlowOut, AWalkThatTheLogStopsAtItsEndClosesThoughTheFlowOutStandsElsewhere) {
  struct Walked {
    U64 id;
    std::size_t bytes;
    Records records;
    bool synced;
  };
  auto const walk = [](std::size_t limit) {
    Tap tap(policyWithPriorities(), limit);
    {
      Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                   true);
      tap.source->sharedIs(true);
    }
    auto& pending = *tap.sender().flowOut();
    pending.kivClassPrioHasSyncedIs(false);
    Kiv::NboAttrLog::Out const& out = *tap.near.demuxer().out();
    std::size_t const before = out.pending().size();
    tap.sender().kivHandleClassPrioSerializeColl();
    std::string const bytes(out.pending().substr(before));
    Records const records = ofEntity(decodeRecords(bytes), tap.id);
    EXPECT_EQ(pending.attrId(), 259);
    return Walked{tap.id, bytes.size(), records, pending.kivClassPrioHasSynced()};
  };
  // With room to spare, the walk runs off its end and leaves the pass to the flow-out.
  Walked const roomy = walk(Kiv::NboAttrLog::Out::defaultLimit);
  EXPECT_FALSE(roomy.synced);
  ASSERT_EQ(roomy.records.size(), 6U);
  EXPECT_EQ(roomy.records.front(), markerRecord(roomy.id, 261, Marker::open));

  // On a log that its last entry fills, it stops at its end, and closes.
  Walked const filled = walk(roomy.bytes);
  Records expected = roomy.records;
  expected.push_back(markerRecord(roomy.id, 261, Marker::close));
  EXPECT_EQ(filled.records, expected);
  EXPECT_TRUE(filled.synced);
}

TEST(StreamFlowOut, AnEntryWhoseWriteThrowsStaysOwed) {
  for (bool const inWalk : {false, true}) {
    Tap tap(Qos::intfToLagMapFactory("lags"));
    {
      Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                   true);
      tap.source->portToLagIs("Ethernet1", "Port-Channel1");
    }
    if (inWalk) tap.sender().resend(258);

    // A marker fits, an entry does not.
    tap.near.demuxer().out()->bodyLimitIs(12);
    EXPECT_THROW(tap.sender().handleAttrFlowOut(0), Kiv::AttrLogRecordException);
    EXPECT_FALSE(tap.sender().has(Kiv::StreamAdapter::inScheduledFlowOut));
    tap.near.demuxer().out()->bodyLimitIs(Wire::all);
    expectInStep(tap);
  }
}

TEST(StreamFlowOut, AnOrderedWalkResumesAtThePlaceOfARemovedKey) {
  Tap tap(policyWithPriorities(), Wire::smallest);
  tap.sender().resend(261);
  tap.sentUntil(priorityRecord(tap, 2));
  tap.source->classPrioDel(3);
  tap.source->sharedIs(true);
  tap.source->classPrioIs(0);
  expectInStep(tap);
}

TEST(StreamFlowOut, AHashedWalkResumesAtThePlaceOfARemovedKeyInATableThatGrew) {
  Ptr<Qos::Config> const config = Qos::configFactory("config");
  for (int priority = 0; priority < 4; ++priority) config->hwMonitoredPriIs(priority, true);
  std::vector<Kiv::U8> order;
  for (auto at = config->hwMonitoredPri().begin(); at; ++at) order.push_back(at.key());

  Tap tap(config, Wire::smallest);
  tap.sender().resend(266);
  tap.sentUntil(fixedRecord(tap.id, 266, Body().u8(order[0]).u8(1)));
  config->hwMonitoredPriDel(order[1]);
  for (int priority = 4; priority < 100; ++priority) config->hwMonitoredPriIs(priority, false);
  expectInStep(tap);
}

TEST(StreamFlowOut, WithoutAFlowOutChildrenAreSentWithoutMarkers) {
  Tap tap(Ptr<Qos::Shadow>(new Qos::Shadow("shadow")));
  Ptr<Kiv::Entity> const slice = tap.source->newSliceStatusBase("slice");
  tap.sender().kivInstantiateSerialize();
  U64 const id = tap.idOf(slice);
  EXPECT_EQ(tap.sent(),
            (Records{creationRecord(tap.id, 258, Body().string("slice"), id),
                     markerRecord(id, 258, Marker::open), markerRecord(id, 258, Marker::close)}));
}

TEST(StreamFlowOut, CollectionsAfterTheOneThatFilledTheLogAreSentFromTheirOwnStart) {
  for (bool const walkStandsHalfWay : {false, true}) {
    Tap tap(policyWithPriorities(), Wire::smallest);
    if (walkStandsHalfWay) {
      tap.sender().resend(261);
      tap.sentUntil(priorityRecord(tap, 2));
    }
    // These are not announced.
    for (U32 index = 1; index <= 5; ++index) tap.source->newCoppStaticClassPrio(index);
    tap.sender().kivInstantiateSerialize();
    expectInStep(tap);
  }
}

// ---- Arrays

TEST(StreamFlowOut, ASlotThatChangesBehindAStoppedPassIsSentAgain) {
  Tap tap(Qos::configFactory("config"), Wire::smallest);
  tap.sender().resend(267);
  tap.sentUntil({tap.id, 267, Body().u8(4).u8(16)});
  tap.source->ecnAllowNonEctIs(true);
  tap.source->cosToTcMapIs(1, 9);
  expectInStep(tap);
}

TEST(StreamFlowOut, AnArrayPassThatStopsInsideTheArrayLeavesItsBitSet) {
  Tap tap(Qos::configFactory("config"), Wire::smallest);
  tap.sender().resend(267);
  Ptr<Qos::Config::KivNboAttrLogSa::FlowOut> const pending = tap.sender().flowOut();
  ASSERT_TRUE(pending->kivIsCosToTcMapDirty());
  // The opening marker fills the log: the array is still owed, and the walk resumes at it.
  EXPECT_EQ(tap.sender().handleAttrFlowOut(267), 267);
  EXPECT_TRUE(pending->kivIsCosToTcMapDirty());
  EXPECT_TRUE(pending->hasDirtyAttributes());
  EXPECT_EQ(carryOnce(tap.near, tap.far),
            (Records{markerRecord(tap.id, 267, Marker::open), {tap.id, 267, Body().u8(0).u8(16)}}));
  expectInStep(tap);
}

TEST(StreamFlowOut, AnArrayPassClosesOnlyWhileTheFlowOutStandsOnTheArray) {
  Tap tap(Qos::configFactory("config"));
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    tap.source->ecnAllowNonEctIs(true);
  }
  ASSERT_EQ(tap.sender().flowOut()->attrId(), 277);
  EXPECT_TRUE(tap.sender().kivHandleCosToTcMapSerializeColl());

  Records expected{markerRecord(tap.id, 267, Marker::open)};
  for (U32 cos = 0; cos <= 8; ++cos) expected.push_back({tap.id, 267, Body().u8(cos).u8(16)});
  Records records = tap.sent();
  // The only markers are the array's.
  std::erase_if(records, [](Record const& each) { return each.attribute == 277; });
  EXPECT_EQ(records, expected);
  expectInStep(tap);
}

/// The records of one pass over an array of 9 slots indexed by a `Qos::Cos`, of which `changed`
/// hold something other than the traffic class `invalid`, 16.
Records wholeCosArray(U64 entity, int attribute, std::map<Kiv::U8, Kiv::U8> const& changed) {
  Records pass{markerRecord(entity, attribute, Marker::open)};
  for (Kiv::U8 cos = 0; cos <= 8; ++cos) {
    auto const found = changed.find(cos);
    pass.push_back(
        {entity, attribute, Body().u8(cos).u8(found == changed.end() ? 16 : found->second)});
  }
  pass.push_back(markerRecord(entity, attribute, Marker::close));
  return pass;
}

// While the log is full, a change of a slot marks the whole array, and the flow-out sends every
// slot between markers, once however many slots changed. A mirror that writes holds changes of its
// own in the other slots, which the source's would undo: to it, and from it, a slot goes alone.
TEST(StreamFlowOut, ASlotThatWaitsSendsItsWholeArrayToAMirrorThatCannotWrite) {
  {
    SCOPED_TRACE("the configuration, to a mirror that cannot write");
    Tap tap(Qos::configFactory("config"), Wire::smallest);
    tap.source->ecnAllowNonEctIs(true);
    tap.source->cosToTcMapIs(3, 5);
    tap.source->cosToTcMapIs(6, 2);
    Records expected{fixedRecord(tap.id, 277, Body().u8(1))};
    for (Record const& each : wholeCosArray(tap.id, 267, {{3, 5}, {6, 2}}))
      expected.push_back(each);
    EXPECT_EQ(tap.sent(), expected);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    SCOPED_TRACE("the hardware's defaults, behind a scalar that waits");
    Tap tap(Qos::hwStatusFactory("hardware"));
    {
      Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                   true);
      tap.source->hwInitializedIs(true);
      tap.source->defaultCosToTcMapIs(Qos::Cos(3), Qos::TrafficClass(5));
    }
    Records sent = tap.sent();
    std::erase_if(sent, [](Record const& each) { return each.attribute == 258; });
    EXPECT_EQ(sent, wholeCosArray(tap.id, 302, {{3, 5}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  for (bool const fromTheMirror : {false, true}) {
    SCOPED_TRACE(fromTheMirror ? "from a mirror that writes" : "to a mirror that writes");
    Tap tap(Qos::configFactory("config"), Wire::smallest, Kiv::Endpoint::Access::writable);
    Kiv::Endpoint& from = fromTheMirror ? tap.far : tap.near;
    Kiv::Endpoint& to = fromTheMirror ? tap.near : tap.far;
    Ptr<Qos::Config> const& writer = fromTheMirror ? tap.copy : tap.source;
    writer->ecnAllowNonEctIs(true);
    writer->cosToTcMapIs(3, 5);
    Records sent = carryAll(from, to);
    std::erase_if(
        sent, [](Record const& each) { return each.entity == Kiv::EntityId::control().value(); });
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[1].attribute, 267);
    EXPECT_EQ(sent[1].body, Body().u8(3).u8(5));
    tap.settle();
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

TEST(StreamFlowOut, ASlotThatIsWrittenAtOnceLeavesTheDeferredOnesOwed) {
  Tap tap(Qos::configFactory("config"), Wire::smallest);
  tap.source->cosToTcMapIs(1, 9);
  tap.source->cosToTcMapIs(2, 9);
  tap.forward();
  tap.source->cosToTcMapIs(3, 9);
  EXPECT_EQ(carryOnce(tap.near, tap.far), (Records{{tap.id, 267, Body().u8(3).u8(9)}}));
  expectInStep(tap);
}

// ---- Strings

TEST(StreamFlowOut, AStringThatChangesWhilePartlySentIsAbortedAndBegunAgain) {
  Tap tap(Qos::Input::configFactory("input"), Wire::smallest);
  Reaction const observer(tap.copy);
  tap.source->agentNameIs(std::string(100'000, 'o'));
  tap.forward();
  tap.source->agentNameIs("new");
  EXPECT_EQ(tap.sent(), (Records{markerRecord(tap.id, 258, Marker::abort),
                                 {tap.id, 258, Body().u8(3).raw("new")}}));
  EXPECT_EQ(observer.heard.size(), 1U);

  // Nothing went out, so there is nothing to abort.
  tap.source->agentNameIs(std::string(100'000, 'o'));
  tap.source->agentNameIs("");
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258}}));
}

TEST(StreamFlowOut, AStringPartlySentIsFinishedThoughItsBitWasCleared) {
  Tap tap(Qos::Input::configFactory("input"), Wire::smallest);
  tap.source->agentNameIs(std::string(100'000, 'o'));
  tap.forward();
  Qos::Input::Config::KivNboAttrLogSa::FlowOut& pending = *tap.sender().flowOut();
  pending.kivIsAgentNameDirtyIs(false);
  EXPECT_TRUE(pending.hasDirtyAttributes());
  expectInStep(tap);
}

TEST(StreamFlowOut, FreeingTheResyncStateRestartsAStringAndAWalk) {
  Tap text(Qos::Input::configFactory("input"), Wire::smallest);
  text.source->agentNameIs(std::string(40'000, 'o'));
  Record const firstPiece = carryOnce(text.near, text.far).at(0);
  text.sender().freeResyncState(text.sender().flowOut());
  EXPECT_EQ(text.sentUntil(firstPiece),
            (Records{markerRecord(text.id, 258, Marker::abort), firstPiece}));
  expectInStep(text);

  Tap walk(policyWithPriorities(), Wire::smallest);
  walk.sender().resend(261);
  walk.sentUntil(priorityRecord(walk, 2));
  walk.sender().freeResyncState(walk.sender().flowOut());
  EXPECT_THAT(walk.sent(), testing::IsSupersetOf({markerRecord(walk.id, 261, Marker::open),
                                                  priorityRecord(walk, 1)}));
  expectInStep(walk);

  // A pass over an array, which cleared the array's bit as it began, begins again too.
  Tap array(Qos::configFactory("config"), Wire::smallest);
  array.sender().resend(267);
  array.sentUntil({array.id, 267, Body().u8(2).u8(16)});
  array.sender().freeResyncState(array.sender().flowOut());
  EXPECT_EQ(ofEntity(array.sent(), array.id), wholeCosArray(array.id, 267, {}));
  expectInStep(array);

  // A walk at another attribute than the one that the FlowOut stands on goes on where it stopped.
  Tap elsewhere(policyWithPriorities(), Wire::smallest);
  elsewhere.sender().resend(261);
  elsewhere.sentUntil(priorityRecord(elsewhere, 2));
  elsewhere.sender().flowOut()->attrIdIs(259);
  elsewhere.sender().freeResyncState(elsewhere.sender().flowOut());
  Records const rest = ofEntity(elsewhere.sent(), elsewhere.id);
  EXPECT_EQ(rest, (Records{priorityRecord(elsewhere, 3), priorityRecord(elsewhere, 4),
                           priorityRecord(elsewhere, 5),
                           markerRecord(elsewhere.id, 261, Marker::close)}));
  expectInStep(elsewhere);
}

TEST(StreamFlowOut, AStringWrittenInTheScheduledFlowOutWithoutAFlowOutMakesOne) {
  Tap tap(Qos::Input::configFactory("input"));
  tap.source->agentNameIs("agent");
  tap.settle();
  ASSERT_FALSE(tap.sender().flowOut());
  {
    Kiv::StreamAdapter::FlagAnchor const scheduled(tap.sender(),
                                                   Kiv::StreamAdapter::inScheduledFlowOut, true);
    tap.sender().onAgentName();
  }
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u8(3).raw("agent")}}));
}

// ---- Records that the log cannot take just now

TEST(StreamFlowOut, AChildWithoutAnEntityIdWaitsAndKeepsItsWalkOpen) {
  Tap tap(policyWithPriorities());
  tap.near.demuxer().entityLimitIs(0);
  tap.source->newClassPrio(0);
  tap.sender().resend(261);
  EXPECT_EQ(tap.sent().back(), markerRecord(tap.id, 261, Marker::open));
  EXPECT_FALSE(tap.near.quiet());
  tap.near.demuxer().entityLimitIs(Wire::all);
  expectInStep(tap);

  tap.near.demuxer().entityLimitIs(0);
  tap.source->classPrioIs(9);
  tap.source->classDefaultIs("default", Qos::mapQos);
  EXPECT_THAT(tap.sent(), IsEmpty());
  tap.near.demuxer().entityLimitIs(Wire::all);
  expectInStep(tap);
}

// The pass goes on past the slot, which goes by itself once the queue has an id: a slot that names
// a queue of a tree that the peer never publishes would hold the pass for good.
TEST(StreamFlowOut, AReferenceWithoutAnEntityIdLeavesItsSlotOutOfThePass) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  tap.near.demuxer().entityLimitIs(0);
  tap.source->hwTxQueueIs(1, Qos::hwTxQueueFactory(7, multicastQueue(3), 2));
  // The slots go again whole, as to a peer that is to hear all of them.
  tap.sender().resend(292);
  Records pass{markerRecord(tap.id, 292, Marker::open)};
  for (unsigned slot = 0; slot < 17; ++slot) {
    if (slot != 1) pass.push_back({tap.id, 292, Body().u8(slot).u64(0)});
  }
  pass.push_back(markerRecord(tap.id, 292, Marker::close));
  EXPECT_EQ(tap.sent(), pass);
  tap.near.demuxer().entityLimitIs(Wire::all);
  expectInStep(tap);
}

// A slot waits for the id of the queue that it names, which the log cannot hand out just now: by
// itself, or where it stops a pass over the array that began as the log was full. A slot before
// it, whose change had to wait only for room, needs no id: it goes, as it would have had the log
// had room when it changed.
TEST(StreamFlowOut, ASlotThatWaitsForRoomGoesWhileAnotherWaitsForAnId) {
  for (bool const stopsAPass : {false, true}) {
    SCOPED_TRACE(stopsAPass ? "the slot stops a pass" : "the slot waits by itself");
    Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest);
    tap.source->hwTxQueueIs(1, tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1));
    tap.settle();
    ASSERT_NE(tap.copy->hwTxQueue(1), nullptr);
    tap.near.demuxer().entityLimitIs(0);
    if (stopsAPass) tap.source->numTcSupportedIs(4);
    tap.source->hwTxQueueIs(5, Qos::hwTxQueueFactory(7, multicastQueue(3), 2));
    tap.sent();
    // The number fills the log, and the slot waits behind it.
    tap.source->numTcSupportedIs(3);
    tap.source->hwTxQueueIs(1, nullptr);
    tap.sent();
    EXPECT_EQ(tap.copy->numTcSupported(), 3);
    EXPECT_EQ(tap.copy->hwTxQueue(1), nullptr) << "slot 1 waits behind slot 5";
    EXPECT_EQ(tap.copy->hwTxQueue(5), nullptr);
    tap.near.demuxer().entityLimitIs(Wire::all);
    expectInStep(tap);
  }
}

TEST(StreamFlowOut, ACreationRecordThatTheLogRefusesIsDeferredAfterAFewTries) {
  Tap tap(interfaceWithQueues(0));
  tap.near.demuxer().out()->bodyLimitIs(12);
  addQueue(*tap.source, 1)->delayEcnEnabledIs(true);
  tap.settle();
  EXPECT_FALSE(tap.copy->txQueueConfig(multicastQueue(1)));
  tap.near.demuxer().out()->bodyLimitIs(Wire::all);
  expectInStep(tap);
}

// A creation record too long for any log would wait for ever, and hold back every later change of
// its parent: it ends the link, as a value too long for a record does, written at once or kept
// back.
TEST(StreamFlowOut, ACreationRecordThatNoLogCanTakeEndsTheLink) {
  for (bool const keptBack : {false, true}) {
    SCOPED_TRACE(keptBack ? "kept back" : "written at once");
    Tap tap(Qos::qosProfileConfigDirFactory("profiles"), keptBack ? Wire::smallest : Wire::all);
    // The first record fills the smallest log, and what follows waits.
    tap.source->intfToProfileMapIs("Ethernet2", "first");
    tap.source->configIs(Kiv::Name(std::string((16 << 20) + 1, 'n')));
    EXPECT_THAT(tap.settled(), testing::HasSubstr(" bytes is too long"));
    EXPECT_FALSE(tap.near.isOpen());
  }
}

// A string longer than a peer takes ends the link at this end, with an error that says so, written
// at once or kept back; the peer is sent none of it.
TEST(StreamFlowOut, AStringLongerThanAPeerTakesEndsTheLink) {
  for (bool const keptBack : {false, true}) {
    SCOPED_TRACE(keptBack ? "kept back" : "written at once");
    Tap tap(Ptr<Qos::ClassMapMatch>(new Qos::ClassMapMatch("match", Qos::matchVlan)),
            keptBack ? Wire::smallest : Wire::all);
    // The first record fills the smallest log, and what follows waits.
    tap.source->intValueIs(1);
    std::size_t const longest = Kiv::NboAttrLog::FlowIn::longestString;
    tap.source->strValueIs(std::string(longest + 1, 'x'));
    EXPECT_THAT(tap.settled(), testing::HasSubstr("a string of " + std::to_string(longest + 1) +
                                                  " bytes is too long"));
    EXPECT_FALSE(tap.near.isOpen());
    EXPECT_EQ(tap.copy->strValue(), "");
  }
}

/// A hardware root and its mirror over the smallest log, with another mirrored at the source's end
/// under a path that the peer never publishes: a reference into that one waits for good.
struct HardwareWithElsewhere {
  explicit HardwareWithElsewhere(bool settleFirst = true) {
    wire.near.mirror("elsewhere", elsewhere);
    if (settleFirst) settle();
  }
  void settle() {
    wire.settle();
    copy = wire.mirror<Qos::HwStatus>();
  }
  /// A queue of the tree that the peer never publishes.
  Ptr<Qos::HwTxQueue> unpublished() const {
    return elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  }

  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
  Wire wire{source, nullptr, Wire::smallest};
  Ptr<Qos::HwStatus> copy;
};

// A reference into a tree that the peer never publishes waits for good. What the log had no room
// for, of the same entity, goes all the same: whether the slot waits by itself, or stands in a
// pass over its array, one begun on a full log or the first walk of the link.
TEST(StreamFlowOut, AReferenceThatWaitsForGoodHoldsBackNoOtherAttribute) {
  struct Case {
    char const* how;
    bool byItself;
    bool afterFirstWalk;
  };
  for (Case const c :
       {Case{"by itself", true, true}, Case{"in a pass begun on a full log", false, true},
        Case{"in the first walk", false, false}}) {
    SCOPED_TRACE(c.how);
    bool const byItself = c.byItself;
    HardwareWithElsewhere hardware(c.afterFirstWalk);
    if (byItself) hardware.source->hwTxQueueIs(1, hardware.unpublished());
    // The first change fills the log, and what follows waits for room.
    hardware.source->hwInitializedIs(true);
    if (!byItself) hardware.source->hwTxQueueIs(1, hardware.unpublished());
    hardware.source->interfaceDetailsSupportedIs(true);
    hardware.settle();
    ASSERT_TRUE(hardware.copy);
    EXPECT_TRUE(hardware.copy->hwInitialized());
    EXPECT_TRUE(hardware.copy->interfaceDetailsSupported());
    EXPECT_FALSE(hardware.wire.near.quiet()) << "the reference waits";
    EXPECT_TRUE(hardware.wire.near.isOpen()) << hardware.wire.near.error();
  }
}

// Nor does it hold back another slot of its array, which changed behind it.
TEST(StreamFlowOut, AReferenceThatWaitsForGoodHoldsBackNoOtherSlot) {
  HardwareWithElsewhere hardware;
  Ptr<Qos::HwTxQueue> const queue =
      hardware.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1);
  hardware.settle();
  Ptr<Qos::HwTxQueue> const mirrored = hardware.copy->cliTxQueueToHwTxQueue(multicastQueue(1));
  ASSERT_TRUE(mirrored);
  hardware.source->hwTxQueueIs(1, hardware.unpublished());
  // The number fills the log, and the slot waits for room.
  hardware.source->numTcSupportedIs(4);
  hardware.source->hwTxQueueIs(5, queue);
  hardware.settle();
  EXPECT_EQ(hardware.copy->numTcSupported(), 4);
  EXPECT_EQ(hardware.copy->hwTxQueue(5), mirrored);
  EXPECT_TRUE(hardware.wire.near.isOpen()) << hardware.wire.near.error();
}

// A child whose creation waited for an id, while the log could hand out none, goes once it can,
// though the slots after it, which the log had no room for, wait for good.
TEST(StreamFlowOut, AChildThatWaitedForAnIdGoesThoughAReferenceAfterItWaitsForGood) {
  HardwareWithElsewhere hardware;
  ASSERT_TRUE(hardware.copy);
  hardware.wire.near.demuxer().entityLimitIs(0);
  // The number fills the log: the queue and the slot wait for room, and then for an id.
  hardware.source->numTcSupportedIs(4);
  hardware.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1);
  hardware.source->hwTxQueueIs(2, hardware.unpublished());
  hardware.wire.settle();
  EXPECT_EQ(hardware.copy->numTcSupported(), 4);
  hardware.wire.near.demuxer().entityLimitIs(Wire::all);
  hardware.wire.settle();
  EXPECT_TRUE(hardware.copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
  EXPECT_TRUE(hardware.wire.near.isOpen()) << hardware.wire.near.error();
}

// A walk of a map can stand on a child that has no id while the log holds as many entities as the
// host allows, for as long as the host will. A queue whose creation the log refused while its body
// limit was low goes once the limit is raised, though such a walk of a later collection stands.
TEST(StreamFlowOut, AChildThatWaitedForALimitGoesThoughALaterWalkWaitsForAnId) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  Kiv::NboAttrLog::Demuxer& demuxer = tap.near.demuxer();
  demuxer.out()->bodyLimitIs(12);
  tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1);
  tap.settle();
  ASSERT_FALSE(tap.copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
  demuxer.entityLimitIs(demuxer.reactorCount());
  tap.source->hwShapeRatesIs(Ovrix::IntfId("Ethernet1"));
  // The rates go again whole, as to a peer that is to hear all of them.
  tap.sender().resend(294);
  tap.settle();
  demuxer.out()->bodyLimitIs(Wire::all);
  tap.settle();
  EXPECT_TRUE(tap.copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
  EXPECT_FALSE(tap.copy->hwShapeRates(Ovrix::IntfId("Ethernet1"))) << "the rates wait for an id";
  EXPECT_TRUE(tap.near.isOpen()) << tap.near.error();
  demuxer.entityLimitIs(Wire::all);
  expectInStep(tap);
}

// Nor does such a walk hold back a change that needs no id, before its collection or after it.
TEST(StreamFlowOut, AWalkThatWaitsForAnIdHoldsBackNoScalar) {
  for (bool const before : {true, false}) {
    SCOPED_TRACE(before ? "before the walk" : "after the walk");
    Tap tap(Qos::hwStatusFactory("hardware"), Wire::smallest);
    tap.source->hwShapeRatesIs(Ovrix::IntfId("Ethernet1"));
    tap.settle();
    Kiv::NboAttrLog::Demuxer& demuxer = tap.near.demuxer();
    demuxer.entityLimitIs(demuxer.reactorCount());
    tap.source->hwShapeRatesIs(Ovrix::IntfId("Ethernet2"));
    // The walk's opening marker fills the log, and the number waits for room behind it; the walk
    // then stands on the new rates, which can have no id.
    tap.sender().resend(294);
    ASSERT_EQ(decodeRecords(tap.near.output()).front(), markerRecord(tap.id, 294, Marker::open));
    if (before) {
      tap.source->numTcSupportedIs(4);
    } else {
      tap.source->interfaceDetailsSupportedIs(true);
    }
    tap.settle();
    EXPECT_EQ(tap.copy->numTcSupported(), before ? 4 : 16);
    EXPECT_EQ(tap.copy->interfaceDetailsSupported(), !before);
    EXPECT_FALSE(tap.copy->hwShapeRates(Ovrix::IntfId("Ethernet2"))) << "the rates wait for an id";
    EXPECT_TRUE(tap.near.isOpen()) << tap.near.error();
    demuxer.entityLimitIs(Wire::all);
    expectInStep(tap);
  }
}

TEST(StreamFlowOut, AChildCreationThatTheLogRefusesReadsTheChildOnce) {
  // The attachment is tried again; the child it attaches is the one read before the first try.
  auto const readsOfParent = [](std::size_t bodyLimit) {
    Tap tap(interfaceWithQueues(1));
    Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
    tap.near.demuxer().out()->bodyLimitIs(bodyLimit);
    U32 const before = queue->accessCount();
    queue->ecnConfigIs(1, 2, Qos::bytes, 3);
    return queue->accessCount() - before;
  };
  EXPECT_EQ(readsOfParent(12), readsOfParent(Wire::all));
}

// ---- The life of adapters

TEST(StreamAdapters, ARemovedChildAndItsMirrorDieAndLeaveTheLink) {
  Tap tap(interfaceWithQueues(1));
  Reaction const atSource(tap.source->txQueueConfig(multicastQueue(0)));
  Reaction const atMirror(tap.copy->txQueueConfig(multicastQueue(0)));
  tap.source->txQueueConfig(multicastQueue(0))->ecnConfigIs(1, 2, Qos::bytes, 3);
  tap.settle();
  tap.source->txQueueConfigDelAll();
  tap.settle();
  EXPECT_FALSE(atSource.notifier());
  EXPECT_FALSE(atMirror.notifier());
  EXPECT_EQ(tap.near.demuxer().reactorCount(), 1U);
  EXPECT_EQ(tap.far.demuxer().reactorCount(), 1U);
}

TEST(StreamAdapters, RemountingTakesTheWholeTreeOffTheOldLogAndSendsItOnTheNew) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
  queue->ecnConfigIs(1, 2, Qos::bytes, 3);
  tap.source->pfcPortConfigIs("pfc", true);
  tap.settle();

  Kiv::Endpoint next("next");
  Kiv::Endpoint nobody("nobody");
  Ptr<Kiv::StreamAdapter> const adapter = &tap.sender();
  adapter->doRemountSelf(next.demuxer().out());
  queue->ecnConfig()->weightIs(6);

  EXPECT_EQ(tap.near.demuxer().reactorCount(), 0U);
  EXPECT_THAT(tap.sent(), IsEmpty());
  Records const records = carryAll(next, nobody);
  U64 const ecn = adapterAt(next, queue->ecnConfig()).entityId().value();
  EXPECT_THAT(records, testing::Contains(Record{ecn, 262, Body().u32(6)}));
}

TEST(StreamAdapters, AnAdapterWithoutAFlowOutALogOrAnEntityDoesNothing) {
  auto const exercise = [](Qos::Input::Config::KivNboAttrLogSa& adapter) {
    adapter.onAgentName();
    adapter.onConfigPriority();
    adapter.onIntfConfig("Ethernet1");
    EXPECT_TRUE(adapter.kivHandleCosToTcMapSerializeColl());
    adapter.kivInstantiateSerialize();
    adapter.doSerializeOrphan();
    adapter.handleAttrDeserialization(259, 0, 4, nullptr);
    adapter.handleAttrTransaction(260, Kiv::StreamAdapter::transactionClose, 0);
    EXPECT_EQ(adapter.handleAttrFlowOut(259), 0);
  };
  using Adapter = Qos::Input::Config::KivNboAttrLogSa;
  Tap tap(Qos::Input::configFactory("input"));
  tap.source->intfConfigIs("Ethernet1");
  tap.settle();
  EXPECT_EQ(tap.sender().handleAttrFlowOut(259), 0);

  exercise(*Ptr<Adapter>(new Adapter(0, tap.source, 0, nullptr, nullptr)));
  exercise(*Ptr<Adapter>(new Adapter(0, nullptr, 0, tap.near.demuxer().out(), nullptr)));
  EXPECT_THAT(tap.sent(), IsEmpty());
  EXPECT_TRUE(tap.source->intfConfig("Ethernet1"));
}

TEST(StreamAdapters, TheTypeAttachesAChildOnlyThroughAParentOnThatLog) {
  Tap tap(interfaceWithQueues(0));
  auto const attach = [&](Ptr<Qos::TxQueueConfig> const& child) {
    Kiv::KivType const* const type = Qos::IntfConfig::_fwkType();
    type->childAttrLogIs(type->attrWithId(263), child, tap.near.demuxer().out());
  };
  Ptr<Qos::IntfConfig> const elsewhere = interfaceWithQueues(2);
  EXPECT_THROW(attach(elsewhere->txQueueConfig(multicastQueue(0))), Kiv::InternalException);
  EXPECT_THROW(attach(elsewhere->txQueueConfigDel(multicastQueue(1))), Kiv::InternalException);
  EXPECT_THAT(tap.sent(), IsEmpty());

  attach(tap.source->newTxQueueConfig(multicastQueue(0), Qos::priorityStrict, 40, {}, {}));
  expectInStep(tap);
}

TEST(StreamAdapters, ATypeWithChildrenCountsTheCallsThatItHandsToItsBase) {
  struct Case {
    Kiv::KivType const* type;
    U32 counted;
  };
  for (Case const& each : std::initializer_list<Case>{{Qos::PolicyMapTypeStatus::_fwkType(), 1},
                                                      {Qos::PolicyMapStatus::_fwkType(), 1},
                                                      {Qos::ClassMapTypeStatus::_fwkType(), 1},
                                                      {Qos::PolicyMapTypeConfig::_fwkType(), 1},
                                                      {Qos::ServicePolicyConfig::_fwkType(), 0}}) {
    Ptr<Kiv::KivAttr const> const notAChild = each.type->attrWithId(258);
    U32 const before = each.type->accessCount();
    EXPECT_THROW(each.type->childAttrLogIs(notAChild, nullptr, nullptr), Kiv::UnknownAttrException);
    EXPECT_EQ(each.type->accessCount() - before, each.counted) << each.type->name().view();
  }
}

TEST(StreamAdapters, AttachingAgainKeepsTheAdapterAndTakesOnlyTheNewNotificationBits) {
  using Adapter = Kiv::StreamAdapter;
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
  Ptr<Kiv::NboAttrLog::Out> const out = tap.near.demuxer().out();
  Adapter& ofQueue = adapterAt(tap.near, queue);
  U32 const mask = Kiv::Kiv_BitSet::notificationBitMask();
  U32 const before = ofQueue.kiv_bitSet().bits();
  auto const attach = [&](U32 bits) {
    return tap.sender().txQueueConfigNboAttrLogAdapterIs(bits, queue, 1, out, nullptr);
  };

  // A child that the peer knows is not announced again.
  EXPECT_EQ(attach(before | Adapter::creationKnown).ptr(), &ofQueue);
  EXPECT_THAT(tap.sent(), IsEmpty());
  // Its own bits are not the caller's to change.
  U32 const given =
      ((before & ~Adapter::creationKnown) | Adapter::alwaysDefer) ^ Adapter::noFlowOut;
  EXPECT_EQ(attach(given).ptr(), &ofQueue);
  EXPECT_EQ(ofQueue.kiv_bitSet().bits(), (before & ~mask) | (given & mask));
  EXPECT_EQ(
      tap.sent(),
      (Records{creationRecord(tap.id, 263, queueArgumentBytes(0), ofQueue.entityId().value())}));

  EXPECT_EQ(queue->kivNboAttrLogSa(out).ptr(), &ofQueue);
  Kiv::Endpoint const elsewhere("elsewhere");
  EXPECT_FALSE(queue->kivNboAttrLogSa(elsewhere.demuxer().out()));
  EXPECT_FALSE(queue->kivNboAttrLogSaDel(elsewhere.demuxer().out()));
  EXPECT_EQ(
      thrown<Kiv::RangeException>([&] { queue->kivNboAttrLogSaIs(before, 1, nullptr, nullptr); }),
      "null ValidPtr");
  EXPECT_EQ(queue->kivNboAttrLogSa(out).ptr(), &ofQueue);
}

TEST(StreamAdapters, ANotificationByIdSkipsConstructorArguments) {
  Tap tap(interfaceWithQueues(1));
  Ptr<Qos::TxQueueConfig> const queue = tap.source->txQueueConfig(multicastQueue(0));
  auto& ofQueue = dynamic_cast<Qos::Pattern::Adapter&>(adapterAt(tap.near, queue));
  for (int const id : {258, 259, 265, -266, 266, 999}) ofQueue.doNotification(id, nullptr);
  Qos::TxQueue absent = multicastQueue(5);
  tap.sender().doNotification(-263, &absent);
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.idOf(queue), 266, Body().u8(0)),
                                 {tap.id, -263, queueKeyBytes(5)}}));
}

}  // namespace
}  // namespace Testing
