// A kept child's initial values, a mirror's new child, and the slots of an array: a change made
// after the other end has seen what it replaces stands, a change that no one made is never
// written, and what waits for room fares as it would written at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Match = Qos::ClassMapMatch;
using MapConfig = Qos::ClassMapConfig;
using Config = Qos::Input::Config;

constexpr auto vlan = Qos::matchVlan;
constexpr auto writable = Kiv::Endpoint::Access::writable;
constexpr int matchAttribute = 262;

// ---- A child that a writable mirror makes while its log is full

/// The mirror's child: its state waits behind its creation record, and so does its own child's.
void mirrorsChild(MapConfig& map) {
  Ptr<Match> const match = map.matchIs(vlan);
  match->strValueIs("the mirror's");
  match->intValueIs(3);
  match->builtInClassMatchValueIs(Qos::matchLldp);
  match->vlanValueIs("v", 5, 1)->maskValidIs(false);
}

struct LaterAtSource {
  char const* name;
  /// What the attribute holds, as text.
  std::function<std::string(Match const&)> read;
  /// The source's change; false if what it changes is not there yet.
  std::function<bool(Match&)> change;
};

void PrintTo(LaterAtSource const& c, std::ostream* out) { *out << c.name; }

std::string vlanOf(Match const& m) {
  return m.vlanValue() ? std::to_string(m.vlanValue()->vlan()) : "none";
}
std::string maskValidOf(Match const& m) {
  return m.vlanValue() ? std::to_string(m.vlanValue()->maskValid()) : "none";
}

class MirrorsNewChild : public testing::TestWithParam<LaterAtSource> {};

// The mirror's records of its new child reach the source one output at a time, and after each
// number of them the source changes one attribute of the child. Where the source already holds the
// mirror's value of it, it has seen the mirror's change, and its own is the later: it stands at
// both ends. Where it does not, the mirror's record is still to come and crosses it, and both end
// on the mirror's value.
TEST_P(MirrorsNewChild, TheSourcesChangeAfterItSawTheMirrorsStands) {
  LaterAtSource const& c = GetParam();
  Ptr<MapConfig> const mirrorsOwn = Qos::classMapConfigFactory("map", Qos::mapQos);
  mirrorsChild(*mirrorsOwn);
  std::string const mirrors = c.read(*mirrorsOwn->match(vlan));
  std::string failures;
  int changedAfterSeeing = 0;
  for (int steps = 1; steps <= 16; ++steps) {
    Tap<MapConfig> tap(Qos::classMapConfigFactory("map", Qos::mapQos), Wire::smallest, writable);
    // Fills the mirror's log, so that the child's creation waits too.
    tap.copy->cpTypeIs(Qos::cmapCpDynamic);
    mirrorsChild(*tap.copy);
    for (int i = 0; i < steps; ++i) tap.backward();
    Ptr<Match> const atSource = tap.source->match(vlan);
    if (!atSource) continue;
    bool const seen = c.read(*atSource) == mirrors;
    if (!c.change(*atSource)) continue;
    std::string const sources = c.read(*atSource);
    changedAfterSeeing += seen;
    tap.settle();

    std::string const expected = seen ? sources : mirrors;
    Ptr<Match> const held = tap.source->match(vlan);
    std::string const got = held ? c.read(*held) : "no child";
    std::string const apart = difference(tap.source, tap.copy);
    if (got != expected || !apart.empty()) {
      failures += "after " + std::to_string(steps) + (seen ? " (seen)" : " (unseen)") +
                  ": expected " + expected + ", holds " + got + "; " + apart + "\n";
    }
  }
  // The history must reach a change that the source made after it had the mirror's value.
  EXPECT_GT(changedAfterSeeing, 0);
  EXPECT_EQ(failures, "");
}

INSTANTIATE_TEST_SUITE_P(
    , MirrorsNewChild,
    testing::Values(
        LaterAtSource{"Scalar", [](Match const& m) { return std::to_string(m.intValue()); },
                      [](Match& m) {
                        m.intValueIs(9);
                        return true;
                      }},
        LaterAtSource{"Enumeration",
                      [](Match const& m) { return std::to_string(m.builtInClassMatchValue()); },
                      [](Match& m) {
                        m.builtInClassMatchValueIs(Qos::matchBpdu);
                        return true;
                      }},
        LaterAtSource{"String", [](Match const& m) { return std::string(m.strValue().view()); },
                      [](Match& m) {
                        m.strValueIs("the source's");
                        return true;
                      }},
        LaterAtSource{"SingleChildReplaced", vlanOf,
                      [](Match& m) {
                        m.vlanValueIs("v", 7, 1);
                        return true;
                      }},
        LaterAtSource{"ScalarOfItsChild", maskValidOf,
                      [](Match& m) {
                        if (!m.vlanValue()) return false;
                        m.vlanValue()->maskValidIs(true);
                        return true;
                      }}),
    [](testing::TestParamInfo<LaterAtSource> const& info) { return std::string(info.param.name); });

// ---- A kept child on a link made anew

/// A class map whose match holds a string, a number and an enumeration.
Ptr<MapConfig> mapWithMatch() {
  Ptr<MapConfig> const map = Qos::classMapConfigFactory("map", Qos::mapQos);
  Ptr<Match> const match = map->matchIs(vlan);
  match->strValueIs("before");
  match->intValueIs(3);
  match->builtInClassMatchValueIs(Qos::matchLldp);
  return map;
}

// While the link is down, the source empties the string and sets the number back to its default,
// which the records after its creation then send so. The mirror keeps its child, and takes both.
TEST(KeptChild, TakesAnEmptyStringAndADefaultSentAfterItsCreation) {
  eitherLimit([](std::size_t limit) {
    RelinkOf<MapConfig> relink(mapWithMatch(), Qos::classMapConfigFactory("map", Qos::mapQos));
    Ptr<Match> kept;
    relink.linkAnew(limit, [&](MapConfig& source) {
      kept = relink.mirror->match(vlan);
      source.match(vlan)->strValueIs("");
      source.match(vlan)->intValueIs(0);
    });
    ASSERT_EQ(relink.settle(), "");
    ASSERT_EQ(relink.mirror->match(vlan), kept);
    EXPECT_EQ(kept->strValue(), "");
    EXPECT_EQ(kept->intValue(), 0U);
    EXPECT_EQ(kept->builtInClassMatchValue(), Qos::matchLldp);
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
  });
}

// An observer of the kept child answers the emptied string by changing the enumeration, whose
// record follows; the record's value is then set over the answer, and written again. The number,
// which no observer changes, is not written back, so the source's change of it, made once the
// mirror has the answer, stands at both ends. Whichever value of the enumeration stands, it must
// not depend on whether the mirror's log had room: what the mirror writes waits only for room, and
// then stands as it would had it been written at once.
TEST(KeptChild, AnAnswerToAnInitialValueFaresAlikeWrittenAtOnceOrWaiting) {
  std::map<std::size_t, std::string> outcome;
  eitherLimit([&](std::size_t limit) {
    RelinkOf<MapConfig> relink(mapWithMatch(), Qos::classMapConfigFactory("map", Qos::mapQos));
    std::unique_ptr<Reaction> observer;
    bool answered = false;
    relink.linkAnew(limit, [&](MapConfig& source) {
      Ptr<Match> const kept = relink.mirror->match(vlan);
      observer = std::make_unique<Reaction>(kept, [&answered, raw = kept.ptr()] {
        if (answered || !raw->strValue().empty()) return;
        answered = true;
        raw->builtInClassMatchValueIs(Qos::matchPtp);
      });
      source.match(vlan)->strValueIs("");
      source.match(vlan)->intValueIs(0);
      source.match(vlan)->builtInClassMatchValueIs(Qos::matchInvalid);
    });
    relink.forwardUntil([&](Record const&) { return answered; });
    ASSERT_TRUE(answered);
    relink.source->match(vlan)->intValueIs(9);
    ASSERT_EQ(relink.settle(), "");
    Ptr<Match> const atSource = relink.source->match(vlan);
    EXPECT_EQ(atSource->intValue(), 9U);
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
    outcome[limit] = std::to_string(atSource->builtInClassMatchValue());
    observer.reset();
  });
  EXPECT_EQ(outcome[Wire::smallest], outcome[Kiv::NboAttrLog::Out::defaultLimit])
      << "the answer waits / is written at once";
}

// The same answer where the mirror's log is full when it is made, so that it waits: a change of
// another attribute, made once the new link has mounted the root, fills a log that one record
// fills, and nothing goes up before the answer. The answer
// is the mirror's change, later than the creation record that the source wrote before it had heard
// of it, and stands at both ends, whether it waits or is written at once.
TEST(KeptChild, AnAnswerToAnInitialValueStandsWaitingOrWrittenAtOnce) {
  eitherLimit([](std::size_t limit) {
    RelinkOf<MapConfig> relink(mapWithMatch(), Qos::classMapConfigFactory("map", Qos::mapQos));
    std::unique_ptr<Reaction> observer;
    bool answered = false;
    relink.linkAnew(limit, [&](MapConfig& source) {
      Ptr<Match> const kept = relink.mirror->match(vlan);
      observer = std::make_unique<Reaction>(kept, [&answered, raw = kept.ptr()] {
        if (answered || !raw->strValue().empty()) return;
        answered = true;
        raw->builtInClassMatchValueIs(Qos::matchPtp);
      });
      source.match(vlan)->strValueIs("");
      source.match(vlan)->builtInClassMatchValueIs(Qos::matchInvalid);
    });
    relink.forwardUntil(isRootArrival);
    relink.mirror->cpTypeIs(Qos::cmapCpDynamic);
    relink.forwardUntil([&](Record const&) { return answered; });
    ASSERT_EQ(relink.settle(), "");
    for (auto const& end : {relink.source, relink.mirror}) {
      SCOPED_TRACE(end == relink.source ? "source" : "mirror");
      EXPECT_EQ(end->match(vlan)->builtInClassMatchValue(), Qos::matchPtp);
    }
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
    observer.reset();
  });
}

/// A kept queue whose observer at the mirror answers the initial value of one attribute by changing
/// the bandwidth, which the same record then sets as an argument, on a link made anew.
struct AnsweredArgument {
  explicit AnsweredArgument(std::size_t limit)
      : relink(withEcnDelay(), Qos::intfConfigFactory("Ethernet1")) {
    relink.linkAnew(limit, [this](Qos::IntfConfig& atSource) {
      Ptr<Qos::TxQueueConfig> const kept = relink.mirror->txQueueConfig(multicastQueue(0));
      observer = std::make_unique<Reaction>(kept, [this, raw = kept.ptr()] {
        if (answered || raw->delayEcnEnabled()) return;
        answered = true;
        raw->bandwidthIs(77);
      });
      atSource.txQueueConfig(multicastQueue(0))->delayEcnEnabledIs(false);
      atSource.txQueueConfig(multicastQueue(0))->bandwidthIs(60);
    });
  }
  ~AnsweredArgument() { observer.reset(); }
  AnsweredArgument(AnsweredArgument const&) = delete;
  AnsweredArgument& operator=(AnsweredArgument const&) = delete;

  static Ptr<Qos::IntfConfig> withEcnDelay() {
    Ptr<Qos::IntfConfig> const source = interfaceWithQueues(1);
    source->txQueueConfig(multicastQueue(0))->delayEcnEnabledIs(true);
    return source;
  }
  unsigned bandwidthAt(Ptr<Qos::IntfConfig> const& end) const {
    return end->txQueueConfig(multicastQueue(0))->bandwidth().value();
  }

  RelinkOf<Qos::IntfConfig> relink;
  std::unique_ptr<Reaction> observer;
  bool answered = false;
};

// The arguments are the creation record's own, set after its initial values; whichever of the two
// stands, it must be the same whether the answer waits or not.
TEST(KeptChild, AnAnswerToAnArgumentFaresAlikeWrittenAtOnceOrWaiting) {
  std::map<std::size_t, std::string> outcome;
  eitherLimit([&](std::size_t limit) {
    AnsweredArgument kept(limit);
    ASSERT_EQ(kept.relink.settle(), "");
    ASSERT_TRUE(kept.answered);
    EXPECT_EQ(difference(kept.relink.source, kept.relink.mirror), "");
    outcome[limit] = std::to_string(kept.bandwidthAt(kept.relink.source));
  });
  EXPECT_EQ(outcome[Wire::smallest], outcome[Kiv::NboAttrLog::Out::defaultLimit])
      << "the answer waits / is written at once";
}

// The same where the answer waits: a change of the interface, made once the new link has mounted
// it, fills a log that one record fills. The answer is later than the record, and stands at both
// ends, whether it waits or is written at once.
TEST(KeptChild, AnAnswerToAnArgumentStandsWaitingOrWrittenAtOnce) {
  eitherLimit([](std::size_t limit) {
    AnsweredArgument kept(limit);
    kept.relink.forwardUntil(isRootArrival);
    kept.relink.mirror->fabricPfcDlbIs(3);
    kept.relink.forwardUntil([&](Record const&) { return kept.answered; });
    ASSERT_EQ(kept.relink.settle(), "");
    EXPECT_EQ(kept.bandwidthAt(kept.relink.source), 77U);
    EXPECT_EQ(kept.bandwidthAt(kept.relink.mirror), 77U);
    EXPECT_EQ(difference(kept.relink.source, kept.relink.mirror), "");
  });
}

// An answer to one value set back to its default that changes an attribute of the derived type's
// own, which lies past its base's, makes no later record of the walk the mirror's own: the source's
// change of such a later one, made once the mirror has the answer, stands at both ends.
TEST(KeptChild, AnAnswerOfADerivedTypesOwnAttributeClaimsNoOther) {
  eitherLimit([](std::size_t limit) {
    Ptr<Qos::CliAclConfig> const source = Qos::cliAclConfigFactory("acl");
    Ptr<Qos::NamedPolicerConfig> const policer = source->namedPolicerIs("p", 1, 2, 3, 4);
    policer->cirUnitIs(Qos::rateUnitKbps);
    policer->cmdVersionIs(3);
    RelinkOf<Qos::CliAclConfig> relink(source, Qos::cliAclConfigFactory("acl"));
    std::unique_ptr<Reaction> observer;
    bool answered = false;
    relink.linkAnew(limit, [&](Qos::CliAclConfig& atSource) {
      Ptr<Qos::NamedPolicerConfig> const kept = relink.mirror->namedPolicer("p");
      observer = std::make_unique<Reaction>(kept, [&answered, raw = kept.ptr()] {
        if (answered || raw->cirUnit() != Qos::rateUnitbps) return;
        answered = true;
        raw->sharedIs(true);
      });
      // Both go back to their defaults, the unit first.
      atSource.namedPolicer("p")->cirUnitIs(Qos::rateUnitbps);
      atSource.namedPolicer("p")->cmdVersionIs(0);
    });
    relink.forwardUntil([&](Record const&) { return answered; });
    ASSERT_TRUE(answered);
    relink.source->namedPolicer("p")->cmdVersionIs(7);
    ASSERT_EQ(relink.settle(), "");
    EXPECT_EQ(relink.source->namedPolicer("p")->cmdVersion(), 7U);
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
    observer.reset();
  });
}

/// A multicast queue's status, whose ECN thresholds are a single child.
Ptr<Qos::TxQueueStatus> queueStatus() {
  return Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                   {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
}

// A peer that resyncs the queue opens every collection and child by one sync mode and closes them
// by the next. A close takes no single child away: the mirror's ECN child, held from before the
// link and not yet sent again by the peer, has no id on this link, and goes to the peer as a new
// child.
TEST(KeptChild, ASingleChildThatAResyncLeftOutGoesToThePeerAsANewOne) {
  constexpr int ecnAttribute = 262;
  eitherLimit([](std::size_t limit) {
    RelinkOf<Qos::TxQueueStatus> relink(queueStatus(), queueStatus());
    relink.source->ecnStatusIs(10, 20, Qos::segments, 30);
    relink.linkAnew(limit);
    ASSERT_TRUE(relink.mirror->ecnStatus());
    relink.forwardUntil(isRootArrival);
    relink.wire->far.receive(Record{rootId, Kiv::RuntimeId::syncMode, Body().u32(2)}.framed() +
                             Record{rootId, Kiv::RuntimeId::syncMode, Body().u32(1)}.framed());
    EXPECT_EQ(relink.wire->far.error(), "");
    Records const answer = carryAll(relink.wire->far, relink.wire->near);
    EXPECT_TRUE(std::ranges::any_of(answer, creating(ecnAttribute)));
    EXPECT_EQ(relink.settle(), "");
    EXPECT_TRUE(relink.mirror->ecnStatus());
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
  });
}

// The same answer where the string and the enumeration come in records of their own: the source's
// record of the enumeration was written before it had seen the answer, which crosses it and
// stands at both ends, whether the answer is written at once or waits.
TEST(SeparateRecords, AnAnswerToAnEarlierRecordStandsOverALaterOneThatItCrossed) {
  eitherLimit([](std::size_t limit) {
    Ptr<MapConfig> const source = mapWithMatch();
    Ptr<MapConfig> const mirror = Qos::classMapConfigFactory("map", Qos::mapQos);
    Wire wire(source, mirror, limit, writable);
    wire.settle();
    Ptr<Match> const kept = mirror->match(vlan);
    bool answered = false;
    Reaction const observer(kept, [&] {
      if (answered || !kept->strValue().empty()) return;
      answered = true;
      kept->builtInClassMatchValueIs(Qos::matchPtp);
    });
    source->match(vlan)->strValueIs("");
    source->match(vlan)->builtInClassMatchValueIs(Qos::matchInvalid);
    wire.settle();
    ASSERT_TRUE(answered);
    EXPECT_EQ(source->match(vlan)->builtInClassMatchValue(), Qos::matchPtp);
    EXPECT_EQ(difference(source, mirror), "");
  });
}

// ---- Slots of an array

struct Slots {
  char const* name;
  bool mirrorWaits;
  bool sourceWaits;
};

void PrintTo(Slots const& c, std::ostream* out) { *out << c.name; }

class OneSlotEach : public testing::TestWithParam<Slots> {};

// The mirror and the source each change another slot at the same time, from a full log or not. A
// slot goes by itself, so neither record touches the other's slot: both changes stand.
TEST_P(OneSlotEach, BothStand) {
  Slots const& c = GetParam();
  Tap<Config> tap(Qos::Input::configFactory("input"), Wire::smallest, writable);
  tap.source->cosToTcMapIs(5, 1);
  tap.settle();
  if (c.mirrorWaits) tap.copy->configPriorityIs(4);
  if (c.sourceWaits) tap.source->intfConfigPriorityIs(6);
  tap.copy->cosToTcMapIs(1, 2);
  tap.source->cosToTcMapIs(3, 4);
  tap.copy->cosToTcMapIs(5, 6);
  tap.settle();
  for (auto const& end : {tap.source, tap.copy}) {
    EXPECT_EQ(end->cosToTcMap(1), 2);
    EXPECT_EQ(end->cosToTcMap(3), 4);
    EXPECT_EQ(end->cosToTcMap(5), 6);
  }
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

INSTANTIATE_TEST_SUITE_P(
    , OneSlotEach,
    testing::Values(Slots{"AtOnce", false, false}, Slots{"MirrorWaits", true, false},
                    Slots{"SourceWaits", false, true}, Slots{"BothWait", true, true}),
    [](testing::TestParamInfo<Slots> const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Testing
