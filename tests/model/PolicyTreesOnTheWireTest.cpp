// The records of the policy configuration and of the policy status beyond a plain change: the
// steps of a walk on a log that one record fills, what each type sends when asked for its state,
// what a resync takes away, what an explicit input and a replay are answered with, what changes
// that wait leave to send, and what a mirror keeps of a number that names no enumerator.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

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
using testing::UnorderedElementsAre;

// An id of the peer for a second forged child, in tests where `unusedId` already names the first.
// Ids within one forged transcript must differ, since later records find their entity by id; one
// test below goes on to 1002 for a third child.
U64 const secondId = Kiv::EntityId::own(1001).value();

/// Sends the whole of `root` again on a log that one record fills, one flow-out at a time.
template <class T>
void expectSteps(Ptr<T> const& root, std::vector<FlowOutStep> const& expected) {
  // Each expected step pairs what one flow-out returns with the records that it wrote. The return
  // is the attribute at which the next flow-out goes on, and 0 ends the walk. An attribute that
  // returns its own id has entries left: {262, {"open 262", "262"}} sent one entry and comes back
  // to 262 for the next.
  Tap<T> tap(root, Wire::smallest);
  expectFlowOutSteps(tap, expected);
}

/// What the root's adapter sends of its own when asked for its state.
template <class T>
Records askedForState(Tap<T>& tap) {
  // `ofEntity` leaves just the records that carry the id of the root, so what a child sends of
  // itself does not count. Taking `sent()` here also empties it: a test that calls `sent()` later
  // sees only what came after this request.
  tap.sender().kivInstantiateSerialize();
  return ofEntity(tap.sent(), tap.id);
}

/// A sync mode that opens every collection of the entity, and then one that closes them.
Records resync(U64 entity) { return {{entity, 135, Body().u32(2)}, {entity, 135, Body().u32(0)}}; }

/// Makes `change` while the log has no entity id to give, checks that each flow-out stops at
/// `held` with nothing of the entity sent, and that once ids come the mirror catches up.
template <class T>
void expectHeldForAnId(Ptr<T> const& root, std::function<void(T&)> const& change,
                       Kiv::AttributeId held) {
  // No log limit is given, unlike in `expectSteps`, so that a stop here comes from the id that
  // cannot be had and not from a full log.
  Tap<T> tap(root);
  // The limit is set once the tap stands. The root has its id by then, and what goes without one
  // is the child that `change` makes.
  tap.near.demuxer().entityLimitIs(0);
  change(*tap.source);
  // The result is dropped on purpose: this clears what is already written, so that each round
  // below sees just what its own flow-out adds.
  moveWritten(tap, tap.id);
  // Two rounds, because a single stop could still leave something behind. The second flow-out
  // starts at the same attribute and must again return it and write nothing, not even an open
  // marker.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(tap.sender().handleAttrFlowOut(held), held);
    EXPECT_THAT(moveWritten(tap, tap.id), IsEmpty());
  }
  // With ids to give again, the child that waited has to arrive without another change to the
  // source. An empty difference means that the mirror equals the source.
  tap.near.demuxer().entityLimitIs(Wire::all);
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The constructor alone leaves the flag false. On the wire the type goes first and the flag after
// it: `programmed(actionSetDrop, true)` becomes 5, 1, while a plain `ActionStatus(actionSetDrop)`
// becomes 5, 0.
ActionStatus programmed(ActionType type, bool prgmd) {
  ActionStatus status(type);
  status.prgmdIs(prgmd);
  return status;
}

// ---- Class maps

TEST(ClassMapConfigOnTheWire, AFullLogSendsEachScalarAndEachStatementInTurn) {
  Ptr<ClassMapConfig> const classMap = classMapConfigFactory("cm", mapQos);
  classMap->matchIs(matchVlan);
  classMap->matchIs(matchDscpEcn);
  // A scalar takes one step and returns the next id. The two statements take two: the first step
  // opens 262, sends one statement and returns 262 again; the second sends the other, closes the
  // collection and moves on to 263. Markers thus ride along with an entry and take no step of
  // their own.
  expectSteps(classMap, {{260, {"259"}},
                         {261, {"260"}},
                         {262, {"261"}},
                         {262, {"open 262", "262"}},
                         {263, {"262", "close 262"}},
                         {264, {"263"}},
                         {0, {"264"}}});
}

// The two scalars are set to values that can be told apart from an untouched class map, so that
// leaving them out of the answer, and keeping them through the resync, both show. The 3 in the
// expected record is the key of the statement, not the version, which happens to be 3 as well.
TEST(ClassMapConfigOnTheWire, AskedForItsStateOrResyncedItDealsOnlyWithItsStatements) {
  Ptr<ClassMapConfig> const classMap = classMapConfigFactory("cm", mapQos);
  Ptr<ClassMapMatch> const match = classMap->matchIs(matchVlan);
  classMap->cpTypeIs(cmapCpDynamic);
  classMap->versionIs(3);
  Tap tap(classMap);
  EXPECT_EQ(askedForState(tap),
            (Records{creationRecord(tap.id, 262, Body().u32(3), tap.idOf(match))}));

  // `forge` hands records to the mirror as though the peer had written them. The far end's error
  // is checked before the state, since a record refused halfway would make the checks after it say
  // little.
  tap.forge(resync(tap.id));
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->match().empty());
  EXPECT_EQ(tap.copy->cpType(), cmapCpDynamic);
  EXPECT_EQ(tap.copy->version(), 3U);
}

// The three numbers 7, 99 and 5 give a count of 3, one for each record, and none of them is
// refused or replaced by a default. The casts to int are there because no enumerator exists to
// compare with.
TEST(ClassMapConfigOnTheWire, AMirrorKeepsAndCountsEachScalarThatNamesNoEnumerator) {
  Tap tap(classMapConfigFactory("cm", mapQos));
  tap.forge(
      {{tap.id, 259, Body().u32(7)}, {tap.id, 260, Body().u32(99)}, {tap.id, 261, Body().u32(5)}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 3U);
  EXPECT_EQ(int(tap.copy->cpType()), 7);
  EXPECT_EQ(int(tap.copy->cpStaticType()), 99);
  EXPECT_EQ(int(tap.copy->matchCondition()), 5);
}

// This collection is the last attribute of the walk, so the step that closes it returns 0 and not
// a further id.
TEST(ClassMapTypeConfigOnTheWire, AFullLogSendsOneClassMapAtATime) {
  Ptr<ClassMapTypeConfig> const container = new ClassMapTypeConfig("ct", mapQos);
  container->cmapIs("a");
  container->cmapIs("b");
  expectSteps(container, {{259, {"open 259", "259"}}, {0, {"259", "close 259"}}});
}

TEST(ClassMapTypeConfigOnTheWire, AClassMapMadeAndTakenAwayWhileTheLogIsFullGoesAsItsRemoval) {
  Tap tap(Ptr<ClassMapTypeConfig>(new ClassMapTypeConfig("ct", mapQos)), Wire::smallest);
  // This creation takes the only room in the log. What is done to "x" afterwards has to wait,
  // which is the situation under test.
  Ptr<ClassMapConfig> const filler = tap.source->cmapIs("fill");
  tap.source->cmapIs("x");
  tap.source->cmapDel("x");
  // What waits is the name "x", not the two changes made to it. When its turn comes the container
  // holds nothing under that name, so a removal goes out, although the mirror never heard of "x"
  // and must take such a removal without an error.
  EXPECT_EQ(ofEntity(tap.sent(), tap.id),
            (Records{creationRecord(tap.id, 259, Body().string("fill"), tap.idOf(filler)),
                     {tap.id, -259, Body().string("x")}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// The child has no id to put in its creation record, so the walk cannot pass 259. Going on without
// it would leave the mirror short of a class map with nothing left to send it later.
TEST(ClassMapTypeConfigOnTheWire, AClassMapWithoutAnIdHoldsTheFlowOutAtTheCollection) {
  expectHeldForAnId<ClassMapTypeConfig>(
      new ClassMapTypeConfig("ct", mapQos), [](auto& container) { container.cmapIs("e"); }, 259);
}

// ---- Named policers

// The rates travel in the creation record and are not sent again; the base's attributes go before
// the policer's own.
TEST(NamedPolicerConfigOnTheWire, AFullLogSendsTheBasesAttributesBeforeItsOwn) {
  Ptr<NamedPolicerConfig> const policer = new NamedPolicerConfig("n", 1, 2, 3, 4);
  policer->greenActionsIs(actionSetDrop);
  // The walk begins at 262, as 258 to 261 are the rates. Of the three action collections just 268
  // has an entry; 269 and 270 are empty and still send an open and a close, which is what lets a
  // mirror drop entries it should no longer hold. From 270 the ids jump to 386, where the
  // policer's own attributes begin.
  expectSteps(policer, {{263, {"262"}},
                        {264, {"263"}},
                        {265, {"264"}},
                        {266, {"265"}},
                        {267, {"266"}},
                        {268, {"267"}},
                        {269, {"open 268", "268", "close 268"}},
                        {270, {"open 269", "close 269"}},
                        {386, {"open 270", "close 270"}},
                        {387, {"386"}},
                        {388, {"387"}},
                        {0, {"388"}}});
}

TEST(NamedPolicerConfigOnTheWire, AMirrorTakesRatesFromTheirRecordsAndKeepsUnitsThatNameNothing) {
  Tap tap(Ptr<NamedPolicerConfig>(new NamedPolicerConfig("n", 1, 2, 3, 4)));
  // The rates alternate in width, 64 bits for `cir` and `pir`, 32 for `bc` and `be`, and a body of
  // the wrong width would be misread. The four values differ from each other and from 1, 2, 3, 4,
  // so a rate stored in its neighbour's place would show.
  tap.forge({fixedRecord(tap.id, 258, Body().u64(9)),
             fixedRecord(tap.id, 259, Body().u32(8)),
             fixedRecord(tap.id, 260, Body().u64(7)),
             fixedRecord(tap.id, 261, Body().u32(6)),
             {tap.id, 263, Body().u32(9)},
             {tap.id, 266, Body().u32(9)}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->cir(), 9U);
  EXPECT_EQ(tap.copy->bc(), 8U);
  EXPECT_EQ(tap.copy->pir(), 7U);
  EXPECT_EQ(tap.copy->be(), 6U);
  EXPECT_EQ(int(tap.copy->cirUnit()), 9);
  EXPECT_EQ(int(tap.copy->beUnit()), 9);
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
}

// An input of its own, or a replay, is answered with what the policer holds; a rate, which the
// creation record carries, with nothing.
TEST(NamedPolicerConfigOnTheWire, AnInputOrAReplayIsAnsweredWithWhatThePolicerHolds) {
  Ptr<NamedPolicerConfig> const policer = new NamedPolicerConfig("n", 1, 2, 3, 4);
  policer->namedIs(true);
  policer->cirUnitIs(rateUnitMbps);
  policer->cmdVersionIs(6);
  policer->paramChangeVersionIs(2);
  Ptr<Action> const green = policer->greenActionsIs(actionSetDrop);
  Tap tap(policer);
  // Most requests differ from what is held, so an answer that merely echoed them would show: 262
  // asks for 0 and gets 1, 263 asks for 0 and gets 3, 267 asks for 0 and gets 6. The entry in 268
  // is asked for under `unusedId` and comes back under the id of `green`. The removal in -269 is
  // confirmed, because that collection holds nothing under 5.
  ask(tap.sender(), 262, Body().u8(0));
  ask(tap.sender(), 263, Body().u32(0));
  ask(tap.sender(), 264, Body().u32(2));
  ask(tap.sender(), 267, Body().u32(0));
  ask(tap.sender(), 268, Body().u32(5).u64(unusedId));
  ask(tap.sender(), -269, Body().u32(5));
  ask(tap.sender(), 388, Body().u32(0));
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 262, Body().u8(1)),
                                 {tap.id, 263, Body().u32(3)},
                                 {tap.id, 264, Body().u32(0)},
                                 fixedRecord(tap.id, 267, Body().u32(6)),
                                 creationRecord(tap.id, 268, Body().u32(5), tap.idOf(green)),
                                 {tap.id, -269, Body().u32(5)},
                                 fixedRecord(tap.id, 388, Body().u32(2))}));

  // A replay of an entry needs its key, so -270 alone is given one and the scalars pass null. Of
  // the five ids two are answered: 266 with its value and -270 with a removal, as no entry is held
  // there. 258 and 261 are rates, and 389 lies past 388, the last id of the walk.
  ActionType red = actionSetDrop;
  for (Kiv::AttributeId const id : {258, 261, 266, -270, 389}) {
    tap.sender().doNotification(id, id == -270 ? &red : nullptr);
  }
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 266, Body().u32(0)}, {tap.id, -270, Body().u32(5)}}));
  EXPECT_EQ(policer->cir(), 1U);
}

// ---- Policy maps

TEST(PolicyMapConfigOnTheWire, AFullLogSendsEachStepInTurnAndAnAbsentDefaultAsItsRemoval) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  policy->sharedIs(true);
  policy->classActionIs("a");
  policy->classPrioIs(1);
  policy->classPrioIs(2);
  policy->classDefaultIs("cd", mapPdp);
  policy->versionIs(3);
  // Each kind of attribute shows its own shape here. The two entries of 261 need two steps, the
  // empty 262 sends its markers alone, and the default class in 263 goes by its creation. No
  // default action was set, so 264 goes as -264: a single child has no markers, and its removal is
  // the one way to say that there is none.
  expectSteps(policy, {{260, {"259"}},
                       {261, {"open 260", "260", "close 260"}},
                       {261, {"open 261", "261"}},
                       {262, {"261", "close 261"}},
                       {263, {"open 262", "close 262"}},
                       {264, {"263"}},
                       {265, {"-264"}},
                       {266, {"265"}},
                       {0, {"266"}}});
}

TEST(PolicyMapConfigOnTheWire, AskedForItsStateItSendsEntriesAndBothDefaultsButNoScalar) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  policy->sharedIs(true);
  Ptr<ClassAction> const action = policy->classActionIs("a");
  Ptr<ClassPriority> const slot = policy->classPrioIs(2);
  Ptr<ClassPriority> const copp = policy->coppStaticClassPrioIs(5);
  Ptr<ClassMapConfig> const classDefault = policy->classDefaultIs("cd", mapPdp);
  policy->versionIs(4);
  Tap tap(policy);
  // `shared` and the version were set beforehand, so their absence from the answer means
  // something. The default class carries its name and its map type, here 2 for `mapPdp`. The
  // default action is not set and is still reported, as a removal, so the receiver can drop one
  // that it may hold.
  EXPECT_EQ(
      askedForState(tap),
      (Records{creationRecord(tap.id, 260, Body().string("a"), tap.idOf(action)),
               creationRecord(tap.id, 261, Body().u32(2), tap.idOf(slot)),
               creationRecord(tap.id, 262, Body().u32(5), tap.idOf(copp)),
               creationRecord(tap.id, 263, Body().string("cd").u32(2), tap.idOf(classDefault)),
               fixedRecord(tap.id, -264)}));
}

TEST(PolicyMapConfigOnTheWire, AResyncTakesEntriesAwayButNoDefaultOrScalar) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  policy->sharedIs(true);
  policy->classActionIs("a");
  policy->classPrioIs(2);
  policy->coppStaticClassPrioIs(5);
  policy->classDefaultIs("cd", mapPdp);
  policy->classActionDefaultIs("cad");
  policy->versionIs(4);
  Tap tap(policy);
  // The two defaults are single children, without an open or a close, so a resync never puts them
  // in doubt. Only a creation or removal record of their own replaces or takes them away.
  tap.forge(resync(tap.id));
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->classAction().empty());
  EXPECT_TRUE(tap.copy->classPrio().empty());
  EXPECT_TRUE(tap.copy->coppStaticClassPrio().empty());
  EXPECT_TRUE(tap.copy->classDefault());
  EXPECT_TRUE(tap.copy->classActionDefault());
  EXPECT_TRUE(tap.copy->shared());
  EXPECT_EQ(tap.copy->version(), 4U);
}

// A class action is put in doubt by an open alone, so a close without one keeps the mirror's own;
// a slot that the link does not stream goes at any close.
TEST(PolicyMapConfigOnTheWire, ACloseWithoutOpenKeepsTheHostsClassActionButNotItsSlots) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  policy->classActionIs("sent");
  policy->classPrioIs(1);
  policy->coppStaticClassPrioIs(1);
  Tap tap(policy);
  // These three exist in the mirror alone; the source never sent them. Entry "sent" and the slots
  // under 1 came over the link, which is the difference that the closes below act on.
  tap.copy->classActionIs("own");
  tap.copy->classPrioIs(2);
  tap.copy->coppStaticClassPrioIs(2);
  // The transcript starts after the mirror's own entries are made, so it hears nothing but what
  // the forged records cause.
  auto const heard = Transcript::of(tap.copy);
  // None of the three closes has an open before it. In 261 and 262 the slot 2, unknown to the
  // link, goes, while slot 1 stays because the link carries it. In 260 both class actions stay,
  // since no open had put them in doubt.
  tap.forge({markerRecord(tap.id, 260, Marker::close), markerRecord(tap.id, 261, Marker::close),
             markerRecord(tap.id, 262, Marker::close)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_THAT(heard->take(), ElementsAre("classPrio[2]", "coppStaticClassPrio[2]"));
  EXPECT_TRUE(tap.copy->classAction("sent"));
  EXPECT_TRUE(tap.copy->classAction("own"));
  EXPECT_TRUE(tap.copy->classPrio(1));
  EXPECT_TRUE(tap.copy->coppStaticClassPrio(1));
}

// Another name or map type replaces a default, and the new one takes the id of the record; a
// map type that names no enumerator is counted and kept.
TEST(PolicyMapConfigOnTheWire, ADefaultFromThePeerReplacesOneOfAnotherNameOrMapType) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  policy->classDefaultIs("cd", mapPdp)->matchConditionIs(matchConditionAll);
  policy->classActionDefaultIs("cad")->countIs(true);
  Tap tap(policy);
  // Holding the old default keeps it alive after the mirror lets go of it, so the test can compare
  // it with its successor and see that it has no parent any more.
  Ptr<ClassMapConfig> const oldDefault = tap.copy->classDefault();
  auto const heard = Transcript::of(tap.copy);
  // The first record keeps the name "cd" and changes only the map type, from 2 to 1; the second
  // changes only the name. The last two records are addressed to the new ids, so they reach the
  // new children only if each creation bound the id that it carried. They must come after the
  // creations for that reason.
  tap.forge({creationRecord(tap.id, 263, Body().string("cd").u32(1), unusedId),
             creationRecord(tap.id, 264, Body().string("cad2"), secondId),
             {unusedId, 261, Body().u32(1)},
             fixedRecord(secondId, 260, Body().u8(1))});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_THAT(heard->take(), ElementsAre("classDefault", "classActionDefault"));
  ASSERT_TRUE(tap.copy->classDefault());
  EXPECT_NE(tap.copy->classDefault(), oldDefault);
  EXPECT_FALSE(oldDefault->parent());
  EXPECT_EQ(tap.copy->classDefault()->type(), mapQos);
  EXPECT_EQ(tap.copy->classDefault()->matchCondition(), matchConditionAll);
  ASSERT_TRUE(tap.copy->classActionDefault());
  EXPECT_EQ(tap.copy->classActionDefault()->name(), "cad2");
  EXPECT_TRUE(tap.copy->classActionDefault()->count());

  // Again the name stays and the type alone differs, now 7. A fresh id is used, because `unusedId`
  // and `secondId` already belong to children made above.
  tap.forge(
      {creationRecord(tap.id, 263, Body().string("cd").u32(7), Kiv::EntityId::own(1002).value())});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(int(tap.copy->classDefault()->type()), 7);
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
}

// An input of its own is answered by each attribute as the policy map holds it: a single child
// by its creation or its removal, whatever the record asked.
TEST(PolicyMapConfigOnTheWire, AnInputOfItsOwnIsAnsweredWithWhatThePolicyMapHolds) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  policy->sharedIs(true);
  policy->versionIs(7);
  Ptr<ClassAction> const action = policy->classActionIs("a");
  Ptr<ClassPriority> const copp = policy->coppStaticClassPrioIs(4);
  Ptr<ClassAction> const actionDefault = policy->classActionDefaultIs("cad");
  Tap tap(policy);
  // The requests cover both directions. Removing slot 4, which is held, is answered by its
  // creation; removing "b", which is not, by its removal. Asking for a default class "x" where
  // there is none gives -263, and asking to remove the default action gives its creation with the
  // id it has. The scalars come back as 1, 7 and 0 against requests for 0, 0 and 1.
  ask(tap.sender(), 259, Body().u8(0));
  ask(tap.sender(), 260, Body().string("a").u64(unusedId));
  ask(tap.sender(), -260, Body().string("b"));
  ask(tap.sender(), -262, Body().u32(4));
  ask(tap.sender(), 263, Body().string("x").u32(1).u64(unusedId));
  ask(tap.sender(), -264, Body());
  ask(tap.sender(), 265, Body().u32(0));
  ask(tap.sender(), 266, Body().u8(1));
  Record const actionDefaultRecord =
      creationRecord(tap.id, 264, Body().string("cad"), tap.idOf(actionDefault));
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 259, Body().u8(1)),
                                 creationRecord(tap.id, 260, Body().string("a"), tap.idOf(action)),
                                 {tap.id, -260, Body().string("b")},
                                 creationRecord(tap.id, 262, Body().u32(4), tap.idOf(copp)),
                                 fixedRecord(tap.id, -263),
                                 actionDefaultRecord,
                                 fixedRecord(tap.id, 265, Body().u32(7)),
                                 fixedRecord(tap.id, 266, Body().u8(0))}));
  // None of the requests may have changed the source, and the answers repeat what the mirror
  // already has, so the two still agree.
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// What waits for room goes once, in the order of the ids, as the policy map holds it by then.
TEST(PolicyMapConfigOnTheWire, ChangesThatWaitForRoomGoOnceAsThePolicyMapThenHoldsThem) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  Tap tap(policy, Wire::smallest);
  // This change fills the log at once. The nine calls after it find no room and wait.
  policy->sharedIs(true);
  policy->classPrioIs(1);
  policy->classPrioDel(1);
  Ptr<ClassPriority> const slot = policy->classPrioIs(1);
  policy->classDefaultIs("a", mapQos);
  Ptr<ClassMapConfig> const classDefault = policy->classDefaultIs("b", mapPdp);
  policy->classActionDefaultIs("x");
  policy->classActionDefaultDel();
  policy->classActionIs("q");
  policy->classActionDel("q");
  Records const sent = ofEntity(tap.sent(), tap.id);
  // Ten calls come out as five records. Slot 1, made, removed and made again, goes as one creation
  // with the id of the last slot; of the two default classes only "b" is sent; the default action,
  // set and removed, goes as -264. "q" was touched last and still goes second, because 260 comes
  // before 261.
  EXPECT_EQ(sent,
            (Records{fixedRecord(tap.id, 259, Body().u8(1)),
                     {tap.id, -260, Body().string("q")},
                     creationRecord(tap.id, 261, Body().u32(1), tap.idOf(slot)),
                     creationRecord(tap.id, 263, Body().string("b").u32(2), tap.idOf(classDefault)),
                     fixedRecord(tap.id, -264)}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(PolicyMapConfigOnTheWire, AChildWithoutAnIdHoldsTheFlowOutAtItsAttribute) {
  // `held` is the attribute that stores the child made by `change`, and so the one at which the
  // flow-out has to stop.
  struct Case {
    char const* what;
    std::function<void(PolicyMapConfig&)> change;
    Kiv::AttributeId held;
  };
  Case const cases[] = {
      {"a class action", [](auto& policy) { policy.classActionIs("a"); }, 260},
      {"a static slot", [](auto& policy) { policy.coppStaticClassPrioIs(3); }, 262},
      {"the default class", [](auto& policy) { policy.classDefaultIs("cd", mapQos); }, 263},
      {"the default action", [](auto& policy) { policy.classActionDefaultIs("x"); }, 264},
  };
  // Each case gets a policy map of its own, so a child left from one case cannot hold up the next.
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    expectHeldForAnId<PolicyMapConfig>(policyMapConfigFactory("pm", mapQos), each.change,
                                       each.held);
  }
}

// ---- Priority slots

// The index travels in the creation record alone: a slot has nothing to send when asked for its
// state, replays only its class-map name, and a mirror skips a record of its index.
TEST(ClassPriorityOnTheWire, OnlyTheClassMapNameTravelsInARecordOfItsOwn) {
  Ptr<ClassPriority> const slot = new ClassPriority(3);
  slot->cmapNameIs("q");
  Tap tap(slot);
  // The class-map name is set and yet nothing is sent here: a slot has no children or entries, and
  // scalars are not part of this answer.
  EXPECT_THAT(askedForState(tap), IsEmpty());
  // The replay of 258 adds nothing, which is why one record is expected below for two
  // notifications.
  tap.sender().doNotification(258, nullptr);
  tap.sender().doNotification(259, nullptr);
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, Body().u8(3).raw("q")}}));

  // The count is read first and compared as a difference, so the check does not depend on what the
  // far end had counted before. The record asks for index 2, and the slot has to stay at 3: its
  // policy map finds it by that index.
  U64 const unknown = tap.far.demuxer().unknownAttributes();
  tap.forge({fixedRecord(tap.id, 258, Body().u32(2))});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownAttributes() - unknown, 1U);
  EXPECT_EQ(tap.copy->index(), 3U);
}

// Slots go in the order of their indexes as unsigned numbers, in both collections.
TEST(ClassPriorityOnTheWire, SlotsGoInTheOrderOfTheirIndexesAsUnsignedNumbers) {
  Ptr<PolicyMapConfig> const policy = policyMapConfigFactory("pm", mapQos);
  // The order of creation is mixed, so sent order cannot come from it. The values straddle the
  // sign bit: compared as signed numbers, 0x80000000 and 0xFFFFFFFF would go first, ahead of 1 and
  // 0x7FFFFFFF.
  for (U32 const index : {0xFFFFFFFFU, 1U, 0x80000000U, 0x7FFFFFFFU}) {
    policy->classPrioIs(index);
    policy->coppStaticClassPrioIs(index);
  }
  Wire wire(policy);
  // One list for each collection: `order[0]` takes the slots of 261 and `order[1]` those of 262.
  std::vector<U32> order[2];
  for (Record const& each : carryAll(wire.near, wire.far)) {
    // Records without a creation tag are passed over, so that only those that make a slot are
    // decoded. The test on the attribute also keeps the index into `order` at 0 or 1.
    if (each.creationTag == 0 || (each.attribute != 261 && each.attribute != 262)) continue;
    U32 index = 0;
    // The index is the first four bytes of the body, highest byte first. For 0x7FFFFFFF the value
    // grows as 0x7F, 0x7FFF, 0x7FFFFF, 0x7FFFFFFF. The cast matters where char is signed: a byte
    // 0xFF would otherwise widen to -1 and set all the higher bits.
    for (int i = 0; i < 4; ++i) index = index << 8 | static_cast<unsigned char>(each.body.bytes[i]);
    order[each.attribute - 261].push_back(index);
  }
  for (auto const& sent : order) {
    EXPECT_THAT(sent, ElementsAre(1U, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU));
  }
}

// ---- Policy-map containers

TEST(PolicyMapTypeConfigOnTheWire, AFullLogSendsOnePolicyMapAtATime) {
  Ptr<PolicyMapTypeConfig> const container = new PolicyMapTypeConfig("pt", mapQos);
  container->pmapIs("a");
  container->pmapIs("b");
  expectSteps(container, {{259, {"open 259", "259"}}, {0, {"259", "close 259"}}});
  // A new container is used, as the one above already holds "a" and "b"; here "e" must be the one
  // child that waits for an id.
  expectHeldForAnId<PolicyMapTypeConfig>(
      new PolicyMapTypeConfig("pt", mapQos), [](auto& policies) { policies.pmapIs("e"); }, 259);
}

TEST(PolicyMapTypeConfigOnTheWire, AnInputOfItsOwnChangesNoPolicyMap) {
  Ptr<PolicyMapTypeConfig> const container = new PolicyMapTypeConfig("pt", mapQos);
  Ptr<PolicyMapConfig> const policy = container->pmapIs("p");
  Tap tap(container);
  // Each request asks for the opposite of what is held. Removing "p" is answered by its creation
  // and creating "q" by its removal, which puts a peer that had acted on its own request back in
  // step.
  ask(tap.sender(), -259, Body().string("p"));
  ask(tap.sender(), 259, Body().string("q").u64(unusedId));
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 259, Body().string("p"), tap.idOf(policy)),
                                 {tap.id, -259, Body().string("q")}}));
  EXPECT_EQ(container->pmap("p"), policy);
  EXPECT_FALSE(container->pmap("q"));
}

// ---- The policy configuration root

TEST(CliAclConfigOnTheWire, AFullLogSendsEachCollectionAndThenEachSwitch) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  root->pmapTypeIs(mapQos);
  root->namedPolicerIs("a", 1, 2, 3, 4);
  root->namedPolicerIs("b", 1, 2, 3, 4);
  // One policy container fits whole into a step, with its open and close, and the step returns
  // 259. Two policers need two steps at 260. The three switches follow, one a step, although none
  // of them was set.
  expectSteps(root, {{259, {"open 258", "258", "close 258"}},
                     {260, {"open 259", "close 259"}},
                     {260, {"open 260", "260"}},
                     {261, {"260", "close 260"}},
                     {262, {"261"}},
                     {263, {"262"}},
                     {0, {"263"}}});
}

TEST(CliAclConfigOnTheWire, AskedForItsStateOrResyncedItDealsOnlyWithItsCollections) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Ptr<PolicyMapTypeConfig> const policies = root->pmapTypeIs(mapPdp);
  Ptr<ClassMapTypeConfig> const classes = root->cmapTypeIs(mapQos);
  Ptr<NamedPolicerConfig> const policer = root->namedPolicerIs("n", 1, 2, 3, 4);
  root->sviPolicyQosSharingIs(true);
  Tap tap(root);
  // The creation of a policer carries its name and then its four rates, 64 and 32 bits wide in
  // turn, because they are not sent again later. The switch set above is left out.
  EXPECT_EQ(askedForState(tap),
            (Records{creationRecord(tap.id, 258, Body().u32(2), tap.idOf(policies)),
                     creationRecord(tap.id, 259, Body().u32(1), tap.idOf(classes)),
                     creationRecord(tap.id, 260, Body().string("n").u64(1).u32(2).u64(3).u32(4),
                                    tap.idOf(policer))}));

  tap.forge(resync(tap.id));
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->pmapType().empty());
  EXPECT_TRUE(tap.copy->cmapType().empty());
  EXPECT_TRUE(tap.copy->namedPolicer().empty());
  EXPECT_TRUE(tap.copy->sviPolicyQosSharing());
}

// A policer made and taken away while the log is full goes as its removal; one given new rates
// before its turn goes once, with them.
TEST(CliAclConfigOnTheWire, ChangesThatWaitForRoomGoOnceAsTheRootThenHoldsThem) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Tap tap(root, Wire::smallest);
  root->sviPolicyQosSharingIs(true);
  root->namedPolicerIs("n", 1, 2, 3, 4);
  root->namedPolicerDel("n");
  root->namedPolicerIs("m", 1, 2, 3, 4);
  // The second call for "m" comes before the first was sent, so the mirror must hear of the
  // policer returned here, with its id and the rates 5 to 8, and never of 1 to 4.
  Ptr<NamedPolicerConfig> const policer = root->namedPolicerIs("m", 5, 6, 7, 8);
  root->sviPolicyQosSharingIs(false);
  Records const sent = ofEntity(tap.sent(), tap.id);
  // The switch appears twice because its first change went out at once and filled the log. The
  // second had to wait, and it goes last, as 261 comes after 260.
  EXPECT_EQ(sent,
            (Records{fixedRecord(tap.id, 261, Body().u8(1)),
                     {tap.id, -260, Body().string("n")},
                     creationRecord(tap.id, 260, Body().string("m").u64(5).u32(6).u64(7).u32(8),
                                    tap.idOf(policer)),
                     fixedRecord(tap.id, 261, Body().u8(0))}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A container under a map type that names no enumerator is counted once, named by the number, and
// gives the number to the policy maps that it makes.
TEST(CliAclConfigOnTheWire, AContainerOfAnUnknownMapTypeGivesItToItsPolicyMaps) {
  Tap tap(cliAclConfigFactory("acl"));
  // The second record is addressed to the container that the first one creates, so they cannot
  // change places. The count below stays at 1 because the policy map takes its type from the
  // container and not from a record, which leaves no second number to check.
  tap.forge({creationRecord(tap.id, 258, Body().u32(7), unusedId),
             creationRecord(unusedId, 259, Body().string("p"), secondId)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
  Ptr<PolicyMapTypeConfig> const policies = tap.copy->pmapType(MapType(7));
  ASSERT_TRUE(policies);
  EXPECT_EQ(policies->name(), "'MapType(7)'");
  ASSERT_TRUE(policies->pmap("p"));
  EXPECT_EQ(int(policies->pmap("p")->type()), 7);
}

TEST(CliAclConfigOnTheWire, AnInputOrAReplayIsAnsweredWithWhatTheRootHolds) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Ptr<ClassMapTypeConfig> const classes = root->cmapTypeIs(mapQos);
  Tap tap(root);
  // The two switches start out differently, so each is asked for the opposite: 262 for 1, answered
  // by 0, and 263 for 0, answered by 1. The container in 259 comes back under its own id, not
  // `unusedId`.
  ask(tap.sender(), 259, Body().u32(1).u64(unusedId));
  ask(tap.sender(), -260, Body().string("n"));
  ask(tap.sender(), 262, Body().u8(1));
  ask(tap.sender(), 263, Body().u8(0));
  MapType pdp = mapPdp;
  // No container is held under this map type, so a replay of its creation goes out as a removal.
  // The notification for 264, past the last switch, sends nothing.
  tap.sender().doNotification(258, &pdp);
  tap.sender().doNotification(264, nullptr);
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 259, Body().u32(1), tap.idOf(classes)),
                                 {tap.id, -260, Body().string("n")},
                                 fixedRecord(tap.id, 262, Body().u8(0)),
                                 fixedRecord(tap.id, 263, Body().u8(1)),
                                 {tap.id, -258, Body().u32(2)}}));
}

// ---- Policer hardware status

// The colours go in the order green, red, yellow; an empty one still stands between markers.
TEST(PolicerHwStatusOnTheWire, AFullLogSendsEachCounterAndThenEachColourInTurn) {
  Ptr<PolicerHwStatus> const policer = policerHwStatusFactory("h", "Et1");
  policer->greenActionStatusIs(ActionStatus(actionSetDrop));
  policer->redActionStatusIs(ActionStatus(actionSetCos));
  policer->redActionStatusIs(ActionStatus(actionSetDscp));
  // Five scalars go first, 259 to 263, one a step. Green has one entry and passes in a single
  // step, red has two and needs a second step at 265, and yellow, empty, sends its two markers and
  // ends the walk with 0.
  expectSteps(policer, {{260, {"259"}},
                        {261, {"260"}},
                        {262, {"261"}},
                        {263, {"262"}},
                        {264, {"263"}},
                        {265, {"open 264", "264", "close 264"}},
                        {265, {"open 265", "265"}},
                        {266, {"265", "close 265"}},
                        {0, {"open 266", "close 266"}}});
}

// A record of an entry is answered by the entry under its type: the value held, or its removal.
TEST(PolicerHwStatusOnTheWire, AnInputOrAReplayIsAnsweredWithWhatThePolicerHolds) {
  Ptr<PolicerHwStatus> const policer = policerHwStatusFactory("h", "Et1");
  policer->pktDropCountIs(4);
  policer->policerPrgmdIs(true);
  policer->greenActionStatusIs(ActionStatus(actionSetDrop));
  Tap tap(policer);
  ask(tap.sender(), 259, Body().u64(9));
  ask(tap.sender(), 263, Body().u8(0));
  // Type 2 is not held in green, so this request to set it is answered by its removal. The next
  // one names type 5, which is held with a flag of 0, and gets that value back in place of the 1
  // that it asked for.
  ask(tap.sender(), 264, Body().u32(2).u8(1));
  ask(tap.sender(), 264, Body().u32(5).u8(1));
  ask(tap.sender(), -266, Body().u32(5));
  ActionType drop = actionSetDrop, cos = actionSetCos;
  tap.sender().doNotification(258, nullptr);
  // The notice speaks of a removal, but the entry is still there, so its value is sent. The sign
  // of the id does not decide the answer; what the policer holds does. For type 2 in 265 it is the
  // other way round: a notice of a value ends as a removal.
  tap.sender().doNotification(-264, &drop);
  tap.sender().doNotification(265, &cos);
  tap.sender().doNotification(267, nullptr);
  Record const green{tap.id, 264, Body().u32(5).u8(0)};
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 259, Body().u64(4)),
                                 fixedRecord(tap.id, 263, Body().u8(1)),
                                 {tap.id, -264, Body().u32(2)},
                                 green,
                                 {tap.id, -266, Body().u32(5)},
                                 green,
                                 {tap.id, -265, Body().u32(2)}}));
  // The request to set type 2 has added nothing to the source.
  EXPECT_EQ(policer->greenActionStatus().size(), 1U);
}

TEST(PolicerHwStatusOnTheWire, AResyncEmptiesEachColourAndKeepsTheCounters) {
  Ptr<PolicerHwStatus> const policer = policerHwStatusFactory("h", "Et1");
  policer->greenActionStatusIs(ActionStatus(actionSetDrop));
  policer->redActionStatusIs(ActionStatus(actionSetDrop));
  policer->yellowActionStatusIs(ActionStatus(actionSetDrop));
  policer->pktInCountIs(3);
  Tap tap(policer);
  // The colours hold plain values that have no id of their own, and they are not sent on this
  // request, unlike the children of the other types. The resync below still empties them.
  EXPECT_THAT(askedForState(tap), IsEmpty());
  tap.forge(resync(tap.id));
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->greenActionStatus().empty());
  EXPECT_TRUE(tap.copy->redActionStatus().empty());
  EXPECT_TRUE(tap.copy->yellowActionStatus().empty());
  EXPECT_EQ(tap.copy->pktInCount(), 3U);
}

TEST(PolicerHwStatusOnTheWire, ChangesThatWaitForRoomGoOnceInTheOrderOfTheIds) {
  Ptr<PolicerHwStatus> const policer = policerHwStatusFactory("h", "Et1");
  Tap tap(policer, Wire::smallest);
  // This count goes out at once and fills the log, so the later count of 2 needs a record of its
  // own and 260 appears twice.
  policer->pktInCountIs(1);
  policer->greenActionStatusIs(ActionStatus(actionSetDrop));
  // The same type again replaces the entry, so a single record for 264 follows, with the flag at
  // 1. The red entry, made and removed while waiting, goes as -265.
  policer->greenActionStatusIs(programmed(actionSetDrop, true));
  policer->redActionStatusIs(ActionStatus(actionSetCos));
  policer->redActionStatusDel(actionSetCos);
  policer->pktInCountIs(2);
  EXPECT_EQ(ofEntity(tap.sent(), tap.id), (Records{fixedRecord(tap.id, 260, Body().u64(1)),
                                                   fixedRecord(tap.id, 260, Body().u64(2)),
                                                   {tap.id, 264, Body().u32(5).u8(1)},
                                                   {tap.id, -265, Body().u32(2)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ---- Class-map counters

TEST(CounterOnTheWire, AFullLogSendsBothCountsAndThenOnePolicerAtATime) {
  Ptr<Counter> const counter = new Counter("c");
  counter->policerStatusIs("Et1");
  counter->policerStatusIs("Et2");
  // The two counts go out although neither was set, and each takes a step. The first policer opens
  // 260 and returns to it; the second closes it and ends the walk.
  expectSteps(
      counter,
      {{259, {"258"}}, {260, {"259"}}, {260, {"open 260", "260"}}, {0, {"260", "close 260"}}});
  expectHeldForAnId<Counter>(
      new Counter("c"), [](auto& each) { each.policerStatusIs("e"); }, 260);
}

TEST(CounterOnTheWire, AnInputOrAReplayIsAnsweredWithWhatTheCounterHolds) {
  Ptr<Counter> const counter = new Counter("c");
  counter->outCountIs(4);
  Ptr<PolicerHwStatus> const policer = counter->policerStatusIs("Et1");
  Tap tap(counter);
  EXPECT_EQ(askedForState(tap),
            (Records{creationRecord(tap.id, 260, Body().string("Et1"), tap.idOf(policer))}));
  // The request for 9 is answered by the 4 that is held. "Et9" is unknown here and is answered by
  // its removal, while "Et1", which the peer asks to remove, is announced again with its id and
  // must still be held afterwards.
  ask(tap.sender(), 259, Body().u64(9));
  ask(tap.sender(), 260, Body().string("Et9").u64(unusedId));
  ask(tap.sender(), -260, Body().string("Et1"));
  Kiv::String8 gone("Et8");
  tap.sender().doNotification(-260, &gone);
  tap.sender().doNotification(261, nullptr);
  EXPECT_EQ(tap.sent(),
            (Records{fixedRecord(tap.id, 259, Body().u64(4)),
                     {tap.id, -260, Body().string("Et9")},
                     creationRecord(tap.id, 260, Body().string("Et1"), tap.idOf(policer)),
                     {tap.id, -260, Body().string("Et8")}}));
  EXPECT_TRUE(counter->policerStatus("Et1"));

  // The resync comes last because it leaves the mirror without the policer. The count of 4
  // outlives it.
  tap.forge(resync(tap.id));
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->policerStatus().empty());
  EXPECT_EQ(tap.copy->outCount(), 4U);
}

// ---- Policy-map status

TEST(PolicyMapStatusOnTheWire, AFullLogSendsTheTypeTheCountersTheFlagsAndTheVersion) {
  Ptr<PolicyMapStatus> const status = new PolicyMapStatus("p");
  status->cmapCountersIs("a");
  status->cmapCountersIs("b");
  status->cmapEnabledIs("x", true);
  // The type and the version were not set and are sent all the same, so a mirror never has to
  // assume a default. The single flag opens and closes 260 within one step.
  expectSteps(status, {{259, {"258"}},
                       {259, {"open 259", "259"}},
                       {260, {"259", "close 259"}},
                       {261, {"open 260", "260", "close 260"}},
                       {0, {"261"}}});
}

// Asked for its state it sends its counters and no flag; a resync takes both away, and a type
// that names no enumerator is counted and kept.
TEST(PolicyMapStatusOnTheWire, AskedForItsStateItSendsOnlyItsCounters) {
  Ptr<PolicyMapStatus> const status = new PolicyMapStatus("p");
  Ptr<Counter> const counter = status->cmapCountersIs("c");
  status->cmapEnabledIs("x", true);
  status->versionIs(3);
  Tap tap(status);
  EXPECT_EQ(askedForState(tap),
            (Records{creationRecord(tap.id, 259, Body().string("c"), tap.idOf(counter))}));

  // The flag "x" was not part of the answer above, yet the resync takes it from the mirror along
  // with the counter: being left out of the answer does not exempt a collection from the close.
  tap.forge(resync(tap.id));
  tap.forge({{tap.id, 258, Body().u32(7)}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->cmapCounters().empty());
  EXPECT_TRUE(tap.copy->cmapEnabled().empty());
  EXPECT_EQ(tap.copy->version(), 3U);
  EXPECT_EQ(int(tap.copy->type()), 7);
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
}

// Flags that change while the log is full go once each, as they stand: a flag taken away as its
// removal, without a value.
TEST(PolicyMapStatusOnTheWire, FlagsThatWaitForRoomGoOnceAsTheyThenStand) {
  Ptr<PolicyMapStatus> const status = new PolicyMapStatus("p");
  Tap tap(status, Wire::smallest);
  status->versionIs(1);
  status->cmapEnabledIs("c1", true);
  status->cmapEnabledIs("c1", false);
  status->cmapEnabledIs("c1", true);
  status->cmapEnabledIs("c2", true);
  status->cmapEnabledDel("c2");
  Records const sent = ofEntity(tap.sent(), tap.id);
  // The size is asserted first, since the lines below index and slice the list.
  ASSERT_EQ(sent.size(), 3U);
  // The version goes first, though 261 is the highest id, because it was written before the log
  // was full. The order of the two flags is left open. "c1" went from true to false and back, and
  // shows up once with 1.
  EXPECT_EQ(sent[0], fixedRecord(tap.id, 261, Body().u32(1)));
  EXPECT_THAT(Records(sent.begin() + 1, sent.end()),
              UnorderedElementsAre(Record{tap.id, 260, Body().string("c1").u8(1)},
                                   Record{tap.id, -260, Body().string("c2")}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

TEST(PolicyMapStatusOnTheWire, AReplayIsAnsweredWithWhatTheStatusHolds) {
  Ptr<PolicyMapStatus> const status = new PolicyMapStatus("p");
  status->cmapEnabledIs("a", true);
  Tap tap(status);
  Kiv::Name flag("a"), counter("b");
  // The type is answered with 0 without having been set. The notice of a removal for flag "a"
  // yields its value, as the flag is held; the notice for counter "b" yields a removal, as it is
  // not. 262 lies past the version and yields nothing, so five notices give four records.
  tap.sender().doNotification(258, nullptr);
  tap.sender().doNotification(-260, &flag);
  tap.sender().doNotification(259, &counter);
  tap.sender().doNotification(261, nullptr);
  tap.sender().doNotification(262, nullptr);
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u32(0)},
                                 {tap.id, 260, Body().string("a").u8(1)},
                                 {tap.id, -259, Body().string("b")},
                                 fixedRecord(tap.id, 261, Body().u32(0))}));
}

// ---- Containers of the status and class-map status

TEST(PolicyMapTypeStatusOnTheWire, AFullLogSendsOnePolicyMapAtATime) {
  Ptr<PolicyMapTypeStatus> const container = new PolicyMapTypeStatus("pts", mapQos);
  container->pmapIs("a");
  container->pmapIs("b");
  // The shape is the one of the configuration's containers: open and first entry, then second
  // entry and close, then the end of the walk.
  expectSteps(container, {{259, {"open 259", "259"}}, {0, {"259", "close 259"}}});
  expectHeldForAnId<PolicyMapTypeStatus>(
      new PolicyMapTypeStatus("pts", mapQos), [](auto& policies) { policies.pmapIs("e"); }, 259);
}

TEST(ClassMapTypeStatusOnTheWire, AFullLogSendsOneClassMapAtATimeAndAnInputChangesNone) {
  Ptr<ClassMapTypeStatus> const container = new ClassMapTypeStatus("cts", mapQos);
  Ptr<ClassMapStatus> const classMap = container->cmapIs("a");
  container->cmapIs("b");
  expectSteps(container, {{259, {"open 259", "259"}}, {0, {"259", "close 259"}}});

  Tap tap(container);
  // "a" is held, so it comes back under its real id in place of `unusedId`. "c" is not, so its
  // removal is confirmed.
  ask(tap.sender(), 259, Body().string("a").u64(unusedId));
  ask(tap.sender(), -259, Body().string("c"));
  EXPECT_EQ(tap.sent(),
            (Records{creationRecord(tap.id, 259, Body().string("a"), tap.idOf(classMap)),
                     {tap.id, -259, Body().string("c")}}));
}

TEST(ClassMapStatusOnTheWire, ItsTypeAndVersionAreAnsweredReplayedAndKeptWhateverTheNumber) {
  Ptr<ClassMapStatus> const status = new ClassMapStatus("s");
  status->typeIs(mapPdp);
  status->versionIs(3);
  expectSteps(status, {{259, {"258"}}, {0, {"259"}}});

  Tap tap(status);
  // The type is asked to become 1 and stays 2, the number of `mapPdp`.
  ask(tap.sender(), 258, Body().u32(1));
  ask(tap.sender(), 259, Body().u32(1));
  tap.sender().doNotification(260, nullptr);
  tap.sender().doNotification(259, nullptr);
  Record const version = fixedRecord(tap.id, 259, Body().u32(3));
  // The version appears twice, once for the request and once for its replay. The notification for
  // 260, which falls between them, adds nothing.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, 258, Body().u32(2)}, version, version}));

  tap.forge({{tap.id, 258, Body().u32(7)}});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(int(tap.copy->type()), 7);
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1U);
}

}  // namespace
}  // namespace Testing
