// The status of policies, as published and as the hardware reports it.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::ActionStatus;
using Qos::PolicyMapHwStatusKey;
using testing::ElementsAre;
using testing::HasSubstr;

// ---- Maps keyed by a field of their value

ActionStatus programmed(Qos::ActionType type) {
  // Differs from `ActionStatus(type)` in the `prgmd` flag alone, so a test can replace a status
  // under the same key and tell the two apart.
  ActionStatus status(type);
  status.prgmdIs(true);
  return status;
}

class ActionStatusMap : public testing::Test {
 protected:
  Ptr<Qos::PolicerHwStatus> const policer = Qos::policerHwStatusFactory("policer", "Ethernet1");
};

TEST_F(ActionStatusMap, HoldsOneStatusForEachTypeAndColour) {
  struct Witness : Qos::PolicerHwStatus::NotifieeConst {
    void onGreenActionStatus(Qos::ActionType type) override { heard.push_back(type); }
    std::vector<Qos::ActionType> heard;
  } witness;
  // Registered before the first write, since the witness has to hear each green change from the
  // start. It overrides the green handler alone, so the red write below does not appear in
  // `heard`.
  witness.notifierIs(policer);
  witness.isRegisteredNotifieeIs(true);

  // Of the four green writes the first adds `actionSetCos`, the second replaces it because the
  // flag differs, the third repeats an equal status and is silent, and the fourth adds
  // `actionSetTc`. That makes three notices and two entries; the red write brings `changeCount` to
  // 3 + 1 = 4.
  policer->greenActionStatusIs(ActionStatus(Qos::actionSetCos));
  policer->greenActionStatusIs(programmed(Qos::actionSetCos));
  policer->greenActionStatusIs(programmed(Qos::actionSetCos));
  policer->greenActionStatusIs(programmed(Qos::actionSetTc));
  policer->redActionStatusIs(ActionStatus(Qos::actionSetCos));

  EXPECT_THAT(witness.heard, ElementsAre(Qos::actionSetCos, Qos::actionSetCos, Qos::actionSetTc));
  EXPECT_EQ(policer->changeCount(), 4U);
  EXPECT_EQ(policer->greenActionStatus().size(), 2U);
  // The removal returns the status that it took out. The red entry of the same type stays, for
  // each colour has a map of its own.
  EXPECT_EQ(policer->greenActionStatusDel(Qos::actionSetCos), programmed(Qos::actionSetCos));
  EXPECT_EQ(policer->redActionStatus(Qos::actionSetCos), ActionStatus(Qos::actionSetCos));
  // What stands for an absent entry does not bear the type that was asked for.
  EXPECT_EQ(policer->yellowActionStatusDel(Qos::actionSetCos), ActionStatus(Qos::actionSetShape));
}

TEST_F(ActionStatusMap, ReflectiveSetTakesItsKeyFromTheValue) {
  Handle const handle = handleOf(policer);
  Handle const key = Kiv::handleOn(Qos::actionSetDscp);
  Handle const value = Kiv::handleOn(programmed(Qos::actionSetDscp));

  // The key is the status's own type, so passing one beside the value is refused even though both
  // are `actionSetDscp`. A read has no value to take it from, and fails without a key. The set
  // that works passes `nullptr`.
  EXPECT_EQ(thrown<Kiv::BadIndexAttrException>(
                [&] { apply(handle, "redActionStatus", Op::set, key, value); }),
            "redActionStatus");
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { apply(handle, "redActionStatus", Op::get); }), "type");

  apply(handle, "redActionStatus", Op::set, nullptr, value);
  EXPECT_EQ(policer->redActionStatus(Qos::actionSetDscp), programmed(Qos::actionSetDscp));
}

// The order differs from that of a `PolicerConfig`, whose actions are green 268, yellow 269 and
// red 270. An offset from green cannot be carried from one class to the other.
TEST_F(ActionStatusMap, ColoursAreNumberedGreenRedYellow) {
  EXPECT_EQ(policer->attributeString(264).view(), "greenActionStatus");
  EXPECT_EQ(policer->attributeString(265).view(), "redActionStatus");
  EXPECT_EQ(policer->attributeString(266).view(), "yellowActionStatus");
}

// An unknown type ends in an error here; it is not stored and counted as it is for the
// configuration's actions. The `changeCount` of 0 shows that the mirror's policer was left
// untouched.
TEST_F(ActionStatusMap, MirrorRefusesAnUnknownTypeWhetherSetOrRemoved) {
  auto const unknown = Qos::ActionType(7);
  for (bool const set : {false, true}) {
    SCOPED_TRACE(set ? "set" : "removed");
    Tap tap(policer);

    if (set) {
      // The source itself refuses to hold such a status, so its record is forged.
      tap.forge({{tap.id, 265, Body().u32(unknown).u8(1)}});
    } else {
      // Announces a change under a key that the source does not hold, which goes out as a removal.
      // The policer itself stays as it was, so both rounds can use it.
      policer->redActionStatusNotify(unknown);
      tap.forward();
    }

    EXPECT_THAT(tap.far.error().c_str(), HasSubstr("ActionType"));
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), 0U);
    EXPECT_EQ(tap.copy->changeCount(), 0U);
  }
}

// ---- Containers that give their type to each new child

/// `findOrCreate` is the container's `fooIs`, always with the same key.
template <class Container, class FindOrCreate>
void expectTypeIsGivenOnce(Kiv::U32 accesses, FindOrCreate findOrCreate) {
  SCOPED_TRACE(Container::_fwkType()->name().c_str());
  Ptr<Container> const container = new Container("container", Qos::mapPdp);

  auto const child = findOrCreate(*container);
  EXPECT_EQ(container->accessCount(), accesses);
  EXPECT_EQ(container->changeCount(), 1U);
  EXPECT_EQ(child->changeCount(), 1U);
  EXPECT_EQ(child->type(), Qos::mapPdp);

  // The child's single change so far is the type that it got on creation. Once it is set to
  // `mapQos`, finding it again must not turn it back to the container's `mapPdp`.
  child->typeIs(Qos::mapQos);
  EXPECT_EQ(findOrCreate(*container), child);
  EXPECT_EQ(child->type(), Qos::mapQos);
}

TEST(StatusContainer, SetsTheTypeOfANewChildOnly) {
  // Creating a child counts two accesses on the two status containers and one on the hardware
  // container. The helper compares the number before its second `findOrCreate`, so it covers a
  // creation only.
  expectTypeIsGivenOnce<Qos::PolicyMapTypeStatus>(2, [](auto& maps) { return maps.pmapIs("a"); });
  expectTypeIsGivenOnce<Qos::ClassMapTypeStatus>(2, [](auto& maps) { return maps.cmapIs("a"); });
  expectTypeIsGivenOnce<Qos::PolicyMapTypeHwStatus>(1, [](auto& maps) {
    return maps.pmapIs({Qos::output, "a"});
  });
}

TEST(StatusContainer, MirrorKeepsAChildsTypeThatIsNotTheContainers) {
  Ptr<Qos::PolicyMapTypeStatus> const maps = new Qos::PolicyMapTypeStatus("maps", Qos::mapPdp);
  Wire wire(maps);
  wire.settle();

  // The default, which the mirror's container overwrites as it creates the child.
  maps->pmapIs("a")->typeIs(Qos::mapControlPlane);
  // The source has to send this type even though it is the child's default. Were it left out, the
  // mirror's child would keep the `mapPdp` of its container.
  wire.settle();

  EXPECT_EQ(wire.mirror<Qos::PolicyMapTypeStatus>()->pmap("a")->type(), Qos::mapControlPlane);
  EXPECT_EQ(wire.far.demuxer().refusedWrites(), 0U);
}

TEST(StatusContainer, NewPmapDetachesTheChildThatItDisplaces) {
  Ptr<Qos::PolicyMapTypeStatus> const maps = new Qos::PolicyMapTypeStatus("maps", Qos::mapQos);
  // Holding a pointer keeps the old child alive after the container lets it go, so that its
  // missing parent can be checked. Unlike `pmapIs`, `newPmap` does not return the child that is
  // already there.
  Ptr<Qos::PolicyMapStatus> const displaced = maps->pmapIs("a");

  Ptr<Qos::PolicyMapStatus> const fresh = maps->newPmap("a");

  EXPECT_FALSE(displaced->parent());
  EXPECT_EQ(maps->pmap("a"), fresh);
  EXPECT_EQ(maps->pmap().size(), 1U);
  EXPECT_EQ(fresh->type(), Qos::mapQos);
}

TEST(StatusContainer, AClassMapIsMadeThroughAHandleFromItsNameAloneOrFromAList) {
  Handle const values[] = {Kiv::argumentList(Kiv::Name("web")), Kiv::handleOn(Kiv::Name("web"))};
  for (Handle const& value : values) {
    Ptr<Qos::ClassMapTypeStatus> const container =
        Qos::statusFactory("status")->cmapTypeIs(Qos::mapPdp);

    Handle const made = apply(handleOf(container), "cmap", Op::set, nullptr, value);

    ASSERT_TRUE(container->cmap("web"));
    EXPECT_EQ(entityOf(made), container->cmap("web"));
    EXPECT_EQ(container->cmap("web")->type(), Qos::mapPdp);
    EXPECT_EQ(container->changeCount(), 1U);
  }

  Ptr<Qos::ClassMapTypeStatus> const classMaps = new Qos::ClassMapTypeStatus("c", Qos::mapPdp);
  // A value of another type raises its own type's exception, as in an argument list.
  Handle const number = Kiv::handleOn(Kiv::U32{7});
  EXPECT_EQ(thrown<Kiv::TypeException>(
                [&] { apply(handleOf(classMaps), "cmap", Op::set, nullptr, number); }),
            "U32");
  // A policy map's container takes an argument list only.
  Ptr<Qos::PolicyMapTypeStatus> const policyMaps = new Qos::PolicyMapTypeStatus("p", Qos::mapPdp);
  Handle const name = Kiv::handleOn(Kiv::Name("web"));
  EXPECT_EQ(thrown<Kiv::TypeException>(
                [&] { apply(handleOf(policyMaps), "pmap", Op::set, nullptr, name); }),
            "Kiv::GenericIf::List_");
  EXPECT_EQ(classMaps->cmap().size() + policyMaps->pmap().size(), 0U);
}

// ---- Keys and names

TEST(StatusKeys, InterfaceNameIsAlsoThePolicersUnquotedName) {
  Ptr<Qos::Counter> const counter = new Qos::Counter("class");
  Ptr<Qos::ClassMapHwStatus> const hardware = Qos::classMapHwStatusFactory("class");

  for (Ptr<Qos::PolicerHwStatus> const& policer :
       {counter->policerStatusIs("Ethernet3/1"), hardware->policerHwStatusIs("Ethernet3/1")}) {
    EXPECT_EQ(policer->name().view(), "Ethernet3/1");
    EXPECT_EQ(policer->intfName().view(), "Ethernet3/1");
  }
}

// An enumerator's text has quote marks, as in "'mapQos'", while a string key is used as it is. The
// service policy, whose key has several parts, and the interface status get an empty name.
TEST(StatusKeys, RootNamesOnlyItsContainersByTheirKeysText) {
  Ptr<Qos::Status> const root = Qos::statusFactory("status");

  EXPECT_EQ(root->pmapTypeIs(Qos::mapQos)->name().view(), "'mapQos'");
  EXPECT_EQ(root->cmapTypeIs(Qos::mapPdp)->name().view(), "'mapPdp'");
  EXPECT_EQ(root->namedPolicerIs("gold")->name().view(), "gold");
  EXPECT_EQ(root->servicePolicyStatusIs({Qos::mapQos, Qos::input, "a"})->name().view(), "");
  EXPECT_EQ(root->intfStatusIs(Ovrix::IntfId("Ethernet1"), Qos::cos, 0, 0)->name().view(), "");
}

TEST(StatusKeys, PolicyMapsAreWalkedByName) {
  Ptr<Qos::PolicyMapTypeStatus> const maps = new Qos::PolicyMapTypeStatus("maps", Qos::mapQos);
  // Added out of order, and with the empty name, which is a valid key and sorts before the others.
  for (char const* name : {"b", "d", "", "a", "c"}) maps->pmapIs(name);

  std::vector<std::string> walked;
  for (auto const& map : maps->pmap()) walked.emplace_back(map->name().view());

  EXPECT_THAT(walked, ElementsAre("", "a", "b", "c", "d"));
}

template <class T>
constexpr bool hasHash = requires(T value) { value.hash(); };
static_assert(hasHash<Qos::ServicePolicyKey> && !hasHash<PolicyMapHwStatusKey>);

TEST(StatusKeys, HardwareKeysSortByDirectionThenNameEvenWhileTheyWaitForTheLog) {
  // Input "z" comes before output "a": the direction decides first, and the name only within one
  // direction.
  std::vector<PolicyMapHwStatusKey> const sorted{
      {Qos::input, "b"}, {Qos::input, "z"}, {Qos::output, "a"}, {Qos::output, "b"}};
  Ptr<Qos::PolicyMapTypeHwStatus> const maps = new Qos::PolicyMapTypeHwStatus("maps", Qos::mapQos);
  Wire wire(maps, nullptr, Wire::smallest);
  wire.settle();
  struct Witness : Qos::PolicyMapTypeHwStatus::NotifieeConst {
    void onPmap(PolicyMapHwStatusKey const& key) override { heard.push_back(key); }
    std::vector<PolicyMapHwStatusKey> heard;
  } witness;
  witness.notifierIs(wire.mirror<Qos::PolicyMapTypeHwStatus>());
  witness.isRegisteredNotifieeIs(true);

  // The first fills the log.
  for (std::size_t const position : {0U, 3U, 1U, 2U}) maps->pmapIs(sorted[position]);
  // The other three wait for room and are then sent by key, not by age: added as positions 0, 3,
  // 1, 2, they are heard as 0, 1, 2, 3.
  wire.settle();

  std::vector<PolicyMapHwStatusKey> walked;
  for (auto const& map : maps->pmap()) walked.push_back(map->key());
  EXPECT_EQ(walked, sorted);
  EXPECT_EQ(witness.heard, sorted);
}

// ---- Counts

// The 64-bit counts are only ever set; the 32-bit versions are also advanced.
template <class T>
constexpr bool advancesPackets = requires(T& status) { status.pktDropCountInc(1U); };
template <class T>
constexpr bool advancesDrops = requires(T& counter) { counter.dropCountInc(1U); };
template <class T>
constexpr bool advancesRate = requires(T& policer) { policer.cirInc(1U); };
template <class T>
constexpr bool advancesParameters = requires(T& policer) { policer.paramChangeVersionInc(1U); };
// A `requires` expression gives false when the call does not compile, so adding such an `Inc` to
// one of these classes breaks the build here.
static_assert(!advancesPackets<Qos::PolicerHwStatus> && !advancesDrops<Qos::Counter>);
static_assert(!advancesRate<Qos::NamedPolicerStatus> &&
              advancesParameters<Qos::NamedPolicerStatus>);

// ---- Values

TEST(StatusDefaults, AreNotAlwaysThoseOfTheirTypes) {
  Ptr<Qos::Status> const root = Qos::statusFactory("status");
  EXPECT_EQ(root->watchdogAction(), Pfc::WatchdogAction(1));

  Ptr<Qos::NamedPolicerStatus> const policer = root->namedPolicerIs("gold");
  EXPECT_EQ(policer->cirUnit(), Qos::rateUnitbps);
  EXPECT_EQ(policer->pirUnit(), Qos::rateUnitbps);
  EXPECT_EQ(policer->bcUnit(), Qos::burstUnitBytes);
  EXPECT_EQ(policer->beUnit(), Qos::burstUnitBytes);

  Ptr<Qos::ClassMapHwStatus> const hardware = Qos::classMapHwStatusFactory("class");
  // 10000001 is also the `invalid` rate that a new `ActionRate` sends. The policer rate of the
  // same class starts at 0 instead, so the three cannot share one default.
  EXPECT_EQ(hardware->shapeVal().value(), 10000001U);
  EXPECT_EQ(hardware->bandwidthVal().value(), 10000001U);
  EXPECT_EQ(hardware->policerRateVal().value(), 0U);
  EXPECT_EQ(hardware->policerRateUnit(), Qos::rateUnitPps);
  EXPECT_EQ(hardware->policerBurstUnit(), Qos::burstUnitPackets);
}

TEST(StatusValues, MirrorTakesAPolicerRateBeyondItsRange) {
  constexpr Kiv::U32 beyond = 10000003;
  ASSERT_THROW(Qos::ActionRateTypePps{beyond}, Kiv::RangeException);
  Qos::ActionRateTypePps rate;
  // The qualified call runs the base class's setter, which does not apply the narrower range of
  // `ActionRateTypePps`, so the object holds 10000003 without an exception.
  rate.ActionRateType::valueIs(beyond);
  Ptr<Qos::ClassMapHwStatus> const hardware = Qos::classMapHwStatusFactory("class");
  hardware->policerRateValIs(rate);

  Wire wire(hardware);
  wire.settle();

  EXPECT_EQ(wire.mirror<Qos::ClassMapHwStatus>()->policerRateVal().value(), beyond);
}

TEST(StatusValues, StreamingASlotCountsNoAccess) {
  Ptr<Qos::Status> const root = Qos::statusFactory("status");
  Wire wire(root);
  wire.settle();
  // Read after the first `settle()`, so that whatever the first stream does to the count is left
  // out. From here on neither writing slot 3 nor sending it may raise the count; the slot is read
  // back from the mirror, which is another entity.
  Kiv::U32 const accesses = root->accessCount();

  root->cosToTcMapIs(3, 5);
  wire.settle();

  EXPECT_EQ(root->accessCount(), accesses);
  EXPECT_EQ(wire.mirror<Qos::Status>()->cosToTcMap(3).value(), 5);
}

}  // namespace
}  // namespace Testing
