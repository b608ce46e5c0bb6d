// What the adapters of the policy actions, the policers and the two configuration roots write and
// read beyond a plain change: what waits, what a new flow-out owes, the answers to an explicit
// input, alternative-id records, transactions and a name in pieces.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Records.h"
#include "support/Thrown.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::AttributeId;
using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;
using testing::IsEmpty;

Body const ethernet1 = ethernetBytes(1);
U64 const secondId = Kiv::EntityId::own(1001).value();

/// An alternative-id record: the end of the id list and the place of the child's entity id (0 if
/// it follows the arguments), the ids, then `rest`.
Body alternatives(std::vector<int> const& ids, U32 entityIdAt, Body const& rest) {
  Body body = Body().u16(4 + 4 * ids.size()).u16(entityIdAt);
  for (int const id : ids) body = body.u32(static_cast<U32>(id));
  return body.raw(rest.bytes);
}

// ---- What waits

// A change that the full log makes wait goes with the next flow-out, in the order of the ids and
// as the entity then holds it: a child made and taken away meanwhile goes as its removal alone, a
// policer replaced meanwhile as the last one, a scalar changed twice once.
TEST(ActionsAndRootsWire, WhatWaitsGoesInIdOrderAsTheEntityNowHoldsIt) {
  {
    Tap tap(classActionFactory("web"), Wire::smallest);
    tap.source->countIs(true);  // Fills the log.
    tap.source->policerIs("a", 1, 2, 3, 4);
    Ptr<PolicerConfig> const policer = tap.source->policerIs("b", 5, 6, 7, 8);
    tap.source->policyActionIs(actionSetCos);
    tap.source->policyActionDel(actionSetCos);
    tap.source->countIs(false);
    Records const sent = tap.sent();
    Body const arguments = Body().string("b").u64(5).u32(6).u64(7).u32(8);
    EXPECT_EQ(ofEntity(sent, tap.id),
              (Records{fixedRecord(tap.id, 260, Body().u8(1)),
                       {tap.id, -258, Body().u32(2)},
                       creationRecord(tap.id, 259, arguments, tap.idOf(policer)),
                       fixedRecord(tap.id, 260, Body().u8(0))}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Tap tap(policerConfigFactory("p", 1, 2, 3, 4), Wire::smallest);
    tap.source->cmdVersionIs(1);
    tap.source->greenActionsIs(actionSetDrop);
    tap.source->greenActionsDel(actionSetDrop);
    tap.source->cmdVersionIs(2);
    tap.source->namedIs(true);
    tap.source->cirIs(9);
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 267, Body().u32(1)),
                                   fixedRecord(tap.id, 258, Body().u64(9)),
                                   fixedRecord(tap.id, 262, Body().u8(1)),
                                   fixedRecord(tap.id, 267, Body().u32(2)),
                                   {tap.id, -268, Body().u32(5)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Tap tap(actionFactory("a", actionSetDrop), Wire::smallest);
    tap.source->valueIs(1);
    tap.source->rateIs()->valIs(3);
    tap.source->rateDel();
    tap.source->valueIs(2);
    EXPECT_EQ(tap.sent(),
              (Records{fixedRecord(tap.id, 260, Body().u32(1)), fixedRecord(tap.id, -259),
                       fixedRecord(tap.id, 260, Body().u32(2))}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Tap tap(configFactory("config"), Wire::smallest);
    tap.source->pfcGlobalEnabledIs(false);
    tap.source->hwConfigVerificationEnabledIs(false);
    tap.source->globalEcnConfigIs(1, 2, kbytes, 3);
    tap.source->globalEcnConfigDel();
    tap.source->hwMonitoredPriIs(3, true);
    tap.source->hwMonitoredPriDel(3);
    tap.source->intfConfigIs("Ethernet1");
    tap.source->intfConfigDel("Ethernet1");
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 260, Body().u8(0)),
                                   {tap.id, -258, ethernet1},
                                   fixedRecord(tap.id, -266, Body().u8(3)),
                                   fixedRecord(tap.id, -275),
                                   fixedRecord(tap.id, 278, Body().u8(0))}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// A flow-out that starts at an attribute owes that attribute and those after it: each scalar and
// single child is dirty, and each collection before it counts as sent whole. The rates of a policer
// are arguments of its creation and are never owed; a start is compared as an unsigned number.
TEST(ActionsAndRootsWire, ANewFlowOutOwesWhatFollowsItsStart) {
  struct Owed {
    char const* what;
    /// Of the flow-out that the entity's adapter makes for `start`.
    std::function<std::vector<bool>(AttributeId start)> flags;
    /// What each flag should be.
    std::function<std::vector<bool>(U32 start)> expected;
    /// Whether a start below zero is taken as a large unsigned number; not fixed for the roots.
    bool unsignedStart = true;
  };
  auto const from = [](U32 start, U32 id) { return start <= id; };
  auto const beyond = [](U32 start, U32 id) { return start > id; };

  Tap policer(policerConfigFactory("p", 1, 2, 3, 4));
  Tap classAction(classActionFactory("web"));
  Ptr<Action> const action = actionFactory("a", actionSetDrop);
  Ptr<ActionRate> const rate = action->rateIs();
  Tap actionTap(action);
  Tap config(configFactory("config"));
  Tap source(Input::configFactory("cli"));
  auto const made = [](Kiv::StreamAdapter& adapter, AttributeId start) {
    return adapter.flowOutIs(nullptr, {}, false, start);
  };

  Owed const cases[] = {
      {"policer",
       [&](AttributeId start) {
         auto const f =
             dynamicPtrCast<PolicerConfig::KivNboAttrLogSa::FlowOut>(made(policer.sender(), start));
         return std::vector<bool>{f->kivIsCirDirty(),
                                  f->kivIsBcDirty(),
                                  f->kivIsPirDirty(),
                                  f->kivIsBeDirty(),
                                  f->kivIsNamedDirty(),
                                  f->kivIsCirUnitDirty(),
                                  f->kivIsBeUnitDirty(),
                                  f->kivIsCmdVersionDirty(),
                                  f->kivGreenActionsHasSynced(),
                                  f->kivYellowActionsHasSynced(),
                                  f->kivRedActionsHasSynced(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{false,          false,          false,          false,
                                  from(s, 262),   from(s, 263),   from(s, 266),   from(s, 267),
                                  beyond(s, 268), beyond(s, 269), beyond(s, 270), s <= 270};
       }},
      {"class action",
       [&](AttributeId start) {
         auto const f = dynamicPtrCast<ClassAction::KivNboAttrLogSa::FlowOut>(
             made(classAction.sender(), start));
         return std::vector<bool>{f->kivPolicyActionHasSynced(), f->kivIsPolicerDirty(),
                                  f->kivIsCountDirty(), f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{beyond(s, 258), from(s, 259), from(s, 260), s <= 260};
       }},
      {"action",
       [&](AttributeId start) {
         auto const f =
             dynamicPtrCast<Action::KivNboAttrLogSa::FlowOut>(made(actionTap.sender(), start));
         return std::vector<bool>{f->kivIsRateDirty(), f->kivIsValueDirty(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{from(s, 259), from(s, 260), s <= 260};
       }},
      {"rate",
       [&](AttributeId start) {
         auto const f = dynamicPtrCast<ActionRate::KivNboAttrLogSa::FlowOut>(
             made(adapterAt(actionTap.near, rate), start));
         return std::vector<bool>{f->kivIsRateUnitDirty(), f->kivIsValDirty(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{from(s, 258), from(s, 259), s <= 259};
       }},
      {"configuration",
       [&](AttributeId start) {
         auto const f =
             dynamicPtrCast<Config::KivNboAttrLogSa::FlowOut>(made(config.sender(), start));
         return std::vector<bool>{f->kivIntfConfigHasSynced(),
                                  f->kivServicePolicyConfigHasSynced(),
                                  f->kivIsPfcGlobalEnabledDirty(),
                                  f->kivHwMonitoredPriHasSynced(),
                                  f->kivIsCosToTcMapDirty(),
                                  f->kivIsGlobalEcnConfigDirty(),
                                  f->kivIsHwConfigVerificationEnabledDirty(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{beyond(s, 258), beyond(s, 259), from(s, 260), beyond(s, 266),
                                  from(s, 267),   from(s, 275),   from(s, 278), s <= 278};
       },
       false},
      {"one source's configuration",
       [&](AttributeId start) {
         auto const f =
             dynamicPtrCast<Input::Config::KivNboAttrLogSa::FlowOut>(made(source.sender(), start));
         return std::vector<bool>{
             f->kivIsAgentNameDirty(),        f->kivIsConfigPriorityDirty(),
             f->kivIntfConfigHasSynced(),     f->kivIsGlobalEcnConfigDirty(),
             f->kivHwMonitoredPriHasSynced(), f->kivIsHwConfigVerificationEnabledDirty(),
             f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{from(s, 258),   from(s, 259), beyond(s, 260), from(s, 272),
                                  beyond(s, 280), from(s, 281), s <= 281};
       },
       false},
  };
  for (Owed const& each : cases) {
    for (AttributeId const start : {0,   258, 259, 260, 262, 263, 266, 267, 268,        269, 270,
                                    271, 272, 275, 278, 279, 280, 281, 282, 0x7FFFFFFF, -1}) {
      if (start < 0 && !each.unsignedStart) continue;
      EXPECT_EQ(each.flags(start), each.expected(static_cast<U32>(start)))
          << each.what << " from " << start;
    }
  }
}

// ---- Explicit input

// A record in an input of its own is read and checked but not applied: the adapter answers with
// what the entity holds, except for the rates that a policer takes as arguments.
TEST(ActionsAndRootsWire, AnExplicitInputIsAnsweredWithWhatTheEntityHolds) {
  {
    Ptr<PolicerConfig> const policer = policerConfigFactory("p", 1, 2, 3, 4);
    policer->cirUnitIs(rateUnitMbps);
    policer->cmdVersionIs(6);
    Ptr<Action> const drop = policer->greenActionsIs(actionSetDrop);
    Tap tap(policer);
    U64 const unknown = tap.near.demuxer().unknownEnums();
    ask(tap.sender(), 258, Body().u64(7));
    ask(tap.sender(), 259, Body().u32(7));
    ask(tap.sender(), 260, Body().u64(7));
    ask(tap.sender(), 261, Body().u32(7));
    ask(tap.sender(), 262, Body().u8(1));
    ask(tap.sender(), 263, Body().u32(9));
    ask(tap.sender(), 267, Body().u32(9));
    ask(tap.sender(), 268, Body().u32(5).u64(unusedId));
    ask(tap.sender(), -270, Body().u32(2));
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 262, Body().u8(0)),
                                   {tap.id, 263, Body().u32(3)},
                                   fixedRecord(tap.id, 267, Body().u32(6)),
                                   creationRecord(tap.id, 268, Body().u32(5), tap.idOf(drop)),
                                   {tap.id, -270, Body().u32(2)}}));
    EXPECT_EQ(tap.near.demuxer().unknownEnums() - unknown, 1U);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<ClassAction> const classAction = classActionFactory("web");
    Ptr<PolicerConfig> const policer = classAction->policerIs("p", 1, 2, 3, 4);
    Tap tap(classAction);
    Record const policerRecord = creationRecord(
        tap.id, 259, Body().string("p").u64(1).u32(2).u64(3).u32(4), tap.idOf(policer));
    ask(tap.sender(), 260, Body().u8(1));
    ask(tap.sender(), 259, Body().string("q").u64(9).u32(9).u64(9).u32(9).u64(unusedId));
    ask(tap.sender(), -259, Body());
    ask(tap.sender(), 258, Body().u32(5).u64(unusedId));
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 260, Body().u8(0)),
                                   policerRecord,
                                   policerRecord,
                                   {tap.id, -258, Body().u32(5)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<Action> const action = actionFactory("a", actionSetDrop);
    action->valueIs(4);
    Tap tap(action);
    ask(tap.sender(), 260, Body().u32(1));
    ask(tap.sender(), 259, Body().u64(unusedId));
    EXPECT_EQ(tap.sent(),
              (Records{fixedRecord(tap.id, 260, Body().u32(4)), fixedRecord(tap.id, -259)}));

    Ptr<ActionRate> const rate = action->rateIs();
    rate->rateUnitIs(rateUnitMbps);
    rate->valIs(2000);
    tap.settle();
    U64 const unknown = tap.near.demuxer().unknownEnums();
    ask(adapterAt(tap.near, rate), 258, Body().u32(9));
    ask(adapterAt(tap.near, rate), 259, Body().u32(7));
    U64 const id = tap.idOf(rate);
    EXPECT_EQ(tap.sent(), (Records{{id, 258, Body().u32(3)}, {id, 259, Body().u32(2000)}}));
    EXPECT_EQ(tap.near.demuxer().unknownEnums() - unknown, 1U);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Tap tap(Input::configFactory("cli"));
    tap.source->configPriorityIs(7);
    tap.settle();
    ask(tap.sender(), 259, Body().u32(1));
    ask(tap.sender(), 261, Body().u32(1));
    ask(tap.sender(), 272, Body().u32(1).u32(2).u32(1).u8(3).u64(unusedId));
    EXPECT_EQ(tap.sent(),
              (Records{fixedRecord(tap.id, 259, Body().u32(7)),
                       fixedRecord(tap.id, 261, Body().u32(0)), fixedRecord(tap.id, -272)}));
    // It is checked all the same.
    EXPECT_THAT(thrown<Kiv::RangeException>([&] {
                  ask(tap.sender(), 272, Body().u32(1).u32(2).u32(1).u8(0).u64(unusedId));
                }),
                testing::HasSubstr("Percent::value < Percent::min"));
    EXPECT_THAT(tap.sent(), IsEmpty());
  }
}

// ---- Alternative ids

// An alternative-id record takes the first of its ids that names an attribute of children in the
// entity's own type, with its sign: a map, a scalar, or an attribute of children in another type
// under the same id is passed over. A positive id has 4 bytes to skip, and the second offset, where
// it is given, says where the child's entity id stands. A type without children takes none.
TEST(ActionsAndRootsWire, AnAlternativeIdRecordTakesTheFirstIdOfAChildOfItsOwnType) {
  {
    Tap tap(configFactory("config"));
    // 266 is a map of plain values.
    tap.forge({{tap.id, 144,
                alternatives({999, 266, 258}, 0,
                             Body().u32(0xDEAD).raw(ethernet1.bytes).u64(unusedId))}});
    Body const ecn = Body().u32(1).u32(2).u32(1).u8(3);
    U32 const ecnIdAt = 8 + 4 + ecn.bytes.size() + 2;
    tap.forge(
        {{tap.id, 144,
          alternatives({275}, ecnIdAt, Body().u32(0).raw(ecn.bytes).raw("..").u64(secondId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->intfConfig("Ethernet1"));
    EXPECT_TRUE(tap.copy->hwMonitoredPri().empty());
    ASSERT_TRUE(tap.copy->globalEcnConfig());
    EXPECT_EQ(tap.copy->globalEcnConfig()->maxDroprate(), Percent(3));
    tap.forge({{tap.id, -144, alternatives({-266, -275}, 0, Body())}});
    EXPECT_FALSE(tap.copy->globalEcnConfig());
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 0U);
  }
  {
    // Here 258 is the name of the source, and 275 a scalar.
    Tap tap(Input::configFactory("cli"));
    tap.forge(
        {{tap.id, 144,
          alternatives({258, 275, 260}, 0, Body().u32(0).raw(ethernet1.bytes).u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->intfConfig("Ethernet1"));
    EXPECT_EQ(tap.copy->agentName(), "");
  }
  {
    Tap tap(policerConfigFactory("p", 1, 2, 3, 4));
    tap.forge({{tap.id, 144, alternatives({1, 2, 269}, 0, Body().u32(0).u32(5).u64(unusedId))},
               {tap.id, -144, alternatives({144, 270}, 0, Body().u32(0).u32(2).u64(secondId))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->yellowActions(actionSetDrop));
    EXPECT_TRUE(tap.copy->redActions(actionSetCos));
    tap.forge({{tap.id, 144, alternatives({-269}, 0, Body().u32(5))},
               {tap.id, 144, alternatives({262}, 0, Body().u32(0).u8(1))}});
    EXPECT_FALSE(tap.copy->yellowActions(actionSetDrop));
    EXPECT_FALSE(tap.copy->named());
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
  {
    Tap tap(classActionFactory("web"));
    Body const arguments = Body().string("p").u64(10).u32(20).u64(30).u32(40);
    U32 const policerIdAt = 12 + 4 + arguments.bytes.size() + 3;
    tap.forge({{tap.id, 144,
                alternatives({260, 259}, policerIdAt,
                             Body().u32(0).raw(arguments.bytes).raw("...").u64(unusedId))},
               {tap.id, 144, alternatives({258}, 0, Body().u32(0).u32(5).u64(secondId))}});
    ASSERT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->policer());
    EXPECT_EQ(tap.copy->policer()->pir(), 30U);
    EXPECT_TRUE(tap.copy->policyAction(actionSetDrop));
    tap.forge({{tap.id, -144, alternatives({-260, -258}, 0, Body().u32(5))},
               {tap.id, -144, alternatives({-259}, 0, Body())}});
    EXPECT_FALSE(tap.copy->policyAction(actionSetDrop));
    EXPECT_FALSE(tap.copy->policer());
    EXPECT_FALSE(tap.copy->count());
  }
  {
    Ptr<Action> const action = actionFactory("a", actionSetDrop);
    action->rateIs();
    Tap tap(action);
    tap.forge({{tap.id, -144, alternatives({-259}, 0, Body())},
               {tap.id, 144, alternatives({260, 259}, 20, Body().u32(0).raw("....").u64(secondId))},
               {tap.id, 144, alternatives({260}, 0, Body().u32(0).u32(7))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->rate());
    EXPECT_EQ(tap.copy->value(), 0U);
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
  {
    Ptr<Action> const action = actionFactory("a", actionSetDrop);
    action->rateIs()->valIs(5);
    Tap tap(action);
    U64 const rate = tap.idOf(action->rate());
    tap.forge({{rate, 144, alternatives({259}, 0, Body().u32(0).u32(7))},
               {rate, -144, alternatives({-258}, 0, Body())}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 2U);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// ---- Transactions

// A close takes away the entries of a map that the pass did not send again, or that the open found
// there; the sync mode opens and closes every such map. A single child, a policer or a rate, stays,
// and so do slots and scalars.
TEST(ActionsAndRootsWire, AClosingTakesUnsentEntriesButNoSingleChildSlotOrScalar) {
  auto const resync = [](U64 id) {
    return Records{{id, 135, Body().u32(2)}, {id, 135, Body().u32(0)}};
  };
  {
    Ptr<ClassAction> const source = classActionFactory("web");
    Ptr<Action> const drop = source->policyActionIs(actionSetDrop);
    source->policyActionIs(actionSetCos);
    source->policerIs("p", 1, 2, 3, 4);
    Tap tap(source);
    auto const heard = Transcript::of(tap.copy);
    tap.forge({markerRecord(tap.id, 258, Marker::open), markerRecord(tap.id, 259, Marker::open),
               creationRecord(tap.id, 258, Body().u32(5), tap.idOf(drop)),
               markerRecord(tap.id, 258, Marker::close), markerRecord(tap.id, 259, Marker::close)});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_THAT(heard->take(), ElementsAre("policyAction['actionSetCos']"));
    tap.forge(resync(tap.id));
    EXPECT_THAT(heard->take(), ElementsAre("policyAction['actionSetDrop']"));
    EXPECT_TRUE(tap.copy->policer());
    EXPECT_TRUE(tap.copy->policyAction().empty());
  }
  {
    Ptr<PolicerConfig> const source = policerConfigFactory("p", 1, 2, 3, 4);
    source->greenActionsIs(actionSetDrop);
    Ptr<Action> const cos = source->greenActionsIs(actionSetCos);
    source->redActionsIs(actionSetCos);
    Tap tap(source);
    auto const heard = Transcript::of(tap.copy);
    tap.forge({markerRecord(tap.id, 268, Marker::open),
               creationRecord(tap.id, 268, Body().u32(2), tap.idOf(cos)),
               markerRecord(tap.id, 268, Marker::close)});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_THAT(heard->take(), ElementsAre("greenActions['actionSetDrop']"));
    tap.forge(resync(tap.id));
    EXPECT_THAT(heard->take(),
                ElementsAre("greenActions['actionSetCos']", "redActions['actionSetCos']"));
  }
  {
    Ptr<Action> const source = actionFactory("a", actionSetDrop);
    source->rateIs()->valIs(5);
    Tap tap(source);
    Records passes{
        markerRecord(tap.id, 259, Marker::open), markerRecord(tap.id, 259, Marker::close),
        markerRecord(tap.id, 260, Marker::open), markerRecord(tap.id, 260, Marker::close)};
    for (Record const& each : resync(tap.id)) passes.push_back(each);
    tap.forge(passes);
    ASSERT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->rate());
    EXPECT_EQ(tap.copy->rate()->val().value(), 5U);
  }
  {
    Ptr<Config> const source = configFactory("config");
    source->cosToTcMapIs(3, 5);
    source->pfcGlobalEnabledIs(false);
    source->globalEcnConfigIs(1, 2, kbytes, 3);
    Tap tap(source);
    Records passes;
    for (int const id : {267, 260, 275}) {
      passes.push_back(markerRecord(tap.id, id, Marker::open));
      passes.push_back(markerRecord(tap.id, id, Marker::close));
    }
    for (Record const& each : resync(tap.id)) passes.push_back(each);
    tap.forge(passes);
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// ---- Strings in pieces

// The name of a source is set once its last piece has come. Records of other attributes, markers
// of other attributes, an open of the name itself and the sync mode may stand between its pieces.
TEST(ActionsAndRootsWire, ANameInPiecesIsSetByItsLastWhateverStandsBetween) {
  struct Case {
    char const* what;
    std::function<Records(U64 root)> between;
  };
  Case const cases[] = {
      {"a record of another attribute",
       [](U64 root) { return Records{fixedRecord(root, 259, Body().u32(4))}; }},
      {"the open of the name",
       [](U64 root) { return Records{markerRecord(root, 258, Marker::open)}; }},
      {"a close of the interfaces",
       [](U64 root) { return Records{markerRecord(root, 260, Marker::close)}; }},
      {"an abort of a slot array",
       [](U64 root) { return Records{markerRecord(root, 263, Marker::abort)}; }},
      {"a resync",
       [](U64 root) {
         return Records{{root, 135, Body().u32(2)}, {root, 135, Body().u32(1)}};
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(Input::configFactory("cli"));
    auto const heard = Transcript::of(tap.copy);
    tap.forge({{tap.id, 258, Body().u8(2).raw("ab")}});
    tap.forge(each.between(tap.id));
    tap.forge({{tap.id, 258, Body().u8(1).raw("cd")}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_EQ(std::string(tap.copy->agentName().view()), "abcd");
    std::vector<std::string> const lines = heard->take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "agentName"), 1);
  }
}

// ---- Creation records

// An action of a type that names no enumerator is built too, with the number kept: the peer may be
// newer.
TEST(ActionsAndRootsWire, AnActionIsBuiltFromACreationRecordWhateverItsType) {
  auto const build = [](U32 type) {
    std::string const bytes = Body().string("a").u32(type).bytes + "rest";
    return Action::_fwkType()->newEntity(new Kiv::NboAttrLog::In(bytes), {}, 0, nullptr);
  };
  Ptr<Action> const built = dynamicPtrCast<Action>(build(6));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->actionType(), actionSetDropPrecedence);
  EXPECT_EQ(built->value(), 0U);
  EXPECT_FALSE(built->rate());
  Ptr<Action> const unknown = dynamicPtrCast<Action>(build(7));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->actionType(), static_cast<ActionType>(7));
}

}  // namespace
}  // namespace Testing
