// Hosts that override the mutators of an end of a writable link. What an override stores in place
// of what a record asked is that end's own change, so the other end takes it: once the link is
// quiet, both hold what the override let stand.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/OverridingHosts.h"
#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Entity;
using Kiv::Ptr;

struct Case {
  char const* name;
  Ptr<Entity> (*root)();
  /// The adjustments of the overrides at the source and at the mirror; 0 for a plain entity.
  unsigned atSource;
  unsigned atMirror;
  /// Changes one end once the link is quiet.
  std::function<void(Entity& source, Entity& mirror)> change;
  /// What each end holds of the attribute that the change is about.
  std::function<std::string(Entity const&)> held;
  std::string expected;
};

void PrintTo(Case const& c, std::ostream* out) { *out << c.name; }

Ptr<Entity> policer() { return policerConfigFactory("p", 16, 2, 3, 4); }
Ptr<Entity> classActions() { return classActionFactory("web"); }

PolicerConfig& asPolicer(Entity& entity) { return dynamic_cast<PolicerConfig&>(entity); }
PolicerConfig const& asPolicer(Entity const& entity) {
  return dynamic_cast<PolicerConfig const&>(entity);
}
std::string cir(Entity const& entity) { return std::to_string(asPolicer(entity).cir()); }
std::string beUnit(Entity const& entity) { return std::to_string(asPolicer(entity).beUnit()); }

Ptr<Entity> hostOf(Ptr<Entity> const& plain, unsigned adjustments) {
  return adjustments ? overridingTwinOf(*plain, adjustments, [] { return true; }) : plain;
}

class OverridingHost : public testing::TestWithParam<Case> {};

TEST_P(OverridingHost, BothEndsHoldWhatTheOverrideLetStand) {
  Case const& c = GetParam();
  Ptr<Entity> const plain = c.root();
  Ptr<Entity> const source = hostOf(plain, c.atSource);
  Ptr<Entity> const mirror = hostOf(plain, c.atMirror);
  ASSERT_NE(source, mirror) << "one end must be a host's subclass";
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  c.change(*source, *mirror);
  wire.settle();
  EXPECT_EQ(c.held(*source), c.expected) << "at the source";
  EXPECT_EQ(c.held(*mirror), c.expected) << "at the mirror";
  EXPECT_EQ(difference(source, mirror), "");
}

INSTANTIATE_TEST_SUITE_P(
    , OverridingHost,
    testing::Values(Case{"RoundsTheRateToANewValue", policer, 0, roundsTheRate,
                         [](Entity& source, Entity&) { asPolicer(source).cirIs(29); }, cir, "24"},
                    Case{"RoundsTheRateToTheValueThatItHolds", policer, 0, roundsTheRate,
                         [](Entity& source, Entity&) { asPolicer(source).cirIs(17); }, cir, "16"},
                    Case{"RefusesAUnitThatIsNoEnumerator", policer, 0, refusesUnknownUnits,
                         [](Entity& source, Entity&) { asPolicer(source).beUnitIs(BurstUnit(9)); },
                         beUnit, std::to_string(burstUnitBytes)},
                    Case{"AtTheSourceRefusesTheMirrorsUnit", policer, refusesUnknownUnits, 0,
                         [](Entity&, Entity& mirror) { asPolicer(mirror).beUnitIs(BurstUnit(9)); },
                         beUnit, std::to_string(burstUnitBytes)},
                    Case{"RaisesThePeakRateFirst", policer, 0, raisesThePeak,
                         [](Entity& source, Entity&) { asPolicer(source).cirIs(100); },
                         [](Entity const& end) { return std::to_string(asPolicer(end).pir()); },
                         "100"},
                    Case{"CountsAClassOnceItHasAPolicer", classActions, 0, countsPolicedClasses,
                         [](Entity& source, Entity&) {
                           dynamic_cast<ClassAction&>(source).policerIs("p", 1, 2, 3, 4);
                         },
                         [](Entity const& end) {
                           return std::to_string(dynamic_cast<ClassAction const&>(end).count());
                         },
                         "1"}),
    [](testing::TestParamInfo<Case> const& info) { return std::string(info.param.name); });

// An observer at the mirror answers the change that an override makes first with a change of the
// very entry that the record is about. The peer hears that answer, so what the override's base
// then does to the entry reaches the peer as well.
struct Answered {
  char const* name;
  unsigned atMirror;
  std::function<void(PolicerConfig& source)> change;
  /// Answers once, when the mirror shows the override's first change; false until then.
  std::function<bool(PolicerConfig& mirror)> answer;
  std::function<std::string(Entity const&)> held;
  std::string expected;
};

void PrintTo(Answered const& c, std::ostream* out) { *out << c.name; }

class OverridingHostAnswered : public testing::TestWithParam<Answered> {};

TEST_P(OverridingHostAnswered, BothEndsHoldWhatTheEndThatAppliedDidLast) {
  Answered const& c = GetParam();
  Ptr<Entity> const source = policer();
  asPolicer(*source).redActionsIs(actionSetCos);
  asPolicer(*source).greenActionsIs(actionSetCos);
  Ptr<Entity> const mirror = overridingTwinOf(*source, c.atMirror, [] { return true; });
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  ASSERT_EQ(difference(source, mirror), "");
  bool answered = false;
  Reaction const observer(mirror, [&] {
    if (answered) return;
    answered = true;
    answered = c.answer(asPolicer(*mirror));
  });
  c.change(asPolicer(*source));
  wire.settle();
  EXPECT_TRUE(answered);
  EXPECT_EQ(c.held(*source), c.expected) << "at the source";
  EXPECT_EQ(c.held(*mirror), c.expected) << "at the mirror";
  EXPECT_EQ(difference(source, mirror), "");
}

INSTANTIATE_TEST_SUITE_P(
    , OverridingHostAnswered,
    testing::Values(Answered{"SetsTheRateThatTheRecordSets", raisesThePeak,
                             [](PolicerConfig& source) { source.cirIs(100); },
                             [](PolicerConfig& mirror) {
                               if (mirror.pir() != 100) return false;
                               mirror.cirIs(40);
                               return true;
                             },
                             cir, "100"},
                    Answered{"MakesAgainTheActionThatTheRecordRemoves", dropsGreenWithRed,
                             [](PolicerConfig& source) { source.redActionsDel(actionSetCos); },
                             [](PolicerConfig& mirror) {
                               if (mirror.greenActions(actionSetCos)) return false;
                               mirror.redActionsDel(actionSetCos);
                               mirror.redActionsIs(actionSetCos);
                               return true;
                             },
                             [](Entity const& end) {
                               return asPolicer(end).redActions(actionSetCos) ? "red" : "no red";
                             },
                             "no red"}),
    [](testing::TestParamInfo<Answered> const& info) { return std::string(info.param.name); });

// A mirror that a host made already takes the source's constructor arguments when the link comes
// up; what its override keeps of them goes back to the source.
TEST(OverridingHostConnecting, AMirrorThatKeepsAnArgumentHasTheSourceTakeIt) {
  Ptr<Entity> const source = policerConfigFactory("p", 25, 2, 3, 4);
  Ptr<Entity> const mirror =
      overridingTwinOf(*policerConfigFactory("p", 24, 2, 3, 4), roundsTheRate, [] { return true; });
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  EXPECT_EQ(cir(*source), "24");
  EXPECT_EQ(cir(*mirror), "24");
  EXPECT_EQ(difference(source, mirror), "");
}

// The mirror's override keeps the rate that it holds over the one that the mount brings, which is
// the mirror's change. The source sets another rate before it has heard of that change: its record
// is the older of the two, and gives way to the mirror's, whether the mirror's record of its change
// is under way already or still waits for room.
TEST(OverridingHostConnecting, AKeptArgumentStandsOverTheSourcesRecordThatItCrossed) {
  eitherLimit([](std::size_t limit) {
    Ptr<Entity> const source = policerConfigFactory("p", 25, 2, 3, 4);
    Ptr<Entity> const mirror = overridingTwinOf(*policerConfigFactory("p", 24, 2, 3, 4),
                                                roundsTheRate, [] { return true; });
    Wire wire(source, mirror, limit, Kiv::Endpoint::Access::writable);
    wire.forward();
    ASSERT_EQ(cir(*mirror), "24");
    // Fills the mirror's log, where one record fills it.
    asPolicer(*mirror).cmdVersionIs(3);
    // What the mirror has sent is under way while the source sets a rate that its override keeps.
    std::string const underWay(wire.far.output());
    wire.far.consumeOutput(underWay.size());
    asPolicer(*source).cirIs(32);
    wire.near.receive(underWay);
    wire.settle();
    EXPECT_EQ(cir(*source), "24");
    EXPECT_EQ(asPolicer(*source).cmdVersion(), 3U);
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// When the link comes up, the mirror lets go of the action that the source lacks. Its override
// drops the green one first, and an observer makes the red one again: the override's base then
// removes that one, which the source must hear, for it has heard of the new action.
TEST(OverridingHostConnecting, AnActionMadeAgainWhileTheOverrideDropsAnotherGoesAtBothEnds) {
  Ptr<Entity> const source = policer();
  asPolicer(*source).greenActionsIs(actionSetCos);
  Ptr<Entity> const mirror = overridingTwinOf(*source, dropsGreenWithRed, [] { return true; });
  asPolicer(*mirror).redActionsIs(actionSetCos);
  asPolicer(*mirror).greenActionsIs(actionSetCos);
  bool answered = false;
  Reaction const observer(mirror, [&] {
    PolicerConfig& held = asPolicer(*mirror);
    if (answered || held.greenActions(actionSetCos) || !held.redActions(actionSetCos)) return;
    answered = true;
    held.redActionsDel(actionSetCos);
    held.redActionsIs(actionSetCos);
  });
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(asPolicer(*mirror).redActions(actionSetCos));
  EXPECT_EQ(difference(source, mirror), "");
}

// The mirror's override makes the yellow action first, and an observer of that makes the red one
// that the record asks for. The override's base then keeps it: it is the one that the source sent,
// so what the source does to it before it hears from the mirror stands at both ends.
TEST(OverridingHostAnsweredKeyed, AnActionThatAnObserverMadeFirstIsStillTheSources) {
  Ptr<Entity> const source = policer();
  Ptr<Entity> const mirror = overridingTwinOf(*source, pairsRedWithYellow, [] { return true; });
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  bool answered = false;
  Reaction const observer(mirror, [&] {
    PolicerConfig& held = asPolicer(*mirror);
    if (answered || !held.yellowActions(actionSetCos) || held.redActions(actionSetCos)) return;
    answered = true;
    held.redActionsIs(actionSetCos);
  });
  asPolicer(*source).redActionsIs(actionSetCos);
  wire.forward();
  ASSERT_TRUE(answered);
  asPolicer(*source).redActions(actionSetCos)->valueIs(7);
  wire.settle();
  EXPECT_EQ(asPolicer(*source).redActions(actionSetCos)->value(), 7U);
  EXPECT_EQ(difference(source, mirror), "");
}

// When the link comes up, the mirror takes the source's settable arguments from one record, and an
// observer answers what the mirror's override makes of one of them by changing an argument. What
// the mirror holds once the record is applied is what both ends hold, though the source's first
// record fills its log, so that nothing it writes later makes it send an argument again.
struct Adopted {
  char const* name;
  /// The rate, burst and peak of the source, and of the mirror before the link.
  struct Rates {
    U64 cir;
    U32 bc;
    U64 pir;
  } atSource, atMirror;
  /// The mirror override's adjustment.
  Adjustment adjustment;
  /// Whether the observer answers what the mirror holds now, and its answer.
  bool (*answersWhen)(PolicerConfig const&);
  void (*answer)(PolicerConfig&);
  std::size_t limit;
  std::string cir;
};

void PrintTo(Adopted const& c, std::ostream* out) { *out << c.name; }

class OverridingHostAdopting : public testing::TestWithParam<Adopted> {};

TEST_P(OverridingHostAdopting, BothEndsHoldWhatTheMirrorHeldOnceTheRecordWasApplied) {
  Adopted const& c = GetParam();
  auto const policerWith = [](Adopted::Rates const& rates) {
    return policerConfigFactory("p", rates.cir, rates.bc, rates.pir, 0);
  };
  Ptr<Entity> const source = policerWith(c.atSource);
  Ptr<Entity> const mirror =
      overridingTwinOf(*policerWith(c.atMirror), c.adjustment, [] { return true; });
  bool answered = false;
  Reaction const observer(mirror, [&] {
    if (answered || !c.answersWhen(asPolicer(*mirror))) return;
    answered = true;
    c.answer(asPolicer(*mirror));
  });
  Wire wire(source, mirror, c.limit, Kiv::Endpoint::Access::writable);
  wire.settle();
  ASSERT_TRUE(answered);
  EXPECT_EQ(cir(*source), c.cir);
  EXPECT_EQ(difference(source, mirror), "");
}

INSTANTIATE_TEST_SUITE_P(, OverridingHostAdopting,
                         testing::Values(
                             // The override keeps the rate that it holds, which changes nothing,
                             // and the observer of the next argument changes a later one.
                             Adopted{"ALaterArgumentAfterOneThatTheOverrideKept",
                                     {2, 2, 0},
                                     {0, 11, 0},
                                     roundsTheRate,
                                     [](PolicerConfig const& held) { return held.bc() == 2; },
                                     [](PolicerConfig& held) { held.beIs(12); },
                                     Wire::smallest,
                                     "0"},
                             // The override first raises the peak, and the observer of that sets
                             // the rate that the override then stores.
                             Adopted{"TheRateThatTheOverrideIsSetting",
                                     {40, 2, 40},
                                     {0, 2, 0},
                                     raisesThePeak,
                                     [](PolicerConfig const& held) { return held.pir() == 40; },
                                     [](PolicerConfig& held) { held.cirIs(24); },
                                     100,
                                     "40"}),
                         [](testing::TestParamInfo<Adopted> const& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace Testing
