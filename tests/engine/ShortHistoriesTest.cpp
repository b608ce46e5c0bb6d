// Every short history of changes at the two ends of a writable link, with the bytes moving in
// between, whole or in part, and with room in the logs or logs that one record fills. Where random
// histories sample, these leave out none of their length.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;

Ptr<Qos::IntfConfig> intf(Qos::Config& c) { return c.intfConfig("Ethernet1"); }
Ptr<Qos::TxQueueConfig> queue(Qos::Config& c, Kiv::U8 id) {
  Ptr<Qos::IntfConfig> const i = intf(c);
  return i ? i->txQueueConfig(queueKey(id)) : nullptr;
}

/// What both ends hold before the history.
void start(Qos::Config& c) {
  Ptr<Qos::IntfConfig> const i = c.intfConfigIs("Ethernet1");
  i->defaultCosIs(3);
  queueIs(*i, 1, 40)->ecnConfigIs(10, 20, Qos::kbytes, 50)->weightIs(4);
  queueIs(*i, 2, 40);
}

/// A change that one end makes, which one process would make in the same way, or a carrying of
/// bytes.
struct Move {
  enum End { none, source, mirror };
  char const* name;
  End end;
  std::function<void(Qos::Config&, int step)> act;
  std::function<void(Wire&)> carry;
};

Move atSource(char const* name, std::function<void(Qos::Config&, int)> act) {
  return {name, Move::source, std::move(act), nullptr};
}
Move atMirror(char const* name, std::function<void(Qos::Config&, int)> act) {
  return {name, Move::mirror, std::move(act), nullptr};
}

std::vector<Move> withCarrying(std::vector<Move> moves) {
  moves.push_back({"forward", Move::none, nullptr, [](Wire& w) { w.forward(); }});
  moves.push_back({"backward", Move::none, nullptr, [](Wire& w) { w.backward(); }});
  moves.push_back({"some forward", Move::none, nullptr, [](Wire& w) { w.forward(30); }});
  moves.push_back({"some backward", Move::none, nullptr, [](Wire& w) { w.backward(30); }});
  return moves;
}

/// Runs every history of `length` moves, on both limits, and reports the first few that end
/// apart. Where `oneProcess` is set, each end's moves touch what the other's leave alone, so the
/// source must end as one process that made all of them.
void checkHistories(std::vector<Move> const& moves, int length, bool oneProcess) {
  std::size_t total = 1;
  for (int i = 0; i < length; ++i) total *= moves.size();
  int failures = 0;
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    for (std::size_t history = 0; history < total && failures < 5; ++history) {
      Ptr<Qos::Config> const source = Qos::configFactory("config");
      Ptr<Qos::Config> const mirror = Qos::configFactory("config");
      Ptr<Qos::Config> const expected = Qos::configFactory("config");
      start(*source);
      start(*expected);
      Wire wire(source, mirror, limit, Access::writable);
      wire.settle();
      std::string told = limit == Wire::smallest ? "full logs:" : "room:";
      std::size_t code = history;
      for (int step = 0; step < length; ++step, code /= moves.size()) {
        Move const& move = moves[code % moves.size()];
        told += std::string(" ") + move.name + ",";
        if (move.end == Move::none) {
          move.carry(wire);
          continue;
        }
        move.act(move.end == Move::source ? *source : *mirror, step);
        move.act(*expected, step);
      }
      std::string const ended = wire.settled();
      std::string const apart = difference(source, mirror);
      std::string const lost = oneProcess ? difference(expected, source) : "";
      if (!ended.empty() || !apart.empty() || !lost.empty()) {
        ++failures;
        ADD_FAILURE() << told << " ended: '" << ended << "' apart: '" << apart << "' lost: '"
                      << lost << "'";
      }
    }
  }
}

void bandwidthIs(Qos::Config& c, int step) {
  if (Ptr<Qos::TxQueueConfig> const q = queue(c, 2)) q->bandwidthIs(10 + step);
}
void queueTwoIs(Qos::Config& c, int step) { queueIs(*intf(c), 2, 30 + step); }
void queueTwoDel(Qos::Config& c, int) { intf(c)->txQueueConfigDel(queueKey(2)); }

TEST(ShortHistories, OfOneQueueEndEqual) {
  checkHistories(
      withCarrying({atSource("S sets", bandwidthIs), atMirror("M sets", bandwidthIs),
                    atSource("S makes", queueTwoIs), atMirror("M makes", queueTwoIs),
                    atSource("S removes", queueTwoDel), atMirror("M removes", queueTwoDel)}),
      4, false);
}

void ecnIs(Qos::Config& c, int step) {
  // Even steps keep the constants that both ends start with, odd ones replace the child.
  queue(c, 1)->ecnConfigIs(step % 2 == 0 ? 10 : 10 + step, 20, Qos::kbytes, 50);
}
void weightIs(Qos::Config& c, int step) {
  if (Ptr<Qos::EcnWredConfig> const ecn = queue(c, 1)->ecnConfig()) ecn->weightIs(20 + step);
}
void ecnDel(Qos::Config& c, int) { queue(c, 1)->ecnConfigDel(); }

TEST(ShortHistories, OfOneSingleChildEndEqual) {
  checkHistories(withCarrying({atSource("S sets", weightIs), atMirror("M sets", weightIs),
                               atSource("S makes", ecnIs), atMirror("M makes", ecnIs),
                               atSource("S removes", ecnDel), atMirror("M removes", ecnDel)}),
                 4, false);
}

// Each end makes, changes and removes only children under keys of its own, amid the other end's
// changes of the same collection: whatever crossed, every creation, removal and change stands.
TEST(ShortHistories, OfOwnKeysAtEachEndLoseNothing) {
  checkHistories(
      withCarrying(
          {atSource("S makes", [](Qos::Config& c, int step) { queueIs(*intf(c), 3 + step, 20); }),
           atMirror("M makes", [](Qos::Config& c, int step) { queueIs(*intf(c), 9 + step, 30); }),
           atSource("S removes 1",
                    [](Qos::Config& c, int) { intf(c)->txQueueConfigDel(queueKey(1)); }),
           atMirror("M removes 2", queueTwoDel),
           atSource("S sets 1",
                    [](Qos::Config& c, int step) {
                      if (Ptr<Qos::TxQueueConfig> const q = queue(c, 1)) q->bandwidthIs(60 + step);
                    }),
           atMirror("M sets 2",
                    [](Qos::Config& c, int step) {
                      if (Ptr<Qos::TxQueueConfig> const q = queue(c, 2)) q->bandwidthIs(70 + step);
                    })}),
      4, true);
}

// One scalar, where the bytes move whole: the source applies each end's changes in the order in
// which they reach it, and both ends end with the last that it applied.
TEST(ShortHistories, OfOneScalarEndWithWhatTheSourceAppliedLast) {
  enum Kind { sourceSets, mirrorSets, forward, backward, kinds };
  constexpr int length = 7;
  int total = 1;
  for (int i = 0; i < length; ++i) total *= kinds;
  int failures = 0;
  for (int history = 0; history < total && failures < 5; ++history) {
    Ptr<Qos::Config> const source = Qos::configFactory("config");
    Ptr<Qos::Config> const mirror = Qos::configFactory("config");
    start(*source);
    Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    wire.settle();
    int expected = 3;
    int mirrorsUnsent = -1;
    std::string told;
    for (int step = 0, code = history; step < length; ++step, code /= kinds) {
      switch (code % kinds) {
        case sourceSets:
          told += " S sets " + std::to_string(step) + ",";
          intf(*source)->defaultCosIs(step);
          expected = step;
          break;
        case mirrorSets:
          told += " M sets " + std::to_string(step) + ",";
          // Setting what it holds is no change.
          if (intf(*mirror)->defaultCos() != Qos::Cos(step)) mirrorsUnsent = step;
          intf(*mirror)->defaultCosIs(step);
          break;
        case forward:
          told += " forward,";
          wire.forward();
          break;
        case backward:
          told += " backward,";
          wire.backward();
          if (mirrorsUnsent >= 0) expected = mirrorsUnsent;
          mirrorsUnsent = -1;
          break;
      }
    }
    // Settling carries the source's bytes first.
    if (mirrorsUnsent >= 0) expected = mirrorsUnsent;
    std::string const ended = wire.settled();
    int const atSource = intf(*source)->defaultCos().value();
    int const atMirror = intf(*mirror)->defaultCos().value();
    if (!ended.empty() || atSource != expected || atMirror != expected) {
      ++failures;
      ADD_FAILURE() << told << " ended: '" << ended << "', expected " << expected << ", source "
                    << atSource << ", mirror " << atMirror;
    }
  }
}

/// One place of a writable mirror's tree, which holds a small number: none stands for a slot
/// cleared or an entry taken away.
struct Place {
  char const* name;
  std::function<void(Qos::Config&, int)> set;
  std::function<int(Qos::Config&)> get;
  /// What the place holds before the history, and the two values that the hosts set.
  int held;
  int first;
  int second;
};

constexpr int none = 0;

Place const places[] = {
    {"a scalar", [](Qos::Config& c, int value) { intf(c)->defaultCosIs(value); },
     [](Qos::Config& c) { return int(intf(c)->defaultCos().value()); }, 3, 1, 2},
    {"a slot",
     [](Qos::Config& c, int value) {
       if (value == none) {
         c.cosToTcMapDel(3);
       } else {
         c.cosToTcMapIs(3, value);
       }
     },
     [](Qos::Config& c) {
       return c.cosToTcMap(3) == Qos::TrafficClass() ? none : int(c.cosToTcMap(3).value());
     },
     3, 1, none},
    {"an entry of a map",
     [](Qos::Config& c, int value) {
       if (value == none) {
         c.hwMonitoredPriDel(5);
       } else {
         c.hwMonitoredPriIs(5, value == 2);
       }
     },
     [](Qos::Config& c) {
       return !c.hwMonitoredPri().contains(5) ? none : c.hwMonitoredPri(5) ? 2 : 1;
     },
     2, 1, none},
};

/// What each end holds of one place, as the rule of crossing changes has it: each record of the
/// place goes with how many of the other end's the writer had received. The mirror drops a record
/// of the source's written before the source had seen the mirror's latest change; the source
/// applies each of the mirror's changes, and answers one that crossed a record of its own, one
/// that the mirror had not received as it wrote its change, with what it then holds.
struct Rule {
  struct Record {
    int value;
    int seen;
  };
  explicit Rule(int held) : atSource(held), atMirror(held) {}
  void sourceSets(int value) {
    if (atSource == value) return;
    atSource = value;
    sourceWrites();
  }
  void mirrorSets(int value) {
    if (atMirror == value) return;
    atMirror = value;
    toSource.push_back({value, mirrorReceived});
    ++mirrorWrote;
  }
  void forward() {
    for (Record const& record : std::exchange(toMirror, {})) {
      ++mirrorReceived;
      if (record.seen >= mirrorWrote) atMirror = record.value;
    }
  }
  void backward() {
    for (Record const& record : std::exchange(toSource, {})) {
      ++sourceReceived;
      atSource = record.value;
      if (sourceWrote > record.seen) sourceWrites();
    }
  }
  void settle() {
    while (!toMirror.empty() || !toSource.empty()) {
      forward();
      backward();
    }
  }
  void sourceWrites() {
    toMirror.push_back({atSource, sourceReceived});
    ++sourceWrote;
  }

  int atSource;
  int atMirror;
  std::vector<Record> toMirror;
  std::vector<Record> toSource;
  int sourceWrote = 0;
  int sourceReceived = 0;
  int mirrorWrote = 0;
  int mirrorReceived = 0;
};

// One place, where the bytes move whole and each host sets one of two values, one of which may be
// what the place held before: a change back to an earlier value stands as any other, and both ends
// end with what the rule of crossing changes gives.
TEST(ShortHistories, OfOnePlaceEndAsTheRuleOfCrossingChangesHasIt) {
  enum Kind {
    sourceSetsFirst,
    sourceSetsSecond,
    mirrorSetsFirst,
    mirrorSetsSecond,
    forward,
    backward,
    kinds
  };
  constexpr int length = 6;
  int total = 1;
  for (int i = 0; i < length; ++i) total *= kinds;
  for (Place const& place : places) {
    int failures = 0;
    for (int history = 0; history < total && failures < 5; ++history) {
      Ptr<Qos::Config> const source = Qos::configFactory("config");
      Ptr<Qos::Config> const mirror = Qos::configFactory("config");
      start(*source);
      place.set(*source, place.held);
      Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
      wire.settle();
      Rule rule(place.held);
      std::string told = place.name;
      told += ":";
      for (int step = 0, code = history; step < length; ++step, code /= kinds) {
        int const kind = code % kinds;
        int const value =
            kind == sourceSetsFirst || kind == mirrorSetsFirst ? place.first : place.second;
        switch (kind) {
          case sourceSetsFirst:
          case sourceSetsSecond:
            told += " S sets " + std::to_string(value) + ",";
            place.set(*source, value);
            rule.sourceSets(value);
            break;
          case mirrorSetsFirst:
          case mirrorSetsSecond:
            told += " M sets " + std::to_string(value) + ",";
            place.set(*mirror, value);
            rule.mirrorSets(value);
            break;
          case forward:
            told += " forward,";
            wire.forward();
            rule.forward();
            break;
          case backward:
            told += " backward,";
            wire.backward();
            rule.backward();
            break;
        }
      }
      // Settling carries the source's bytes first.
      rule.settle();
      std::string const ended = wire.settled();
      int const atSource = place.get(*source);
      int const atMirror = place.get(*mirror);
      if (!ended.empty() || atSource != rule.atSource || atMirror != rule.atMirror) {
        ++failures;
        ADD_FAILURE() << told << " ended: '" << ended << "', expected " << rule.atSource << " and "
                      << rule.atMirror << ", source " << atSource << ", mirror " << atMirror;
      }
    }
  }
}

}  // namespace
}  // namespace Testing
