// What the policy status, the hardware's programming of policy maps, the programmed rates and the
// policy configuration's root say on the log where each type has its own say: the answer to a
// record in an explicit input, the ids that an alternative-id record may stand for, what a sync
// mode and a transaction take away, and where a flow-out on a full log resumes.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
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
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;

Ptr<Qos::PolicerHwStatus> policer() { return Qos::policerHwStatusFactory("policer", "Ethernet1"); }
Ptr<Qos::Counter> counter() { return new Qos::Counter("class"); }
Ptr<Qos::PolicyMapStatus> policyStatus() { return new Qos::PolicyMapStatus("pm"); }
Ptr<Qos::ClassMapHwStatus> classHw() { return Qos::classMapHwStatusFactory("cm"); }
Ptr<Qos::PolicyMapHwStatus> policyHw() { return new Qos::PolicyMapHwStatus({Qos::output, "pm"}); }
Ptr<Qos::PolicyMapTypeHwStatus> policiesHw() {
  return new Qos::PolicyMapTypeHwStatus("maps", Qos::mapPdp);
}
Ptr<Qos::HwShapeRate> shapeRates() { return new Qos::HwShapeRate(Ovrix::IntfId("Ethernet1")); }
Ptr<Qos::HwGuaranteedBw> guaranteedRates() {
  return new Qos::HwGuaranteedBw(Ovrix::IntfId("Ethernet1"));
}
Ptr<Qos::CliAclConfig> policyRoot() { return Qos::cliAclConfigFactory("acl"); }

Qos::ActionStatus programmed(Qos::ActionType type, bool done = true) {
  Qos::ActionStatus status(type);
  status.prgmdIs(done);
  return status;
}

/// The end of the list, the offset of the entity id (0: none given), the ids, and the 4 bytes that
/// a positive id has to skip; then what the record that it stands for holds.
Body alternatives(std::vector<int> const& ids, Body const& record, U32 idAt = 0) {
  Body body = Body().u16(4 + 4 * ids.size()).u16(idAt);
  for (int const id : ids) body = body.u32(U32(id));
  if (!ids.empty() && ids.back() > 0) body = body.u32(0);
  return body.raw(record.bytes);
}

/// What the source's end has written and not yet carried, of one entity.
Records unsentOf(Wire const& wire, U64 entity) {
  return ofEntity(decodeRecords(wire.near.demuxer().out()->pending()), entity);
}

// ---- Answers to an explicit input

// A record in an explicit input changes nothing: it is read, and answered with the entity's own
// state of that attribute or key. A value map answers for the key that the entry's structure
// holds; a child collection with the child's creation record, or a deletion where it has none.
// A queue's rate is an argument of its constructor and has no answer.
TEST(ProgrammedStatusWire, AnExplicitInputIsAnsweredWithWhatTheSourceHolds) {
  {
    Ptr<Qos::PolicerHwStatus> const source = policer();
    source->greenActionStatusIs(programmed(Qos::actionSetCos));
    source->pktInCountIs(9);
    Tap tap(source);
    ask(tap.sender(), 260, Body().u64(5));
    ask(tap.sender(), 264, Body().u32(2).u8(0));
    ask(tap.sender(), 265, Body().u32(2).u8(1));
    ask(tap.sender(), -264, Body().u32(2));
    ask(tap.sender(), -266, Body().u32(3));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 260, Body().u64(9), false, 8},
                                   {tap.id, 264, Body().u32(2).u8(1)},
                                   {tap.id, -265, Body().u32(2)},
                                   {tap.id, 264, Body().u32(2).u8(1)},
                                   {tap.id, -266, Body().u32(3)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<Qos::Counter> const source = counter();
    Ptr<Qos::PolicerHwStatus> const child = source->policerStatusIs("Ethernet1");
    source->dropCountIs(3);
    Tap tap(source);
    ask(tap.sender(), 258, Body().u64(5));
    ask(tap.sender(), 260, Body().string("Ethernet1").u64(unusedId));
    ask(tap.sender(), 260, Body().string("Ethernet2").u64(unusedId));
    ask(tap.sender(), -260, Body().string("Ethernet3"));
    EXPECT_EQ(tap.sent(),
              (Records{{tap.id, 258, Body().u64(3), false, 8},
                       creationRecord(tap.id, 260, Body().string("Ethernet1"), tap.idOf(child)),
                       {tap.id, -260, Body().string("Ethernet2")},
                       {tap.id, -260, Body().string("Ethernet3")}}));
  }
  {
    Ptr<Qos::ClassMapHwStatus> const source = classHw();
    source->policerRateUnitIs(Qos::rateUnitMbps);
    source->policerRateValIs(6);
    Tap tap(source);
    ask(tap.sender(), 264, Body().u32(7));
    ask(tap.sender(), 262, Body().u32(9));
    ask(tap.sender(), 266, Body().u8(1));
    ask(tap.sender(), -270, Body().string("Ethernet1"));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 264, Body().u32(3)},
                                   {tap.id, 262, Body().u32(6)},
                                   fixedRecord(tap.id, 266, Body().u8(0)),
                                   {tap.id, -270, Body().string("Ethernet1")}}));
    // The number that names no unit is counted, though nothing takes it.
    EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
  }
  {
    Ptr<Qos::PolicyMapTypeHwStatus> const source = policiesHw();
    Ptr<Qos::PolicyMapHwStatus> const child = source->pmapIs({Qos::output, "a"});
    Tap tap(source);
    ask(tap.sender(), 259, Body().u32(1).string("a").u64(unusedId));
    ask(tap.sender(), -259, Body().u32(0).string("a"));
    EXPECT_EQ(tap.sent(),
              (Records{creationRecord(tap.id, 259, Body().u32(1).string("a"), tap.idOf(child)),
                       {tap.id, -259, Body().u32(0).string("a")}}));
  }
  {
    Ptr<Qos::HwShapeRate> const source = shapeRates();
    Ptr<Qos::TxQueueHwShapeRate> const queue =
        source->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
    source->intfShapeRateIs({7000, Qos::shapeRatePps});
    Tap tap(source);
    ask(tap.sender(), 259, Body().u32(1).u32(1));
    ask(tap.sender(), 260, queueKeyBytes(3).u32(9).u32(1).u64(unusedId));
    ask(tap.sender(), -260, queueKeyBytes(4));
    EXPECT_EQ(
        tap.sent(),
        (Records{{tap.id, 259, Body().u32(7000).u32(1)},
                 creationRecord(tap.id, 260, queueKeyBytes(3).u32(5000).u32(1), tap.idOf(queue)),
                 {tap.id, -260, queueKeyBytes(4)}}));
    EXPECT_EQ(queue->shapeRate().rate().value(), 5000U);
  }
  {
    Ptr<Qos::HwGuaranteedBw> const source = guaranteedRates();
    Ptr<Qos::TxQueueHwGuaranteedBw> const queue =
        source->txQueueGuaranteedBwIs(multicastQueue(3), {70, Qos::guaranteedBwPercent});
    Tap tap(source);
    ask(tap.sender(), 259, queueKeyBytes(3).u32(9).u32(1).u64(unusedId));
    ask(tap.sender(), -259, queueKeyBytes(4));
    ask(adapterAt(tap.near, queue), 259, Body().u32(9).u32(1));
    EXPECT_EQ(
        tap.sent(),
        (Records{creationRecord(tap.id, 259, queueKeyBytes(3).u32(70).u32(2), tap.idOf(queue)),
                 {tap.id, -259, queueKeyBytes(4)}}));
    EXPECT_EQ(queue->guaranteedBw().bw().value(), 70U);
  }
  {
    Ptr<Qos::CliAclConfig> const source = policyRoot();
    Ptr<Qos::NamedPolicerConfig> const gold = source->namedPolicerIs("gold", 1, 2, 3, 4);
    Ptr<Qos::PolicyMapTypeConfig> const maps = source->pmapTypeIs(Qos::mapPdp);
    Tap tap(source);
    ask(tap.sender(), 258, Body().u32(2).u64(unusedId));
    ask(tap.sender(), -259, Body().u32(2));
    ask(tap.sender(), 260, Body().string("gold").u64(9).u32(9).u64(9).u32(9).u64(unusedId));
    ask(tap.sender(), 263, Body().u8(0));
    EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 258, Body().u32(2), tap.idOf(maps)),
                                   {tap.id, -259, Body().u32(2)},
                                   creationRecord(tap.id, 260,
                                                  Body().string("gold").u64(1).u32(2).u64(3).u32(4),
                                                  tap.idOf(gold)),
                                   fixedRecord(tap.id, 263, Body().u8(1))}));
    EXPECT_EQ(gold->cir(), 1U);
  }
}

// ---- Alternative ids

// An alternative-id record stands for the first of its ids that names an attribute of children in
// the entity's own type, with its sign; a scalar, a string, a map or a constant under another of
// its ids is passed over. A type without children takes none, and counts the record as one of an
// attribute that it does not have.
TEST(ProgrammedStatusWire, AnAlternativeIdRecordTakesOnlyTheIdsOfTheTypesOwnChildren) {
  {
    Tap tap(counter());
    // 259 is a count.
    tap.forge({{tap.id, 144, alternatives({259, 260}, Body().string("Ethernet1").u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->policerStatus("Ethernet1"));
    tap.forge({{tap.id, -144, alternatives({-259, -260}, Body().string("Ethernet1"))}});
    EXPECT_FALSE(tap.copy->policerStatus("Ethernet1"));
    EXPECT_EQ(tap.copy->dropCount(), 0U);
  }
  {
    Tap tap(classHw());
    // 262 is a rate.
    tap.forge({{tap.id, 144, alternatives({262, 270}, Body().string("Ethernet1").u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->policerHwStatus("Ethernet1"));
    tap.forge({{tap.id, -144, alternatives({-270}, Body().string("Ethernet1"))}});
    EXPECT_FALSE(tap.copy->policerHwStatus("Ethernet1"));
  }
  {
    Tap tap(policyHw());
    // 261 is the error's text and 263 the version.
    tap.forge({{tap.id, 144, alternatives({261, 263, 262}, Body().string("cm").u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->cmap("cm"));
    EXPECT_EQ(tap.copy->prgmStatusErrMessage(), "");
    tap.forge({{tap.id, -144, alternatives({-261, -262}, Body().string("cm"))}});
    EXPECT_FALSE(tap.copy->cmap("cm"));
  }
  {
    Tap tap(policiesHw());
    // 258 is the constant map type.
    tap.forge({{tap.id, 144, alternatives({258, 259}, Body().u32(1).string("a").u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->pmap({Qos::output, "a"}));
    tap.forge({{tap.id, -144, alternatives({-259}, Body().u32(1).string("a"))}});
    EXPECT_FALSE(tap.copy->pmap({Qos::output, "a"}));
  }
  {
    Tap tap(shapeRates());
    Body const queue = queueKeyBytes(3).u32(5000).u32(1);
    tap.forge({{tap.id, 144, alternatives({259, 260}, queue.u64(unusedId))},
               // 259 is the interface's own rate.
               {tap.id, 144, alternatives({259}, Body().u32(5000).u32(1))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->txQueueShapeRate(multicastQueue(3)));
    EXPECT_EQ(tap.copy->intfShapeRate(), Qos::ShapeRate());
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
  {
    Tap tap(guaranteedRates());
    tap.forge(
        {{tap.id, 144, alternatives({258, 259}, queueKeyBytes(3).u32(70).u32(2).u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->txQueueGuaranteedBw(multicastQueue(3)));
  }
  {
    Tap tap(policyRoot());
    Body const gold = Body().string("gold").u64(1).u32(2).u64(3).u32(4);
    // 261 is a switch.
    // The entity id stands at the second offset, after all of the arguments and what follows them.
    U32 const idAt = 4 + 8 + 4 + gold.bytes.size() + 3;
    tap.forge({{tap.id, 144, alternatives({261, 260}, gold.raw("...").u64(unusedId), idAt)},
               {tap.id, 144, alternatives({259}, Body().u32(2).u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->namedPolicer("gold"));
    EXPECT_EQ(tap.copy->namedPolicer("gold")->be(), 4U);
    EXPECT_TRUE(tap.copy->cmapType(Qos::mapPdp));
    tap.forge({{tap.id, -144, alternatives({-260}, Body().string("gold"))}});
    EXPECT_FALSE(tap.copy->namedPolicer("gold"));
    EXPECT_FALSE(tap.copy->sviPolicyQosSharing());
  }
  {
    // The colours hold values, not children.
    Tap tap(policer());
    tap.forge({{tap.id, 144, alternatives({264}, Body().u32(2).u8(1))},
               {tap.id, -144, alternatives({-264}, Body().u32(2))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->greenActionStatus().empty());
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 2U);
  }
}

// ---- Transactions and sync modes

// A policer's three colours are maps of their own: a record of one colour confirms its entry in
// that colour alone, also when it brings the value that the entry holds, and the close of a colour
// takes away what the records of that colour did not confirm, without a word back to the source.
TEST(ProgrammedStatusWire, AnEntryOfAColourIsConfirmedByARecordOfThatColourAlone) {
  Ptr<Qos::PolicerHwStatus> const source = policer();
  source->greenActionStatusIs(programmed(Qos::actionSetCos));
  source->greenActionStatusIs(programmed(Qos::actionSetDrop, false));
  source->redActionStatusIs(programmed(Qos::actionSetCos));
  Tap tap(source);
  Reaction const heard(tap.copy);
  tap.forge({markerRecord(tap.id, 264, Marker::open),
             markerRecord(tap.id, 265, Marker::open),
             // The drop entry as the mirror holds it, and a red record for the CoS.
             {tap.id, 264, Body().u32(5).u8(0)},
             {tap.id, 265, Body().u32(2).u8(1)},
             markerRecord(tap.id, 264, Marker::close),
             markerRecord(tap.id, 265, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->greenActionStatus().contains(Qos::actionSetCos));
  EXPECT_TRUE(tap.copy->greenActionStatus().contains(Qos::actionSetDrop));
  EXPECT_TRUE(tap.copy->redActionStatus().contains(Qos::actionSetCos));
  EXPECT_THAT(heard.heard, ElementsAre(264));
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
}

// A sync mode of 2 opens every collection of the entity, maps of values too, and one of 0 closes
// them: what no record confirmed between the two goes. A string's pieces, a scalar and the children
// of another entity stay.
TEST(ProgrammedStatusWire, ASyncModeOpensAndClosesEveryCollectionOfTheEntity) {
  auto const between = [](U64 entity, Records const& records) {
    Records all{{entity, 135, Body().u32(2)}};
    all.insert(all.end(), records.begin(), records.end());
    all.push_back({entity, 135, Body().u32(0)});
    return all;
  };
  {
    Ptr<Qos::PolicerHwStatus> const source = policer();
    for (auto const add :
         {&Qos::PolicerHwStatus::greenActionStatusIs, &Qos::PolicerHwStatus::redActionStatusIs,
          &Qos::PolicerHwStatus::yellowActionStatusIs}) {
      ((*source).*add)(programmed(Qos::actionSetCos));
    }
    source->policerPrgmdIs(true);
    Tap tap(source);
    tap.forge(between(tap.id, {{tap.id, 264, Body().u32(2).u8(1)}}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.copy->greenActionStatus().size(), 1U);
    EXPECT_TRUE(tap.copy->redActionStatus().empty());
    EXPECT_TRUE(tap.copy->yellowActionStatus().empty());
    EXPECT_TRUE(tap.copy->policerPrgmd());
  }
  {
    Ptr<Qos::PolicyMapStatus> const source = policyStatus();
    source->cmapCountersIs("a")->policerStatusIs("Ethernet1");
    source->cmapCountersIs("b");
    source->cmapEnabledIs("a", true);
    source->cmapEnabledIs("b", true);
    Tap tap(source);
    U64 const kept = tap.idOf(source->cmapCounters("a"));
    tap.forge(between(tap.id, {creationRecord(tap.id, 259, Body().string("a"), kept),
                               {tap.id, 260, Body().string("b").u8(1)}}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_FALSE(tap.copy->cmapCounters("b"));
    ASSERT_TRUE(tap.copy->cmapCounters("a"));
    EXPECT_TRUE(tap.copy->cmapCounters("a")->policerStatus("Ethernet1"));
    EXPECT_FALSE(tap.copy->cmapEnabled().contains("a"));
    EXPECT_TRUE(tap.copy->cmapEnabled().contains("b"));
  }
  {
    Ptr<Qos::PolicyMapHwStatus> const source = policyHw();
    source->cmapIs("cm");
    Tap tap(source);
    tap.forge({{tap.id, 261, Body().u8(2).raw("ab")}});
    tap.forge(between(tap.id, {}));
    tap.forge({{tap.id, 261, Body().u8(1).raw("cd")}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->cmap().empty());
    EXPECT_EQ(tap.copy->prgmStatusErrMessage(), "abcd");
  }
  {
    Ptr<Qos::CliAclConfig> const source = policyRoot();
    source->pmapTypeIs(Qos::mapPdp);
    source->cmapTypeIs(Qos::mapPdp);
    source->namedPolicerIs("gold", 1, 2, 3, 4);
    source->sviPolicyQosSharingIs(true);
    Tap tap(source);
    tap.forge(between(tap.id, {}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->pmapType().empty());
    EXPECT_TRUE(tap.copy->cmapType().empty());
    EXPECT_TRUE(tap.copy->namedPolicer().empty());
    EXPECT_TRUE(tap.copy->sviPolicyQosSharing());
  }
}

// ---- Reads

// A policer's log counts one read for each count or flag that it writes and for the interface name
// of its orphan record, none for an entry of a colour, which it writes as it hears it. A pass of a
// transaction over a colour reads the map at its start and at its end, and passes again when it
// took an entry away; so does one over an interface's rates, whose writer looks up the rate that
// went.
TEST(ProgrammedStatusWire, TheLogCountsTheReadsOfWhatItWritesAndOfEachPass) {
  {
    Tap tap(policer());
    U32 before = tap.source->accessCount();
    tap.source->pktDropCountIs(7);
    tap.source->policerPrgmdIs(true);
    EXPECT_EQ(tap.source->accessCount() - before, 2U);
    before = tap.source->accessCount();
    tap.source->greenActionStatusIs(programmed(Qos::actionSetCos));
    tap.source->greenActionStatusDel(Qos::actionSetCos);
    EXPECT_EQ(tap.source->accessCount() - before, 0U);
    EXPECT_EQ(tap.sent().size(), 4U);
    // The orphan record alone: what follows it goes with the next flow-out.
    before = tap.source->accessCount();
    tap.sender().doSerializeOrphan();
    EXPECT_EQ(tap.source->accessCount() - before, 1U);
    EXPECT_EQ(unsentOf(tap, Kiv::EntityId::control().value()).at(0).attribute,
              Kiv::RuntimeId::orphan);
  }
  Ptr<Qos::PolicerHwStatus> const colours = policer();
  colours->redActionStatusIs(programmed(Qos::actionSetDrop));
  Ptr<Qos::HwShapeRate> const rates = shapeRates();
  rates->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
  Ptr<Qos::HwGuaranteedBw> const guaranteed = guaranteedRates();
  guaranteed->txQueueGuaranteedBwIs(multicastQueue(3), {70, Qos::guaranteedBwPercent});
  PassReads const cases[] = {
      {"a colour", colours, 265, 2, 4},
      {"shaping rates", rates, 260, 2, 5},
      {"guaranteed rates", guaranteed, 259, 2, 5},
  };
  for (PassReads const& each : cases) {
    expectPassReads(each, [](Tap<Kiv::Entity>& tap) {
      EXPECT_NE(difference(tap.source, tap.copy), "") << "the close took the entry away";
    });
  }
}

// ---- Resumed flow-outs

/// Sends the whole entity again on a log that one record fills, a flow-out at a time, and checks
/// what each sends of the entity's own records and where the next one starts.
template <class T>
void expectSteps(Ptr<T> const& root, std::vector<FlowOutStep> const& expected) {
  Tap<T> tap(root, Wire::smallest);
  expectFlowOutSteps(tap, expected);
}

// After a full log, a flow-out goes on at the next attribute, or within a collection at the entry
// that it had not sent. A collection whose last entry went closes at once, whether the log has
// room or not; the next flow-out starts after it, unless nothing is owed any more.
TEST(ProgrammedStatusFlowOut, AFlowOutOnAFullLogResumesWhereItStopped) {
  {
    SCOPED_TRACE("policer");
    Ptr<Qos::PolicerHwStatus> const source = policer();
    source->greenActionStatusIs(programmed(Qos::actionSetCos));
    source->greenActionStatusIs(programmed(Qos::actionSetDrop));
    expectSteps(source, {{260, {"259"}},
                         {261, {"260"}},
                         {262, {"261"}},
                         {263, {"262"}},
                         {264, {"263"}},
                         {264, {"open 264", "264"}},
                         {265, {"264", "close 264"}},
                         {266, {"open 265", "close 265"}},
                         {0, {"open 266", "close 266"}}});
  }
  {
    SCOPED_TRACE("class counters");
    Ptr<Qos::Counter> const source = counter();
    source->policerStatusIs("Ethernet1");
    expectSteps(source, {{259, {"258"}}, {260, {"259"}}, {0, {"open 260", "260", "close 260"}}});
  }
  {
    SCOPED_TRACE("policy status");
    Ptr<Qos::PolicyMapStatus> const source = policyStatus();
    source->cmapCountersIs("c");
    source->cmapEnabledIs("c", true);
    expectSteps(source, {{259, {"258"}},
                         {260, {"open 259", "259", "close 259"}},
                         {261, {"open 260", "260", "close 260"}},
                         {0, {"261"}}});
  }
  {
    SCOPED_TRACE("programmed class");
    Ptr<Qos::ClassMapHwStatus> const source = classHw();
    source->policerHwStatusIs("Ethernet1");
    std::vector<FlowOutStep> steps;
    for (AttributeId id = 258; id <= 269; ++id) steps.push_back({id + 1, {std::to_string(id)}});
    steps.push_back({0, {"open 270", "270", "close 270"}});
    expectSteps(source, steps);
  }
  {
    SCOPED_TRACE("programmed policy");
    Ptr<Qos::PolicyMapHwStatus> const source = policyHw();
    source->cmapIs("a");
    source->prgmStatusErrMessageIs("full");
    expectSteps(source, {{260, {"259"}},
                         {261, {"260"}},
                         {262, {"261"}},
                         {263, {"open 262", "262", "close 262"}},
                         {0, {"263"}}});
  }
  {
    SCOPED_TRACE("programmed policies");
    Ptr<Qos::PolicyMapTypeHwStatus> const source = policiesHw();
    source->pmapIs({Qos::output, "a"});
    source->pmapIs({Qos::input, "z"});
    expectSteps(source, {{259, {"open 259", "259"}}, {0, {"259", "close 259"}}});
  }
  {
    SCOPED_TRACE("rates");
    Ptr<Qos::HwShapeRate> const source = shapeRates();
    source->txQueueShapeRateIs(multicastQueue(3), {5000, Qos::shapeRatePps});
    expectSteps(source, {{260, {"259"}}, {0, {"open 260", "260", "close 260"}}});
    Ptr<Qos::HwGuaranteedBw> const guaranteed = guaranteedRates();
    guaranteed->txQueueGuaranteedBwIs(multicastQueue(3), {70, Qos::guaranteedBwPercent});
    expectSteps(guaranteed, {{0, {"open 259", "259", "close 259"}}});
    // A queue's only changeable attribute is an argument of its constructor.
    expectSteps(Qos::txQueueHwShapeRateFactory(multicastQueue(3), {5000, Qos::shapeRatePps}),
                {{0, {}}});
  }
  {
    SCOPED_TRACE("policy root");
    Ptr<Qos::CliAclConfig> const source = policyRoot();
    source->namedPolicerIs("gold", 1, 2, 3, 4);
    expectSteps(source, {{259, {"open 258", "close 258"}},
                         {260, {"open 259", "close 259"}},
                         {261, {"open 260", "260", "close 260"}},
                         {262, {"261"}},
                         {263, {"262"}},
                         {0, {"263"}}});
  }
}

}  // namespace
}  // namespace Testing
