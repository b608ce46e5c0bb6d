// Chains of three: a source, a mirror that publishes its tree on, and a mirror of that. Changes
// made at the ends cross each other in every order of delivery, while the logs are full or have
// room, and what the rules keep is at every end once all is quiet.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Match = Qos::ClassMapMatch;

constexpr std::size_t room = Kiv::NboAttrLog::Out::defaultLimit;

Ptr<Match> newMatch() { return Ptr<Match>(new Match("match", Qos::matchVlan)); }

struct Chain : ChainOf<Match> {
  Chain(Access middleAccess, std::size_t firstLimit, Access lastAccess, std::size_t secondLimit)
      : ChainOf<Match>(newMatch, middleAccess, firstLimit, lastAccess, secondLimit) {}
};

using Change = std::function<void(Match&)>;

/// Each order of four steps of delivery, written as digits, before the rest is carried.
std::vector<std::vector<int>> schedules() {
  std::vector<std::vector<int>> all;
  for (int code = 0; code < 256; ++code) {
    all.push_back({code & 3, code >> 2 & 3, code >> 4 & 3, code >> 6 & 3});
  }
  return all;
}

std::string named(std::vector<int> const& schedule) {
  std::string text;
  for (int each : schedule) text += std::to_string(each);
  return text;
}

struct Crossing {
  char const* name;
  /// Made at the source, at the middle and at the last, before any of it is carried.
  Change atSource;
  Change atMiddle;
  Change atLast;
  /// Of all ends of a writable chain once quiet: the last's change is later than all that it
  /// crossed, and the middle's later than the source's.
  Change expected;
};

void PrintTo(Crossing const& c, std::ostream* out) { *out << c.name; }

Change const none = [](Match&) {};
/// A change of another attribute, which fills a log that one record fills.
Change const fill = [](Match& m) { m.builtInClassMatchValueIs(Qos::matchLayer2Control); };

Change both(Change a, Change b) {
  return [a, b](Match& m) {
    a(m);
    b(m);
  };
}

class WritableChain : public testing::TestWithParam<Crossing> {};

// Every order of delivery, every pair of limits, with the last's change written at once or kept
// waiting behind another of its changes: all three ends hold the expected tree.
TEST_P(WritableChain, TheLaterChangeStandsAtEveryEnd) {
  Crossing const& c = GetParam();
  std::string failures;
  for (std::size_t const firstLimit : {Wire::smallest, room}) {
    for (std::size_t const secondLimit : {Wire::smallest, room}) {
      for (bool const waits : {false, true}) {
        for (auto const& schedule : schedules()) {
          Chain chain(Access::writable, firstLimit, Access::writable, secondLimit);
          if (waits) {
            fill(*chain.last);
            fill(*chain.middle);
          }
          c.atLast(*chain.last);
          c.atMiddle(*chain.middle);
          c.atSource(*chain.source);
          for (int which : schedule) chain.step(which);
          std::string const amiss = chain.settle();

          Ptr<Match> const expected = newMatch();
          if (waits) fill(*expected);
          c.expected(*expected);
          std::string const lost = difference(expected, chain.source);
          std::string const apart =
              difference(chain.source, chain.middle) + " | " + difference(chain.middle, chain.last);
          if (!amiss.empty() || !lost.empty() || apart != " | ") {
            failures += "limits " + std::to_string(firstLimit) + "/" + std::to_string(secondLimit) +
                        (waits ? " waiting" : "") + ", order " + named(schedule) + ": " + amiss +
                        lost + " / " + apart + "\n";
            if (failures.size() > 4000) break;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, "");
}

Change scalar(Kiv::U32 value) {
  return [value](Match& m) { m.intValueIs(value); };
}
Change text(char const* value) {
  return [value](Match& m) { m.strValueIs(value); };
}
Change entry(Kiv::U32 key, Kiv::U32 value) {
  return [key, value](Match& m) { m.intCollIs(key, value); };
}
/// Goes in several pieces.
Change const longText = [](Match& m) { m.strValueIs(std::string(70'000, 'l')); };
Change removal(Kiv::U32 key) {
  return [key](Match& m) { m.intCollDel(key); };
}

INSTANTIATE_TEST_SUITE_P(
    , WritableChain,
    testing::Values(
        Crossing{"ScalarAtSourceAndLast", scalar(1), none, scalar(2), scalar(2)},
        Crossing{"ScalarAtAllThree", scalar(1), scalar(3), scalar(2), scalar(2)},
        Crossing{"ScalarAtSourceAndMiddle", scalar(1), scalar(3), none, scalar(3)},
        Crossing{"ScalarAtMiddleAndLast", none, scalar(3), scalar(2), scalar(2)},
        Crossing{"StringAtSourceAndLast", text("source"), none, text("last"), text("last")},
        Crossing{"LongStringAtLast", text("source"), none, longText, longText},
        Crossing{"LongStringAtSource", longText, none, text("last"), text("last")},
        Crossing{"LongStringAtMiddle", text("source"), longText, text("last"), text("last")},
        Crossing{"EntryAtSourceAndLast", entry(1, 1), none, entry(1, 2), entry(1, 2)},
        Crossing{"EntryRemovedAtLast", entry(1, 1), none, both(entry(1, 5), removal(1)),
                 both(entry(1, 5), removal(1))},
        // The last changes and changes back while its log is full: written as it stands, its
        // change is what the middle holds already.
        Crossing{"ScalarSetAndBackAtLast", scalar(1), none, both(scalar(5), scalar(0)),
                 both(scalar(5), scalar(0))},
        Crossing{"StringSetAndBackAtLast", text("source"), none, both(text("last"), text("")),
                 both(text("last"), text(""))},
        Crossing{"EntryAtMiddleAndLast", none, entry(1, 3), entry(1, 2), entry(1, 2)}),
    [](testing::TestParamInfo<Crossing> const& info) { return std::string(info.param.name); });

// One link: the mirror adds an entry and removes it again while its log is full, and the source
// sets the same key meanwhile. The mirror's removal is the later change.
TEST(WritableMirrorsWaitingRemoval, OfAnEntryItAddedStandsOverTheSources) {
  for (bool const sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "the source's record arrives first" : "the mirror's goes first");
    Ptr<Match> const source = newMatch();
    Ptr<Match> const mirror = newMatch();
    Wire wire(source, mirror, Wire::smallest, Access::writable);
    wire.settle();
    fill(*mirror);
    ASSERT_FALSE(wire.far.output().empty());
    mirror->intCollIs(1, 5);
    mirror->intCollDel(1);
    source->intCollIs(1, 1);
    if (sourceFirst)
      wire.forward();
    else
      wire.backward();
    wire.settle();
    EXPECT_EQ(source->intColl(1), 0U);
    EXPECT_EQ(mirror->intColl(1), 0U);
  }
}

// The shortest such history: the last adds an entry and takes it away while its log is full,
// and the source sets the same key meanwhile. The last's record, a removal, reaches the
// middle before the source's. Had the last's log taken its changes at once, the middle would have
// passed both on, and its removal would stand over the source's entry at every end.
TEST(ChainOfWritableMirrors, KeepsARemovalThatWaitedAtTheLast) {
  for (bool const waits : {false, true}) {
    SCOPED_TRACE(waits ? "the last's change waits" : "the last's log has room");
    Chain chain(Access::writable, room, Access::writable, waits ? Wire::smallest : room);
    if (waits) {
      fill(*chain.last);
      ASSERT_FALSE(chain.second->far.output().empty());
    }
    chain.last->intCollIs(1, 5);
    chain.last->intCollDel(1);
    chain.source->intCollIs(1, 1);
    while (chain.second->backward() > 0) {
    }
    chain.first->forward();
    EXPECT_EQ(chain.settle(), "");
    EXPECT_EQ(chain.source->intColl(1), 0U);
    EXPECT_EQ(chain.middle->intColl(1), 0U);
    EXPECT_EQ(chain.last->intColl(1), 0U);
  }
}

/// Runs the check on each pair of limits of the chain's two links, in each order of four steps.
void everyWay(std::function<std::string(std::size_t, std::size_t, std::vector<int> const&)> check) {
  std::string failures;
  for (std::size_t const firstLimit : {Wire::smallest, room}) {
    for (std::size_t const secondLimit : {Wire::smallest, room}) {
      for (auto const& schedule : schedules()) {
        std::string const failure = check(firstLimit, secondLimit, schedule);
        if (!failure.empty() && failures.size() < 3000) {
          failures += "limits " + std::to_string(firstLimit) + "/" + std::to_string(secondLimit) +
                      ", order " + named(schedule) + ": " + failure + "\n";
        }
      }
    }
  }
  EXPECT_EQ(failures, "");
}

std::string agreement(Chain const& chain) {
  std::string const a = difference(chain.source, chain.middle);
  std::string const b = difference(chain.middle, chain.last);
  return a.empty() && b.empty() ? "" : "apart: " + a + " | " + b;
}

// An observer at the middle answers the source's record, and another answers the last's: each
// answer is the middle's change, later than the record that it answers, and stands at every end
// along with both records.
TEST(WritableChainWithAnsweringMiddle, KeepsTheAnswersAndWhatTheyAnswer) {
  everyWay([](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    Chain chain(Access::writable, firstLimit, Access::writable, secondLimit);
    bool answeredSource = false;
    bool answeredLast = false;
    Reaction const observer(chain.middle, [&] {
      Match& m = *chain.middle;
      if (!answeredSource && m.intValue() == 1) {
        answeredSource = true;
        m.intCollIs(7, 70);
      }
      if (!answeredLast && m.strValue() == "last") {
        answeredLast = true;
        m.intCollIs(8, 80);
      }
    });
    chain.source->intValueIs(1);
    chain.last->strValueIs("last");
    for (int which : schedule) chain.step(which);
    std::string const amiss = chain.settle();
    Ptr<Match> const expected = newMatch();
    expected->intValueIs(1);
    expected->strValueIs("last");
    expected->intCollIs(7, 70);
    expected->intCollIs(8, 80);
    return amiss + difference(expected, chain.source) + agreement(chain);
  });
}

// The middle is read-only: the last's change reaches it, stays there and is counted, and the
// source keeps its own. A later change of the source's reaches every end.
TEST(ChainWithReadOnlyMiddle, KeepsTheLastsChangeAtTheMiddleUntilTheSourceChanges) {
  everyWay([](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    Chain chain(Access::readOnly, firstLimit, Access::writable, secondLimit);
    chain.last->intValueIs(2);
    chain.last->intCollIs(1, 2);
    for (int which : schedule) chain.step(which);
    std::string amiss = chain.settle();
    if (chain.source->intValue() != 0 || chain.source->intColl(1) != 0) amiss += "source changed; ";
    if (chain.middle->intValue() != 2 || chain.middle->intColl(1) != 2) amiss += "middle lost it; ";
    if (!difference(chain.middle, chain.last).empty()) amiss += "middle and last apart; ";
    if (chain.first->far.demuxer().refusedWrites() == 0) amiss += "nothing counted; ";
    chain.source->intValueIs(3);
    amiss += chain.settle();
    if (chain.middle->intValue() != 3 || chain.last->intValue() != 3) amiss += "source's lost; ";
    if (chain.last->intColl(1) != 2) amiss += "the last's entry went; ";
    return amiss;
  });
}

// The last mirror is read-only: its own change stays there until the middle changes the
// attribute, and the middle's and the source's crossing changes settle as on one link.
TEST(ChainWithReadOnlyLast, SettlesTheUpperLinkAsOnOne) {
  everyWay([](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    Chain chain(Access::writable, firstLimit, Access::readOnly, secondLimit);
    chain.last->strValueIs("last");
    chain.middle->intValueIs(3);
    chain.source->intValueIs(1);
    for (int which : schedule) chain.step(which);
    std::string amiss = chain.settle();
    if (chain.source->intValue() != 3) amiss += "the middle's change lost; ";
    if (!difference(chain.source, chain.middle).empty()) amiss += "source and middle apart; ";
    if (chain.last->intValue() != 3) amiss += "the last lacks it; ";
    if (chain.last->strValue() != "last") amiss += "the last's own went; ";
    if (chain.second->far.demuxer().refusedWrites() == 0) amiss += "nothing counted; ";
    return amiss;
  });
}

struct SecondLinkAnew {
  char const* name;
  /// Made while the second link is down; the first stays up throughout.
  Change downAtSource;
  Change downAtMiddle;
  Change downAtLast;
  /// Made once the last has the root again, while the walk is under way.
  Change walkAtSource;
  Change walkAtLast;
  /// What every end holds: the last's change while down gives way to the middle's tree, and its
  /// change during the walk is the latest of all.
  Change expected;
};

void PrintTo(SecondLinkAnew const& c, std::ostream* out) { *out << c.name; }

class ChainWithSecondLinkMadeAnew : public testing::TestWithParam<SecondLinkAnew> {};

TEST_P(ChainWithSecondLinkMadeAnew, KeepsWhatTheRulesKeep) {
  SecondLinkAnew const& c = GetParam();
  for (std::size_t const firstLimit : {Wire::smallest, room}) {
    eitherLimit([&](std::size_t secondLimit) {
      SCOPED_TRACE("first limit " + std::to_string(firstLimit));
      auto const before = [] {
        Ptr<Match> const match = newMatch();
        match->intCollIs(1, 1);
        match->intCollIs(2, 2);
        match->strValueIs("before");
        return match;
      };
      SecondLinkOf<Match> chain(before(), newMatch(), newMatch(), firstLimit);
      chain.second.link(Access::writable, secondLimit);
      chain.first.settle();
      EXPECT_EQ(chain.second.settle(), "");
      chain.second.cut();
      c.downAtSource(*chain.source);
      c.downAtMiddle(*chain.second.source);
      c.downAtLast(*chain.second.mirror);
      chain.first.settle();
      chain.second.link(Access::writable, secondLimit);
      chain.second.forwardUntil(isRootArrival);
      c.walkAtLast(*chain.second.mirror);
      c.walkAtSource(*chain.source);
      EXPECT_EQ(chain.settle(), "");
      Ptr<Match> const expected = before();
      c.expected(*expected);
      EXPECT_EQ(chain.lacks(expected), "");
    });
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ChainWithSecondLinkMadeAnew,
    testing::Values(
        SecondLinkAnew{"LastsChangeWhileDownGivesWay", none, none,
                       both(scalar(9), both(removal(1), text("down"))), none, none, none},
        SecondLinkAnew{"SourceAndMiddleWhileDown", both(scalar(4), entry(3, 3)),
                       both(removal(2), text("middle")), scalar(9), none, none,
                       both(both(scalar(4), entry(3, 3)), both(removal(2), text("middle")))},
        SecondLinkAnew{"LastDuringTheWalkCrossesTheSource", none, none, none,
                       both(scalar(1), entry(1, 10)), both(scalar(2), entry(1, 20)),
                       both(scalar(2), entry(1, 20))},
        SecondLinkAnew{"LastRemovesDuringTheWalk", none, none, none, entry(2, 30),
                       both(removal(2), removal(1)), both(removal(2), removal(1))},
        SecondLinkAnew{"LastAddsDuringTheWalkWhatTheMiddleRemovedWhileDown", none, removal(2),
                       entry(2, 5), none, entry(2, 6), entry(2, 6)}),
    [](testing::TestParamInfo<SecondLinkAnew> const& info) {
      return std::string(info.param.name);
    });

struct Clamp {
  char const* name;
  /// The middle's observer turns `from` into `to`, wherever the value came from.
  Kiv::U32 from;
  Kiv::U32 to;
  Change atSource;
  Change atLast;
  Kiv::U32 expected;
};

void PrintTo(Clamp const& c, std::ostream* out) { *out << c.name; }

class WritableChainWithClampingMiddle : public testing::TestWithParam<Clamp> {};

// The middle's answer to a record, of the very attribute that the record set, is its own change:
// it goes back over the link that brought the record as well as over the other.
TEST_P(WritableChainWithClampingMiddle, SendsTheAnswerBothWays) {
  Clamp const& c = GetParam();
  everyWay([&](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    Chain chain(Access::writable, firstLimit, Access::writable, secondLimit);
    Reaction const observer(chain.middle, [&] {
      if (chain.middle->intValue() == c.from) chain.middle->intValueIs(c.to);
    });
    c.atLast(*chain.last);
    c.atSource(*chain.source);
    for (int which : schedule) chain.step(which);
    std::string amiss = chain.settle();
    for (auto const& end : {chain.source, chain.middle, chain.last}) {
      if (end->intValue() != c.expected) amiss += std::to_string(end->intValue()) + " ";
    }
    return amiss;
  });
}

INSTANTIATE_TEST_SUITE_P(
    , WritableChainWithClampingMiddle,
    testing::Values(Clamp{"TheLasts", 5, 6, none, scalar(5), 6},
                    Clamp{"TheSources", 1, 2, scalar(1), none, 2},
                    Clamp{"TheLastsCrossingTheSources", 5, 6, scalar(1), scalar(5), 6},
                    // The middle undoes the last's change, back to what the source held before.
                    Clamp{"TheLastsUndoneCrossingTheSources", 5, 0, scalar(1), scalar(5), 0}),
    [](testing::TestParamInfo<Clamp> const& info) { return std::string(info.param.name); });

// The first link is made anew while the second stays up. The middle's changes from before, its
// host's or those that the last made through it, give way to the source's tree, and the last
// follows the middle; a change made while the first link is down at the source stands.
TEST(ChainWithFirstLinkMadeAnew, BringsBothMirrorsIntoStepWithTheSource) {
  for (Access const middleAccess : {Access::readOnly, Access::writable}) {
    for (Access const lastAccess : {Access::readOnly, Access::writable}) {
      SCOPED_TRACE(std::string(middleAccess == Access::writable ? "writable" : "read-only") +
                   " middle, " + (lastAccess == Access::writable ? "writable" : "read-only") +
                   " last");
      eitherLimit([&](std::size_t limit) {
        RelinkOf<Match> first(newMatch(), newMatch());
        first.source->intCollIs(1, 1);
        first.source->strValueIs("source");
        Ptr<Match> const last = newMatch();
        Wire second(first.mirror, last, limit, lastAccess);
        first.link(middleAccess, limit);
        EXPECT_EQ(first.settle(), "");
        second.settle();
        // Made while linked: the last's through the middle, and the middle's own.
        last->intCollIs(2, 2);
        last->intValueIs(7);
        first.mirror->intCollIs(3, 3);
        second.settle();
        EXPECT_EQ(first.settle(), "");
        second.settle();
        first.cut();
        first.source->strValueIs("apart");
        // Made while the first link is down.
        last->intCollIs(4, 4);
        second.settle();
        first.link(middleAccess, limit);
        std::string amiss;
        for (int round = 0; round < 4; ++round) {
          amiss = first.settle();
          second.settle();
        }
        EXPECT_EQ(amiss, "");
        Ptr<Match> const expected = newMatch();
        expected->intCollIs(1, 1);
        expected->strValueIs("apart");
        if (middleAccess == Access::writable && lastAccess == Access::writable) {
          // Those made while linked flowed on to the source.
          expected->intCollIs(2, 2);
          expected->intValueIs(7);
          expected->intCollIs(3, 3);
        } else if (middleAccess == Access::writable) {
          expected->intCollIs(3, 3);
        }
        EXPECT_EQ(difference(expected, first.source), "");
        EXPECT_EQ(difference(first.source, first.mirror), "");
        if (lastAccess == Access::writable) {
          EXPECT_EQ(difference(first.mirror, last), "");
        }
      });
    }
  }
}

// A read-only middle between crossing changes of the source and the last: the source keeps its
// own, the middle and the last agree on one of the two, and the source's next change reaches all.
TEST(ChainWithReadOnlyMiddle, SettlesCrossingChangesOfTheSourceAndTheLast) {
  everyWay([](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    Chain chain(Access::readOnly, firstLimit, Access::writable, secondLimit);
    fill(*chain.last);
    chain.last->intValueIs(2);
    chain.last->intCollIs(1, 2);
    chain.source->intValueIs(1);
    chain.source->intCollIs(1, 1);
    for (int which : schedule) chain.step(which);
    std::string amiss = chain.settle();
    if (chain.source->intValue() != 1 || chain.source->intColl(1) != 1) amiss += "source lost; ";
    if (chain.middle->intValue() != 1 && chain.middle->intValue() != 2) amiss += "middle? ";
    if (!difference(chain.middle, chain.last).empty()) amiss += "middle and last apart; ";
    chain.source->intValueIs(3);
    chain.source->intCollIs(1, 3);
    amiss += chain.settle();
    for (auto const& end : {chain.middle, chain.last}) {
      if (end->intValue() != 3 || end->intColl(1) != 3) amiss += "the source's later lost; ";
    }
    return amiss;
  });
}

using MapConfig = Qos::ClassMapConfig;

struct ChildCrossing {
  char const* name;
  /// What every end holds before.
  std::function<void(MapConfig&)> before;
  std::function<void(MapConfig&)> atSource;
  std::function<void(MapConfig&)> atLast;
};

void PrintTo(ChildCrossing const& c, std::ostream* out) { *out << c.name; }

class WritableChainOfChildren : public testing::TestWithParam<ChildCrossing> {};

Ptr<MapConfig> newMap() { return Qos::classMapConfigFactory("map", Qos::mapQos); }

// The last's change of a child crosses the source's, and is the later at every end, in every
// order of delivery, whether its log takes it at once or it waits behind another change.
TEST_P(WritableChainOfChildren, TheLastsChangeStands) {
  ChildCrossing const& c = GetParam();
  for (bool const waits : {false, true}) {
    SCOPED_TRACE(waits ? "the last's change waits" : "the last's change may go at once");
    everyWay([&](std::size_t firstLimit, std::size_t secondLimit,
                 std::vector<int> const& schedule) {
      auto const make = [&] {
        Ptr<MapConfig> const map = newMap();
        c.before(*map);
        return map;
      };
      ChainOf<MapConfig> chain(make, Access::writable, firstLimit, Access::writable, secondLimit);
      if (waits) chain.last->cpTypeIs(Qos::cmapCpDynamic);
      c.atLast(*chain.last);
      c.atSource(*chain.source);
      for (int which : schedule) chain.step(which);
      std::string amiss = chain.settle();
      Ptr<MapConfig> const expected = make();
      if (waits) expected->cpTypeIs(Qos::cmapCpDynamic);
      c.atSource(*expected);
      c.atLast(*expected);
      amiss += difference(expected, chain.source);
      std::string const a = difference(chain.source, chain.middle);
      std::string const b = difference(chain.middle, chain.last);
      if (!a.empty() || !b.empty()) amiss += " apart: " + a + " | " + b;
      return amiss;
    });
  }
}

std::function<void(MapConfig&)> const noChild = [](MapConfig&) {};
std::function<void(MapConfig&)> const vlanChild = [](MapConfig& m) {
  m.matchIs(Qos::matchVlan)->intValueIs(1);
};

INSTANTIATE_TEST_SUITE_P(
    , WritableChainOfChildren,
    testing::Values(ChildCrossing{"BothMakeIt", noChild,
                                  [](MapConfig& m) { m.matchIs(Qos::matchVlan)->intValueIs(1); },
                                  [](MapConfig& m) { m.matchIs(Qos::matchVlan)->intValueIs(5); }},
                    ChildCrossing{"TheLastMakesAndRemovesIt", noChild,
                                  [](MapConfig& m) { m.matchIs(Qos::matchVlan)->intValueIs(1); },
                                  [](MapConfig& m) {
                                    m.matchIs(Qos::matchVlan)->intValueIs(5);
                                    m.matchDel(Qos::matchVlan);
                                  }},
                    ChildCrossing{"TheLastRemovesWhatTheSourceChanges", vlanChild,
                                  [](MapConfig& m) { m.match(Qos::matchVlan)->intValueIs(3); },
                                  [](MapConfig& m) { m.matchDel(Qos::matchVlan); }},
                    ChildCrossing{"TheLastRemakesWhatTheSourceRemoves", vlanChild,
                                  [](MapConfig& m) { m.matchDel(Qos::matchVlan); },
                                  [](MapConfig& m) {
                                    m.matchDel(Qos::matchVlan);
                                    m.matchIs(Qos::matchVlan)->intValueIs(7);
                                  }},
                    ChildCrossing{"TheLastChangesWhatTheSourceRemakes", vlanChild,
                                  [](MapConfig& m) {
                                    m.matchDel(Qos::matchVlan);
                                    m.matchIs(Qos::matchVlan)->intValueIs(4);
                                  },
                                  [](MapConfig& m) {
                                    m.matchDel(Qos::matchVlan);
                                    m.matchIs(Qos::matchVlan)->intValueIs(7);
                                  }}),
    [](testing::TestParamInfo<ChildCrossing> const& info) { return std::string(info.param.name); });

// The source and the last each take the child away and make it again. The middle passes the last's
// removal on, and the source applies it to its new child, which the middle holds meanwhile. Where a
// change of the source's host reaches the middle before the source's answer to the removal does,
// the middle knows that the source has seen the removal, yet still holds the child that it takes
// away: the last's creation, which followed its removal, replaces that child, and stands.
TEST(WritableChainRemakingAChild, TheLastsOutlivesTheRemovalThatTheSourceAnswersLate) {
  std::string failures;
  for (int code = 0; code < 1 << 12; ++code) {
    std::vector<int> schedule;
    for (int step = 0; step < 6; ++step) schedule.push_back(code >> 2 * step & 3);
    ChainOf<MapConfig> chain(
        [] {
          Ptr<MapConfig> const map = newMap();
          vlanChild(*map);
          return map;
        },
        Access::writable, Wire::smallest, Access::writable, Wire::smallest);
    chain.last->matchDel(Qos::matchVlan);
    chain.last->matchIs(Qos::matchVlan)->intValueIs(7);
    chain.source->matchDel(Qos::matchVlan);
    chain.source->matchIs(Qos::matchVlan)->intValueIs(4);
    for (int which : schedule) chain.step(which);
    chain.source->cpTypeIs(Qos::cmapCpDynamic);
    std::string amiss = chain.settle();
    Ptr<MapConfig> const expected = newMap();
    expected->matchIs(Qos::matchVlan)->intValueIs(7);
    expected->cpTypeIs(Qos::cmapCpDynamic);
    amiss += difference(expected, chain.source);
    std::string const a = difference(chain.source, chain.middle);
    std::string const b = difference(chain.middle, chain.last);
    if (!a.empty() || !b.empty()) amiss += " apart: " + a + " | " + b;
    if (!amiss.empty()) failures += "order " + named(schedule) + ": " + amiss + "\n";
  }
  EXPECT_EQ(failures, "");
}

using Status = Qos::HwStatus;

Ptr<Status> queuesThreeAndFour() {
  Ptr<Status> const status = Qos::hwStatusFactory("hardware");
  status->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  status->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  status->hwTxQueueIs(4, status->cliTxQueueToHwTxQueue(multicastQueue(3)));
  return status;
}

struct ReferenceCrossing {
  char const* name;
  std::function<void(Status&)> atSource;
  std::function<void(Status&)> atLast;
};

void PrintTo(ReferenceCrossing const& c, std::ostream* out) { *out << c.name; }

class WritableChainOfReferences : public testing::TestWithParam<ReferenceCrossing> {};

// The last's change of a reference crosses the source's change: in every order of delivery, and
// whether it is written at once or waits, the last's stands at every end, and every link comes to
// rest without an error.
TEST_P(WritableChainOfReferences, TheLastsReferenceStands) {
  ReferenceCrossing const& c = GetParam();
  everyWay([&](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    ChainOf<Status> chain(queuesThreeAndFour, Access::writable, firstLimit, Access::writable,
                          secondLimit);
    // Where one record fills the last's log, its change waits behind this one.
    chain.last->hwInitializedIs(true);
    c.atLast(*chain.last);
    c.atSource(*chain.source);
    for (int which : schedule) chain.step(which);
    std::string amiss = chain.settle();
    Ptr<Status> const expected = queuesThreeAndFour();
    expected->hwInitializedIs(true);
    c.atSource(*expected);
    c.atLast(*expected);
    amiss += difference(expected, chain.source);
    std::string const a = difference(chain.source, chain.middle);
    std::string const b = difference(chain.middle, chain.last);
    if (!a.empty() || !b.empty()) amiss += " apart: " + a + " | " + b;
    return amiss;
  });
}

void nameQueue(Status& s, Kiv::U8 slot, Kiv::U8 queue) {
  s.hwTxQueueIs(slot, s.cliTxQueueToHwTxQueue(multicastQueue(queue)));
}

INSTANTIATE_TEST_SUITE_P(
    , WritableChainOfReferences,
    testing::Values(
        ReferenceCrossing{"TheSourceClearsWhatTheLastMoves", [](Status& s) { s.hwTxQueueDel(4); },
                          [](Status& s) { nameQueue(s, 4, 4); }},
        // The last moves the slot and back while the source moves it: written at once, the
        // last's return is the later change.
        ReferenceCrossing{"TheLastMovesItAndBack", [](Status& s) { nameQueue(s, 4, 4); },
                          [](Status& s) {
                            nameQueue(s, 4, 4);
                            nameQueue(s, 4, 3);
                          }},
        ReferenceCrossing{"TheLastClearsIt", [](Status& s) { nameQueue(s, 4, 4); },
                          [](Status& s) { s.hwTxQueueDel(4); }},
        ReferenceCrossing{"TheSourceRemovesAnotherQueue",
                          [](Status& s) { s.cliTxQueueToHwTxQueueDel(multicastQueue(4)); },
                          [](Status& s) { nameQueue(s, 5, 3); }}),
    [](testing::TestParamInfo<ReferenceCrossing> const& info) {
      return std::string(info.param.name);
    });

// The last replaces queue 3 and names its new queue in slot 5, which no other end touches.
// Meanwhile the middle removes queue 4, and the source names queue 4 in slot 16, so the source's
// slot reaches the middle naming a queue that has left there. What the middle answers of slot 16
// is of slot 16 alone: the last's slot 5 stands at every end.
TEST(WritableChainOfSlots, TheMiddlesAnswerToAGoneQueueLeavesTheLastsOtherSlot) {
  everyWay([](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
    ChainOf<Status> chain(queuesThreeAndFour, Access::writable, firstLimit, Access::writable,
                          secondLimit);
    chain.last->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    chain.last->hwTxQueueIs(5, chain.last->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
    chain.middle->cliTxQueueToHwTxQueueDel(multicastQueue(4));
    nameQueue(*chain.source, 16, 4);
    for (int which : schedule) chain.step(which);
    std::string amiss = chain.settle();
    for (Ptr<Status> const& end : {chain.source, chain.middle, chain.last}) {
      Ptr<Qos::HwTxQueue const> const named = end->hwTxQueue(5);
      if (!named || named != end->cliTxQueueToHwTxQueue(multicastQueue(3)) ||
          named->hwId() != Qos::TxQueueId(7)) {
        amiss += "slot 5 lost; ";
        break;
      }
    }
    std::string const a = difference(chain.source, chain.middle);
    std::string const b = difference(chain.middle, chain.last);
    if (!a.empty() || !b.empty()) amiss += " apart: " + a + " | " + b;
    return amiss;
  });
}

// The first link is made anew, and the source's walk no longer has two entries that the middle
// holds. The middle's removals reach the last, whose observer answers the first by changing the
// other entry: that change is later than the walk, and stands at every end.
TEST(ChainWithFirstLinkMadeAnew, KeepsTheLastsAnswerToTheWalksRemoval) {
  for (std::size_t const firstLimit : {Wire::smallest, room}) {
    eitherLimit([&](std::size_t secondLimit) {
      SCOPED_TRACE("first limit " + std::to_string(firstLimit));
      RelinkOf<Match> first(newMatch(), newMatch());
      first.source->intCollIs(1, 1);
      first.source->intCollIs(2, 2);
      Ptr<Match> const last = newMatch();
      Wire second(first.mirror, last, secondLimit, Access::writable);
      first.link(Access::writable, firstLimit);
      EXPECT_EQ(first.settle(), "");
      second.settle();
      ASSERT_EQ(last->intColl(2), 2U);
      first.cut();
      first.source->intCollDel(1);
      first.source->intCollDel(2);
      Kiv::U32 changed = 0;
      Reaction const observer(last, [&] {
        bool const one = last->intColl(1) != 0;
        bool const two = last->intColl(2) != 0;
        if (changed != 0 || one == two) return;
        changed = one ? 1 : 2;
        last->intValueIs(7);
        last->intCollIs(changed, 9);
      });
      first.link(Access::writable, firstLimit);
      std::string amiss;
      for (int round = 0; round < 4; ++round) {
        amiss = first.settle();
        second.settle();
      }
      EXPECT_EQ(amiss, "");
      ASSERT_NE(changed, 0U);
      Ptr<Match> const expected = newMatch();
      expected->intValueIs(7);
      expected->intCollIs(changed, 9);
      EXPECT_EQ(difference(expected, first.source), "");
      EXPECT_EQ(difference(first.source, first.mirror), "");
      EXPECT_EQ(difference(first.mirror, last), "");
    });
  }
}

using Config = Qos::Input::Config;

Ptr<Config> twoInterfaces() {
  Ptr<Config> const config = Qos::Input::configFactory("input");
  config->configPriorityIs(3);
  config->intfConfigIs("Ethernet1")->defaultCosIs(1);
  Ptr<Qos::IntfConfig> const second = config->intfConfigIs("Ethernet2");
  second->defaultCosIs(2);
  addQueue(*second, 0);
  return config;
}

struct DuringSecondWalk {
  char const* name;
  LastRecord after;
};

void PrintTo(DuringSecondWalk const& c, std::ostream* out) { *out << c.name; }

class ChainWithSecondLinkMadeAnewInDoubt : public testing::TestWithParam<DuringSecondWalk> {};

// The second link is made anew. While its walk is under way, the last changes children, some of
// them in doubt, and the source changes the same attributes: the last's changes are later than
// the walk and cross the source's, so they stand at every end.
TEST_P(ChainWithSecondLinkMadeAnewInDoubt, KeepsTheLastsChangesOverTheSources) {
  DuringSecondWalk const& c = GetParam();
  for (std::size_t const firstLimit : {Wire::smallest, room}) {
    eitherLimit([&](std::size_t secondLimit) {
      SCOPED_TRACE("first limit " + std::to_string(firstLimit));
      SecondLinkOf<Config> chain(twoInterfaces(), Qos::Input::configFactory("input"),
                                 Qos::Input::configFactory("input"), firstLimit);
      chain.first.settle();
      chain.second.link(Access::writable);
      EXPECT_EQ(chain.second.settle(), "");
      chain.second.link(Access::writable, secondLimit);
      chain.second.forwardUntil(c.after);
      auto const change = [](Config& config, Kiv::U8 cos, Qos::Percent bandwidth) {
        config.intfConfig("Ethernet1")->defaultCosIs(cos);
        config.intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(bandwidth);
        config.configPriorityIs(cos);
      };
      change(*chain.second.mirror, 5, 9);
      change(*chain.source, 6, 11);
      EXPECT_EQ(chain.settle(), "");
      Ptr<Config> const expected = twoInterfaces();
      change(*expected, 5, 9);
      EXPECT_EQ(chain.lacks(expected), "");
    });
  }
}

INSTANTIATE_TEST_SUITE_P(, ChainWithSecondLinkMadeAnewInDoubt,
                         testing::Values(DuringSecondWalk{"AtTheRootsArrival", isRootArrival},
                                         DuringSecondWalk{"AtTheOpening", opening(260)},
                                         DuringSecondWalk{"AtTheFirstChild", creating(260)}),
                         [](testing::TestParamInfo<DuringSecondWalk> const& info) {
                           return std::string(info.param.name);
                         });

// On one link: the mirror makes a child, whose creation record goes at once, and sets a scalar of
// it, which waits for room where one record fills the log; the source makes a child under the same
// key meanwhile, whose creation goes at once or waits behind another change. The mirror's child
// with its value is the later change, as it would be had all been written at once, and stands at
// both ends whichever record arrives first.
TEST(WritableMirrorsNewChild, StandsWithItsWaitingValueOverTheSourcesCrossingChild) {
  for (bool const sourceFirst : {true, false}) {
    for (bool const sourceWaits : {false, true}) {
      for (bool const sourceSets : {false, true}) {
        eitherLimit([&](std::size_t limit) {
          SCOPED_TRACE(
              std::string(sourceFirst ? "the source's record first" : "the mirror's first") +
              (sourceWaits ? ", the source's creation waits" : "") +
              (sourceSets ? ", the source sets a value of its own" : ""));
          Ptr<MapConfig> const source = newMap();
          Ptr<MapConfig> const mirror = newMap();
          Wire wire(source, mirror, limit, Access::writable);
          wire.settle();
          if (sourceWaits) source->cpTypeIs(Qos::cmapCpDynamic);
          mirror->matchIs(Qos::matchVlan)->intValueIs(5);
          Ptr<Match> const made = source->matchIs(Qos::matchVlan);
          if (sourceSets) made->intValueIs(1);
          if (sourceFirst) {
            wire.forward();
          } else {
            wire.backward();
          }
          wire.settle();
          for (auto const& end : {source, mirror}) {
            Ptr<Match> const match = end->match(Qos::matchVlan);
            ASSERT_TRUE(match);
            EXPECT_EQ(match->intValue(), 5U);
          }
          EXPECT_EQ(difference(source, mirror), "");
        });
      }
    }
  }
}

}  // namespace
}  // namespace Testing
