// A writable mirror's change that crosses the source's change of the same: the mirror's is the
// later, and both ends settle on it, whether the mirror's log took it at once or it had to wait.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Change = std::function<void(Kiv::Entity&)>;

template <class T>
Change on(std::function<void(T&)> change) {
  return [change](Kiv::Entity& entity) { change(dynamic_cast<T&>(entity)); };
}

/// A writable link whose mirror's log one record fills if `waits`, and that has room otherwise.
template <class T>
Tap<T> writableTap(Ptr<T> const& root, bool waits) {
  return Tap<T>(root, waits ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit,
                Kiv::Endpoint::Access::writable);
}

/// Runs the check with the mirror's change written at once, and then with it waiting for room.
void eitherWay(std::function<void(bool waits)> const& check) {
  for (bool const waits : {false, true}) {
    SCOPED_TRACE(waits ? "it waits" : "written at once");
    check(waits);
  }
}

struct Crossing {
  char const* name;
  std::function<Ptr<Kiv::Entity>()> make;
  /// What both ends hold before.
  Change before;
  /// A change of another attribute, which fills the mirror's log.
  Change fill;
  Change atSource;
  Change atMirror;
};

void PrintTo(Crossing const& c, std::ostream* out) { *out << c.name; }

class WritableMirrorsChange : public testing::TestWithParam<Crossing> {};

TEST_P(WritableMirrorsChange, StandsOverTheSourcesThatItCrossed) {
  Crossing const& crossing = GetParam();
  eitherWay([&](bool waits) {
    auto tap = writableTap(crossing.make(), waits);
    crossing.before(*tap.source);
    tap.settle();
    if (waits) {
      crossing.fill(*tap.copy);
      ASSERT_FALSE(tap.far.output().empty());
    }
    crossing.atMirror(*tap.copy);
    crossing.atSource(*tap.source);
    // The source's record reaches the mirror first.
    tap.forward();
    tap.settle();

    Ptr<Kiv::Entity> const expected = crossing.make();
    crossing.before(*expected);
    if (waits) crossing.fill(*expected);
    crossing.atSource(*expected);
    crossing.atMirror(*expected);
    EXPECT_EQ(difference(expected, tap.copy), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

using Match = Qos::ClassMapMatch;
using Config = Qos::Input::Config;
using MapConfig = Qos::ClassMapConfig;

constexpr auto vlan = Qos::matchVlan;
constexpr auto writable = Kiv::Endpoint::Access::writable;

Ptr<Kiv::Entity> match() { return Ptr<Match>(new Match("match", Qos::matchVlan)); }
Ptr<Kiv::Entity> config() { return Qos::Input::configFactory("input"); }
Ptr<Kiv::Entity> status() { return Qos::hwStatusFactory("hardware"); }
Ptr<Kiv::Entity> classMap() { return Qos::classMapConfigFactory("map", Qos::mapQos); }
Ptr<Kiv::Entity> profile() { return Qos::qosProfileFactory("profile"); }

Change const nothing = [](Kiv::Entity&) {};
Change const fillMatch =
    on<Match>([](Match& m) { m.builtInClassMatchValueIs(Qos::matchLayer2Control); });

/// Two queues of the status, either of which a reference may name.
void addQueues(Qos::HwStatus& status) {
  status.cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  status.cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
}

void nameQueue(Qos::HwStatus& status, Kiv::U8 queue) {
  status.hwTxQueueIs(4, status.cliTxQueueToHwTxQueue(multicastQueue(queue)));
}

Change const fillClassMap = on<MapConfig>([](MapConfig& c) { c.cpTypeIs(Qos::cmapCpDynamic); });
Change const fillConfig = on<Config>([](Config& c) { c.configPriorityIs(4); });
Change const fillStatus = on<Qos::HwStatus>([](Qos::HwStatus& s) { s.hwInitializedIs(true); });
Change const withVlan = on<MapConfig>([](MapConfig& c) { c.matchIs(vlan)->intValueIs(1); });
Change const removeVlan = on<MapConfig>([](MapConfig& c) { c.matchDel(vlan); });
Change remakeVlan(Kiv::U32 value) {
  return on<MapConfig>([value](MapConfig& c) {
    c.matchDel(vlan);
    c.matchIs(vlan)->intValueIs(value);
  });
}
Change const withEntries = on<MapConfig>([](MapConfig& c) {
  Ptr<Match> const match = c.matchIs(vlan);
  match->intCollIs(1, 1);
  match->intCollIs(2, 2);
});
Change onEntries(std::function<void(Match&)> change) {
  return on<MapConfig>([change](MapConfig& c) { change(*c.match(vlan)); });
}
Change const withQueues = on<Qos::HwStatus>([](Qos::HwStatus& s) {
  s.cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  s.cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueue(multicastQueue(3)));
});
Change const fillProfile = on<Qos::QosProfile>([](Qos::QosProfile& p) { p.fabricPfcDlbIs(3); });
Change const withPfc =
    on<Qos::QosProfile>([](Qos::QosProfile& p) { p.pfcPortConfigIs("pfc", false); });
Change const removePfc = on<Qos::QosProfile>([](Qos::QosProfile& p) { p.pfcPortConfigDel(); });
Change const replacePfc =
    on<Qos::QosProfile>([](Qos::QosProfile& p) { p.pfcPortConfigIs("other", true); });
std::string const longText(70'000, 'l');

INSTANTIATE_TEST_SUITE_P(
    , WritableMirrorsChange,
    testing::Values(
        Crossing{"Scalar", match, nothing, fillMatch, on<Match>([](Match& m) { m.intValueIs(1); }),
                 on<Match>([](Match& m) { m.intValueIs(2); })},
        Crossing{"String", match, nothing, fillMatch,
                 on<Match>([](Match& m) { m.strValueIs("the source's"); }),
                 on<Match>([](Match& m) { m.strValueIs("the mirror's"); })},
        Crossing{"EntrySetTwice", match, nothing, fillMatch,
                 on<Match>([](Match& m) { m.intCollIs(1, 3); }),
                 on<Match>([](Match& m) { m.intCollIs(1, 2); })},
        Crossing{"EntryRemovedAtMirror", match, on<Match>([](Match& m) { m.intCollIs(1, 1); }),
                 fillMatch, on<Match>([](Match& m) { m.intCollIs(1, 3); }),
                 on<Match>([](Match& m) { m.intCollDel(1); })},
        Crossing{"EntryRemovedAtSource", match, on<Match>([](Match& m) { m.intCollIs(1, 1); }),
                 fillMatch, on<Match>([](Match& m) { m.intCollDel(1); }),
                 on<Match>([](Match& m) { m.intCollIs(1, 2); })},
        // The source changes another slot too, which stands.
        Crossing{"Slot", config, nothing, on<Config>([](Config& c) { c.configPriorityIs(4); }),
                 on<Config>([](Config& c) {
                   c.cosToTcMapIs(1, 3);
                   c.cosToTcMapIs(2, 5);
                 }),
                 on<Config>([](Config& c) {
                   c.cosToTcMapIs(1, 2);
                   c.cosToTcMapIs(2, 5);
                 })},
        Crossing{"Reference", status, on<Qos::HwStatus>(addQueues),
                 on<Qos::HwStatus>([](Qos::HwStatus& s) { s.hwInitializedIs(true); }),
                 on<Qos::HwStatus>([](Qos::HwStatus& s) { nameQueue(s, 4); }),
                 on<Qos::HwStatus>([](Qos::HwStatus& s) { nameQueue(s, 3); })},
        // The mirror replaces a child that the source removes.
        Crossing{"ChildRemovedAtSourceRemadeAtMirror", classMap, withVlan, fillClassMap, removeVlan,
                 remakeVlan(7)},
        Crossing{"ChildRemovedAtSourceRemadeAsItWasAtMirror", classMap, withVlan, fillClassMap,
                 removeVlan, remakeVlan(1)},
        // The same of a single child.
        Crossing{"SingleChildRemovedAtSourceReplacedAtMirror", profile, withPfc, fillProfile,
                 removePfc, replacePfc},
        Crossing{"SingleChildReplacedAtSourceRemovedAtMirror", profile, withPfc, fillProfile,
                 replacePfc, removePfc},
        // The source replaces a child that the mirror removes.
        Crossing{"ChildRemadeAtSourceRemovedAtMirror", classMap, withVlan, fillClassMap,
                 remakeVlan(5), removeVlan},
        Crossing{"ChildRemadeAtBothEnds", classMap, withVlan, fillClassMap, remakeVlan(5),
                 remakeVlan(7)},
        Crossing{"ChildsStateChangedAtMirrorRemovedAtSource", classMap, withVlan, fillClassMap,
                 removeVlan, on<MapConfig>([](MapConfig& c) {
                   // Where the source has removed the child first, the change finds nothing.
                   if (Ptr<Match> const match = c.match(vlan)) match->intValueIs(7);
                 })},
        Crossing{"EntryOfAChildRemovedAtMirror", classMap, withEntries, fillClassMap,
                 onEntries([](Match& m) { m.intCollIs(2, 5); }),
                 onEntries([](Match& m) { m.intCollDel(2); })},
        Crossing{"EntryOfAChildRemadeAtMirror", classMap, withEntries, fillClassMap,
                 onEntries([](Match& m) { m.intCollDel(1); }), onEntries([](Match& m) {
                   m.intCollDel(1);
                   m.intCollIs(1, 9);
                 })},
        Crossing{"SlotClearedAtMirror", config, on<Config>([](Config& c) { c.cosToTcMapIs(1, 2); }),
                 fillConfig, on<Config>([](Config& c) { c.cosToTcMapIs(1, 3); }),
                 on<Config>([](Config& c) { c.cosToTcMapDel(1); })},
        Crossing{"ReferenceClearedAtMirror", status, withQueues, fillStatus,
                 on<Qos::HwStatus>([](Qos::HwStatus& s) {
                   s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueue(multicastQueue(4)));
                 }),
                 on<Qos::HwStatus>([](Qos::HwStatus& s) { s.hwTxQueueDel(4); })},
        Crossing{"ReferencedChildRemovedAtSourceReferenceMovedAtMirror", status, withQueues,
                 fillStatus, on<Qos::HwStatus>([](Qos::HwStatus& s) {
                   s.cliTxQueueToHwTxQueueDel(multicastQueue(4));
                 }),
                 on<Qos::HwStatus>([](Qos::HwStatus& s) {
                   s.hwTxQueueIs(5, s.cliTxQueueToHwTxQueue(multicastQueue(3)));
                 })},
        Crossing{"LongStringAtSourceShortAtMirror", config, nothing, fillConfig,
                 on<Config>([](Config& c) { c.agentNameIs(longText); }),
                 on<Config>([](Config& c) { c.agentNameIs("the mirror's"); })},
        Crossing{"ShortStringAtSourceLongAtMirror", config, nothing, fillConfig,
                 on<Config>([](Config& c) { c.agentNameIs("the source's"); }),
                 on<Config>([](Config& c) { c.agentNameIs(longText); })}),
    [](testing::TestParamInfo<Crossing> const& info) { return std::string(info.param.name); });

// On a link made anew, the source's walk no longer has two entries that the mirror holds. An
// observer of the first removal changes the other entry while the mirror's log is full: that
// change is the mirror's, made after the walk, and the entry stays at both ends.
TEST(WritableMirror, AChangeMadeWhileTheWalkRemovesWhatItLacksStands) {
  Ptr<Match> const source(new Match("match", Qos::matchVlan));
  Ptr<Match> const mirror(new Match("match", Qos::matchVlan));
  mirror->intCollIs(1, 1);
  mirror->intCollIs(2, 2);
  Kiv::U32 changed = 0;
  Reaction const observer(mirror, [&] {
    bool const one = mirror->intColl(1) != 0;
    bool const two = mirror->intColl(2) != 0;
    if (changed != 0 || one == two) return;
    changed = one ? 1 : 2;
    // The first change fills the log; the second waits.
    mirror->intValueIs(7);
    mirror->intCollIs(changed, 9);
  });
  Wire wire(source, mirror, Wire::smallest, Kiv::Endpoint::Access::writable);
  wire.settle();
  ASSERT_NE(changed, 0U);
  EXPECT_EQ(mirror->intColl(changed), 9U);
  EXPECT_EQ(difference(source, mirror), "");
}

// Both ends make the same child, and the mirror's record of it reaches the source, which has one
// already. Whatever the mirror sends of it, it has changed none of the child's state since, and the
// source's later change of the child stands.
struct LaterChange {
  char const* name;
  std::function<void(Match&)> change;
};

void PrintTo(LaterChange const& c, std::ostream* out) { *out << c.name; }

class SourcesLaterChange : public testing::TestWithParam<LaterChange> {};

TEST_P(SourcesLaterChange, StandsOverAChildThatTheMirrorSendsAgain) {
  LaterChange const& later = GetParam();
  eitherWay([&](bool waits) {
    auto tap = writableTap(Qos::classMapConfigFactory("map", Qos::mapQos), waits);
    if (waits) {
      tap.copy->cpTypeIs(Qos::cmapCpDynamic);
      ASSERT_FALSE(tap.far.output().empty());
    }
    // Both ends make the child; the mirror keeps its own as the source's.
    tap.copy->matchIs(Qos::matchVlan);
    tap.source->matchIs(Qos::matchVlan);
    tap.forward();
    // The mirror's records of the child reach the source, which has one already.
    while (tap.backward() > 0) {
    }
    later.change(*tap.source->match(Qos::matchVlan));
    tap.settle();

    Ptr<Qos::ClassMapMatch> const expected(new Qos::ClassMapMatch("match", Qos::matchVlan));
    later.change(*expected);
    ASSERT_TRUE(tap.copy->match(Qos::matchVlan));
    EXPECT_EQ(difference(expected, tap.source->match(Qos::matchVlan)), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

INSTANTIATE_TEST_SUITE_P(
    , SourcesLaterChange,
    testing::Values(LaterChange{"Scalar", [](Match& m) { m.intValueIs(6); }},
                    LaterChange{"String", [](Match& m) { m.strValueIs("the source's"); }},
                    LaterChange{"Entry", [](Match& m) { m.intCollIs(1, 6); }}),
    [](testing::TestParamInfo<LaterChange> const& info) { return std::string(info.param.name); });

// The mirror makes a profile slot, and the source hears of it. The source then puts a profile in
// the slot and, while its log is full, takes it away or puts another in its place. The mirror's
// record of the first profile, which it sends as state, reaches the source before the later change
// has gone: that change is the later, and stands at both ends.
TEST(SourcesLaterChangeOfASingleChild, StandsOverTheMirrorsRecordOfTheFirst) {
  struct Case {
    char const* what;
    std::function<void(Qos::QosProfileConfig&)> change;
    /// The profile that the slot ends with, or none.
    char const* left;
  };
  Case const cases[] = {
      {"taken away", [](Qos::QosProfileConfig& slot) { slot.qosProfileDel(); }, nullptr},
      {"replaced", [](Qos::QosProfileConfig& slot) { slot.qosProfileIs("gold"); }, "gold"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    auto tap = writableTap(Qos::qosProfileConfigDirFactory("profiles"), true);
    tap.copy->configIs("gold");
    tap.backward();
    Ptr<Qos::QosProfileConfig> const slot = tap.source->config("gold");
    ASSERT_NE(slot, nullptr);
    slot->qosProfileIs("silver");
    each.change(*slot);
    tap.forward();
    tap.backward();
    ASSERT_EQ(tap.settled(), "");
    for (auto const& end : {tap.source, tap.copy}) {
      Ptr<Qos::QosProfile> const profile = end->config("gold")->qosProfile();
      if (!each.left) {
        EXPECT_EQ(profile, nullptr) << "the profile that the source took away came back";
      } else {
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->name(), each.left);
      }
    }
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// ---- A walk of a map that stands half way on a link made anew

using Entries = std::function<void(Match&)>;

struct HalfWay {
  char const* name;
  Entries atSource;
  Entries atMirror;
};

void PrintTo(HalfWay const& c, std::ostream* out) { *out << c.name; }

Ptr<Match> newMatch() { return Ptr<Match>(new Match("match", vlan)); }

/// The source holds 1 to 6, each ten times its key.
void sourceEntries(Match& m) {
  for (Kiv::U32 key = 1; key <= 6; ++key) m.intCollIs(key, key * 10);
}

class WalkHalfWay : public testing::TestWithParam<HalfWay> {};

// The mirror holds every key of the source's, with other values, and one more. What it holds goes,
// but for the entries that it changes once the walk has begun: every change made during the walk,
// at either end, is later than the walk's records, and the mirror's stands over the source's. The
// changes are made after each number of outputs, from the first to past the walk's end.
TEST_P(WalkHalfWay, EachChangeMadeDuringTheWalkStands) {
  HalfWay const& c = GetParam();
  std::string failures;
  for (int steps = 1; steps <= 10; ++steps) {
    Ptr<Match> const source = newMatch();
    sourceEntries(*source);
    Ptr<Match> const mirror = newMatch();
    for (Kiv::U32 key = 1; key <= 6; ++key) mirror->intCollIs(key, key + 100);
    mirror->intCollIs(9, 90);
    Wire wire(source, mirror, Wire::smallest, writable);
    for (int i = 0; i < steps; ++i) wire.forward();
    c.atSource(*source);
    c.atMirror(*mirror);
    wire.settle();

    Ptr<Match> const expected = newMatch();
    sourceEntries(*expected);
    c.atSource(*expected);
    c.atMirror(*expected);
    std::string const lost = difference(expected, source);
    std::string const apart = difference(source, mirror);
    if (!lost.empty() || !apart.empty()) {
      failures += "after " + std::to_string(steps) + ": " + lost + " / " + apart + "\n";
    }
  }
  EXPECT_EQ(failures, "");
}

Entries const none = [](Match&) {};

INSTANTIATE_TEST_SUITE_P(
    , WalkHalfWay,
    testing::Values(HalfWay{"MirrorSetsAnEntry", none, [](Match& m) { m.intCollIs(5, 55); }},
                    HalfWay{"MirrorRemovesAnEntry", none, [](Match& m) { m.intCollDel(3); }},
                    HalfWay{"MirrorRemovesAndAddsAgain", none,
                            [](Match& m) {
                              m.intCollDel(4);
                              m.intCollIs(4, 44);
                            }},
                    HalfWay{"MirrorSetsItsOwnEntry", none, [](Match& m) { m.intCollIs(9, 91); }},
                    HalfWay{"MirrorRemovesItsOwnEntry", none, [](Match& m) { m.intCollDel(9); }},
                    HalfWay{"SourceRemovesAndAddsAgain",
                            [](Match& m) {
                              m.intCollDel(2);
                              m.intCollIs(2, 22);
                            },
                            none},
                    HalfWay{"BothSetOneEntry", [](Match& m) { m.intCollIs(3, 33); },
                            [](Match& m) { m.intCollIs(3, 34); }},
                    HalfWay{"SourceRemovesWhatTheMirrorSets", [](Match& m) { m.intCollDel(5); },
                            [](Match& m) { m.intCollIs(5, 56); }},
                    HalfWay{"SourceSetsWhatTheMirrorRemoves", [](Match& m) { m.intCollIs(6, 66); },
                            [](Match& m) { m.intCollDel(6); }},
                    HalfWay{"SourceAddsWhatTheMirrorRemoves", [](Match& m) { m.intCollIs(9, 92); },
                            [](Match& m) { m.intCollDel(9); }},
                    HalfWay{"MirrorSetsBehindAndAhead", [](Match& m) { m.intCollDel(1); },
                            [](Match& m) {
                              m.intCollIs(1, 11);
                              m.intCollIs(6, 61);
                              m.intCollDel(2);
                            }}),
    [](testing::TestParamInfo<HalfWay> const& info) { return std::string(info.param.name); });

// ---- Observers that answer the walk's records

struct Answer {
  char const* name;
  /// Made once, by an observer of the mirror, when the walk has brought the source's entry 1.
  Entries atMirror;
};

void PrintTo(Answer const& c, std::ostream* out) { *out << c.name; }

class AnsweredWalk : public testing::TestWithParam<Answer> {};

// What the observer makes of the walk's record is a change of the mirror's, later than the walk:
// it stands, whether it is written at once or waits behind the walk's records.
TEST_P(AnsweredWalk, TheAnswerStands) {
  Answer const& c = GetParam();
  for (std::size_t const limit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    SCOPED_TRACE("output limit " + std::to_string(limit));
    Ptr<Match> const source = newMatch();
    sourceEntries(*source);
    Ptr<Match> const mirror = newMatch();
    for (Kiv::U32 key = 1; key <= 6; ++key) mirror->intCollIs(key, key + 100);
    bool answered = false;
    Reaction const observer(mirror, [&] {
      if (answered || mirror->intColl(1) != 10) return;
      answered = true;
      c.atMirror(*mirror);
    });
    Wire wire(source, mirror, limit, writable);
    wire.settle();
    ASSERT_TRUE(answered);

    Ptr<Match> const expected = newMatch();
    sourceEntries(*expected);
    c.atMirror(*expected);
    EXPECT_EQ(difference(expected, source), "");
    EXPECT_EQ(difference(source, mirror), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    , AnsweredWalk,
    testing::Values(Answer{"RemovesAnother", [](Match& m) { m.intCollDel(2); }},
                    Answer{"RemovesAndAddsAgain",
                           [](Match& m) {
                             m.intCollDel(3);
                             m.intCollIs(3, 33);
                           }},
                    Answer{"SetsAnotherAndAScalar",
                           [](Match& m) {
                             m.intCollIs(5, 55);
                             m.intValueIs(8);
                           }},
                    Answer{"AddsANewKey", [](Match& m) { m.intCollIs(9, 99); }},
                    Answer{"RemovesTheOneThatCame", [](Match& m) { m.intCollDel(1); }},
                    Answer{"SetsALongString", [](Match& m) { m.strValueIs(longText); }}),
    [](testing::TestParamInfo<Answer> const& info) { return std::string(info.param.name); });

// An observer of the mirror makes a child as the walk brings another, before the walk brings the
// source's child under the same key. The mirror's is the later change, and stands.
TEST(AnsweredWalkOfChildren, AChildThatTheMirrorMakesStands) {
  for (std::size_t const limit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    SCOPED_TRACE("output limit " + std::to_string(limit));
    Ptr<MapConfig> const source = Qos::classMapConfigFactory("map", Qos::mapQos);
    source->matchIs(vlan)->intValueIs(1);
    source->matchIs(Qos::matchDscpEcn)->intValueIs(2);
    Ptr<MapConfig> const mirror = Qos::classMapConfigFactory("map", Qos::mapQos);
    Qos::ClassMapMatchOption made{};
    Reaction const observer(mirror, [&] {
      if (made != Qos::ClassMapMatchOption{} || mirror->match().size() != 1) return;
      made = mirror->match(vlan) ? Qos::matchDscpEcn : vlan;
      mirror->matchIs(made)->intValueIs(77);
    });
    Wire wire(source, mirror, limit, writable);
    wire.settle();
    ASSERT_NE(made, Qos::ClassMapMatchOption{});
    ASSERT_TRUE(source->match(made));
    EXPECT_EQ(source->match(made)->intValue(), 77U);
    EXPECT_EQ(difference(source, mirror), "");
  }
}

}  // namespace
}  // namespace Testing
