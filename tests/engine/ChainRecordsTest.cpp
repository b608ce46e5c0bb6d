// Chains of three, a source, a writable middle that publishes its tree on, and a last, where a
// record of the last's changes nothing at the middle. Each expected tree is what the changes make
// had each been written at once, taken in the order of the rules: a writable mirror's change is
// later than the changes that it crossed, and a record that is no change of its sender's is no
// change at all.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Config = Qos::Input::Config;
using Match = Qos::ClassMapMatch;
using Status = Qos::HwStatus;

constexpr std::size_t room = Kiv::NboAttrLog::Out::defaultLimit;

/// The chain with a writable link from each to the next.
template <class T>
struct Chain : ChainOf<T> {
  Chain(std::function<Ptr<T>()> const& make, std::size_t firstLimit, std::size_t secondLimit)
      : ChainOf<T>(make, Access::writable, firstLimit, Access::writable, secondLimit) {}
};

std::string named(std::vector<int> const& schedule) {
  std::string text;
  for (int each : schedule) text += std::to_string(each);
  return text;
}

/// Runs the check on each pair of limits of the two links, in each order of four steps of
/// delivery, and tells the first few that fail and how many did.
std::string everyWay(
    std::function<std::string(std::size_t, std::size_t, std::vector<int> const&)> const& check) {
  std::string failures;
  int count = 0;
  for (std::size_t const firstLimit : {Wire::smallest, room}) {
    for (std::size_t const secondLimit : {Wire::smallest, room}) {
      for (int code = 0; code < 256; ++code) {
        std::vector<int> const schedule{code & 3, code >> 2 & 3, code >> 4 & 3, code >> 6 & 3};
        std::string const failure = check(firstLimit, secondLimit, schedule);
        if (failure.empty() || ++count > 4) continue;
        failures += "limits " + std::to_string(firstLimit) + "/" + std::to_string(secondLimit) +
                    ", order " + named(schedule) + ": " + failure + "\n";
      }
    }
  }
  if (count > 4) failures += std::to_string(count) + " orders fail in all\n";
  return failures;
}

/// One history on a chain: made at the source and at the last before anything is carried, the
/// last's after `fill` where its change is to wait for room.
template <class T>
struct Crossing {
  char const* name;
  std::function<Ptr<T>()> make;
  /// A change of another attribute, which fills the last's log where one record fills it.
  std::function<void(T&)> fill;
  std::function<void(T&)> atSource;
  std::function<void(T&)> atLast;
};

template <class T>
void PrintTo(Crossing<T> const& c, std::ostream* out) {
  *out << c.name;
}

/// Every order of delivery and pair of limits, with the last's change written at once where the
/// log has room, or kept waiting behind `fill`: each end holds the source's change and then the
/// last's, which is the later.
template <class T>
std::string theLastsIsLater(Crossing<T> const& c) {
  std::string failures;
  for (bool const waits : {false, true}) {
    std::string const found = everyWay(
        [&](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
          Chain<T> chain(c.make, firstLimit, secondLimit);
          if (waits) c.fill(*chain.last);
          c.atLast(*chain.last);
          c.atSource(*chain.source);
          for (int which : schedule) chain.step(which);
          std::string const amiss = chain.settle();
          Ptr<T> const expected = c.make();
          if (waits) c.fill(*expected);
          c.atSource(*expected);
          c.atLast(*expected);
          return amiss + chain.lacks(expected);
        });
    if (!found.empty()) failures += (waits ? "waiting:\n" : "at once:\n") + found;
  }
  return failures;
}

// ---- Slots

Ptr<Config> newConfig() { return Qos::Input::configFactory("input"); }

using ConfigCrossing = Crossing<Config>;
using ConfigChange = std::function<void(Config&)>;

ConfigChange const fillConfig = [](Config& c) { c.configPriorityIs(4); };
ConfigChange slot(Kiv::U8 cos, Kiv::U8 tc) {
  return [cos, tc](Config& c) { c.cosToTcMapIs(cos, tc); };
}
ConfigChange both(ConfigChange const& a, ConfigChange const& b) {
  return [a, b](Config& c) {
    a(c);
    b(c);
  };
}

class ChainOfSlots : public testing::TestWithParam<ConfigCrossing> {};

// The last changes one slot of an array and the source another. Written at once, the last's change
// is a record of its one slot, so each change stands at every end; where it waits, it is still a
// record of that slot alone, and the source's slot survives it.
TEST_P(ChainOfSlots, EachChangeStandsInItsOwnSlot) { EXPECT_EQ(theLastsIsLater(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(
    , ChainOfSlots,
    testing::Values(ConfigCrossing{"AnotherSlot", newConfig, fillConfig, slot(2, 5), slot(1, 3)},
                    // The second of the last's changes is the one that stands.
                    ConfigCrossing{"AnotherSlotWhileTheLastSetsItsTwice", newConfig, fillConfig,
                                   slot(2, 5), both(slot(1, 3), slot(1, 0))},
                    // Nothing crosses but the last's own slot: what held before the change.
                    ConfigCrossing{"TheSameSlot", newConfig, fillConfig, slot(1, 5), slot(1, 3)}),
    [](testing::TestParamInfo<ConfigCrossing> const& info) {
      return std::string(info.param.name);
    });

Ptr<Status> queuesThreeAndFour() {
  Ptr<Status> const status = Qos::hwStatusFactory("hardware");
  status->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  status->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  status->hwTxQueueIs(4, status->cliTxQueueToHwTxQueue(multicastQueue(3)));
  return status;
}

// The same with references: the last names a queue in slot 5, the source moves slot 4.
TEST(ChainOfReferenceSlots, EachChangeStandsInItsOwnSlot) {
  auto const name = [](Kiv::U8 index, Kiv::U8 queue) {
    return [index, queue](Status& s) {
      s.hwTxQueueIs(index, s.cliTxQueueToHwTxQueue(multicastQueue(queue)));
    };
  };
  EXPECT_EQ(theLastsIsLater(Crossing<Status>{"", queuesThreeAndFour,
                                             [](Status& s) { s.hwInitializedIs(true); }, name(4, 4),
                                             name(5, 3)}),
            "");
}

// The narrowest history of it, on one link: the mirror's change of slot 1 waits behind another,
// the source changes slot 2, and the mirror's records reach the source first.
TEST(WritableMirrorsWaitingSlot, LeavesTheSourcesOtherSlot) {
  for (bool const waits : {false, true}) {
    SCOPED_TRACE(waits ? "the mirror's change waits" : "the mirror's change goes at once");
    Ptr<Config> const source = newConfig();
    Ptr<Config> const mirror = newConfig();
    Wire wire(source, mirror, waits ? Wire::smallest : room, Access::writable);
    wire.settle();
    if (waits) {
      fillConfig(*mirror);
      ASSERT_FALSE(wire.far.output().empty());
    }
    mirror->cosToTcMapIs(1, 3);
    source->cosToTcMapIs(2, 5);
    while (wire.backward() > 0) {
    }
    wire.settle();
    EXPECT_EQ(source->cosToTcMap(1), Qos::TrafficClass(3));
    EXPECT_EQ(source->cosToTcMap(2), Qos::TrafficClass(5));
    EXPECT_EQ(difference(source, mirror), "");
  }
}

// ---- Records of the last that change nothing at the middle

Ptr<Match> newMatch() { return Ptr<Match>(new Match("match", Qos::matchVlan)); }

using MatchCrossing = Crossing<Match>;
using MatchChange = std::function<void(Match&)>;

MatchChange const fillMatch = [](Match& m) { m.builtInClassMatchValueIs(Qos::matchLayer2Control); };
MatchChange all(std::vector<MatchChange> const& changes) {
  return [changes](Match& m) {
    for (MatchChange const& each : changes) each(m);
  };
}
MatchChange entry(Kiv::U32 key, Kiv::U32 value) {
  return [key, value](Match& m) { m.intCollIs(key, value); };
}
MatchChange removal(Kiv::U32 key) {
  return [key](Match& m) { m.intCollDel(key); };
}
MatchChange scalar(Kiv::U32 value) {
  return [value](Match& m) { m.intValueIs(value); };
}
/// Made before the chain is linked: every end holds them.
Ptr<Match> withEntryAndValue() {
  Ptr<Match> const match = newMatch();
  match->intCollIs(1, 1);
  match->intValueIs(1);
  match->strValueIs("before");
  return match;
}

class ChainOfNoOpRecords : public testing::TestWithParam<MatchCrossing> {};

TEST_P(ChainOfNoOpRecords, KeepTheLastsChangeAsTheLater) {
  EXPECT_EQ(theLastsIsLater(GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(
    , ChainOfNoOpRecords,
    testing::Values(
        // Changed and changed back while the log is full: the last asks for what it had.
        MatchCrossing{"EntryBackOverTheSourcesOfTheKey", withEntryAndValue, fillMatch, entry(1, 7),
                      all({entry(1, 5), entry(1, 1)})},
        MatchCrossing{"StringBackOverTheSources", withEntryAndValue, fillMatch,
                      [](Match& m) { m.strValueIs("source"); },
                      [](Match& m) {
                        m.strValueIs("last");
                        m.strValueIs("before");
                      }},
        // The source removes the entry and makes it again; the last removes it.
        MatchCrossing{"RemovalOverTheSourcesRemaking", withEntryAndValue, fillMatch,
                      all({removal(1), entry(1, 7)}), removal(1)},
        // The source removes it too: the middle may no longer have it when the last's arrives.
        MatchCrossing{"RemovalOfWhatTheSourceRemoved", withEntryAndValue, fillMatch, removal(1),
                      removal(1)},
        // The same value at both ends, then the source's next.
        MatchCrossing{"SameValueThenTheSourcesNext", withEntryAndValue, fillMatch,
                      all({scalar(4), scalar(6)}), scalar(4)}),
    [](testing::TestParamInfo<MatchCrossing> const& info) { return std::string(info.param.name); });

// The middle's host sets an entry that the last sets to the same value, and the source sets it
// otherwise: the middle's change is later than the source's, and the last's later than both.
TEST(ChainOfEqualRecords, TheLastsEqualToTheMiddlesOwnStands) {
  std::string const failures = everyWay(
      [](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
        Chain<Match> chain(withEntryAndValue, firstLimit, secondLimit);
        chain.last->intCollIs(2, 3);
        chain.middle->intCollIs(2, 3);
        chain.source->intCollIs(2, 9);
        for (int which : schedule) chain.step(which);
        std::string const amiss = chain.settle();
        Ptr<Match> const expected = withEntryAndValue();
        expected->intCollIs(2, 3);
        return amiss + chain.lacks(expected);
      });
  EXPECT_EQ(failures, "");
}

// The last changes a value and back while its log is full; an observer at the source answers the
// value that the middle passes on by setting an entry. The answer is the source's change, later
// than the record that it answers, and reaches every end with the value.
TEST(ChainOfEqualRecords, KeepsTheSourcesAnswerToThePassedOnRecord) {
  std::string const failures = everyWay(
      [](std::size_t firstLimit, std::size_t secondLimit, std::vector<int> const& schedule) {
        Chain<Match> chain(withEntryAndValue, firstLimit, secondLimit);
        bool answered = false;
        Reaction const observer(chain.source, [&] {
          if (!answered && chain.source->intValue() == 1 && chain.source->intColl(9) == 0 &&
              chain.source->strValue() == "source") {
            answered = true;
            chain.source->intCollIs(9, 9);
          }
        });
        fillMatch(*chain.last);
        chain.last->intValueIs(5);
        chain.last->intValueIs(1);
        chain.source->strValueIs("source");
        chain.source->intValueIs(2);
        for (int which : schedule) chain.step(which);
        std::string amiss = chain.settle();
        Ptr<Match> const expected = withEntryAndValue();
        fillMatch(*expected);
        expected->strValueIs("source");
        expected->intValueIs(1);
        if (answered) expected->intCollIs(9, 9);
        if (!answered) amiss += "the source never heard the last's value; ";
        return amiss + chain.lacks(expected);
      });
  EXPECT_EQ(failures, "");
}

// ---- The second link made anew

Ptr<Config> interfaceWithCosAndDscp() {
  Ptr<Config> const config = newConfig();
  Ptr<Qos::IntfConfig> const intf = config->intfConfigIs("Ethernet1");
  intf->defaultCosIs(1);
  intf->defaultDscpIs(2);
  return config;
}

// While the second link is down, the source sets two scalars of an interface back to what a new
// interface holds, and the middle's walk sends them so. An observer at the last answers the
// first by changing another attribute, so that the last writes the second again as the walk left
// it, which is what the middle holds: that record is no change of the last's. Meanwhile the source
// changes the second. The source's change is the latest of that attribute, and stands at every end
// beside the observer's answer.
TEST(ChainWithAnAnswerOnTheSecondLinkMadeAnew, KeepsTheSourcesChangeOverAValueWrittenAgain) {
  for (bool const answers : {false, true}) {
    SCOPED_TRACE(answers ? "an observer at the last answers" : "no observer");
    eitherLimit([&](std::size_t limit) {
      SecondLinkOf<Config> chain(interfaceWithCosAndDscp(), newConfig(), newConfig(), limit);
      chain.second.link(Access::writable, limit);
      chain.first.settle();
      ASSERT_EQ(chain.second.settle(), "");
      Ptr<Config> const last = chain.second.mirror;
      ASSERT_EQ(last->intfConfig("Ethernet1")->defaultDscp(), Qos::Dscp(2));
      chain.second.cut();
      Ptr<Qos::IntfConfig> const atSource = chain.source->intfConfig("Ethernet1");
      atSource->defaultCosIs(Qos::Cos());
      atSource->defaultDscpIs(Qos::Dscp());
      chain.first.settle();

      Ptr<Qos::IntfConfig> const atLast = last->intfConfig("Ethernet1");
      bool answered = false;
      Reaction const observer(atLast, [&] {
        if (!answers || answered || atLast->defaultCos() != Qos::Cos()) return;
        answered = true;
        atLast->trustModeIs(Qos::dscp);
      });
      chain.second.link(Access::writable, limit);
      // The interface's first scalar is applied, and the rest of the walk is under way.
      chain.second.forwardUntil(
          [](Record const& record) { return record.attribute == 260 && !record.creationTag; });
      ASSERT_EQ(answered, answers);
      atSource->defaultDscpIs(7);
      // The last's records reach the middle, and the middle's the source, before the source's
      // change has reached the middle.
      while (chain.second.wire->backward() > 0) {
      }
      while (chain.first.backward() > 0) {
      }
      EXPECT_EQ(chain.settle(), "");

      Ptr<Config> const expected = newConfig();
      Ptr<Qos::IntfConfig> const intf = expected->intfConfigIs("Ethernet1");
      intf->defaultDscpIs(7);
      if (answers) intf->trustModeIs(Qos::dscp);
      EXPECT_EQ(difference(expected, chain.source), "");
      EXPECT_EQ(difference(chain.source, chain.second.source), "");
      EXPECT_EQ(difference(chain.second.source, last), "");
    });
  }
}

}  // namespace
}  // namespace Testing
