// What a mirror of the policy configuration makes of the records that it is given: alternative ids,
// names in pieces, explicit inputs and the passes of a class map, a policy map and the root.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/Records.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;
using testing::IsEmpty;

U64 const secondId = Kiv::EntityId::own(1001).value();

/// An alternative-id record: the ids, the offset of the child's entity id from the start of the
/// body (0 where it follows the arguments), then `rest`, which starts with the word to be dropped.
Body alternatives(std::vector<int> const& ids, U32 entityIdAt, Body const& rest) {
  Body body = Body().u16(4 + 4 * ids.size()).u16(entityIdAt);
  for (int const id : ids) body = body.u32(static_cast<U32>(id));
  return body.raw(rest.bytes);
}

/// Where the entity id stands when `arguments` and `padding` bytes follow `ids` ids and the word.
U32 idAt(std::size_t ids, Body const& arguments, std::size_t padding) {
  return static_cast<U32>(4 + 4 * ids + 4 + arguments.bytes.size() + padding);
}

Ptr<CliAclConfig> newRoot() { return cliAclConfigFactory("acl"); }

// ---- Alternative ids

TEST(PolicyWireReader, AStatementTakesTheFirstIdOfAnOperandAndSkipsToTheGivenEntityId) {
  Tap tap(Ptr<ClassMapMatch>(new ClassMapMatch("m", matchDscpEcn)));
  Body const arguments = Body().string("d").u8(5).u32(1);
  // 259 is a text and 264 a number: only an operand's id is taken.
  tap.forge({{tap.id, 144,
              alternatives({259, 264, 261, 262}, idAt(4, arguments, 3),
                           Body().u32(0xDEAD).raw(arguments.bytes).raw("...").u64(unusedId))}});
  ASSERT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->dscpEcnValue());
  EXPECT_EQ(tap.copy->dscpEcnValue()->dscp(), DscpVal(5));
  EXPECT_EQ(tap.copy->dscpEcnValue()->ecn(), Acl::Ecn(1));
  EXPECT_FALSE(tap.copy->mplsTrafficClassVal());
  tap.forge({{tap.id, -144, alternatives({-259, -261}, 0, Body())}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->dscpEcnValue());
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 0U);
}

TEST(PolicyWireReader, AClassMapTakesOnlyTheIdOfItsStatements) {
  Tap tap(classMapConfigFactory("cm", mapQos));
  Body const option = Body().u32(3);
  // 263 is a number and 261 an enumeration.
  tap.forge({{tap.id, 144,
              alternatives({263, 261, 262}, idAt(3, option, 2),
                           Body().u32(0).raw(option.bytes).raw("..").u64(unusedId))}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->match(matchVlan));
  EXPECT_EQ(tap.copy->version(), 0U);
  tap.forge({{tap.id, -144, alternatives({-263, -262}, 0, Body().u32(3))}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->match(matchVlan));
}

TEST(PolicyWireReader, AContainerOfTheRootTakesTheIdOfItsMaps) {
  Ptr<CliAclConfig> const root = newRoot();
  Ptr<ClassMapTypeConfig> const classes = root->cmapTypeIs(mapQos);
  Ptr<PolicyMapTypeConfig> const policies = root->pmapTypeIs(mapQos);
  Tap tap(root);
  U64 const classesId = tap.idOf(classes);
  U64 const policiesId = tap.idOf(policies);
  tap.forge(
      {{classesId, 144, alternatives({300, 259, 301}, 0, Body().u32(0).string("x").u64(unusedId))},
       {policiesId, 144,
        alternatives({258, 259}, idAt(2, Body().string("p"), 1),
                     Body().u32(0).string("p").raw(".").u64(secondId))}});
  ASSERT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->cmapType(mapQos)->cmap("x"));
  ASSERT_TRUE(tap.copy->pmapType(mapQos)->pmap("p"));
  // Each takes the map type of its container.
  EXPECT_EQ(tap.copy->cmapType(mapQos)->cmap("x")->type(), mapQos);
  EXPECT_EQ(tap.copy->pmapType(mapQos)->pmap("p")->type(), mapQos);
  tap.forge({{classesId, -144, alternatives({-259}, 0, Body().string("x"))},
             {policiesId, -144, alternatives({-300, -259}, 0, Body().string("p"))}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->cmapType(mapQos)->cmap("x"));
  EXPECT_FALSE(tap.copy->pmapType(mapQos)->pmap("p"));
}

TEST(PolicyWireReader, TheRootAndANamedPolicerTakeTheIdsOfTheirChildren) {
  Tap tap(newRoot());
  Body const rates = Body().string("n").u64(1).u32(2).u64(3).u32(4);
  tap.forge({{tap.id, 144,
              alternatives({261, 260}, idAt(2, rates, 4),
                           Body().u32(0).raw(rates.bytes).raw("....").u64(unusedId))}});
  ASSERT_EQ(tap.far.error(), "");
  Ptr<NamedPolicerConfig> const policer = tap.copy->namedPolicer("n");
  ASSERT_TRUE(policer);
  EXPECT_EQ(policer->pir(), 3U);
  EXPECT_FALSE(tap.copy->sviPolicyQosSharing());

  // The policer's adapter at the mirror took the id that the record gave it.
  tap.forge({{unusedId, 144,
              alternatives({386, 387, 268}, idAt(3, Body().u32(5), 2),
                           Body().u32(0).u32(5).raw("..").u64(secondId))}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(policer->greenActions(actionSetDrop));
  tap.forge({{unusedId, -144, alternatives({-386, -268}, 0, Body().u32(5))},
             {tap.id, -144, alternatives({-260}, 0, Body().string("n"))}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(policer->greenActions(actionSetDrop));
  EXPECT_FALSE(tap.copy->namedPolicer("n"));
}

TEST(PolicyWireReader, APolicyMapTakesTheIdsOfItsEntriesAndOfItsDefaults) {
  Tap tap(policyMapConfigFactory("pm", mapQos));
  Body const classDefault = Body().string("cd").u32(2);
  tap.forge({{tap.id, 144,
              alternatives({259, 263}, idAt(2, classDefault, 1),
                           Body().u32(0).raw(classDefault.bytes).raw(".").u64(unusedId))},
             {tap.id, 144, alternatives({265, 261}, 0, Body().u32(0).u32(7).u64(secondId))}});
  ASSERT_EQ(tap.far.error(), "");
  ASSERT_TRUE(tap.copy->classDefault());
  EXPECT_EQ(tap.copy->classDefault()->type(), mapPdp);
  EXPECT_TRUE(tap.copy->classPrio(7));
  EXPECT_FALSE(tap.copy->shared());
  tap.forge({{tap.id, -144, alternatives({-259, -263}, 0, Body())},
             {tap.id, -144, alternatives({-261}, 0, Body().u32(7))}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->classDefault());
  EXPECT_FALSE(tap.copy->classPrio(7));
}

// ---- A name in pieces

TEST(PolicyWireReader, ASlotTakesItsClassMapNameWhenTheLastPieceComes) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  Ptr<ClassPriority> const slot = policy->classPrioIs(1);
  Tap tap(policy);
  U64 const id = tap.idOf(slot);
  Ptr<ClassPriority> const copy = tap.copy->classPrio(1);
  auto const heard = Transcript::of(copy);
  tap.forge({{id, 259, Body().u8(2).raw("ab")}, {id, 259, Body().u8(0).raw("cd")}});
  EXPECT_EQ(copy->cmapName(), "");
  tap.forge({{id, 259, Body().u8(1).raw("ef")}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(copy->cmapName(), "abcdef");
  EXPECT_THAT(heard->take(), ElementsAre("cmapName"));

  // An abort or a close of the attribute drops what has come of the name so far.
  for (Marker const ending : {Marker::abort, Marker::close}) {
    tap.forge({{id, 259, Body().u8(2).raw("gh")},
               markerRecord(id, 259, ending),
               {id, 259, Body().u8(2).raw("ij")},
               {id, 259, Body().u8(1).raw("kl")}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_EQ(copy->cmapName(), "ijkl");
  }
  // An empty record is the empty name.
  tap.forge({{id, 259, Body()}});
  EXPECT_EQ(copy->cmapName(), "");
}

// A name that changes while its pieces are under way reaches the mirror once, as the new name: what
// had gone of the old one is dropped there.
TEST(PolicyWireReader, ASlotNameChangedWhileItsPiecesAreUnderWayArrivesOnceAsTheNewName) {
  // A log too small to take the whole name in one turn.
  Tap tap(Ptr<ClassPriority>(new ClassPriority(1)), 40'000);
  auto const heard = Transcript::of(tap.copy);
  tap.source->cmapNameIs(std::string(100'000, 'a'));
  ASSERT_GT(tap.forward(), 0U);
  ASSERT_TRUE(tap.near.hasOutput());
  tap.source->cmapNameIs("new");
  tap.settle();
  EXPECT_EQ(tap.copy->cmapName(), "new");
  EXPECT_THAT(heard->take(), ElementsAre("cmapName"));
}

// ---- Explicit inputs

TEST(PolicyWireReader, AnExplicitInputIsAnsweredWithWhatTheEntityHolds) {
  {
    Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
    Ptr<ClassPriority> const slot = policy->classPrioIs(1);
    slot->cmapNameIs("held");
    Tap tap(policy);
    U64 const id = tap.idOf(slot);
    ask(adapterAt(tap.near, slot), 259, Body().u8(3).raw("other"));
    EXPECT_EQ(tap.sent(), (Records{{id, 259, Body().u8(3).raw("held")}}));
    EXPECT_EQ(slot->cmapName(), "held");
  }
  {
    Ptr<NamedPolicerConfig> const policer = new NamedPolicerConfig("n", 1, 2, 3, 4);
    policer->sharedIs(true);
    Tap tap(policer);
    // The rates are constructor arguments: they are read, and nothing is answered.
    ask(tap.sender(), 258, Body().u64(9));
    ask(tap.sender(), 261, Body().u32(9));
    ask(tap.sender(), 386, Body().u8(0));
    ask(tap.sender(), 387, Body().u32(9));
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 386, Body().u8(1)),
                                   fixedRecord(tap.id, 387, Body().u32(0))}));
    EXPECT_EQ(policer->cir(), 1U);
  }
  {
    Ptr<ClassMapConfig> const classMap = classMapConfigFactory("cm", mapQos);
    classMap->versionIs(5);
    Tap tap(classMap);
    ask(tap.sender(), 263, Body().u32(9));
    ask(tap.sender(), 259, Body().u32(2));
    EXPECT_EQ(tap.sent(),
              (Records{{tap.id, 263, Body().u32(5), false, 4}, {tap.id, 259, Body().u32(0)}}));
    EXPECT_EQ(classMap->version(), 5U);
  }
  {
    Ptr<ClassMapMatch> const match = new ClassMapMatch("m", matchVlan);
    match->strValueIs("held");
    match->intCollIs(1, 10);
    Tap tap(match);
    ask(tap.sender(), 259, Body().u8(3).raw("other"));
    ask(tap.sender(), 265, Body().u32(1).u32(99));
    ask(tap.sender(), -265, Body().u32(2));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, Body().u8(3).raw("held")},
                                   fixedRecord(tap.id, 265, Body().u32(1).u32(10)),
                                   fixedRecord(tap.id, -265, Body().u32(2))}));
  }
  {
    // A record of a child is answered with the child that the entity holds under that key or in
    // that place, or with its removal.
    Ptr<CliAclConfig> const root = newRoot();
    Ptr<NamedPolicerConfig> const policer = root->namedPolicerIs("n", 1, 2, 3, 4);
    Ptr<ClassMapTypeConfig> const classes = root->cmapTypeIs(mapQos);
    Ptr<ClassMapConfig> const classMap = classes->cmapIs("cm");
    Ptr<PolicyMapConfig> const policy = root->pmapTypeIs(mapQos)->pmapIs("pm");
    Ptr<ClassMapConfig> const classDefault = policy->classDefaultIs("cd", mapPdp);
    Tap tap(root);
    U64 const classesId = tap.idOf(classes);
    U64 const policyId = tap.idOf(policy);
    U64 const classMapId = tap.idOf(classMap);
    ask(tap.sender(), 260, Body().string("n").u64(9).u32(9).u64(9).u32(9).u64(unusedId));
    ask(tap.sender(), -258, Body().u32(2));
    ask(adapterAt(tap.near, classes), 259, Body().string("x").u64(unusedId));
    ask(adapterAt(tap.near, classes), -259, Body().string("cm"));
    ask(adapterAt(tap.near, policy), 261, Body().u32(5).u64(unusedId));
    ask(adapterAt(tap.near, policy), 263, Body().string("other").u32(1).u64(unusedId));
    ask(adapterAt(tap.near, policy), -264, Body());
    ask(adapterAt(tap.near, classMap), 262, Body().u32(4).u64(unusedId));
    EXPECT_EQ(
        tap.sent(),
        (Records{creationRecord(tap.id, 260, Body().string("n").u64(1).u32(2).u64(3).u32(4),
                                tap.idOf(policer)),
                 {tap.id, -258, Body().u32(2)},
                 {classesId, -259, Body().string("x")},
                 creationRecord(classesId, 259, Body().string("cm"), classMapId),
                 {policyId, -261, Body().u32(5)},
                 creationRecord(policyId, 263, Body().string("cd").u32(2), tap.idOf(classDefault)),
                 fixedRecord(policyId, -264),
                 {classMapId, -262, Body().u32(4)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// ---- The root's named policers

TEST(PolicyWireReader, ARecordOfAPresentNamedPolicerSetsItsRatesAndNothingElse) {
  Ptr<CliAclConfig> const root = newRoot();
  Ptr<NamedPolicerConfig> const policer = root->namedPolicerIs("n", 1, 2, 3, 4);
  policer->sharedIs(true);
  Tap tap(root);
  U64 const id = tap.idOf(policer);
  Ptr<NamedPolicerConfig> const copy = tap.copy->namedPolicer("n");
  auto const rootHeard = Transcript::of(tap.copy);
  auto const policerHeard = Transcript::of(copy);
  U32 const rootChanges = tap.copy->changeCount();
  U32 const policerChanges = copy->changeCount();
  tap.forge({creationRecord(tap.id, 260, Body().string("n").u64(10).u32(20).u64(30).u32(40), id)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->namedPolicer("n"), copy);
  // The root counts the creation that found its child; the policer counts each rate.
  EXPECT_EQ(tap.copy->changeCount() - rootChanges, 1U);
  EXPECT_EQ(copy->changeCount() - policerChanges, 4U);
  EXPECT_THAT(rootHeard->take(), IsEmpty());
  EXPECT_THAT(policerHeard->take(), ElementsAre("cir", "bc", "pir", "be"));
  EXPECT_TRUE(copy->shared());
  EXPECT_EQ(copy->be(), 40U);
  EXPECT_THAT(decodeRecords(tap.far.output()), IsEmpty());
}

// A record of an operand under the name that the statement's operand has keeps that operand, which
// takes the record's values through its setters; the statement announces nothing.
TEST(PolicyWireReader, AnOperandOfThePresentNameKeepsItsEntityAndTakesTheRecordsValues) {
  Ptr<ClassMapMatch> const match = new ClassMapMatch("m", matchVlan);
  Ptr<ClassMapMatchVlan> const vlan = match->vlanValueIs("v", 1, 2);
  Ptr<ClassMapMatchDscpEcn> const dscpEcn = match->dscpEcnValueIs("d", DscpVal(1), Acl::Ecn(1));
  Tap tap(match);
  Ptr<ClassMapMatchVlan> const copyVlan = tap.copy->vlanValue();
  Ptr<ClassMapMatchDscpEcn> const copyDscpEcn = tap.copy->dscpEcnValue();
  auto const statementHeard = Transcript::of(tap.copy);
  auto const vlanHeard = Transcript::of(copyVlan);
  tap.forge({creationRecord(tap.id, 260, Body().string("v").u16(7).u16(8), tap.idOf(vlan)),
             creationRecord(tap.id, 261, Body().string("d").u8(9).u32(77), tap.idOf(dscpEcn))});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->vlanValue(), copyVlan);
  EXPECT_EQ(tap.copy->dscpEcnValue(), copyDscpEcn);
  EXPECT_EQ(copyVlan->vlan(), 7);
  EXPECT_EQ(copyVlan->vlanMask(), 8);
  EXPECT_EQ(copyDscpEcn->dscp(), DscpVal(9));
  EXPECT_EQ(copyDscpEcn->ecn(), Acl::Ecn(77));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
  EXPECT_THAT(statementHeard->take(), IsEmpty());
  EXPECT_THAT(vlanHeard->take(), ElementsAre("vlan", "vlanMask"));
  EXPECT_THAT(decodeRecords(tap.far.output()), IsEmpty());
}

// A record of a present statement keeps it, and counts one change of the class map; one of an
// option that no enumerator has makes a statement named by the number.
TEST(PolicyWireReader, AClassMapKeepsAPresentStatementAndNamesAnUnknownOptionByItsNumber) {
  Ptr<ClassMapConfig> const classMap = classMapConfigFactory("cm", mapQos);
  Ptr<ClassMapMatch> const vlan = classMap->matchIs(matchVlan);
  Tap tap(classMap);
  Ptr<ClassMapMatch> const kept = tap.copy->match(matchVlan);
  auto const heard = Transcript::of(tap.copy);
  U32 const changes = tap.copy->changeCount();
  tap.forge({creationRecord(tap.id, 262, Body().u32(3), tap.idOf(vlan))});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->match(matchVlan), kept);
  EXPECT_EQ(tap.copy->changeCount() - changes, 1U);
  EXPECT_THAT(heard->take(), IsEmpty());

  tap.forge({creationRecord(tap.id, 262, Body().u32(9), unusedId)});
  ASSERT_EQ(tap.far.error(), "");
  Ptr<ClassMapMatch> const unknown = tap.copy->match(ClassMapMatchOption(9));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->name(), "'ClassMapMatchOption(9)'");
  EXPECT_THAT(heard->take(), ElementsAre("match['ClassMapMatchOption(9)']"));
}

// ---- Passes

TEST(PolicyWireReader, AClassMapKeepsTheStatementsThatAPassSendsAgain) {
  Ptr<ClassMapConfig> const classMap = classMapConfigFactory("cm", mapQos);
  Ptr<ClassMapMatch> const vlan = classMap->matchIs(matchVlan);
  classMap->matchIs(matchDscpEcn);
  Tap tap(classMap);
  auto const heard = Transcript::of(tap.copy);
  Ptr<ClassMapMatch> const kept = tap.copy->match(matchVlan);
  tap.forge({markerRecord(tap.id, 262, Marker::open),
             creationRecord(tap.id, 262, Body().u32(3), tap.idOf(vlan)),
             markerRecord(tap.id, 262, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_THAT(heard->take(), ElementsAre("match['matchDscpEcn']"));
  EXPECT_EQ(tap.copy->match(matchVlan), kept);
  EXPECT_FALSE(tap.copy->match(matchDscpEcn));
  EXPECT_THAT(decodeRecords(tap.far.output()), IsEmpty());
}

TEST(PolicyWireReader, APolicyMapSweepsEntriesButNoDefault) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  for (char const* name : {"a", "b"}) policy->classActionIs(name);
  for (U32 const index : {1U, 2U}) policy->coppStaticClassPrioIs(index);
  policy->classDefaultIs("cd", mapQos);
  policy->classActionDefaultIs("cad");
  Tap tap(policy);
  Records records;
  for (int const attribute : {260, 262, 263, 264}) {
    records.push_back(markerRecord(tap.id, attribute, Marker::open));
  }
  records.push_back(
      creationRecord(tap.id, 260, Body().string("b"), tap.idOf(policy->classAction("b"))));
  records.push_back(
      creationRecord(tap.id, 262, Body().u32(2), tap.idOf(policy->coppStaticClassPrio(2))));
  for (int const attribute : {260, 262, 263, 264}) {
    records.push_back(markerRecord(tap.id, attribute, Marker::close));
  }
  tap.forge(records);
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->classAction("a"));
  EXPECT_TRUE(tap.copy->classAction("b"));
  EXPECT_FALSE(tap.copy->coppStaticClassPrio(1));
  EXPECT_TRUE(tap.copy->coppStaticClassPrio(2));
  EXPECT_TRUE(tap.copy->classDefault());
  EXPECT_TRUE(tap.copy->classActionDefault());
  EXPECT_THAT(decodeRecords(tap.far.output()), IsEmpty());
}

TEST(PolicyWireReader, TheRootSweepsItsCollections) {
  Ptr<CliAclConfig> const root = newRoot();
  root->cmapTypeIs(mapQos);
  root->cmapTypeIs(mapPdp);
  root->pmapTypeIs(mapQos);
  root->namedPolicerIs("a", 1, 2, 3, 4);
  root->namedPolicerIs("b", 1, 2, 3, 4);
  Tap tap(root);
  tap.forge({markerRecord(tap.id, 258, Marker::open), markerRecord(tap.id, 259, Marker::open),
             markerRecord(tap.id, 260, Marker::open),
             creationRecord(tap.id, 259, Body().u32(1), tap.idOf(root->cmapType(mapQos))),
             creationRecord(tap.id, 260, Body().string("b").u64(1).u32(2).u64(3).u32(4),
                            tap.idOf(root->namedPolicer("b"))),
             markerRecord(tap.id, 258, Marker::close), markerRecord(tap.id, 259, Marker::close),
             markerRecord(tap.id, 260, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->pmapType(mapQos));
  EXPECT_TRUE(tap.copy->cmapType(mapQos));
  EXPECT_FALSE(tap.copy->cmapType(mapPdp));
  EXPECT_FALSE(tap.copy->namedPolicer("a"));
  EXPECT_TRUE(tap.copy->namedPolicer("b"));
  EXPECT_THAT(decodeRecords(tap.far.output()), IsEmpty());
}

// ---- Replays

TEST(PolicyWireReader, AReplayedChangeGoesAsTheEntityHoldsIt) {
  {
    Ptr<NamedPolicerConfig> const policer = new NamedPolicerConfig("n", 1, 2, 3, 4);
    Tap tap(policer);
    tap.sender().doNotification(260, nullptr);
    tap.sender().doNotification(386, nullptr);
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 386, Body().u8(0))}));
  }
  {
    Ptr<CliAclConfig> const root = newRoot();
    Tap tap(root);
    MapType key = mapQos;
    tap.sender().doNotification(-259, &key);
    tap.sender().doNotification(264, nullptr);
    EXPECT_EQ(tap.sent(), (Records{{tap.id, -259, Body().u32(1)}}));
  }
  {
    Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
    Tap tap(policy);
    tap.sender().doNotification(-263, nullptr);
    tap.sender().doNotification(263, nullptr);
    EXPECT_EQ(tap.sent(), (Records{{tap.id, -263, Body(), false, 0}}));
  }
  {
    Ptr<ClassMapMatch> const match = new ClassMapMatch("m", matchVlan);
    Tap tap(match);
    U32 key = 4;
    tap.sender().doNotification(258, nullptr);
    tap.sender().doNotification(-265, &key);
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, -265, Body().u32(4))}));
  }
}

// ---- Flow-outs

TEST(PolicyWireReader, AFlowOutStartedPastTheLastAttributeHasNothingToSend) {
  struct Case {
    char const* what;
    Ptr<Kiv::Entity> entity;
    Kiv::AttributeId start;
  };
  Case const cases[] = {
      {"ClassMapMatch", new ClassMapMatch("m", matchVlan), 266},
      {"ClassMapConfig", classMapConfigFactory("cm", mapQos), 265},
      {"ClassMapTypeConfig", new ClassMapTypeConfig("ct", mapQos), 260},
      {"NamedPolicerConfig", new NamedPolicerConfig("n", 1, 2, 3, 4), 389},
      {"PolicyMapConfig", policyMapConfigFactory("pm", mapQos), 267},
      {"ClassPriority", new ClassPriority(1), 260},
      {"PolicyMapTypeConfig", new PolicyMapTypeConfig("pt", mapQos), 260},
      {"CliAclConfig", newRoot(), 264},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(each.entity);
    Kiv::StreamAdapter& sender = adapterAt(tap.near, each.entity);
    sender.needFlowOut();
    EXPECT_EQ(sender.handleAttrFlowOut(each.start), 0);
    EXPECT_THAT(moveWritten(tap, tap.id), IsEmpty());
  }
}

// A FlowOut owes each scalar and single child from its start on, and each collection before its
// start counts as sent whole.
TEST(PolicyWireReader, ANewFlowOutOwesWhatLiesFromItsStartOn) {
  auto const made = [](auto& tap, Kiv::AttributeId start) {
    using FlowOut = typename std::remove_reference_t<decltype(tap.sender())>::FlowOut;
    auto const flowOut = dynamicPtrCast<FlowOut>(tap.sender().flowOutIs(nullptr, {}, false, start));
    EXPECT_TRUE(flowOut);
    return flowOut;
  };
  Tap classMap(classMapConfigFactory("cm", mapQos));
  for (Kiv::AttributeId const start : {259, 262, 263, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const flowOut = made(classMap, start);
    EXPECT_EQ(flowOut->kivIsCpTypeDirty(), start <= 259);
    EXPECT_EQ(flowOut->kivIsMatchConditionDirty(), start <= 261);
    EXPECT_EQ(flowOut->kivMatchHasSynced(), start > 262);
    EXPECT_EQ(flowOut->kivIsVersionDirty(), start <= 263);
    EXPECT_EQ(flowOut->kivIsDynamicDirty(), start <= 264);
    EXPECT_EQ(flowOut->hasDirtyAttributes(), start <= 264);
  }
  Tap match(Ptr<ClassMapMatch>(new ClassMapMatch("m", matchVlan)));
  for (Kiv::AttributeId const start : {262, 266}) {
    SCOPED_TRACE(start);
    auto const flowOut = made(match, start);
    EXPECT_FALSE(flowOut->kivIsStrValueDirty());
    EXPECT_FALSE(flowOut->kivIsDscpEcnValueDirty());
    EXPECT_EQ(flowOut->kivIsMplsTrafficClassValDirty(), start <= 262);
    EXPECT_EQ(flowOut->kivIsIntValueDirty(), start <= 264);
    EXPECT_EQ(flowOut->kivIntCollHasSynced(), start > 265);
  }
  Tap policer(Ptr<NamedPolicerConfig>(new NamedPolicerConfig("n", 1, 2, 3, 4)));
  for (Kiv::AttributeId const start : {263, 387, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const flowOut = made(policer, start);
    EXPECT_EQ(flowOut->kivIsSharedDirty(), start <= 386);
    EXPECT_EQ(flowOut->kivIsVersionDirty(), start <= 387);
    EXPECT_EQ(flowOut->kivIsParamChangeVersionDirty(), start <= 388);
  }
  Tap policy(policyMapConfigFactory("pm", mapQos));
  for (Kiv::AttributeId const start : {259, 263, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const flowOut = made(policy, start);
    EXPECT_EQ(flowOut->kivIsSharedDirty(), start <= 259);
    EXPECT_EQ(flowOut->kivClassActionHasSynced(), start > 260);
    EXPECT_EQ(flowOut->kivCoppStaticClassPrioHasSynced(), start > 262);
    EXPECT_EQ(flowOut->kivIsClassDefaultDirty(), start <= 263);
    EXPECT_EQ(flowOut->kivIsClassActionDefaultDirty(), start <= 264);
    EXPECT_EQ(flowOut->kivIsDynamicDirty(), start <= 266);
  }
  Tap slot(Ptr<ClassPriority>(new ClassPriority(1)));
  for (Kiv::AttributeId const start : {259, 260, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(made(slot, start)->kivIsCmapNameDirty(), start <= 259);
  }
  Tap classes(Ptr<ClassMapTypeConfig>(new ClassMapTypeConfig("ct", mapQos)));
  Tap policies(Ptr<PolicyMapTypeConfig>(new PolicyMapTypeConfig("pt", mapQos)));
  for (Kiv::AttributeId const start : {259, 260, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(made(classes, start)->kivCmapHasSynced(), start > 259);
    EXPECT_EQ(made(policies, start)->kivPmapHasSynced(), start > 259);
    EXPECT_EQ(made(policies, start)->hasDirtyAttributes(), start <= 259);
  }
  Tap root(newRoot());
  for (Kiv::AttributeId const start : {258, 261, 262, 0x7FFFFFFF}) {
    SCOPED_TRACE(start);
    auto const flowOut = made(root, start);
    EXPECT_EQ(flowOut->kivPmapTypeHasSynced(), start > 258);
    EXPECT_EQ(flowOut->kivNamedPolicerHasSynced(), start > 260);
    EXPECT_EQ(flowOut->kivIsSviPolicyQosSharingDirty(), start <= 261);
    EXPECT_EQ(flowOut->kivIsUsingQosRoutedPortSubIntfAclSharingCliDirty(), start <= 263);
  }
}

// ---- Reads

// Each record counts the reads that it makes of an entity through its accessors: the value that a
// value record carries, the lookup of a changed entry or single child, the map type of a new
// container and the constructor arguments of an orphan record; a name is read without a count.
TEST(PolicyWireReader, EachRecordCountsTheReadsThatItMakes) {
  Ptr<CliAclConfig> const root = newRoot();
  Ptr<ClassMapTypeConfig> const classes = root->cmapTypeIs(mapQos);
  Ptr<PolicyMapTypeConfig> const policies = root->pmapTypeIs(mapQos);
  Ptr<ClassMapConfig> const classMap = classes->cmapIs("cm");
  Ptr<PolicyMapConfig> const policy = policies->pmapIs("pm");
  Ptr<NamedPolicerConfig> const policer = root->namedPolicerIs("n", 1, 2, 3, 4);
  Ptr<ClassPriority> const slot = policy->classPrioIs(1);
  Tap tap(root);

  // A new container: the root's lookup of it, and its map type, read for its creation record.
  U32 const rootReads = root->accessCount();
  Ptr<ClassMapTypeConfig> const container = root->cmapTypeIs(mapPdp);
  EXPECT_EQ(root->accessCount() - rootReads, 1U);
  EXPECT_EQ(container->accessCount(), 1U);
  tap.sent();

  struct Case {
    char const* what;
    Kiv::Entity const* entity;
    std::function<void()> change;
    U32 reads;
  };
  Case const cases[] = {
      {"a scalar of a class map", classMap.ptr(), [&] { classMap->cpTypeIs(cmapCpDynamic); }, 1},
      {"a new statement", classMap.ptr(), [&] { classMap->matchIs(matchVlan); }, 1},
      {"a statement taken away", classMap.ptr(), [&] { classMap->matchDel(matchVlan); }, 1},
      {"a new priority", policy.ptr(), [&] { policy->classPrioIs(5); }, 1},
      {"a new default class", policy.ptr(), [&] { policy->classDefaultIs("cd", mapPdp); }, 1},
      {"a new class action", policy.ptr(), [&] { policy->classActionIs("a"); }, 1},
      {"a flag of a policy map", policy.ptr(), [&] { policy->sharedIs(true); }, 1},
      {"a new named policer", root.ptr(), [&] { root->namedPolicerIs("n2", 1, 2, 3, 4); }, 1},
      {"a switch of the root", root.ptr(), [&] { root->sviPolicyQosSharingIs(true); }, 1},
      // The new class map takes the container's map type, which counts too.
      {"a new class map", classes.ptr(), [&] { classes->cmapIs("x"); }, 2},
      {"a new policy map", policies.ptr(), [&] { policies->pmapIs("p"); }, 2},
      {"a flag of a named policer", policer.ptr(), [&] { policer->sharedIs(true); }, 1},
      {"a slot's class map name", slot.ptr(), [&] { slot->cmapNameIs("q"); }, 1},
      {"the orphan of a class map", classMap.ptr(),
       [&] { adapterAt(tap.near, classMap).doSerializeOrphan(); }, 1},
      {"the orphan of a named policer", policer.ptr(),
       [&] { adapterAt(tap.near, policer).doSerializeOrphan(); }, 4},
      {"the orphan of a slot", slot.ptr(), [&] { adapterAt(tap.near, slot).doSerializeOrphan(); },
       1},
      {"the orphan of a policy map", policy.ptr(),
       [&] { adapterAt(tap.near, policy).doSerializeOrphan(); }, 1},
      {"the orphan of a container", classes.ptr(),
       [&] { adapterAt(tap.near, classes).doSerializeOrphan(); }, 1},
      {"the orphan of the root", root.ptr(), [&] { tap.sender().doSerializeOrphan(); }, 0},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    U32 const before = each.entity->accessCount();
    each.change();
    EXPECT_EQ(each.entity->accessCount() - before, each.reads);
    tap.sent();
  }
}

}  // namespace
}  // namespace Testing
