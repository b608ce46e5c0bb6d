/*
 * Exercises the QoS profile objects through their factories: a directory holds slots by name, a
 * slot holds at most one profile, and a profile holds queues, flow control and one policy binding.
 * Most tests attach a transcript to an entity, call a setter, and compare what observers heard
 * with the state left behind, including setters called again from inside a notification. The last
 * two tests reach the same collections through reflection and through the log adapter of a
 * mirrored copy.
 */
#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using testing::ElementsAre;

// Map type and direction are fixed, so two keys made here differ by name alone.
Qos::ServicePolicyKey inputPolicy(char const* name) { return {Qos::mapQos, Qos::input, name}; }

TEST(QosProfiles, AProfileStartsWithNothingSet) {
  auto const profile = Qos::qosProfileFactory("gold");
  EXPECT_EQ(profile->trustMode(), Qos::TrustModeInstance("invalid"));
  // CoS has three bits and DSCP six, so 8 and 64 each lie one past the largest real value (7 and
  // 63) and cannot be mistaken for a configured marking.
  EXPECT_EQ(profile->defaultCos().value(), 8);
  EXPECT_EQ(profile->defaultDscp().value(), 64);
  EXPECT_EQ(profile->shapeRate(), Qos::ShapeRate(150000001, Qos::shapeRateKbps));
}

TEST(QosProfiles, ASlotStartsEmptyAndKeepsAProfileOfAnyNameUntilAnotherIsGiven) {
  auto const dir = Qos::qosProfileConfigDirFactory("profiles");
  auto const slot = dir->configIs("gold");
  EXPECT_FALSE(slot->qosProfile());
  auto const heard = Transcript::of(slot);

  auto const first = slot->qosProfileIs("silver");
  // Asking again for the name already held returns the same object and notifies nobody, which is
  // why the transcript below holds a single entry.
  EXPECT_EQ(slot->qosProfileIs("silver").ptr(), first.ptr());
  EXPECT_EQ(slot->changeCount(), 2u);
  EXPECT_THAT(heard->take(), ElementsAre("qosProfile"));

  // An empty name is a name like another, not a request to clear the slot. The replacement moves
  // the change count from 2 to 4, yet observers hear it once.
  EXPECT_EQ(slot->qosProfileIs("")->name(), "");
  EXPECT_EQ(slot->changeCount(), 4u);
  EXPECT_THAT(heard->take(), ElementsAre("qosProfile"));
  EXPECT_EQ(dir->config("gold").ptr(), slot.ptr());
}

TEST(QosProfiles, AReplacedProfileIsDetachedWhileItIsStillInTheSlot) {
  auto const slot = Qos::qosProfileConfigFactory("gold");
  auto const old = slot->qosProfileIs("old");
  auto const heard = Transcript::of(old);
  Kiv::Ptr<Qos::QosProfile> interloper;
  // Runs inside the outer setter call below, when the old profile has been told of losing its
  // parent but the slot still points to it. The nested call therefore replaces the profile in the
  // middle of a replacement.
  heard->onNext = [&] {
    EXPECT_EQ(slot->qosProfile().ptr(), old.ptr());
    interloper = slot->qosProfileIs("interloper");
  };

  auto const last = slot->qosProfileIs("last");
  EXPECT_THAT(heard->take(), ElementsAre("parent"));
  EXPECT_EQ(slot->qosProfile().ptr(), last.ptr());
  EXPECT_EQ(last->parent().ptr(), slot.ptr());
  // The outer call finishes after the nested one and wins. The interloper survives only through
  // the local pointer and must not still claim the slot as its parent.
  EXPECT_FALSE(interloper->parent());
}

// What the setter was asked for already stands once the one leaving has heard: it is kept as the
// observer made it, and the setter makes none of its own.
TEST(QosProfiles, AProfileThatAnObserverPutsInPlaceUnderTheAskedNameIsKept) {
  auto const slot = Qos::qosProfileConfigFactory("gold");
  auto const old = slot->qosProfileIs("old");
  auto const heard = Transcript::of(old);
  Kiv::Ptr<Qos::QosProfile> early;
  // Unlike the interloper above, the nested call uses the name that the outer one asks for, so the
  // outer setter has to look at the slot again after the notification.
  heard->onNext = [&] { early = slot->qosProfileIs("last"); };

  auto const last = slot->qosProfileIs("last");
  ASSERT_TRUE(early);
  EXPECT_EQ(last.ptr(), early.ptr());
  EXPECT_EQ(slot->qosProfile().ptr(), early.ptr());
  EXPECT_EQ(early->parent().ptr(), slot.ptr());
  EXPECT_FALSE(old->parent());
}

TEST(QosProfiles, AnotherKeyReplacesTheBindingWithAnEmptyOne) {
  auto const profile = Qos::qosProfileFactory("gold");
  auto const voice = profile->servicePolicyConfigIs(inputPolicy("voice"));
  voice->intfIdsIs("Ethernet1", true);
  // The same key gives back the existing binding with its interface. A setter that rebuilt it
  // would lose Ethernet1 here.
  EXPECT_TRUE(profile->servicePolicyConfigIs(inputPolicy("voice"))->intfIds("Ethernet1"));

  EXPECT_TRUE(profile->servicePolicyConfigIs(inputPolicy("video"))->intfIds().empty());
  // The local pointer keeps the replaced binding alive, so its detachment can still be checked.
  EXPECT_FALSE(voice->parent());
}

TEST(QosProfiles, DestructionRemovesQueuesThenFlowControlThenTheBinding) {
  auto profile = Qos::qosProfileFactory("gold");
  profile->servicePolicyConfigIs(inputPolicy("voice"));
  profile->pfcPortConfigIs("pfc", true);
  profile->txQueueConfigIs({}, Qos::priorityStrict, {}, {}, {});
  auto const heard = Transcript::of(profile);
  // Dropping this pointer has to destroy the profile, so nothing else in the test, the transcript
  // included, may keep it alive. The parts were added as binding, flow control, queue, and are
  // heard leaving in the reverse order.
  profile = nullptr;
  EXPECT_THAT(heard->take(), ElementsAre(testing::StartsWith("txQueueConfig["), "pfcPortConfig",
                                         "servicePolicyConfig"));
}

TEST(QosProfiles, AnAssignmentNeitherNeedsNorFollowsItsProfile) {
  auto const dir = Qos::qosProfileConfigDirFactory("profiles");
  // The assignment stores a profile name, not a reference: it is accepted before a slot of that
  // name exists, does not create one, and outlives the slot's deletion.
  dir->intfToProfileMapIs("Ethernet1", "gold");
  EXPECT_FALSE(dir->config("gold"));
  dir->configIs("gold");
  dir->configDel("gold");
  EXPECT_EQ(dir->intfToProfileMap("Ethernet1"), "gold");
}

TEST(QosProfiles, ASlotAndABindingHaveAKeyButAProfileHasNone) {
  Handle const slot = handleOf(Qos::qosProfileConfigFactory("gold"));
  EXPECT_EQ(Kiv::valueOf<Kiv::Name>(apply(slot, "fwkKey", Op::get)), "gold");
  Handle const binding = handleOf(Qos::servicePolicyConfigFactory(inputPolicy("voice")));
  EXPECT_EQ(Kiv::valueOf<Qos::ServicePolicyKey>(apply(binding, "fwkKey", Op::get)),
            inputPolicy("voice"));
  // The attribute is looked up on the type here, because there is no value to read from an
  // instance.
  EXPECT_FALSE(Qos::QosProfile::_fwkType()->attr("fwkKey"));
}

TEST(QosProfiles, NameTheKeyThatACollectionMisses) {
  struct Case {
    Kiv::Ptr<Kiv::Entity> owner;
    char const* collection;
    // The name of the missing key argument, which the exception is expected to carry as its text.
    char const* key;
  };
  for (Case const& each : std::initializer_list<Case>{
           {Qos::qosProfileConfigDirFactory("profiles"), "config", "name"},
           {Qos::qosProfileFactory("gold"), "txQueueConfig", "txQueue"},
           {Qos::servicePolicyConfigFactory(inputPolicy("voice")), "intfIds", "kiv_index"}}) {
    for (int const code : {Op::get, Op::contains, Op::del}) {
      // No key is passed, so the call must fail on the argument itself. The owners are fresh and
      // their collections empty, yet even a deletion or a membership test must throw rather than
      // report that nothing was found.
      EXPECT_EQ(
          thrown<Kiv::TypeException>([&] { apply(handleOf(each.owner), each.collection, code); }),
          each.key)
          << each.collection << ' ' << code;
    }
  }
}

// A transaction marker on a mirror passes over the collection once, and once more after a pass
// that removed entries. A profile counts one access for each pass over its queues, the directory
// two for each pass over its slots, one as the pass begins and one as it ends.
TEST(QosProfiles, ATransactionCountsItsPassesOverTheCollection) {
  using Kiv::StreamAdapter;
  struct Case {
    char const* what;
    Kiv::Ptr<Kiv::Entity> source;
    Kiv::AttributeId collection;
    // Accesses counted for one pass over the collection; both expectations below are computed from
    // it.
    Kiv::U32 perPass;
  };
  Kiv::Ptr<Qos::QosProfile> const profile = Qos::qosProfileFactory("gold");
  // Both sources get exactly two entries, since the closing expectation adds a fixed 2 for the
  // removals.
  profile->txQueueConfigIs(multicastQueue(1), Qos::priorityStrict, 40, {}, {});
  profile->txQueueConfigIs(multicastQueue(2), Qos::priorityStrict, 40, {}, {});
  Kiv::Ptr<Qos::QosProfileConfigDir> const profiles = Qos::qosProfileConfigDirFactory("profiles");
  profiles->configIs("gold");
  profiles->configIs("silver");
  for (Case const& each :
       std::initializer_list<Case>{{"queues of a profile", profile, 258, 1},
                                   {"slots of the directory", profiles, 258, 2}}) {
    SCOPED_TRACE(each.what);
    Wire wire(each.source);
    // The mirror must hold the source's entries before the counting starts, otherwise the closing
    // pass would have nothing to remove.
    wire.settle();
    Kiv::Ptr<Kiv::Entity> const mirror = wire.far.mirror("root");
    ASSERT_TRUE(mirror);
    Kiv::Ptr<StreamAdapter> const adapter = mirror->kivNboAttrLogSa(wire.far.demuxer().out());
    ASSERT_TRUE(adapter);

    // The opening pass marks every entry and removes nothing: one pass.
    Kiv::U32 before = mirror->accessCount();
    adapter->handleAttrTransaction(each.collection, StreamAdapter::transactionOpen, 0);
    EXPECT_EQ(mirror->accessCount() - before, each.perPass);

    // The closing pass removes both unconfirmed entries, so one more pass follows. The adapter
    // hears of each removal and looks its key up: one access each.
    before = mirror->accessCount();
    adapter->handleAttrTransaction(each.collection, StreamAdapter::transactionClose, 0);
    // No record arrives between the markers, so neither entry is confirmed. For the profile that
    // makes 2 * 1 + 2 = 4 accesses, for the directory 2 * 2 + 2 = 6.
    EXPECT_EQ(mirror->accessCount() - before, 2 * each.perPass + 2);
  }
}

}  // namespace
}  // namespace Testing
