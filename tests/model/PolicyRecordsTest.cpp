// The exact records of policy actions, policers and match statements.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

#include "support/Records.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U64;

// These factories go to `expectRecords` as functions, not as entities. Their arguments come back
// in the orphan records below: "pm" with `mapQos` is written as the string followed by 1, "cm"
// with `mapPdp` as the string followed by 2.
Ptr<PolicyMapConfig> newPolicyMap() { return policyMapConfigFactory("pm", mapQos); }
Ptr<CliAclConfig> newRoot() { return cliAclConfigFactory("acl"); }
Ptr<ClassMapConfig> newClassMap() { return classMapConfigFactory("cm", mapPdp); }
Ptr<ClassAction> newClassAction() { return classActionFactory("web"); }

// Each case changes the entity and returns the records that are still to be expected. A record
// names the entity, the attribute number and the body; a negative number removes what the positive
// one sets. Where the last field is given, it is the body's size in bytes: 1 for a `u8`, 4 for a
// `u32`, 8 for a `u64`, 0 for an empty body.
TEST(PolicyRecords, EachAttributeOfAClassActionTreeTravelsInItsOwnForm) {
  expectRecords<ClassAction>(
      newClassAction,
      {
          {"count",
           [](auto& tap) {
             tap.source->countIs(true);
             return Records{{tap.id, 260, Body().u8(1), false, 1}};
           }},
          {"policyAction and its removal",
           [](auto& tap) {
             // Creating a child writes on two entities. The parent's record carries the key, 5 for
             // `actionSetDrop`, and the child's id; the child then reports its own attributes
             // under that id. The id is needed to build the expected list.
             U64 const action = tap.idOf(tap.source->policyActionIs(actionSetDrop));
             // It has no rate, and its value is zero.
             Records expected{creationRecord(tap.id, 258, Body().u32(5), action),
                              fixedRecord(action, -259), fixedRecord(action, 260, Body().u32(0))};
             // Reading `sent()` also empties it. What the case returns afterwards is thus the
             // removal alone, which carries the key 5 and no child id.
             EXPECT_EQ(tap.sent(), expected);
             tap.source->policyActionDel(actionSetDrop);
             return Records{{tap.id, -258, Body().u32(5)}};
           }},
          {"an action's value and rate",
           [](auto& tap) {
             Ptr<Action> const action = tap.source->policyActionIs(actionSetDrop);
             tap.sent();
             U64 const id = tap.idOf(action);
             action->valueIs(0x1020304);
             Ptr<ActionRate> const rate = action->rateIs();
             U64 const rateId = tap.idOf(rate);
             // The unit and the rate hold their defaults: `rateUnitInvalid` and `invalid`.
             Records expected{{id, 260, Body().u32(0x1020304), false, 4},
                              creationRecord(id, 259, Body(), rateId),
                              {rateId, 258, Body().u32(4)},
                              {rateId, 259, Body().u32(10000001)}};
             EXPECT_EQ(tap.sent(), expected);
             rate->rateUnitIs(rateUnitMbps);
             rate->valIs(2000);
             // An action has one rate at most, so the removal needs no key and its body is empty.
             // Compare -258 above, which has to say which action goes.
             action->rateDel();
             return Records{{rateId, 258, Body().u32(3)},
                            {rateId, 259, Body().u32(2000)},
                            {id, -259, Body(), false, 0}};
           }},
          {"policer scalars",
           [](auto& tap) {
             // No setter below repeats one of the starting values 1, 2, 3 and 4 for its own
             // attribute, so each call is a real change.
             Ptr<PolicerConfig> const policer = tap.source->policerIs("p", 1, 2, 3, 4);
             tap.sent();
             U64 const id = tap.idOf(policer);
             // The value needs 33 bits: cut to 32 it would arrive as 2. `cir` and `pir` travel as
             // eight bytes, `bc` and `be` as four.
             policer->cirIs(0x100000002);
             policer->bcIs(7);
             policer->pirIs(8);
             policer->beIs(9);
             policer->namedIs(true);
             policer->cirUnitIs(rateUnitMbps);
             policer->bcUnitIs(BurstUnit(1));
             policer->pirUnitIs(rateUnitMbps);
             policer->beUnitIs(BurstUnit(1));
             policer->cmdVersionIs(11);
             return Records{{id, 258, Body().u64(0x100000002), false, 8},
                            {id, 259, Body().u32(7), false, 4},
                            {id, 260, Body().u64(8), false, 8},
                            {id, 261, Body().u32(9), false, 4},
                            {id, 262, Body().u8(1), false, 1},
                            {id, 263, Body().u32(3)},
                            {id, 264, Body().u32(1)},
                            {id, 265, Body().u32(3)},
                            {id, 266, Body().u32(1)},
                            {id, 267, Body().u32(11), false, 4}};
           }},
          {"policer actions in each colour",
           [](auto& tap) {
             Ptr<PolicerConfig> const policer = tap.source->policerIs("p", 1, 2, 3, 4);
             tap.sent();
             U64 const id = tap.idOf(policer);
             policer->yellowActionsIs(actionSetDrop);
             tap.sent();
             // No green action was added, so this removal changes nothing and writes nothing. Only
             // the yellow one is expected, under -269 with the key 5.
             policer->greenActionsDel(actionSetDrop);
             policer->yellowActionsDel(actionSetDrop);
             return Records{{id, -269, Body().u32(5)}};
           }},
          {"policer removal",
           [](auto& tap) {
             tap.source->policerIs("p", 1, 2, 3, 4);
             tap.sent();
             tap.source->policerDel();
             return Records{{tap.id, -259, Body(), false, 0}};
           }},
      });
}

TEST(PolicyRecords, EachAttributeOfAPolicyMapTravelsInItsOwnForm) {
  expectRecords<PolicyMapConfig>(
      newPolicyMap,
      {{"scalars",
        [](auto& tap) {
          tap.source->sharedIs(true);
          tap.source->versionIs(0x1020304);
          tap.source->dynamicIs(true);
          return Records{{tap.id, 259, Body().u8(1), false, 1},
                         {tap.id, 265, Body().u32(0x1020304), false, 4},
                         {tap.id, 266, Body().u8(1), false, 1}};
        }},
       {"classAction",
        [](auto& tap) {
          U64 const child = tap.idOf(tap.source->classActionIs("web"));
          // Only the first record is compared, because the new child's own attributes may follow
          // it. The call also empties the log, which leaves the removal alone for the returned
          // list.
          EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, 260, Body().string("web"), child));
          tap.source->classActionDel("web");
          return Records{{tap.id, -260, Body().string("web")}};
        }},
       {"classPrio and coppStaticClassPrio",
        [](auto& tap) {
          U64 const first = tap.idOf(tap.source->classPrioIs(0x1020304));
          U64 const second = tap.idOf(tap.source->coppStaticClassPrioIs(7));
          // Kept in a variable because a second `sent()` would no longer find these records. Both
          // slots are created before it, so the place of the second creation depends on how much
          // the first child writes; hence `Contains` and not an index.
          Records const sent = tap.sent();
          // Each ends with the child's id.
          EXPECT_THAT(sent,
                      testing::Contains(creationRecord(tap.id, 261, Body().u32(0x1020304), first)));
          EXPECT_THAT(sent, testing::Contains(creationRecord(tap.id, 262, Body().u32(7), second)));
          tap.source->classPrioDel(0x1020304);
          tap.source->coppStaticClassPrioDel(7);
          return Records{{tap.id, -261, Body().u32(0x1020304)}, {tap.id, -262, Body().u32(7)}};
        }},
       {"classDefault and classActionDefault",
        [](auto& tap) {
          // The two defaults differ in what they carry: the class map sends its name and its type,
          // "cd" and 2 for `mapPdp`, the class action its name only. Neither has a key, so both
          // removals are empty.
          U64 const map = tap.idOf(tap.source->classDefaultIs("cd", mapPdp));
          U64 const action = tap.idOf(tap.source->classActionDefaultIs("cad"));
          Records const sent = tap.sent();
          EXPECT_THAT(sent, testing::Contains(
                                creationRecord(tap.id, 263, Body().string("cd").u32(2), map)));
          EXPECT_THAT(sent,
                      testing::Contains(creationRecord(tap.id, 264, Body().string("cad"), action)));
          tap.source->classDefaultDel();
          tap.source->classActionDefaultDel();
          return Records{{tap.id, -263, Body(), false, 0}, {tap.id, -264, Body(), false, 0}};
        }},
       {"a slot's class map name", [](auto& tap) {
          Ptr<ClassPriority> const slot = tap.source->classPrioIs(3);
          tap.sent();
          slot->cmapNameIs("cm");
          return Records{{tap.idOf(slot), 259, Body().u8(3).raw("cm")}};
        }}});
}

/// A container of the root is keyed by its map type, and holds its maps by name ("x" here).
template <class Container, class Add, class Del>
void expectContainerRecords(Tap<CliAclConfig>& tap, int attribute, U64 type,
                            Ptr<Container> const& container, Add add, Del del) {
  // The caller creates the container while it evaluates the arguments, so the creation record is
  // already waiting here. It has to be read before `add` runs, or the child's record would not
  // come first in the next `sent()`.
  U64 const id = tap.idOf(container);
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, attribute, Body().u32(type), id));
  U64 const child = tap.idOf(add(*container));
  EXPECT_EQ(tap.sent().at(0), creationRecord(id, 259, Body().string("x"), child));
  del(*container);
  EXPECT_EQ(tap.sent(), (Records{{id, -259, Body().string("x")}}));
}

TEST(PolicyRecords, EachAttributeOfTheRootAndItsContainersTravelsInItsOwnForm) {
  expectRecords<CliAclConfig>(
      newRoot,
      {{"switches",
        [](auto& tap) {
          tap.source->sviPolicyQosSharingIs(true);
          tap.source->routedPortSubIntfQosAclSharingIs(true);
          tap.source->usingQosRoutedPortSubIntfAclSharingCliIs(false);
          return Records{{tap.id, 261, Body().u8(1), false, 1},
                         {tap.id, 262, Body().u8(1), false, 1},
                         {tap.id, 263, Body().u8(0), false, 1}};
        }},
       {"pmapType and its pmap",
        [](auto& tap) {
          expectContainerRecords(
              tap, 258, 2, tap.source->pmapTypeIs(mapPdp),
              [](auto& type) { return type.pmapIs("x"); }, [](auto& type) { type.pmapDel("x"); });
          tap.source->pmapTypeDel(mapPdp);
          return Records{{tap.id, -258, Body().u32(2)}};
        }},
       {"cmapType and its cmap", [](auto& tap) {
          expectContainerRecords(
              tap, 259, 1, tap.source->cmapTypeIs(mapQos),
              [](auto& type) { return type.cmapIs("x"); }, [](auto& type) { type.cmapDel("x"); });
          tap.source->cmapTypeDel(mapQos);
          return Records{{tap.id, -259, Body().u32(1)}};
        }}});
}

TEST(PolicyRecords, EachAttributeOfAClassMapAndItsStatementsTravelsInItsOwnForm) {
  expectRecords<ClassMapConfig>(
      newClassMap,
      {{"scalars",
        [](auto& tap) {
          tap.source->cpTypeIs(cmapCpDynamic);
          tap.source->cpStaticTypeIs(ClassMapCpStaticType(2));
          tap.source->matchConditionIs(matchConditionAll);
          tap.source->versionIs(0x1020304);
          tap.source->dynamicIs(true);
          return Records{{tap.id, 259, Body().u32(1)},
                         {tap.id, 260, Body().u32(2)},
                         {tap.id, 261, Body().u32(1)},
                         {tap.id, 263, Body().u32(0x1020304), false, 4},
                         {tap.id, 264, Body().u8(1), false, 1}};
        }},
       {"match",
        [](auto& tap) {
          U64 const match = tap.idOf(tap.source->matchIs(matchVlan));
          EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, 262, Body().u32(3), match));
          tap.source->matchDel(matchVlan);
          return Records{{tap.id, -262, Body().u32(3)}};
        }},
       {"a statement's own values",
        [](auto& tap) {
          Ptr<ClassMapMatch> const match = tap.source->matchIs(matchBuiltIn);
          tap.sent();
          U64 const id = tap.idOf(match);
          match->builtInClassMatchValueIs(matchLldp);
          match->intValueIs(0x1020304);
          // An entry is written as key and value, 5 and 6 in eight bytes; its removal holds the
          // key alone, in four bytes.
          match->intCollIs(5, 6);
          match->intCollDel(5);
          return Records{{id, 263, Body().u32(4)},
                         {id, 264, Body().u32(0x1020304), false, 4},
                         {id, 265, Body().u32(5).u32(6), false, 8},
                         {id, -265, Body().u32(5), false, 4}};
        }},
       {"a statement's operands", [](auto& tap) {
          Ptr<ClassMapMatch> const match = tap.source->matchIs(matchVlan);
          tap.sent();
          U64 const id = tap.idOf(match);
          // The two VLAN numbers have four different bytes between them, so swapped numbers or
          // swapped bytes would show.
          U64 const vlan = tap.idOf(match->vlanValueIs("v", 0x102, 0x304));
          // Each ends with the child's id; its flag follows in a record of its own.
          EXPECT_EQ(tap.sent().at(0),
                    creationRecord(id, 260, Body().string("v").u16(0x102).u16(0x304), vlan));
          // `sent()` has just taken the VLAN child together with the flag record that follows it,
          // so the next creation is again at index 0. In this body the DSCP takes one byte and the
          // ECN four.
          U64 const dscp = tap.idOf(match->dscpEcnValueIs("d", DscpVal(10), Acl::Ecn(1)));
          EXPECT_EQ(tap.sent().at(0),
                    creationRecord(id, 261, Body().string("d").u8(10).u32(1), dscp));
          U64 const mpls = tap.idOf(match->mplsTrafficClassValIs("m"));
          EXPECT_EQ(tap.sent().at(0), creationRecord(id, 262, Body().string("m"), mpls));
          match->vlanValueDel();
          match->dscpEcnValueDel();
          match->mplsTrafficClassValDel();
          return Records{{id, -260, Body(), false, 0},
                         {id, -261, Body(), false, 0},
                         {id, -262, Body(), false, 0}};
        }}});
}

// An enumerator that this side does not know is no error for these collections: the child is
// stored under its bare number, can be found by a cast, and goes again when the removal arrives.
// The maps of action statuses refuse such a key instead.
TEST(PolicyRecords, AChildUnderAnUnknownEnumeratorIsCountedAndCanBeDeletedAgain) {
  struct Case {
    char const* what;
    // Held by the base type so that one table can take entities of several classes. `holds`
    // therefore casts back; a cast to the wrong class throws `std::bad_cast` and does not just
    // return false.
    Ptr<Kiv::Entity> root;
    int attribute;
    /// Whether the mirror holds the child under the number 77.
    std::function<bool(Kiv::Entity const&)> holds;
  };
  Ptr<PolicerConfig> const policer = policerConfigFactory("p", 1, 2, 3, 4);
  Case const cases[] = {
      {"greenActions", policer, 268,
       [](auto& copy) {
         return bool(dynamic_cast<PolicerConfig const&>(copy).greenActions(ActionType(77)));
       }},
      {"redActions", policerConfigFactory("p", 1, 2, 3, 4), 270,
       [](auto& copy) {
         return bool(dynamic_cast<PolicerConfig const&>(copy).redActions(ActionType(77)));
       }},
      {"yellowActions of a named policer", new NamedPolicerConfig("n", 1, 2, 3, 4), 269,
       [](auto& copy) {
         return bool(dynamic_cast<PolicerConfig const&>(copy).yellowActions(ActionType(77)));
       }},
      {"policyAction", classActionFactory("web"), 258,
       [](auto& copy) {
         return bool(dynamic_cast<ClassAction const&>(copy).policyAction(ActionType(77)));
       }},
      {"match", newClassMap(), 262,
       [](auto& copy) {
         return bool(dynamic_cast<ClassMapConfig const&>(copy).match(ClassMapMatchOption(77)));
       }},
      {"cmapType", newRoot(), 259,
       [](auto& copy) {
         return bool(dynamic_cast<CliAclConfig const&>(copy).cmapType(MapType(77)));
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(each.root);
    // The record goes to the mirror only, and the source never holds the child. Its key is 77, and
    // `unusedId` fills the place of the child's id.
    tap.forge({creationRecord(tap.id, each.attribute, Body().u32(77), unusedId)});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(each.holds(*tap.copy));
    tap.forge({{tap.id, -each.attribute, Body().u32(77)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_FALSE(each.holds(*tap.copy));
    // The creation and the removal each carry the 77, and each is counted: 1 + 1 = 2.
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
  }
}

// The type names and bodies are written out by hand, so renaming a class or reordering its
// constructor's arguments fails here. The policer shows the widths: 100 and 200 go as `u64`, 15
// and 30 as `u32`, and four different numbers reveal a swap. A type without arguments, such as
// `ActionRate`, has an empty body.
TEST(PolicyRecords, AnOrphanRecordNamesTheTypeAndHoldsItsConstructorArguments) {
  struct Case {
    char const* type;
    Ptr<Kiv::Entity> entity;
    Body arguments;
  };
  Case const cases[] = {
      {"Qos::ClassAction", classActionFactory("web"), Body().string("web")},
      {"Qos::Action", actionFactory("a", actionSetDrop), Body().string("a").u32(5)},
      {"Qos::ActionRate", new ActionRate, Body()},
      {"Qos::PolicerConfig", policerConfigFactory("p", 100, 15, 200, 30),
       Body().string("p").u64(100).u32(15).u64(200).u32(30)},
      {"Qos::ClassMapMatch", new ClassMapMatch("m", matchDscpEcn), Body().string("m").u32(4)},
      {"Qos::ClassMapConfig", newClassMap(), Body().string("cm").u32(2)},
      {"Qos::ClassMapTypeConfig", new ClassMapTypeConfig("ct", mapPdp), Body().string("ct").u32(2)},
      {"Qos::PolicyMapConfig", newPolicyMap(), Body().string("pm").u32(1)},
      {"Qos::PolicyMapTypeConfig", new PolicyMapTypeConfig("pt", mapPdp),
       Body().string("pt").u32(2)},
      {"Qos::ClassPriority", new ClassPriority(0x1020304), Body().u32(0x1020304)},
      {"Qos::CliAclConfig", newRoot(), Body().string("acl")},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.type);
    Tap tap(each.entity);
    tap.sender().doSerializeOrphan();
    EXPECT_EQ(tap.sent().at(0), orphanRecord({each.type}, each.arguments, tap.id));
  }
}

TEST(PolicyRecords, ARateFromThePeerIsStoredUncheckedAndAnUnknownUnitIsCounted) {
  Tap tap(classActionFactory("web"));
  Ptr<ActionRate> const rate = tap.source->policyActionIs(actionSetDrop)->rateIs();
  tap.sent();
  U64 const id = tap.idOf(rate);
  // The unit 9 is no known enumerator, and the rate lies three above `noValue`. The mirror keeps
  // both just as they came.
  tap.forge({{id, 258, Body().u32(9)}, {id, 259, Body().u32(ActionRateType::noValue + 3)}});
  ASSERT_EQ(tap.far.error(), "");
  Ptr<ActionRate> const copy = tap.copy->policyAction(actionSetDrop)->rate();
  EXPECT_EQ(copy->rateUnit(), RateUnit(9));
  EXPECT_EQ(copy->val().value(), ActionRateType::noValue + 3);
  // Two odd values came in, yet the count is 1: the unit is an enumerator, while the rate is a
  // plain number and is not looked at in this way.
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
}

TEST(PolicyRecords, AVersionFromThePeerIsStoredAndNotAdded) {
  Tap policer(Ptr<NamedPolicerConfig>(new NamedPolicerConfig("n", 1, 2, 3, 4)));
  // The versions start at 3 so that storing and adding give different results: a record of 7 must
  // leave 7, where adding would give 10. For `paramChangeVersion` the two results would be 8 and
  // 11.
  policer.source->versionIs(3);
  policer.source->paramChangeVersionIs(3);
  Tap classMap(newClassMap());
  classMap.source->versionIs(3);
  Tap policyMap(newPolicyMap());
  policyMap.source->versionIs(3);
  policer.sent();
  classMap.sent();
  policyMap.sent();

  // The two versions of a named policer get different values, 7 and 8, so a mix-up of 387 and 388
  // would show.
  policer.forge(
      {{policer.id, 387, Body().u32(7), false, 4}, {policer.id, 388, Body().u32(8), false, 4}});
  classMap.forge({{classMap.id, 263, Body().u32(7), false, 4}});
  policyMap.forge({{policyMap.id, 265, Body().u32(7), false, 4}});
  EXPECT_EQ(policer.copy->version(), 7U);
  EXPECT_EQ(policer.copy->paramChangeVersion(), 8U);
  EXPECT_EQ(classMap.copy->version(), 7U);
  EXPECT_EQ(policyMap.copy->version(), 7U);
}

}  // namespace
}  // namespace Testing
