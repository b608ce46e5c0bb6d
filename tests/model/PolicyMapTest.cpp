// Policy maps, their containers, and the root of the policy configuration.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Name;
using Kiv::Ptr;
using Kiv::U32;
using testing::ElementsAre;
using testing::IsEmpty;

// The largest index there is. Read as a signed number it would be -1 and sort first, so its place
// at the end of a walk shows an unsigned comparison.
constexpr U32 lastIndex = 0xFFFFFFFF;

// Each call makes a separate policy of the same name and type with no parent, so a test can use
// one as the source and another as its mirror.
Ptr<PolicyMapConfig> newPolicy() { return policyMapConfigFactory("p", mapQos); }

// Collects the index of each priority change it is told of, in the order of the calls. An index
// alone does not tell an addition from a removal.
struct PriorityObserver : PolicyMapConfig::Notifiee {
  explicit PriorityObserver(Ptr<PolicyMapConfig> const& policy) {
    notifierIs(policy);
    isRegisteredNotifieeIs(true);
  }
  using Notifiee::onClassPrio;
  void onClassPrio(U32 index) override { heard.push_back(index); }
  std::vector<U32> heard;
};

TEST(PolicyRoot, OnlyTheLastOfItsThreeSwitchesStartsOn) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  EXPECT_FALSE(root->sviPolicyQosSharing());
  EXPECT_FALSE(root->routedPortSubIntfQosAclSharing());
  EXPECT_TRUE(root->usingQosRoutedPortSubIntfAclSharingCli());
}

TEST(PolicyRoot, EachCollectionHasItsOwnNameForAMissingKey) {
  Ptr<CliAclConfig> const root = cliAclConfigFactory("acl");
  Ptr<ClassMapConfig> const classMap = classMapConfigFactory("c", mapQos);
  struct Case {
    // Owns the entity while its case runs; for most rows the factory's result is held nowhere
    // else.
    Ptr<Kiv::Entity> owner;
    char const* collection;
    char const* key;
  };
  for (Case const& each : std::initializer_list<Case>{
           {root, "pmapType", "type"},
           {root, "namedPolicer", "name"},
           {root->pmapTypeIs(mapQos), "pmap", "name"},
           {newPolicy(), "classAction", "classAction_Name"},
           {newPolicy(), "coppStaticClassPrio", "index"},
           {classActionFactory("a"), "policyAction", "actionType"},
           {classMap, "match", "option"},
           {classMap->matchIs(matchVlan), "intColl", "kiv_index"},
           {classMapMatchVlanFactory("v", 0, 0), "vlanColl", "kiv_index"},
           {classMapMatchDscpEcnFactory("d", 0, {}), "dscpColl", "kiv_index"},
           {classMapMatchMplsTrafficClassFactory("m"), "mplsTrafficClassColl", "kiv_index"}}) {
    // The read passes no key, so it throws, and the text compared is the name of the missing
    // argument. That name differs between collections: "type", "index" or "kiv_index", for
    // instance.
    EXPECT_EQ(
        thrown<Kiv::TypeException>([&] { apply(handleOf(each.owner), each.collection, Op::get); }),
        each.key)
        << each.collection;
  }
}

TEST(PolicyMap, TheChangeStampOfAnOrderedCollectionStartsAtOne) {
  Ptr<PolicyMapConfig> const policy = newPolicy();
  struct Case {
    Ptr<Kiv::Entity> owner;
    char const* collection;
  };
  for (Case const& each : std::initializer_list<Case>{
           {policy, "classPrio"},
           {policy, "coppStaticClassPrio"},
           {new PolicyMapTypeConfig("t", mapQos), "pmap"},
           {classMapMatchVlanFactory("v", 0, 0), "vlanColl"},
           {classMapMatchDscpEcnFactory("d", 0, {}), "dscpColl"},
           {classMapMatchMplsTrafficClassFactory("m"), "mplsTrafficClassColl"}}) {
    Handle const handle = handleOf(each.owner);
    // No case has added an entry yet, so 1 is the stamp of an untouched collection, not the count
    // of a first change.
    EXPECT_EQ(Kiv::valueOf<U32>(apply(handle, each.collection, Op::version)), 1U)
        << each.collection;
  }
}

TEST(PolicyMap, AContainerOrdersItsMapsByNameAndGivesThemItsType) {
  Ptr<PolicyMapTypeConfig> const container = new PolicyMapTypeConfig("t", mapPdp);
  // Added out of order, so that a walk in order of insertion would fail. "Z" (0x5A) comes before
  // "a" (0x61), and "ab" falls between its prefix "a" and "b".
  for (char const* name : {"c", "ab", "b", "a", "Z"}) container->pmapIs(name);

  std::vector<std::string> names;
  for (Ptr<PolicyMapConfig> const& policy : container->pmap()) {
    names.emplace_back(policy->name().view());
    EXPECT_EQ(policy->type(), mapPdp);
  }
  EXPECT_THAT(names, ElementsAre("Z", "a", "ab", "b", "c"));
}

// Bytes past the ASCII range count as the numbers 128 to 255, in the configuration and the status.
TEST(PolicyMap, ContainersWalkTheirMapsByTheBytesOfTheNamesAsUnsignedNumbers) {
  Ptr<PolicyMapTypeStatus> const status = new PolicyMapTypeStatus("'mapQos'", mapQos);
  Ptr<PolicyMapTypeConfig> const config = cliAclConfigFactory("acl")->pmapTypeIs(mapQos);
  // The accented name begins with byte 0xC3, which is 195 unsigned but -61 as a signed char; a
  // signed comparison would put it before "A" instead of after 0x7F. The escape \xa9 ends at "t"
  // only because that is no hex digit.
  for (char const* name : {"\xc3\xa9t\xc3\xa9", "z", "", "ab", "a", "\x7f", "A"}) {
    status->pmapIs(name);
    config->pmapIs(name);
  }
  std::vector<std::string> fromStatus, fromConfig;
  for (auto const& child : status->pmap()) fromStatus.emplace_back(child->name().view());
  for (auto const& child : config->pmap()) fromConfig.emplace_back(child->name().view());
  EXPECT_THAT(fromStatus, ElementsAre("", "A", "a", "ab", "z", "\x7f", "\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(fromConfig, fromStatus);
}

TEST(PolicyMap, PrioritiesAscendInAWalkInTheDirtyKeysAndInDelAll) {
  Ptr<PolicyMapConfig> const policy = newPolicy();
  Ptr<PolicyMapConfig> const mirror = newPolicy();
  // Listens on the mirror, so it hears the order in which the changes arrive, not the order in
  // which they were made.
  Ptr<PriorityObserver> const sent = new PriorityObserver(mirror);
  // Neither the order of insertion nor that of the decimal text, where 10 comes before 2, would
  // pass.
  for (U32 const index : {10U, lastIndex, 2U, 256U}) policy->classPrioIs(index);
  Wire wire(policy, mirror, Wire::smallest);
  wire.settle();
  // The exchange also empties the list, so the next check sees the second batch alone.
  EXPECT_THAT(std::exchange(sent->heard, {}), ElementsAre(2, 10, 256, lastIndex));

  policy->sharedIs(true);  // Fills the log.
  // With the log full, these four changes wait as dirty keys and go out by index: made as 300, 10,
  // 11, 1, they are heard as 1, 10, 11, 300. The 10 is a removal and takes its place among the
  // additions.
  policy->classPrioIs(300);
  policy->classPrioDel(10);
  policy->classPrioIs(11);
  policy->classPrioIs(1);
  wire.settle();
  EXPECT_THAT(sent->heard, ElementsAre(1, 10, 11, 300));

  // Registered on the source only now, so it hears just the removals: the first four indexes less
  // 10, plus 300, 11 and 1.
  Ptr<PriorityObserver> const removed = new PriorityObserver(policy);
  policy->classPrioDelAll();
  EXPECT_THAT(removed->heard, ElementsAre(1, 2, 11, 256, 300, lastIndex));
}

TEST(PolicyMap, TheDefaultClassIsReplacedByAnotherNameOrMapType) {
  Ptr<PolicyMapConfig> const policy = newPolicy();
  Ptr<ClassMapConfig> const first = policy->classDefaultIs("d", mapPdp);
  EXPECT_EQ(first->type(), mapPdp);
  // The same name and type give back the child already there; a difference in either one makes a
  // new child.
  EXPECT_EQ(policy->classDefaultIs("d", mapPdp), first);
  Ptr<ClassMapConfig> const second = policy->classDefaultIs("d", mapQos);
  EXPECT_NE(second, first);
  EXPECT_FALSE(first->parent());
  EXPECT_NE(policy->classDefaultIs("e", mapQos), second);
  // Three children were made, yet the count is 6, so it does not go up by one for each new child.
  EXPECT_EQ(policy->changeCount(), 6U);
}

TEST(PolicyMap, NewFooOnAPresentKeyDetachesTheDisplacedChildSilently) {
  Ptr<PolicyMapTypeConfig> const container = new PolicyMapTypeConfig("t", mapQos);
  Ptr<PolicyMapConfig> const displacedPolicy = container->pmapIs("p");
  // Where pmapIs would return the present child, newPmap makes another and puts it under the same
  // key. The old one lives on through the test's pointer, without a parent.
  Ptr<PolicyMapConfig> const policy = container->newPmap("p");
  EXPECT_FALSE(displacedPolicy->parent());
  EXPECT_EQ(policy->parent(), container);
  EXPECT_EQ(container->pmap("p"), policy);
  EXPECT_EQ(container->pmap().size(), 1U);

  Ptr<ClassPriority> const displacedSlot = policy->classPrioIs(1);
  Ptr<PriorityObserver> const observer = new PriorityObserver(policy);
  Ptr<ClassPriority> const slot = policy->newClassPrio(1);
  EXPECT_FALSE(displacedSlot->parent());
  EXPECT_EQ(policy->classPrio(1), slot);
  EXPECT_THAT(observer->heard, IsEmpty());
  // The one change counted is classPrioIs(1); the replacement by newClassPrio adds nothing and
  // notifies nobody.
  EXPECT_EQ(policy->changeCount(), 1U);
}

TEST(PolicyMap, NewFooOfASingleChildNamesItsParentOnlyWhileThatLives) {
  Ptr<PolicyMapConfig> policy = newPolicy();
  // The result is dropped at once, so this child goes before its policy does; the next one
  // outlives it.
  policy->newClassActionDefault("goes first");
  Ptr<ClassMapConfig> const child = policy->newClassDefault("d", mapQos);
  EXPECT_EQ(child->parent(), policy);
  EXPECT_EQ(child->parentAttrId(), 263);
  // Unlike newPmap or newClassPrio, this leaves the child out of the policy: the child names its
  // parent and attribute, but the policy does not hold it and counts no change.
  EXPECT_FALSE(policy->classDefault());
  EXPECT_EQ(policy->changeCount(), 0U);

  // Drops the last reference. The child's link to its parent does not keep the policy alive and
  // reads as null afterwards.
  policy = nullptr;
  EXPECT_FALSE(child->parent());
}

TEST(PolicyMap, AnEntryRecordHoldsTheClassActionThatTheMapHolds) {
  Ptr<PolicyMapConfig> const policy = newPolicy();
  Ptr<PolicyMapConfig::KivClassAction> record = policy->newClassAction("web");
  Ptr<ClassAction> const child = record->classAction();
  EXPECT_EQ(policy->classAction("web"), child);
  EXPECT_EQ(record->classActionIs("web"), child);
  // Makes a child apart from the record, which goes on holding "web".
  EXPECT_EQ(record->newClassAction("other")->name(), "other");
  EXPECT_EQ(record->classAction(), child);
  EXPECT_EQ(policy->changeCount(), 0U);

  // Letting go of the record is not a deletion: the map still holds the child.
  record = nullptr;
  EXPECT_EQ(child->parent(), policy);
  EXPECT_EQ(policy->classAction("web"), child);
}

TEST(PolicyMap, AnEntryRecordThatLetsGoDetachesItsOwnChildAndNoOther) {
  Ptr<PolicyMapConfig> const policy = newPolicy();
  Ptr<PolicyMapConfig::KivClassAction> const stale = policy->newClassAction("web");
  // The second call displaces the first child under "web", but the stale record still holds that
  // child.
  Ptr<PolicyMapConfig::KivClassAction> const record = policy->newClassAction("web");
  Ptr<ClassAction> const child = record->classAction();
  // The first call lets go of the stale record's own child and the second finds nothing left.
  // Neither looks up "web" in the map, where the newer child stays.
  EXPECT_TRUE(stale->classActionDel());
  EXPECT_FALSE(stale->classActionDel());
  EXPECT_EQ(policy->classAction("web"), child);

  // Another name replaces the record's child, and as this child is the one in the map, "web" goes
  // from there too.
  EXPECT_EQ(record->classActionIs("mail")->name(), "mail");
  EXPECT_FALSE(child->parent());
  EXPECT_FALSE(policy->classAction("web"));
}

TEST(PolicyMap, ATransactionMarksAClassActionItselfAndRemovesOnlyWhatIsStillMarked) {
  Ptr<PolicyMapConfig> const policy = newPolicy();
  policy->classActionIs("web");
  Wire wire(policy);
  // Brings "web" to the mirror, which must hold it before the transaction opens.
  wire.settle();
  Ptr<PolicyMapConfig> const mirror = wire.mirror<PolicyMapConfig>();
  Ptr<Kiv::StreamAdapter> const adapter = mirror->kivNboAttrLogSa(wire.far.demuxer().out());

  // Opening marks the class actions that the mirror holds now. One added before the close has no
  // mark, so the close leaves it and removes "web", which nothing sent again.
  adapter->handleAttrTransaction(260, Kiv::StreamAdapter::transactionOpen, 0);
  EXPECT_TRUE(mirror->classAction("web")->kivMarkedForDeletion());
  mirror->newClassAction("unmarked");  // It has no adapter, which would doom any other child.
  adapter->handleAttrTransaction(260, Kiv::StreamAdapter::transactionClose, 0);
  EXPECT_FALSE(mirror->classAction("web"));
  EXPECT_TRUE(mirror->classAction("unmarked"));
}

}  // namespace
}  // namespace Testing
