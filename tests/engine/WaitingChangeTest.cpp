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
    crossing.atMirror(*expected);
    EXPECT_EQ(difference(expected, tap.copy), "");
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

using Match = Qos::ClassMapMatch;
using Config = Qos::Input::Config;

Ptr<Kiv::Entity> match() { return Ptr<Match>(new Match("match", Qos::matchVlan)); }
Ptr<Kiv::Entity> config() { return Qos::Input::configFactory("input"); }
Ptr<Kiv::Entity> status() { return Qos::hwStatusFactory("hardware"); }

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
                 on<Qos::HwStatus>([](Qos::HwStatus& s) { nameQueue(s, 3); })}),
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

// A mirror that writes a child which the source has sent already sends the child's state again,
// though it has changed none of it. The source's later change of the child stands.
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
    // The mirror's record of the child reaches the source, which has it already.
    tap.backward();
    tap.backward();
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

}  // namespace
}  // namespace Testing
