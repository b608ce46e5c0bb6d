// A writable mirror hears the source's new single child take the place of the one that it held,
// and an observer of the one taken away puts a child of the mirror's own, under the same name, in
// its place. That is the mirror's change, and crosses the source's changes as any other does.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Qos::ClassAction;
using Qos::PolicerConfig;

/// Both ends hold the source's policer "p". The source puts a new policer "q" in place of "p"; the
/// mirror hears it, and an observer of its "p" puts a "q" of the mirror's own in place, of version
/// 5, with the rates that the mirror asks for. The mirror writes what waits before it hears more.
struct ObservedReplacement {
  /// `sameRates`: the source's "q" has the mirror's rates, or other ones.
  explicit ObservedReplacement(bool sameRates)
      : wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, writable), sameRates(sameRates) {}

  /// With `countFirst`, the mirror has the action count before the source's "q" arrives.
  void replace(bool countFirst) {
    source->policerIs("p", 1, 2, 3, 4);
    wire.settle();
    ASSERT_FALSE(source->count());
    bool answered = false;
    Reaction const answer(mirror->policer(), [&] {
      if (answered || answer.heard.back() != Kiv::RuntimeId::parent) return;
      answered = true;
      mirror->policerIs("q", 1, 2, 3, 4)->cmdVersionIs(5);
    });
    if (countFirst) mirror->countIs(true);
    if (sameRates) {
      source->policerIs("q", 1, 2, 3, 4);
    } else {
      source->policerIs("q", 9, 9, 9, 9);
    }
    wire.forward();
    ASSERT_TRUE(answered);
    // The mirror writes what waits, which stays on its log for now.
    ASSERT_FALSE(wire.far.output().empty());
  }
  std::string ends() const {
    Ptr<PolicerConfig> const policer = source->policer();
    return "cir " + std::to_string(policer->cir()) + " bc " + std::to_string(policer->bc()) +
           " version " + std::to_string(policer->cmdVersion()) + " count " +
           std::to_string(source->count());
  }

  static constexpr auto writable = Kiv::Endpoint::Access::writable;
  Ptr<ClassAction> const source = Qos::classActionFactory("web");
  Ptr<ClassAction> const mirror = Qos::classActionFactory("web");
  Wire wire;
  bool const sameRates;
};

/// After the replacement, with the mirror's count first, the source, which has heard nothing of the
/// mirror's, sets the version of "q" to 7, and then has the action count and stop counting.
///
/// The mirror's change of the count came before its change of the version, and the source's
/// version before its last word on the count. Ending with the mirror's count (the later of the
/// two) but the source's version would have the mirror's version come before the source's, and so
/// before the source's count, which came before the mirror's: no serial order gives that. Each
/// change of the mirror's crossed the source's, and is the later; so is its "q", with its rates.
std::string crossedByTheSource(bool sameRates) {
  ObservedReplacement history(sameRates);
  history.replace(true);
  history.source->policer()->cmdVersionIs(7);
  history.source->countIs(true);
  history.source->countIs(false);
  history.wire.settle();
  EXPECT_EQ(difference(history.source, history.mirror), "");
  return history.ends();
}

TEST(ObservedNewChild, ItsChangeBeforeTheAdapterIsTheMirrors) {
  // Version 7 would follow from no serial order.
  EXPECT_EQ(crossedByTheSource(true), "cir 1 bc 2 version 5 count 1");
}

// The source's new "q" has other rates than the mirror's: the observer's "q" is kept as the
// observer made it, and its rates stand.
TEST(ObservedNewChild, ItsOwnRatesStandWhereItsChangesAreTheLater) {
  EXPECT_EQ(crossedByTheSource(false), "cir 1 bc 2 version 5 count 1");
}

// The source sets the rate again before it hears of the mirror's "q". The mirror only ever asked
// for 1, and the source's 9 came before its 7: the rate ends as 7 or 1, never as 9.
TEST(ObservedNewChild, TheSourcesLaterRateIsNotUndoneByItsOwnEarlierOne) {
  ObservedReplacement history(false);
  history.replace(false);
  history.source->policer()->cirIs(7);
  history.wire.settle();

  EXPECT_EQ(difference(history.source, history.mirror), "");
  std::string const ends = history.ends();
  EXPECT_TRUE(ends == "cir 7 bc 9 version 5 count 0" || ends == "cir 7 bc 2 version 5 count 0" ||
              ends == "cir 1 bc 2 version 5 count 0")
      << ends << " follows from no serial order";
}

// The other way: the mirror puts a "q" of its own in place of "p", and an observer of the source's
// "p" puts a "q" of the source's own in place as it hears of that, of version 5 and with its own
// rates. The observer's call came later than the mirror's, and its "q" stands at both ends.
TEST(ObservedNewChild, AtTheSourceTheObserversChildStandsAtBothEnds) {
  for (bool const sameRates : {true, false}) {
    SCOPED_TRACE(sameRates ? "the mirror's rates" : "other rates");
    Ptr<ClassAction> const source = Qos::classActionFactory("web");
    Ptr<ClassAction> const mirror = Qos::classActionFactory("web");
    Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
    source->policerIs("p", 1, 2, 3, 4);
    wire.settle();
    bool answered = false;
    Reaction const answer(source->policer(), [&] {
      if (answered || answer.heard.back() != Kiv::RuntimeId::parent) return;
      answered = true;
      source->policerIs("q", 1, 2, 3, 4)->cmdVersionIs(5);
    });
    mirror->policerIs("q", sameRates ? 1 : 9, 2, 3, 4);
    wire.settle();
    ASSERT_TRUE(answered);
    Ptr<PolicerConfig> const policer = source->policer();
    ASSERT_TRUE(policer);
    EXPECT_EQ(policer->cmdVersion(), 5U);
    EXPECT_EQ(policer->cir(), 1U);
    EXPECT_EQ(difference(source, mirror), "");
  }
}

// The mirror puts a policer "m" of its own in place of "p". At the source, an observer of "p" puts
// another policer in place as it hears of that, and an observer of that one, as "m" takes its
// place, sets the version of "m" to 7. The source's change came after the mirror made "m", and
// stands at both ends over what "m" held as it was made.
TEST(ObservedNewChild, AtTheSourceAChangeOfTheMirrorsChildAsItArrivesStands) {
  Ptr<ClassAction> const source = Qos::classActionFactory("web");
  Ptr<ClassAction> const mirror = Qos::classActionFactory("web");
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  source->policerIs("p", 1, 2, 3, 4);
  wire.settle();
  std::optional<Reaction> between;
  bool changed = false;
  Reaction const answer(source->policer(), [&] {
    if (between || answer.heard.back() != Kiv::RuntimeId::parent) return;
    between.emplace(source->policerIs("o", 1, 2, 3, 4), [&] {
      if (changed || between->heard.back() != Kiv::RuntimeId::parent) return;
      changed = true;
      ASSERT_EQ(source->policer()->name(), "m");
      source->policer()->cmdVersionIs(7);
    });
  });
  mirror->policerIs("m", 1, 2, 3, 4);
  wire.settle();
  ASSERT_TRUE(changed);
  EXPECT_EQ(source->policer()->name(), "m");
  EXPECT_EQ(source->policer()->cmdVersion(), 7U);
  EXPECT_EQ(difference(source, mirror), "");
}

}  // namespace
}  // namespace Testing
