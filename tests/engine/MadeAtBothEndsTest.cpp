// Children that both ends of a writable link make in one place before either hears of the other's,
// beyond the two ends of one link: a mirror's removal that waits, observers, a source with two
// mirrors, any two ends of a chain and a single child inside the one that both make. Whatever the
// order of delivery, the ends end as one process would after both hosts' changes in some order that
// keeps each host's own.

#include <Qos/Qos.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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

/// There when a sanitizer has replaced the allocator.
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

/// Unlike the size of the process, this is not blurred by a sanitizer's quarantine.
std::size_t heapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  auto const heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

/// A root published on a writable link and its mirror, with the first walk done; a config unless
/// `make` makes another.
template <class Root = Qos::Config>
struct Linked {
  explicit Linked(
      std::size_t limit, Ptr<Root> (*make)() = [] { return Qos::configFactory("config"); })
      : source(make()), mirror(make()), wire(source, mirror, limit, Access::writable) {
    wire.settle();
  }
  Ptr<Root> const source;
  Ptr<Root> const mirror;
  Wire wire;
};

/// A config published on two writable links, and its two mirrors, with both first walks done.
struct TwoMirrors {
  explicit TwoMirrors(std::size_t limit)
      : first(source, a, limit, Access::writable), second(source, b, limit, Access::writable) {
    first.settle();
    second.settle();
  }
  Ptr<Qos::Config> const source = Qos::configFactory("config");
  Ptr<Qos::Config> const a = Qos::configFactory("config");
  Ptr<Qos::Config> const b = Qos::configFactory("config");
  Wire first;
  Wire second;

  /// Settles the two links in turn, the second first if `secondFirst`, until both rest.
  std::string settled(bool secondFirst) {
    std::string amiss;
    for (int round = 0; round < 4 && amiss.empty(); ++round) {
      amiss = (secondFirst ? second : first).settled();
      if (amiss.empty()) amiss = (secondFirst ? first : second).settled();
    }
    return amiss;
  }
};

/// Runs a history in each order of `carry`, with each limit of `eitherLimit`.
void everyOrderAndLimit(std::function<void(int order, std::size_t limit)> const& history) {
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    eitherLimit([&](std::size_t limit) { history(order, limit); });
  }
}

// A mirror whose log is full takes a queue away and makes one under the same key with the same
// constants, then names the new one in a slot. Its other slot still names the queue taken away,
// which has left the tree. The source must end the same: the removal is the mirror's change, and
// the two slots name two queues.
TEST(MirrorsRemovalThatWaits, StandsWhenTheNewChildGoesWithAReference) {
  Qos::TxQueue const key = multicastQueue(5);
  eitherLimit([&](std::size_t limit) {
    Tap<Qos::HwStatus> tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
    Ptr<Qos::HwTxQueue> const old = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
    tap.source->hwTxQueueIs(4, old);
    ASSERT_EQ(tap.settled(), "");
    Ptr<Qos::HwTxQueue const> const oldThere = tap.copy->hwTxQueue(4);
    ASSERT_NE(oldThere, nullptr);
    // With the smallest log, the first change fills it and what follows waits.
    tap.copy->hwInitializedIs(true);
    tap.copy->cliTxQueueToHwTxQueueDel(key);
    Ptr<Qos::HwTxQueue> const made = tap.copy->cliTxQueueToHwTxQueueIs(5, key, 1);
    tap.copy->hwTxQueueIs(16, made);
    EXPECT_EQ(tap.settled(), "");

    EXPECT_EQ(tap.copy->cliTxQueueToHwTxQueue(key), made);
    EXPECT_EQ(tap.copy->hwTxQueue(16), made);
    EXPECT_EQ(tap.copy->hwTxQueue(4), oldThere);
    ASSERT_NE(tap.source->hwTxQueue(16), nullptr);
    EXPECT_EQ(tap.source->hwTxQueue(16), tap.source->cliTxQueueToHwTxQueue(key));
    EXPECT_EQ(tap.source->hwTxQueue(4), old) << "the source's slot lost the queue that it named";
    EXPECT_NE(tap.source->cliTxQueueToHwTxQueue(key), old)
        << "the mirror's removal of the queue is lost at the source";
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

// The same for a single child: a mirror whose log is full takes the config's ECN settings away and
// makes them again with the same constants. That is a new child at the source too, not one that
// both ends made, and the source's old one leaves its tree.
TEST(MirrorsRemovalThatWaits, StandsForASingleChild) {
  eitherLimit([&](std::size_t limit) {
    Tap<Qos::Config> tap(Qos::configFactory("config"), limit, Access::writable);
    Ptr<Qos::EcnWredConfig> const old = tap.source->globalEcnConfigIs(10, 20, Qos::kbytes, 50);
    old->weightIs(5);
    ASSERT_EQ(tap.settled(), "");
    tap.copy->watchdogTimeoutIs(2.5);
    tap.copy->globalEcnConfigDel();
    tap.copy->globalEcnConfigIs(10, 20, Qos::kbytes, 50)->weightIs(3);
    EXPECT_EQ(tap.settled(), "");
    ASSERT_NE(tap.source->globalEcnConfig(), nullptr);
    EXPECT_NE(tap.source->globalEcnConfig(), old)
        << "the mirror's removal of the settings is lost at the source";
    EXPECT_EQ(tap.source->globalEcnConfig()->weight(), 3);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

// A mirror puts new ECN settings in the place of the config's, which both ends know, with other
// constants, and may replace them again, while the source may put settings of its own there
// before it hears of that. Making the settings with the constants that the place holds keeps them;
// with others it replaces them. Each case lists what the orders of the two hosts' calls leave: at
// each end, whether the settings that its host made last, or for the source without a call of its
// own the old ones, stand in its tree.
TEST(MirrorsReplacementOfASingleChild, TakesAwayOnlyTheChildThatTheMirrorKnew) {
  enum { none = 0, sourceOwn = 1, mirrorOwn = 2, both = 3 };
  struct Case {
    char const* what;
    /// The thresholds of the settings that each host makes; 0 for none.
    int sourceMakes;
    std::vector<int> mirrorMakes;
    /// What the orders of the two hosts' calls leave.
    std::vector<int> allowed;
  };
  // The settings that both ends know have the threshold 20.
  Case const cases[] = {
      {"back to the constants that it replaced", 0, {10, 20}, {mirrorOwn}},
      {"each end with the same new constants", 10, {10}, {both}},
      {"twice, the second time with the source's constants", 10, {30, 10}, {mirrorOwn, both}},
      {"back to the old constants while the source replaces them",
       10,
       {30, 20},
       {mirrorOwn, sourceOwn}},
  };
  auto const make = [](Qos::Config& config, int threshold) {
    return config.globalEcnConfigIs(threshold, 100, Qos::bytes, 5);
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    // Beside the three orders of `carry`, all that the mirror writes may reach the source before
    // the source's records reach the mirror.
    for (int order = 0; order < 4; ++order) {
      SCOPED_TRACE(order);
      eitherLimit([&](std::size_t limit) {
        Ptr<Qos::Config> const source = Qos::configFactory("config");
        Ptr<Qos::Config> const mirror = Qos::configFactory("config");
        Ptr<Qos::EcnWredConfig> const old = make(*source, 20);
        Wire wire(source, mirror, limit, Access::writable);
        ASSERT_EQ(wire.settled(), "");
        // With the smallest log, this fills it and what follows waits.
        mirror->watchdogTimeoutIs(2.5);
        Ptr<Qos::EcnWredConfig> theirs;
        for (int threshold : each.mirrorMakes) theirs = make(*mirror, threshold);
        Ptr<Qos::EcnWredConfig> const mine =
            each.sourceMakes ? make(*source, each.sourceMakes) : old;
        if (order < 3) {
          carry(wire, order);
        } else {
          while (wire.backward() > 0) {
          }
        }
        ASSERT_EQ(wire.settled(), "");
        int const held = (source->globalEcnConfig() == mine ? sourceOwn : none) |
                         (mirror->globalEcnConfig() == theirs ? mirrorOwn : none);
        EXPECT_THAT(each.allowed, testing::Contains(held))
            << "a host holds a child out of its tree (source " << (held & sourceOwn) << ", mirror "
            << (held & mirrorOwn) / 2 << ")";
        EXPECT_EQ(difference(source, mirror), "");
      });
    }
  }
}

// The mirror replaces the config's ECN settings, which both ends know and which hold a weight, and
// then makes settings with their constants again: in one process that is a new child, with no
// weight. Meanwhile the source changes another value of the config, and the mirror makes an
// interface first, so that it acknowledges the source's first walk only after that change has gone.
// The source must still take the old settings away when it hears the mirror's removal, and not
// keep them, with their weight, as settings that both ends made.
TEST(MirrorsReplacementOfASingleChild, TakesAwayTheOldChildThoughTheSourceChangedItsParent) {
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    eitherLimit([&](std::size_t limit) {
      Ptr<Qos::Config> const source = Qos::configFactory("config");
      Ptr<Qos::Config> const mirror = Qos::configFactory("config");
      Ptr<Qos::EcnWredConfig> const old = source->globalEcnConfigIs(20, 100, Qos::bytes, 5);
      old->weightIs(17);
      Wire wire(source, mirror, limit, Access::writable);
      ASSERT_EQ(wire.settled(), "");
      source->watchdogNonDisruptivePrioritiesIs(16);
      mirror->intfConfigIs("Ethernet5");
      mirror->globalEcnConfigIs(10, 100, Qos::bytes, 5);
      Ptr<Qos::EcnWredConfig> const theirs = mirror->globalEcnConfigIs(20, 100, Qos::bytes, 5);
      carry(wire, order);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(mirror->globalEcnConfig(), theirs);
      ASSERT_NE(source->globalEcnConfig(), nullptr);
      EXPECT_NE(source->globalEcnConfig(), old) << "the source kept the settings that it had";
      EXPECT_EQ(source->globalEcnConfig()->weight(), 0);
      EXPECT_EQ(mirror->globalEcnConfig()->weight(), 0);
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

/// What each end makes under "Ethernet5" on a link of its own.
Ptr<Qos::IntfConfig> makeMine(Qos::Config& c) {
  Ptr<Qos::IntfConfig> const intf = c.intfConfigIs("Ethernet5");
  intf->defaultCosIs(1);
  queueIs(*intf, 2, 40);
  return intf;
}
Ptr<Qos::IntfConfig> makeFirstMirrors(Qos::Config& c) {
  Ptr<Qos::IntfConfig> const intf = c.intfConfigIs("Ethernet5");
  intf->defaultDscpIs(7);
  queueIs(*intf, 3, 50);
  return intf;
}
Ptr<Qos::IntfConfig> makeSecondMirrors(Qos::Config& c) {
  Ptr<Qos::IntfConfig> const intf = c.intfConfigIs("Ethernet5");
  intf->trustModeIs(Qos::dscp);
  queueIs(*intf, 4, 60);
  return intf;
}
Ptr<Qos::Config> allThree() {
  Ptr<Qos::Config> const expected = Qos::configFactory("config");
  Ptr<Qos::IntfConfig> const intf = expected->intfConfigIs("Ethernet5");
  intf->defaultCosIs(1);
  intf->defaultDscpIs(7);
  intf->trustModeIs(Qos::dscp);
  queueIs(*intf, 2, 40);
  queueIs(*intf, 3, 50);
  queueIs(*intf, 4, 60);
  return expected;
}

// A source with two writable mirrors, and all three make the same interface before any hears of
// another's. Each host goes on with its own, and all hold what each set.
TEST(BothEndsMakeOnTwoLinks, AllThreeHoldWhatEachSet) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    TwoMirrors linked(limit);
    auto& [source, a, b, first, second] = linked;
    Ptr<Qos::IntfConfig> const mine = makeMine(*source);
    Ptr<Qos::IntfConfig> const theirs = makeFirstMirrors(*a);
    Ptr<Qos::IntfConfig> const others = makeSecondMirrors(*b);
    if (order == 2) {
      for (int round = 0; round < 1000; ++round) {
        std::size_t const moved =
            first.forward(24) + second.backward(24) + first.backward(24) + second.forward(24);
        if (moved == 0) break;
      }
    }
    ASSERT_EQ(linked.settled(order == 1), "");
    EXPECT_EQ(source->intfConfig("Ethernet5"), mine);
    EXPECT_EQ(a->intfConfig("Ethernet5"), theirs);
    EXPECT_EQ(b->intfConfig("Ethernet5"), others);
    EXPECT_EQ(difference(allThree(), source), "");
    EXPECT_EQ(difference(source, a), "");
    EXPECT_EQ(difference(source, b), "");
  });
}

// The mirror sets a value of its new child that a new child holds already, after another of its
// own: in one process that setting is a change like any other. No order of the two hosts' changes
// gives the source's value of the one and the mirror's of the other.
TEST(BothEndsMakeOneInterface, NoMixOfTheTwoHostsOrders) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::IntfConfig> const mine = source->intfConfigIs("Ethernet5");
    mine->defaultCosIs(1);
    mine->defaultDscpIs(1);
    Ptr<Qos::IntfConfig> const theirs = mirror->intfConfigIs("Ethernet5");
    theirs->defaultDscpIs(2);
    theirs->defaultCosIs(0);
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(difference(source, mirror), "");
    Ptr<Qos::IntfConfig> const held = source->intfConfig("Ethernet5");
    ASSERT_NE(held, nullptr);
    // The source's changes last: 1 and 1; the mirror's: 0 and 2; the mirror's first: 0 and 1.
    EXPECT_FALSE(held->defaultCos() == 1 && held->defaultDscp() == 2)
        << "cos 1 needs the source's after the mirror's 0, dscp 2 the mirror's after the "
           "source's 1: each host set cos first on its own side";
  });
}

// An observer of the source's interface answers the mirror's value, which reaches it as the kept
// child hears the mirror's records, with changes of its own inside the child. The answer is later
// than all the mirror sent, and stands at both ends.
TEST(BothEndsMakeOneInterface, AnObserversAnswerToTheMirrorsValueStands) {
  eitherLimit([&](std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::IntfConfig> const mine = makeMine(*source);
    bool answered = false;
    Reaction const answer(mine, [&] {
      if (answered || mine->defaultDscp() != 7) return;
      answered = true;
      mine->trustModeIs(Qos::dscp);
      mine->txQueueConfigDel(queueKey(2));
      queueIs(*mine, 6, 30);
    });
    makeFirstMirrors(*mirror);
    trickle(wire);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_TRUE(answered);
    Ptr<Qos::Config> const expected = Qos::configFactory("config");
    Ptr<Qos::IntfConfig> const intf = expected->intfConfigIs("Ethernet5");
    intf->defaultCosIs(1);
    intf->defaultDscpIs(7);
    intf->trustModeIs(Qos::dscp);
    queueIs(*intf, 3, 50);
    queueIs(*intf, 6, 30);
    EXPECT_EQ(difference(expected, source), "");
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// An observer of the source's interface takes it away as soon as it hears the mirror's records of
// it. That is later than the mirror's creation: neither end holds the interface.
TEST(BothEndsMakeOneInterface, AnObserverThatTakesTheKeptChildAway) {
  eitherLimit([&](std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::IntfConfig> const mine = makeMine(*source);
    bool removed = false;
    Reaction const answer(mine, [&] {
      if (removed || !source->intfConfig("Ethernet5")) return;
      removed = true;
      source->intfConfigDel("Ethernet5");
    });
    makeFirstMirrors(*mirror);
    trickle(wire);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_TRUE(removed);
    EXPECT_EQ(source->intfConfig("Ethernet5"), nullptr);
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// Both ends make one queue with another bandwidth. An observer of the source's queue that hears the
// mirror's bandwidth, as the kept queue takes the mirror's arguments, takes the queue away, or puts
// another in its place. That is later than both creations, and stands at both ends.
TEST(BothEndsMakeOneQueue, AnObserverOfAnArgumentThatTakesTheKeptQueueAwayOrReplacesIt) {
  for (bool const replaces : {false, true}) {
    SCOPED_TRACE(replaces ? "replaced" : "taken away");
    everyOrderAndLimit([&](int order, std::size_t limit) {
      Linked<> linked(limit);
      auto& [source, mirror, wire] = linked;
      Ptr<Qos::IntfConfig> const mine = source->intfConfigIs("Ethernet5");
      wire.settle();
      Ptr<Qos::TxQueueConfig> const queue = queueIs(*mine, 2, 40);
      bool answered = false;
      Reaction const answer(queue, [&] {
        if (answered || queue->bandwidth() == 40) return;
        answered = true;
        mine->txQueueConfigDel(queueKey(2));
        if (replaces) queueIs(*mine, 2, 70);
      });
      queueIs(*mirror->intfConfig("Ethernet5"), 2, 30);
      carry(wire, order);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_TRUE(answered);
      Ptr<Qos::Config> const expected = Qos::configFactory("config");
      Ptr<Qos::IntfConfig> const intf = expected->intfConfigIs("Ethernet5");
      if (replaces) queueIs(*intf, 2, 70);
      EXPECT_EQ(difference(expected, source), "");
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

// The mirror takes away an interface that it knows from the source, and an observer of its config
// that hears of that makes the interface again at once, with a value of its own. That is a
// replacement, whichever hears first: the source must not keep what the old interface held.
TEST(MirrorsObserverRemakesWhatTheMirrorTookAway, ReachesTheSourceAsAReplacement) {
  for (bool const observerFirst : {true, false}) {
    SCOPED_TRACE(observerFirst ? "the observer hears first" : "the log hears first");
    eitherLimit([&](std::size_t limit) {
      Ptr<Qos::Config> const source = Qos::configFactory("config");
      Ptr<Qos::Config> const mirror = Qos::configFactory("config");
      bool armed = false;
      bool remade = false;
      auto const remake = [&] {
        if (!armed || remade || mirror->intfConfig("Ethernet5")) return;
        remade = true;
        mirror->intfConfigIs("Ethernet5")->defaultDscpIs(7);
      };
      std::unique_ptr<Reaction> early;
      std::unique_ptr<Reaction> late;
      if (observerFirst) early = std::make_unique<Reaction>(mirror, remake);
      Wire wire(source, mirror, limit, Access::writable);
      if (!observerFirst) late = std::make_unique<Reaction>(mirror, remake);
      wire.settle();
      makeMine(*source);
      ASSERT_EQ(wire.settled(), "");
      ASSERT_NE(mirror->intfConfig("Ethernet5"), nullptr);
      armed = true;
      mirror->intfConfigDel("Ethernet5");
      ASSERT_TRUE(remade);
      ASSERT_EQ(wire.settled(), "");
      Ptr<Qos::Config> const expected = Qos::configFactory("config");
      expected->intfConfigIs("Ethernet5")->defaultDscpIs(7);
      EXPECT_EQ(difference(expected, mirror), "");
      EXPECT_EQ(difference(expected, source), "");
    });
  }
}

/// Whether `held` is one of `allowed`; otherwise what sets it apart from each.
std::string oneOf(Ptr<Qos::Config> const& held, std::vector<Ptr<Qos::Config>> const& allowed) {
  std::string apart;
  for (Ptr<Qos::Config> const& each : allowed) {
    std::string const found = difference(each, held);
    if (found.empty()) return "";
    apart += "[" + found + "] ";
  }
  return apart;
}

// The mirror makes the interface, takes it away and makes it again, before it hears of the
// source's. Either the mirror's changes come last, and its new interface holds only what it set, or
// the source's do, and the interface holds what both set.
TEST(BothEndsMakeOneInterface, WhileTheMirrorTakesItsOwnAwayAndMakesItAgain) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    makeMine(*source);
    makeFirstMirrors(*mirror)->trustModeIs(Qos::dscp);
    mirror->intfConfigDel("Ethernet5");
    makeFirstMirrors(*mirror);
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    Ptr<Qos::Config> const mirrorsLast = Qos::configFactory("config");
    makeFirstMirrors(*mirrorsLast);
    Ptr<Qos::Config> const sourcesLast = Qos::configFactory("config");
    makeMine(*sourcesLast);
    makeFirstMirrors(*sourcesLast)->defaultCosIs(1);
    EXPECT_EQ(oneOf(source, {mirrorsLast, sourcesLast}), "");
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// The mirror makes a child and takes it away; then it hears of the source's child in the same
// place, which the source made before it heard of either, and makes the child again. In every order
// of the two hosts' calls the mirror's last creation comes after its removal, so a child stands
// there at both ends, and at the mirror it is the one that its host got back.
TEST(BothEndsMakeOneChild, TheMirrorsCreationAfterItsOwnRemovalStands) {
  using Kiv::Entity;
  struct Case {
    char const* what;
    Ptr<Entity> (*make)(Qos::Config&);
    void (*remove)(Qos::Config&);
    Ptr<Entity> (*find)(Qos::Config&);
  };
  Case const cases[] = {
      {"an interface, under its key",
       [](Qos::Config& c) -> Ptr<Entity> { return c.intfConfigIs("Ethernet5"); },
       [](Qos::Config& c) { c.intfConfigDel("Ethernet5"); },
       [](Qos::Config& c) -> Ptr<Entity> { return c.intfConfig("Ethernet5"); }},
      {"the ECN settings, a single child",
       [](Qos::Config& c) -> Ptr<Entity> { return c.globalEcnConfigIs(10, 100, Qos::bytes, 5); },
       [](Qos::Config& c) { c.globalEcnConfigDel(); },
       [](Qos::Config& c) -> Ptr<Entity> { return c.globalEcnConfig(); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    everyOrderAndLimit([&](int order, std::size_t limit) {
      Linked<> linked(limit);
      auto& [source, mirror, wire] = linked;
      each.make(*source);
      each.make(*mirror);
      each.remove(*mirror);
      wire.forward();
      Ptr<Entity> const mirrorsLast = each.make(*mirror);
      carry(wire, order);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(each.find(*mirror), mirrorsLast) << "the mirror's last creation is lost";
      EXPECT_NE(each.find(*source), nullptr);
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

// The same where the mirror has taken away more interfaces, in records that the source has not
// seen, than any short list would hold, the first of them first.
TEST(BothEndsMakeOneChild, TheMirrorsCreationAfterManyRemovalsStands) {
  constexpr int count = 1100;
  auto const name = [](int port) { return Kiv::format("Ethernet%d", port); };
  Linked<> linked(Wire::all);
  auto& [source, mirror, wire] = linked;
  for (int port = 0; port < count; ++port) source->intfConfigIs(name(port).c_str());
  wire.settle();
  for (int port = 0; port < count; ++port) mirror->intfConfigDel(name(port).c_str());
  source->intfConfigDel("Ethernet0");
  source->intfConfigIs("Ethernet0");
  wire.forward();
  Ptr<Qos::IntfConfig> const mirrorsLast = mirror->intfConfigIs("Ethernet0");
  ASSERT_EQ(wire.settled(), "");
  EXPECT_EQ(mirror->intfConfig("Ethernet0"), mirrorsLast) << "the mirror's last creation is lost";
  EXPECT_EQ(difference(source, mirror), "");
}

// Until the source tells what it has read, a mirror that changes the tree keeps a note of what it
// has taken away. A source that writes nothing of its own still tells it, once it has read many of
// its records; a mirror, which keeps no such notes of the source's, reads a whole tree and stays
// silent.
TEST(BothEndsMakeOneChild, ASourceThatWritesNothingTellsTheMirrorWhatItHasRead) {
  auto const seenRecord = [](std::size_t records) {
    return Record{Kiv::EntityId::control().value(), Kiv::RuntimeId::seen, Body{}.u64(records)};
  };
  Linked<> linked(Wire::all);
  auto& [source, mirror, wire] = linked;
  for (int port = 0; port < 600; ++port) mirror->intfConfigIs(Kiv::format("Ethernet%d", port));
  std::size_t const written = decodeRecords(wire.far.output()).size();
  wire.backward();
  EXPECT_THAT(decodeRecords(wire.near.output()), testing::ElementsAre(seenRecord(written)));
  ASSERT_EQ(wire.settled(), "");

  for (Access const access : {Access::readOnly, Access::writable}) {
    auto const big = Qos::configFactory("config");
    for (int port = 0; port < 600; ++port) big->intfConfigIs(Kiv::format("Ethernet%d", port));
    auto const copy = Qos::configFactory("config");
    Wire walked(big, copy, Wire::all, access);
    walked.forward();
    EXPECT_EQ(walked.far.output(), "") << "the mirror answers a tree that it has read";
  }
}

// A writable mirror whose host writes nothing, while the source makes and takes away interfaces for
// as long as it runs. The mirror keeps notes for crossings until the source has seen them, and its
// memory levels off all the same: a note kept for each interface that has left would be more than
// the bound, by several times.
TEST(BothEndsMakeOneChild, AMirrorThatWritesNothingKeepsItsMemoryLevelWhileTheSourceChurns) {
  Linked<> linked(Wire::all);
  auto& [source, mirror, wire] = linked;
  auto const churn = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (int port = 0; port < 1000; ++port) source->intfConfigIs(Kiv::format("Ethernet%d", port));
      ASSERT_EQ(wire.settled(), "");
      for (int port = 0; port < 1000; ++port)
        source->intfConfigDel(Kiv::format("Ethernet%d", port));
      ASSERT_EQ(wire.settled(), "");
    }
  };
  churn(4);
  std::size_t const level = heapInUse();
  churn(40);
  EXPECT_LT(heapInUse(), level + 400'000);
  EXPECT_EQ(difference(source, mirror), "");
}

// Both ends make one interface, and the source takes it away. Once the mirror has written since it
// heard of that, neither end keeps an adapter of it on the link, nor the source the interface.
TEST(BothEndsMakeOneChild, NeitherEndKeepsItOnceTheSourceHasTakenItAway) {
  Linked<> linked(Wire::all);
  auto& [source, mirror, wire] = linked;
  std::size_t const sources = wire.near.demuxer().reactorCount();
  std::size_t const mirrors = wire.far.demuxer().reactorCount();
  Ptr<Qos::IntfConfig> mine = source->intfConfigIs("Ethernet5");
  mirror->intfConfigIs("Ethernet5");
  ASSERT_EQ(wire.settled(), "");
  Reaction const kept(mine);
  mine = nullptr;
  source->intfConfigDel("Ethernet5");
  ASSERT_EQ(wire.settled(), "");
  mirror->intfConfigIs("Ethernet6");
  ASSERT_EQ(wire.settled(), "");
  EXPECT_EQ(kept.rawNotifier(), nullptr) << "the source still keeps the interface";
  EXPECT_EQ(wire.near.demuxer().reactorCount(), sources + 1);
  EXPECT_EQ(wire.far.demuxer().reactorCount(), mirrors + 1);
  EXPECT_EQ(difference(source, mirror), "");
}

// Both ends make the interface with the same queue in it, and the mirror takes its queue away
// before it hears of the source's. Either the queue is gone, or it holds what the source set.
TEST(BothEndsMakeOneInterface, WhileTheMirrorTakesAwayItsOwnQueue) {
  Qos::EcnDelayThreshold const delay(Qos::ecnDelayThresholdNs, Qos::EcnDelayThresholdValue(500));
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    queueIs(*source->intfConfigIs("Ethernet5"), 2, 40)->ecnDelayThresholdIs(delay);
    Ptr<Qos::IntfConfig> const theirs = mirror->intfConfigIs("Ethernet5");
    queueIs(*theirs, 2, 40)->delayEcnEnabledIs(true);
    theirs->txQueueConfigDel(queueKey(2));
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    Ptr<Qos::Config> const gone = Qos::configFactory("config");
    gone->intfConfigIs("Ethernet5");
    Ptr<Qos::Config> const kept = Qos::configFactory("config");
    queueIs(*kept->intfConfigIs("Ethernet5"), 2, 40)->ecnDelayThresholdIs(delay);
    EXPECT_EQ(oneOf(source, {gone, kept}), "");
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// Two writable mirrors of one source make the same interface, which the source does not hold.
// Each mirror's host goes on with its own, and all three hold what both set.
TEST(BothEndsMakeOnTwoLinks, TwoMirrorsMakeWhatTheSourceLacks) {
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    eitherLimit([&](std::size_t limit) {
      TwoMirrors linked(limit);
      auto& [source, a, b, first, second] = linked;
      Ptr<Qos::IntfConfig> const theirs = makeFirstMirrors(*a);
      Ptr<Qos::IntfConfig> const others = makeSecondMirrors(*b);
      ASSERT_EQ(linked.settled(order == 1), "");
      EXPECT_EQ(a->intfConfig("Ethernet5"), theirs);
      EXPECT_EQ(b->intfConfig("Ethernet5"), others);
      Ptr<Qos::Config> const expected = Qos::configFactory("config");
      makeFirstMirrors(*expected);
      makeSecondMirrors(*expected);
      EXPECT_EQ(difference(expected, source), "");
      EXPECT_EQ(difference(source, a), "");
      EXPECT_EQ(difference(source, b), "");
    });
  }
}

// Any two ends of a chain of writable links make the same interface at once. Each host goes on
// with its own, what it sets there later reaches every end, and all three hold what each set.
TEST(BothEndsMakeAcrossAChain, AnyTwoEndsKeepTheirOwn) {
  struct Pair {
    char const* name;
    int mine;
    int theirs;
  };
  for (Pair const pair :
       {Pair{"the first and the middle", 0, 1}, Pair{"the first and the last", 0, 2},
        Pair{"the middle and the last", 1, 2}}) {
    SCOPED_TRACE(pair.name);
    eitherLimit([&](std::size_t limit) {
      ChainOf<Qos::Config> chain([] { return Qos::configFactory("config"); }, Access::writable,
                                 limit, Access::writable, limit);
      Ptr<Qos::Config> const ends[] = {chain.source, chain.middle, chain.last};
      Ptr<Qos::IntfConfig> const mine = makeMine(*ends[pair.mine]);
      Ptr<Qos::IntfConfig> const theirs = makeFirstMirrors(*ends[pair.theirs]);
      ASSERT_EQ(chain.settle(), "");
      EXPECT_EQ(ends[pair.mine]->intfConfig("Ethernet5"), mine)
          << "a host holds a child that has left its tree";
      EXPECT_EQ(ends[pair.theirs]->intfConfig("Ethernet5"), theirs)
          << "a host holds a child that has left its tree";
      mine->trustModeIs(Qos::dscp);
      queueIs(*theirs, 4, 60);
      EXPECT_EQ(chain.settle(), "");
      Ptr<Qos::Config> const expected = Qos::configFactory("config");
      Ptr<Qos::IntfConfig> const intf = makeMine(*expected);
      intf->defaultDscpIs(7);
      queueIs(*intf, 3, 50);
      intf->trustModeIs(Qos::dscp);
      queueIs(*intf, 4, 60);
      EXPECT_EQ(chain.lacks(expected), "");
    });
  }
}

// Both ends make the interface, each with a port of one name inside it. Whichever end's changes
// come last, both ends hold one interface with the port, and the source's value of the interface.
TEST(BothEndsMakeOneInterface, WithASingleChildInsideThatBothMake) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::IntfConfig> const mine = makeMine(*source);
    Ptr<Pfc::PortConfig> const port = mine->pfcPortConfigIs("p", false);
    mirror->intfConfigIs("Ethernet5")->pfcPortConfigIs("p", true);
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(source->intfConfig("Ethernet5"), mine);
    ASSERT_NE(mine->pfcPortConfig(), nullptr);
    EXPECT_EQ(std::string(mine->pfcPortConfig()->name().view()), "p");
    EXPECT_EQ(mine->defaultCos(), 1);
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// Both ends make one slice's programming status of a feature, and the source sets its version,
// a double, and its outcome. The mirror's new child holds the default of each, which is how it was
// made and no change of its host's: whatever the order, both values stand.
TEST(BothEndsMakeOneChild, ADoubleThatTheSourceSetsStands) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<Qos::SliceHwStatus> linked(limit, [] { return Qos::sliceHwStatusFactory("slice"); });
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::HwProgrammingVersionAndStatus> const mine =
        source->hwProgrammingVersionAndStatusIs(Qos::ecn);
    mine->versionIs(2.5);
    mine->hwProgrammingStatusIs(Qos::hwPrgmFail);
    mirror->hwProgrammingVersionAndStatusIs(Qos::ecn);
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    ASSERT_EQ(source->hwProgrammingVersionAndStatus(Qos::ecn), mine);
    EXPECT_EQ(mine->hwProgrammingStatus(), Qos::hwPrgmFail);
    EXPECT_EQ(mine->version(), 2.5) << "the source's own value is lost";
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// Each end makes the same queue and names it in a slot of its own before it hears of the other's.
// In one process both slots name the one queue, in either order, and each host's queue stays.
TEST(ReferenceToAChildThatBothEndsMake, BothSlotsNameTheKeptQueue) {
  Qos::TxQueue const key = multicastQueue(5);
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<Qos::HwStatus> linked(limit, [] { return Qos::hwStatusFactory("hardware"); });
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::HwTxQueue> const mine = source->cliTxQueueToHwTxQueueIs(5, key, 1);
    source->hwTxQueueIs(4, mine);
    Ptr<Qos::HwTxQueue> const theirs = mirror->cliTxQueueToHwTxQueueIs(5, key, 1);
    mirror->hwTxQueueIs(16, theirs);
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(source->cliTxQueueToHwTxQueue(key), mine);
    EXPECT_EQ(source->hwTxQueue(4), mine) << "the source host's reference is lost";
    EXPECT_EQ(source->hwTxQueue(16), mine);
    EXPECT_EQ(mirror->cliTxQueueToHwTxQueue(key), theirs);
    EXPECT_EQ(mirror->hwTxQueue(4), theirs);
    EXPECT_EQ(mirror->hwTxQueue(16), theirs);
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// The mirror makes a queue; before the source hears of it, the source makes the same queue, names
// it in a slot and takes it away again. The mirror gives way to the source's queue, which it never
// holds. In one process the slot keeps a queue that no parent holds, whichever came first.
TEST(ReferenceToAChildThatBothEndsMake, NamedAndTakenAwayByTheSourceItStaysInTheSlot) {
  Qos::TxQueue const key = multicastQueue(5);
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
    Ptr<Qos::HwTxQueue> const theirs = tap.copy->cliTxQueueToHwTxQueueIs(5, key, 1);
    Ptr<Qos::HwTxQueue> const mine = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
    tap.source->hwTxQueueIs(0, mine);
    tap.source->cliTxQueueToHwTxQueueDel(key);
    carry(tap, order);
    ASSERT_EQ(tap.settled(), "");
    // Either the mirror's queue came first, and the source kept it as its own and took it away,
    // or it came after, and stands.
    Ptr<Qos::HwTxQueue const> const standing = tap.copy->cliTxQueueToHwTxQueue(key);
    if (standing) {
      EXPECT_EQ(standing, theirs);
    }
    for (auto const& end : {tap.source, tap.copy}) {
      SCOPED_TRACE(end == tap.source ? "source" : "mirror");
      Ptr<Qos::HwTxQueue const> const kept = end->hwTxQueue(0);
      ASSERT_NE(kept, nullptr) << "the slot is empty";
      EXPECT_EQ(kept->parent(), nullptr);
      EXPECT_EQ(kept->txQueue(), key);
      EXPECT_NE(end->cliTxQueueToHwTxQueue(key), kept);
    }
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  });
}

// The same, where the mirror's queue waits to be written, for its end may take no more entities,
// until the mirror has heard all that the source did. The mirror's record then crosses nothing
// that the source wrote, yet the mirror gave way to the source's queue, never held it, and waits
// for the slot to come again. In one process the mirror's queue comes last and stands, and the
// slot keeps the queue that no parent holds. So it does where, after the queue, both ends make well
// over a thousand shaping rates whose creations wait at the mirror too: the mirror gives way to
// each of the source's, and still waits for the slot, however many it gave way to since the queue.
TEST(ReferenceToAChildThatBothEndsMake, TakenAwayWhileTheMirrorsQueueWaitsItStaysInTheSlot) {
  for (int const rates : {0, 1100}) {
    SCOPED_TRACE(std::to_string(rates) + " shaping rates after the queue");
    Qos::TxQueue const key = multicastQueue(5);
    Tap tap(Qos::hwStatusFactory("hardware"), Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    Kiv::NboAttrLog::Demuxer& mirrors = tap.far.demuxer();
    mirrors.entityLimitIs(mirrors.reactorCount());
    auto const makeRates = [rates](Qos::HwStatus& end) {
      for (int each = 0; each < rates; ++each) {
        end.hwShapeRatesIs("Ethernet" + std::to_string(each));
      }
    };
    Ptr<Qos::HwTxQueue> const theirs = tap.copy->cliTxQueueToHwTxQueueIs(5, key, 2);
    makeRates(*tap.copy);
    Ptr<Qos::HwTxQueue> const mine = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
    makeRates(*tap.source);
    tap.source->hwTxQueueIs(8, mine);
    tap.source->cliTxQueueToHwTxQueueDel(key);
    ASSERT_EQ(tap.far.output(), "") << "the mirror's creations have not waited";
    while (tap.forward() > 0) {
    }
    mirrors.entityLimitIs(Wire::all);
    ASSERT_EQ(tap.settled(), "");
    EXPECT_EQ(tap.copy->cliTxQueueToHwTxQueue(key), theirs);
    ASSERT_NE(tap.source->cliTxQueueToHwTxQueue(key), nullptr);
    EXPECT_EQ(tap.source->cliTxQueueToHwTxQueue(key)->schGroupId(), 2);
    EXPECT_EQ(tap.source->hwTxQueue(8), mine);
    Ptr<Qos::HwTxQueue const> const kept = tap.copy->hwTxQueue(8);
    ASSERT_NE(kept, nullptr) << "the mirror's slot is empty";
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->txQueue(), key);
    EXPECT_EQ(kept->schGroupId(), 1);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// The mirror's queue waits, the source makes the same queue and names it in a slot, and the mirror
// takes its queue away before it was ever written. In one process the slot names the source's
// queue, which stands or which the mirror's removal took out of its collection. Once the source
// has heard of the removal, the mirror no longer waits for the slot to come again.
TEST(ReferenceToAChildThatBothEndsMake,
     TakenAwayByTheMirrorUnwrittenItGivesWayUntilTheSourceHears) {
  Qos::TxQueue const key = multicastQueue(5);
  Tap tap(Qos::hwStatusFactory("hardware"), Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
  Kiv::NboAttrLog::Demuxer& mirrors = tap.far.demuxer();
  mirrors.entityLimitIs(mirrors.reactorCount());
  tap.copy->cliTxQueueToHwTxQueueIs(5, key, 2);
  Ptr<Qos::HwTxQueue> const mine = tap.source->cliTxQueueToHwTxQueueIs(5, key, 1);
  tap.source->hwTxQueueIs(8, mine);
  Kiv::EntityId const peers = Kiv::EntityId(tap.idOf(mine)).turned();
  while (tap.forward() > 0) {
  }
  ASSERT_TRUE(mirrors.gaveWayTo(peers)) << "the mirror has not given way";
  tap.copy->cliTxQueueToHwTxQueueDel(key);
  mirrors.entityLimitIs(Wire::all);
  ASSERT_EQ(tap.settled(), "");
  EXPECT_FALSE(mirrors.gaveWayTo(peers)) << "the mirror still gives way after the source heard";
  for (auto const& end : {tap.source, tap.copy}) {
    SCOPED_TRACE(end == tap.source ? "source" : "mirror");
    Ptr<Qos::HwTxQueue const> const named = end->hwTxQueue(8);
    ASSERT_NE(named, nullptr) << "the slot is empty";
    EXPECT_EQ(named->txQueue(), key);
    EXPECT_EQ(named->schGroupId(), 1);
    Ptr<Qos::HwTxQueue const> const standing = end->cliTxQueueToHwTxQueue(key);
    if (standing) {
      EXPECT_EQ(standing, named);
    } else {
      EXPECT_EQ(named->parent(), nullptr);
    }
  }
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// As above, but the mirror takes away the interface that holds its waiting queue, so that the
// queue's own place is never written again. Once the source has heard of the removal, which takes
// its queue away too, the mirror no longer gives way to that queue, however many such rounds the
// link sees.
TEST(ReferenceToAChildThatBothEndsMake,
     ItsParentTakenAwayByTheMirrorItGivesWayUntilTheSourceHears) {
  Tap tap(Qos::configFactory("config"), Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
  Kiv::NboAttrLog::Demuxer& mirrors = tap.far.demuxer();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tap.source->intfConfigIs("Ethernet1");
    ASSERT_EQ(tap.settled(), "");
    mirrors.entityLimitIs(mirrors.reactorCount());
    addQueue(*tap.copy->intfConfig("Ethernet1"), 5);
    Ptr<Qos::TxQueueConfig> const theirs = addQueue(*tap.source->intfConfig("Ethernet1"), 5);
    Kiv::EntityId const peers = Kiv::EntityId(tap.idOf(theirs)).turned();
    ASSERT_EQ(tap.far.output(), "") << "the mirror's queue has not waited";
    while (tap.forward() > 0) {
    }
    ASSERT_TRUE(mirrors.gaveWayTo(peers)) << "the mirror has not given way";
    tap.copy->intfConfigDel("Ethernet1");
    mirrors.entityLimitIs(Wire::all);
    ASSERT_EQ(tap.settled(), "");
    EXPECT_EQ(tap.source->intfConfig("Ethernet1"), nullptr);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    // Each end writes again, the source after it has heard all of the mirror's, which tells the
    // mirror so.
    tap.copy->intfConfigIs("Ethernet8")->defaultCosIs(round + 1);
    ASSERT_EQ(tap.settled(), "");
    tap.source->intfConfig("Ethernet8")->defaultDscpIs(round + 1);
    ASSERT_EQ(tap.settled(), "");
    EXPECT_FALSE(mirrors.gaveWayTo(peers)) << "the mirror still gives way after the source heard";
  }
}

// Both ends make a single child with the same constants. In one process, making it again keeps
// it; so the source's host goes on with its own, which takes the mirror's weight, and what it sets
// there later reaches the mirror.
TEST(BothEndsMakeASingleChild, TheSourceKeepsItsOwn) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<> linked(limit);
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::EcnWredConfig> const mine = source->globalEcnConfigIs(10, 20, Qos::kbytes, 50);
    source->watchdogTimeoutIs(2.5);
    Ptr<Qos::EcnWredConfig> const theirs = mirror->globalEcnConfigIs(10, 20, Qos::kbytes, 50);
    theirs->weightIs(3);
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(source->globalEcnConfig(), mine) << "the source's host holds a child out of its tree";
    EXPECT_EQ(mirror->globalEcnConfig(), theirs);
    EXPECT_EQ(mine->weight(), 3);
    EXPECT_EQ(mirror->watchdogTimeout(), 2.5);
    mine->weightIs(4);
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(theirs->weight(), 4) << "the source host's later change is lost";
    EXPECT_EQ(difference(source, mirror), "");
  });
}

/// Carries `from`'s output, a record at a time, up to the end of the first that `isLast` accepts.
void carryThrough(Kiv::Endpoint& from, Kiv::Endpoint& to,
                  std::function<bool(Record const&)> const& isLast) {
  for (;;) {
    std::size_t const size = firstRecordSize(from.output());
    if (size == 0) return;
    Records const one = decodeRecords(from.output().substr(0, size));
    Wire::carry(from, to, size);
    if (!one.empty() && isLast(one.front())) return;
  }
}

/// A writable link of a profile slot whose mirror has answered the source's replacement of its
/// profile "silver" by "gold" with changes of the slot of its own, which wait: the record's "gold"
/// then stands in the mirror's slot, under the source's id. The source has then taken that profile
/// away, and the test goes on before either end hears of the other.
struct ProfileReplacedAtTheSource {
  ProfileReplacedAtTheSource() {
    source->qosProfileIs("silver");
    wire.settle();
    answer.emplace(mirror->qosProfile(), [this] {
      if (std::exchange(answered, true)) return;
      mirror->qosProfileIs("bronze");
      mirror->qosProfileDel();
    });
    source->qosProfileIs("gold");
    wire.forward();
    source->qosProfileDel();
  }
  /// The source hears the mirror's records up to the creation of its profile, which `isProfile`
  /// accepts, and sends its own again before it hears the rest; then the two settle.
  std::string crossAndSettle(std::function<bool(Record const&)> const& isProfile) {
    wire.forward();
    carryThrough(wire.far, wire.near, isProfile);
    (void)wire.near.output();
    wire.backward();
    wire.forward();
    return wire.settled();
  }

  /// The mirror's creation of its profile "gold", which it sends again by the source's id.
  static bool createsGold(Record const& record) {
    return record.creationTag == Kiv::NboAttrLog::MsgHeader::createsChild &&
           record.body.bytes.find("gold") != std::string::npos;
  }

  Ptr<Qos::QosProfileConfig> const source = Qos::qosProfileConfigFactory("slot");
  Ptr<Qos::QosProfileConfig> const mirror = Qos::qosProfileConfigFactory("slot");
  Wire wire{source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable};
  bool answered = false;
  std::optional<Reaction> answer;
};

// The mirror then sends the profile again, with its state, by the source's id, while the source
// has made a new profile of the same name and kept its own under that id. The mirror's binding
// inside, which it made before it heard of the replacement, goes only as that state. Both ends must
// end with one binding, the same.
TEST(BothEndsMakeASingleChild, WhileTheMirrorSendsItAgainUnderTheSourcesOldId) {
  ProfileReplacedAtTheSource link;
  auto const& [source, mirror] = std::tie(link.source, link.mirror);
  ASSERT_TRUE(link.answered);
  ASSERT_NE(mirror->qosProfile(), nullptr);
  source->qosProfileIs("gold")->servicePolicyConfigIs(
      Qos::ServicePolicyKey(Qos::mapQos, Qos::input, "voice"));
  mirror->qosProfile()->servicePolicyConfigIs(
      Qos::ServicePolicyKey(Qos::mapQos, Qos::input, "video"));
  ASSERT_EQ(link.crossAndSettle([](Record const& each) {
    return each.attribute == 258 && each.creationTag == Kiv::NboAttrLog::MsgHeader::createsChild;
  }),
            "");
  for (auto const& end : {source, mirror}) {
    ASSERT_NE(end->qosProfile(), nullptr);
    EXPECT_NE(end->qosProfile()->servicePolicyConfig(), nullptr) << "neither host's binding stands";
  }
  EXPECT_EQ(difference(source, mirror), "");
}

// The same, with a queue that the mirror makes inside, under a key: the source's new profile holds
// none. The source drops the mirror's queue, which goes only as that state, after it has sent its
// own profile again; the mirror, whose queue that walk crossed, must then hear that the source
// holds none under the key. Both ends must end without it.
TEST(BothEndsMakeASingleChild, WhileTheMirrorSendsAQueueInsideUnderTheSourcesOldId) {
  ProfileReplacedAtTheSource link;
  auto const& [source, mirror] = std::tie(link.source, link.mirror);
  ASSERT_TRUE(link.answered);
  ASSERT_NE(mirror->qosProfile(), nullptr);
  Ptr<Qos::QosProfile> const gold = source->qosProfileIs("gold");
  mirror->qosProfile()->txQueueConfigIs(multicastQueue(2), Qos::priorityStrict, 40, {}, {});
  ASSERT_EQ(link.crossAndSettle(ProfileReplacedAtTheSource::createsGold), "");
  EXPECT_EQ(source->qosProfile(), gold);
  ASSERT_NE(mirror->qosProfile(), nullptr);
  EXPECT_EQ(mirror->qosProfile()->txQueueConfig(multicastQueue(2)), nullptr)
      << "the mirror keeps a queue that the source never took";
  EXPECT_EQ(difference(source, mirror), "");
}

// The same, where the source's new profile holds a queue of its own under that key, made with
// other arguments than the mirror's. The mirror's queue goes only as state, and the source's queue
// stands at both ends as the source made it.
TEST(BothEndsMakeASingleChild, WhileTheMirrorSendsAQueueInsideWhereTheSourceHasItsOwn) {
  struct Case {
    char const* what;
    Qos::TxQueuePriority priority;
    Qos::Percent bandwidth;
  };
  Case const cases[] = {{"another bandwidth", Qos::priorityStrict, 70},
                        {"another priority", Qos::priorityRoundRobin, 40},
                        {"the same arguments", Qos::priorityStrict, 40}};
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    ProfileReplacedAtTheSource link;
    auto const& [source, mirror] = std::tie(link.source, link.mirror);
    ASSERT_TRUE(link.answered);
    Ptr<Qos::QosProfile> const gold = source->qosProfileIs("gold");
    Ptr<Qos::TxQueueConfig> const sources =
        gold->txQueueConfigIs(multicastQueue(2), each.priority, each.bandwidth, {}, {});
    mirror->qosProfile()->txQueueConfigIs(multicastQueue(2), Qos::priorityStrict, 40, {}, {});
    ASSERT_EQ(link.crossAndSettle(ProfileReplacedAtTheSource::createsGold), "");
    EXPECT_EQ(source->qosProfile(), gold);
    EXPECT_EQ(gold->txQueueConfig(multicastQueue(2)), sources);
    ASSERT_NE(mirror->qosProfile(), nullptr);
    Ptr<Qos::TxQueueConfig const> const kept =
        mirror->qosProfile()->txQueueConfig(multicastQueue(2));
    ASSERT_NE(kept, nullptr) << "the source's queue is lost at the mirror";
    EXPECT_EQ(kept->priority(), each.priority);
    EXPECT_EQ(kept->bandwidth(), each.bandwidth);
    EXPECT_EQ(difference(source, mirror), "");
  }
}

// Both ends make the profile slot "gold", and the source alone puts a profile in it with a value
// of its own. What the mirror then sends of the profile, as it holds it, is older than that value,
// which the source has yet to send, and gives way to it.
TEST(BothEndsMakeOneChild, WhatOnlyTheSourcePutsInsideStands) {
  everyOrderAndLimit([&](int order, std::size_t limit) {
    Linked<Qos::QosProfileConfigDir> linked(
        limit, [] { return Qos::qosProfileConfigDirFactory("profiles"); });
    auto& [source, mirror, wire] = linked;
    Ptr<Qos::QosProfile> const profile = source->configIs("gold")->qosProfileIs("gold");
    profile->defaultCosIs(3);
    mirror->configIs("gold");
    carry(wire, order);
    ASSERT_EQ(wire.settled(), "");
    ASSERT_EQ(source->config("gold")->qosProfile(), profile);
    EXPECT_EQ(profile->defaultCos(), 3) << "the source's own value of its profile is lost";
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// Both ends make a class map's match statement, the mirror first: the source has heard of the
// mirror's when its host makes it, and keeps it, while the mirror still has to send what the
// statement holds. The source puts a VLAN operand in it and takes it away again, its host holding
// on to the operand or not. What the mirror sends of the operand's place is older than the
// removal: in one process the statement ends with no operand.
TEST(BothEndsMakeOneChild, ASingleChildThatTheSourceTakesAwayStaysAway) {
  for (bool const heldByHost : {true, false}) {
    SCOPED_TRACE(heldByHost ? "the host holds the operand" : "the host lets the operand go");
    everyOrderAndLimit([&](int order, std::size_t limit) {
      Linked<Qos::ClassMapConfig> linked(
          limit, [] { return Qos::classMapConfigFactory("cm", Qos::mapQos); });
      auto& [source, mirror, wire] = linked;
      Ptr<Qos::ClassMapMatch> const theirs = mirror->matchIs(Qos::matchVlan);
      wire.backward();
      Ptr<Qos::ClassMapMatch> const mine = source->matchIs(Qos::matchVlan);
      Ptr<Qos::ClassMapMatchVlan> operand = mine->vlanValueIs("w", 2, 0);
      mine->vlanValueDel();
      if (!heldByHost) operand = nullptr;
      carry(wire, order);
      ASSERT_EQ(wire.settled(), "");
      ASSERT_EQ(source->match(Qos::matchVlan), mine);
      ASSERT_EQ(mirror->match(Qos::matchVlan), theirs);
      EXPECT_EQ(mine->vlanValue(), nullptr) << "the source's removal of the operand is undone";
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

// The mirror makes an interface and the source hears of it before its host makes it too, and keeps
// it. The source puts a queue or a PFC port in it and then changes that child, while the mirror
// still has to send what its new interface holds: it sends the source's first child back, marked
// as state, before it hears of the change. In one process the source's change is the last of all
// calls, and stands at both ends, whether its record went before the mirror's state came or
// still waited.
TEST(BothEndsMakeOneInterface, TheSourcesChangeOfAChildInsideStandsOverTheMirrorsState) {
  struct Case {
    char const* what;
    /// Makes the child in the source's interface, and returns it.
    std::function<Ptr<Kiv::Entity>(Qos::IntfConfig&)> make;
    /// Changes it, and returns what the source's host then holds there, or null.
    std::function<Ptr<Kiv::Entity>(Qos::IntfConfig&, Ptr<Kiv::Entity> const&)> change;
    /// What the interface then holds, in one process.
    std::function<void(Qos::IntfConfig&)> expected;
  };
  Qos::TxQueue const key = queueKey(3);
  auto const makeQueue = [key](Qos::IntfConfig& intf) -> Ptr<Kiv::Entity> {
    return intf.txQueueConfigIs(key, Qos::priorityRoundRobin, 50, {}, {});
  };
  Case const cases[] = {
      {"a queue taken away", makeQueue,
       [key](Qos::IntfConfig& intf, Ptr<Kiv::Entity> const&) -> Ptr<Kiv::Entity> {
         intf.txQueueConfigDel(key);
         return nullptr;
       },
       [](Qos::IntfConfig&) {}},
      {"a queue replaced", makeQueue,
       [key](Qos::IntfConfig& intf, Ptr<Kiv::Entity> const&) -> Ptr<Kiv::Entity> {
         intf.txQueueConfigDel(key);
         return intf.txQueueConfigIs(key, Qos::priorityStrict, 9, {}, {});
       },
       [key](Qos::IntfConfig& intf) { intf.txQueueConfigIs(key, Qos::priorityStrict, 9, {}, {}); }},
      {"a queue's bandwidth, an argument, set", makeQueue,
       [](Qos::IntfConfig&, Ptr<Kiv::Entity> const& queue) {
         dynamicPtrCast<Qos::TxQueueConfig>(queue)->bandwidthIs(7);
         return queue;
       },
       [key](Qos::IntfConfig& intf) {
         intf.txQueueConfigIs(key, Qos::priorityRoundRobin, 7, {}, {});
       }},
      {"the PFC port's flag, an argument of a single child, set",
       [](Qos::IntfConfig& intf) -> Ptr<Kiv::Entity> { return intf.pfcPortConfigIs("p", false); },
       [](Qos::IntfConfig&, Ptr<Kiv::Entity> const& port) {
         dynamicPtrCast<Pfc::PortConfig>(port)->enabledIs(true);
         return port;
       },
       [](Qos::IntfConfig& intf) { intf.pfcPortConfigIs("p", true); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    for (bool const changeWaits : {true, false}) {
      SCOPED_TRACE(changeWaits ? "the change waits" : "the change is written");
      // Beside the three orders of `carry`, all that the mirror writes may reach the source before
      // the source's records reach the mirror.
      for (int order = 0; order < 4; ++order) {
        SCOPED_TRACE(order);
        eitherLimit([&](std::size_t limit) {
          Linked<> linked(limit);
          auto& [source, mirror, wire] = linked;
          Ptr<Qos::IntfConfig> const theirs = mirror->intfConfigIs("Ethernet5");
          wire.backward();
          Ptr<Qos::IntfConfig> const mine = source->intfConfigIs("Ethernet5");
          Ptr<Kiv::Entity> held = each.make(*mine);
          // With the smallest log, a change made now waits for the child's creation to go.
          if (changeWaits) held = each.change(*mine, held);
          wire.forward();
          if (!changeWaits) held = each.change(*mine, held);
          if (order < 3) {
            carry(wire, order);
          } else {
            while (wire.backward() > 0) {
            }
          }
          ASSERT_EQ(wire.settled(), "");
          ASSERT_EQ(source->intfConfig("Ethernet5"), mine);
          ASSERT_EQ(mirror->intfConfig("Ethernet5"), theirs);
          if (held) {
            EXPECT_EQ(held->parent().ptr(), mine.ptr()) << "the child that the host holds left";
          }
          Ptr<Qos::Config> const expected = Qos::configFactory("config");
          each.expected(*expected->intfConfigIs("Ethernet5"));
          EXPECT_EQ(difference(expected, source), "") << "the source's change is undone";
          EXPECT_EQ(difference(source, mirror), "");
        });
      }
    }
  }
}

// Each end has made the interface, and the source has heard the mirror's and kept its own under the
// mirror's id; all that it sends again still waits when one host changes the interface again.
struct ChangeBeforeTheResend {
  char const* name;
  std::function<void(Qos::Config& source, Qos::Config& mirror)> change;
  /// The trees that one process may hold after both hosts' changes.
  std::function<std::vector<Ptr<Qos::Config>>()> allowed;
};

TEST(BothEndsMakeOneInterface, ChangedAgainBeforeTheResendArrives) {
  std::vector<ChangeBeforeTheResend> const cases{
      // The source's host takes it away and makes it again. That is later than all the mirror
      // sent: both ends hold the new interface alone.
      {"the source remakes it",
       [](Qos::Config& source, Qos::Config&) {
         source.intfConfigDel("Ethernet5");
         source.intfConfigIs("Ethernet5")->trustModeIs(Qos::dscp);
       },
       [] {
         Ptr<Qos::Config> const expected = Qos::configFactory("config");
         expected->intfConfigIs("Ethernet5")->trustModeIs(Qos::dscp);
         return std::vector{expected};
       }},
      // The mirror's host takes it away. Either the interface is gone, or the source's changes came
      // last and it holds what the source set.
      {"the mirror takes it away",
       [](Qos::Config&, Qos::Config& mirror) { mirror.intfConfigDel("Ethernet5"); },
       [] {
         Ptr<Qos::Config> const gone = Qos::configFactory("config");
         Ptr<Qos::Config> const sourcesLast = Qos::configFactory("config");
         makeMine(*sourcesLast);
         return std::vector{gone, sourcesLast};
       }},
  };
  for (ChangeBeforeTheResend const& each : cases) {
    SCOPED_TRACE(each.name);
    eitherLimit([&](std::size_t limit) {
      Linked<> linked(limit);
      auto& [source, mirror, wire] = linked;
      makeMine(*source);
      makeFirstMirrors(*mirror);
      wire.backward();
      each.change(*source, *mirror);
      trickle(wire);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(oneOf(source, each.allowed()), "");
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

}  // namespace
}  // namespace Testing
