// A writable mirror makes, replaces and removes children while the source changes the same places,
// in every order of delivery, with logs full or with room, and with observers at either end that
// answer a creation. The mirror's change that crosses one of the source is the later of the two:
// what the source holds after applying it is what both ends hold once quiet. A change that an end
// makes after it has seen the other's is later still.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using MapConfig = Qos::ClassMapConfig;
using Profile = Qos::QosProfile;

constexpr Qos::ClassMapMatchOption vlan = Qos::matchVlan;
constexpr Qos::ClassMapMatchOption dscp = Qos::matchDscpEcn;
constexpr Kiv::AttributeId matchId = 262;
constexpr Kiv::AttributeId pfcId = 259;
constexpr Kiv::AttributeId policerId = 259;

/// Carries the first whole record of `from`'s output, if there is one.
std::size_t carryOne(Kiv::Endpoint& from, Kiv::Endpoint& to) {
  std::size_t const size = firstRecordSize(from.output());
  return size == 0 ? 0 : Wire::carry(from, to, size);
}

/// One step of delivery: 0 and 1 carry one record down and up, 2 and 3 all that waits.
void step(Wire& wire, int which) {
  switch (which) {
    case 0: carryOne(wire.near, wire.far); break;
    case 1: carryOne(wire.far, wire.near); break;
    case 2: wire.forward(); break;
    default: wire.backward();
  }
}

std::vector<std::vector<int>> schedules() {
  std::vector<std::vector<int>> all;
  for (int code = 0; code < 256; ++code) {
    all.push_back({code & 3, code >> 2 & 3, code >> 4 & 3, code >> 6 & 3});
  }
  return all;
}

template <class Root>
struct Traits;

template <>
struct Traits<MapConfig> {
  static Ptr<MapConfig> make() { return Qos::classMapConfigFactory("map", Qos::mapQos); }
  /// A change of another attribute, which fills a log that one record fills.
  static void fill(MapConfig& m) { m.cpTypeIs(Qos::cmapCpDynamic); }
  static void fillOther(MapConfig& m) { m.matchConditionIs(Qos::matchConditionAll); }
  static bool present(MapConfig& m) { return m.match(Qos::matchVlan) != nullptr; }
};

template <>
struct Traits<Profile> {
  static Ptr<Profile> make() { return Qos::qosProfileFactory("profile"); }
  static void fill(Profile& p) { p.fabricPfcDlbIs(7); }
  static void fillOther(Profile& p) { p.defaultCosIs(3); }
  static bool present(Profile& p) { return p.pfcPortConfig() != nullptr; }
};

/// An observer's answer to the peer's change of the children; it is given the end that it watches.
template <class Root>
using Answer = std::function<void(Root&)>;

template <class Root>
struct Crossing {
  char const* name;
  /// What both ends hold before.
  std::function<void(Root&)> before;
  std::function<void(Root&)> atSource;
  std::function<void(Root&)> atMirror;
  /// What both ends hold once quiet, from `before` on; the runner adds the changes that fill the
  /// logs.
  std::function<void(Root&)> expected;
  /// Answers at each end to the first news of a child under the shared place; see `answering`.
  Answer<Root> sourceAnswers = nullptr;
  Answer<Root> mirrorAnswers = nullptr;
};

/// Hears the children's attribute of one end, and answers each change of it.
class Answering : public Kiv::Entity::NotifieeConst {
 public:
  Answering(Ptr<Kiv::Entity> const& end, Kiv::AttributeId id, std::function<void()> act)
      : id_(id), act_(std::move(act)) {
    isWeakReferenceIs(true);
    isRegisteredNotifieeIs(true);
    bind(end.ptr());
  }
  void onAttribute(Kiv::AttributeId id) override {
    if (id == id_) act_();
  }

 private:
  Kiv::AttributeId id_;
  std::function<void()> act_;
};

/// Watches an end once both have made their own changes, so that it hears only the peer's. It
/// answers once, on the first news that finds a child in the place that the crossings share.
template <class Root>
std::unique_ptr<Answering> answering(Ptr<Root> const& end, Kiv::AttributeId id,
                                     Answer<Root> const& answer) {
  if (!answer) return nullptr;
  Root* const root = end.ptr();
  auto const done = std::make_shared<bool>(false);
  return std::make_unique<Answering>(end, id, [root, answer, done] {
    if (*done || !Traits<Root>::present(*root)) return;
    *done = true;
    answer(*root);
  });
}

/// Runs the crossing in every order of delivery, with each end's change written at once or kept
/// behind a change that fills the log, and returns what went amiss, one line for each run.
template <class Root>
std::string everyWay(Crossing<Root> const& c, Kiv::AttributeId id) {
  std::string failures;
  for (std::size_t const limit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    for (int fills = 0; fills < 4; ++fills) {
      for (auto const& schedule : schedules()) {
        Ptr<Root> const source = Traits<Root>::make();
        Ptr<Root> const mirror = Traits<Root>::make();
        c.before(*source);
        c.before(*mirror);
        Wire wire(source, mirror, limit, Access::writable);
        wire.settle();
        if (fills & 1) Traits<Root>::fill(*mirror);
        if (fills & 2) Traits<Root>::fillOther(*source);
        c.atMirror(*mirror);
        c.atSource(*source);
        std::unique_ptr<Answering> const atSource = answering(source, id, c.sourceAnswers);
        std::unique_ptr<Answering> const atMirror = answering(mirror, id, c.mirrorAnswers);
        std::string amiss;
        try {
          for (int which : schedule) step(wire, which);
          wire.settle();
        } catch (std::exception const& failure) {
          amiss += failure.what();
        }
        if (!wire.near.quiet() || !wire.far.quiet()) amiss += "not quiet; ";
        Ptr<Root> const expected = Traits<Root>::make();
        c.before(*expected);
        if (fills & 1) Traits<Root>::fill(*expected);
        if (fills & 2) Traits<Root>::fillOther(*expected);
        c.expected(*expected);
        std::string const lost = difference(expected, source);
        std::string const apart = difference(source, mirror);
        if (!lost.empty()) amiss += "source: " + lost + "; ";
        if (!apart.empty()) amiss += "apart: " + apart + "; ";
        if (!amiss.empty()) {
          std::string order;
          for (int each : schedule) order += std::to_string(each);
          failures += std::string(limit == Wire::smallest ? "full" : "room") + " fills " +
                      std::to_string(fills) + " order " + order + ": " + amiss + "\n";
          if (failures.size() > 20000) return failures;
        }
      }
    }
  }
  return failures;
}

// ---- Keyed children

std::function<void(MapConfig&)> const nothing = [](MapConfig&) {};
std::function<void(MapConfig&)> made(Kiv::U32 value, Qos::ClassMapMatchOption key = vlan) {
  return [value, key](MapConfig& m) { m.matchIs(key)->intValueIs(value); };
}
std::function<void(MapConfig&)> remade(Kiv::U32 value, Qos::ClassMapMatchOption key = vlan) {
  return [value, key](MapConfig& m) {
    m.matchDel(key);
    m.matchIs(key)->intValueIs(value);
  };
}
std::function<void(MapConfig&)> removed(Qos::ClassMapMatchOption key = vlan) {
  return [key](MapConfig& m) { m.matchDel(key); };
}
template <class... Changes>
std::function<void(MapConfig&)> all(Changes... changes) {
  return [=](MapConfig& m) { (changes(m), ...); };
}
/// A vlan operand made inside the statement under `key`, which is made if it is not there.
std::function<void(MapConfig&)> operand(char const* name, Kiv::U16 id,
                                        Qos::ClassMapMatchOption key = vlan) {
  return [name, id, key](MapConfig& m) { m.matchIs(key)->vlanValueIs(name, id, 0xfff); };
}
std::function<void(MapConfig&)> text(char const* value, Qos::ClassMapMatchOption key = vlan) {
  return [value, key](MapConfig& m) { m.match(key)->strValueIs(value); };
}

std::function<void(MapConfig&)> builtIn() {
  return [](MapConfig& m) { m.match(vlan)->builtInClassMatchValueIs(Qos::matchLldp); };
}

class KeyedChildren : public testing::TestWithParam<Crossing<MapConfig>> {};

void PrintTo(Crossing<MapConfig> const& c, std::ostream* out) { *out << c.name; }

TEST_P(KeyedChildren, SettleOnWhatTheRulesKeep) { EXPECT_EQ(everyWay(GetParam(), matchId), ""); }

INSTANTIATE_TEST_SUITE_P(
    , KeyedChildren,
    testing::Values(
        Crossing<MapConfig>{"BothMake", nothing, made(1), made(5), made(5)},
        Crossing<MapConfig>{"SourceRemovesWhatTheMirrorRemakes", made(1), removed(), remade(5),
                            made(5)},
        Crossing<MapConfig>{"SourceRemakesWhatTheMirrorRemakes", made(1),
                            all(removed(), made(2), text("source")), remade(5), remade(5)},
        Crossing<MapConfig>{"SourceChangesWhatTheMirrorRemakesTwice", made(1), made(3),
                            all(remade(5), remade(7)), remade(7)},
        Crossing<MapConfig>{"MirrorMakesAndRemovesOverTheSourcesNew", nothing, made(1),
                            all(made(5), removed()), nothing},
        Crossing<MapConfig>{"MirrorMakesTwoKeysOverTheSourcesOne", nothing,
                            all(made(1), made(2, dscp)), all(made(5), made(6, dscp)),
                            all(made(5), made(6, dscp))},
        Crossing<MapConfig>{"MirrorMakesOneKeyTheSourceRemovesAnother", made(1, dscp),
                            all(removed(dscp), made(2)), made(5), all(removed(dscp), made(5))},
        Crossing<MapConfig>{"OperandInsideTheMirrorsNewChild", nothing, operand("s", 1),
                            all(made(5), operand("m", 2)), all(made(5), operand("m", 2))},
        Crossing<MapConfig>{"OperandInsideTheMirrorsRemadeChild", operand("a", 1), operand("s", 3),
                            all(remade(5), operand("m", 2)), all(remade(5), operand("m", 2))},
        Crossing<MapConfig>{"OperandInsideTheMirrorsNewChildAlone", nothing, nothing,
                            all(made(5), operand("m", 2)), all(made(5), operand("m", 2))},
        Crossing<MapConfig>{"OperandInsideTheMirrorsRemadeChildAlone", made(1), nothing,
                            all(remade(5), operand("m", 2)), all(remade(5), operand("m", 2))},
        Crossing<MapConfig>{"MirrorsOperandInAKnownChildOverTheSources", made(1), operand("s", 3),
                            operand("m", 2), operand("m", 2)},
        Crossing<MapConfig>{"MirrorsOperandInAChildTheSourceRemoves", made(1), removed(),
                            operand("m", 2), removed()},
        // The source has seen the mirror's new child when it answers it: its answer is later.
        Crossing<MapConfig>{"SourceRemovesTheMirrorsNewChild", nothing, nothing, made(5), nothing,
                            removed()},
        Crossing<MapConfig>{"SourceRemovesTheMirrorsRemadeChild", made(1), nothing, remade(5),
                            removed(), removed()},
        Crossing<MapConfig>{"SourceReplacesTheMirrorsNewChild", nothing, nothing, made(5),
                            all(made(0), text("answer")), all(removed(), made(0), text("answer"))},
        Crossing<MapConfig>{"SourceChangesTheMirrorsNewChild", nothing, nothing, made(5),
                            all(made(5), text("answer")), text("answer")},
        Crossing<MapConfig>{"SourceChangesAnInitialAttributeOfTheMirrorsNewChild", nothing, nothing,
                            made(5), all(made(5), builtIn()), builtIn()},
        // Both ends made the child: the source keeps its own, and hears no news to answer.
        Crossing<MapConfig>{"SourceHearsNoNewsOfTheChildThatBothMake", nothing, made(1), made(5),
                            made(5), removed()},
        Crossing<MapConfig>{"SourceRemovesTheMirrorsChildWithAnOperand", nothing, nothing,
                            all(made(5), operand("m", 2)), nothing, removed()},
        // The mirror's answer to the source's new child is later than it.
        Crossing<MapConfig>{"MirrorReplacesTheSourcesNewChild", nothing, made(1), nothing,
                            all(made(0), text("answer")), nullptr,
                            all(removed(), made(0), text("answer"))},
        Crossing<MapConfig>{"MirrorChangesTheSourcesNewChild", nothing, made(1), nothing,
                            all(made(1), text("answer")), nullptr, text("answer")},
        Crossing<MapConfig>{"MirrorRemovesTheSourcesNewChild", nothing, made(1), nothing, nothing,
                            nullptr, removed()}),
    [](testing::TestParamInfo<Crossing<MapConfig>> const& info) {
      return std::string(info.param.name);
    });

// ---- A single child

std::function<void(Profile&)> port(char const* name, bool enabled) {
  return [name, enabled](Profile& p) { p.pfcPortConfigIs(name, enabled); };
}
std::function<void(Profile&)> const noPort = [](Profile& p) { p.pfcPortConfigDel(); };
std::function<void(Profile&)> const bare = [](Profile&) {};
template <class... Changes>
std::function<void(Profile&)> allOf(Changes... changes) {
  return [=](Profile& p) { (changes(p), ...); };
}
class SingleChild : public testing::TestWithParam<Crossing<Profile>> {};

void PrintTo(Crossing<Profile> const& c, std::ostream* out) { *out << c.name; }

TEST_P(SingleChild, SettlesOnWhatTheRulesKeep) { EXPECT_EQ(everyWay(GetParam(), pfcId), ""); }

INSTANTIATE_TEST_SUITE_P(
    , SingleChild,
    testing::Values(Crossing<Profile>{"BothMakeWithOtherNames", bare, port("s", false),
                                      port("m", true), port("m", true)},
                    Crossing<Profile>{"BothMakeWithOneName", bare, port("a", false),
                                      port("a", true), port("a", true)},
                    Crossing<Profile>{"SourceRemovesWhatTheMirrorRemakes", port("a", false), noPort,
                                      allOf(noPort, port("a", true)), port("a", true)},
                    Crossing<Profile>{"SourceReplacesWhatTheMirrorReplaces", port("a", false),
                                      port("s", false), port("m", true), port("m", true)},
                    Crossing<Profile>{"SourceRemakesWhatTheMirrorRemakes", port("a", false),
                                      allOf(noPort, port("a", false)),
                                      allOf(noPort, port("a", true)), port("a", true)},
                    Crossing<Profile>{"MirrorMakesAndRemovesOverTheSourcesNew", bare,
                                      port("s", true), allOf(port("m", true), noPort), bare},
                    Crossing<Profile>{"SourceRemovesTheMirrorsNewChild", bare, bare,
                                      port("m", true), bare, noPort},
                    Crossing<Profile>{"SourceReplacesTheMirrorsNewChild", bare, bare,
                                      port("m", true), port("answer", false),
                                      port("answer", false)},
                    Crossing<Profile>{"MirrorReplacesTheSourcesNewChild", bare, port("s", true),
                                      bare, port("answer", false), nullptr, port("answer", false)}),
    [](testing::TestParamInfo<Crossing<Profile>> const& info) {
      return std::string(info.param.name);
    });

// A writable link is made while the mirror holds a policer "m" of its own, and the source's first
// walk replaces it with the source's "p". An observer of "m" answers by making a "p" with other
// rates, either while the record is applied or just after it. What it comes to must not depend on
// whether the mirror's log had room; made after the record, the answer is the later change.
TEST(PolicerMadeByTheMirrorsObserver, FaresAlikeWrittenAtOnceOrWaiting) {
  for (bool const whileApplied : {true, false}) {
    SCOPED_TRACE(whileApplied ? "made while the record is applied" : "made after the record");
    std::map<std::size_t, std::string> outcome;
    eitherLimit([&](std::size_t limit) {
      Ptr<Qos::ClassAction> const source = Qos::classActionFactory("web");
      Ptr<Qos::ClassAction> const mirror = Qos::classActionFactory("web");
      source->policerIs("p", 1, 2, 3, 4);
      Ptr<Qos::PolicerConfig> const own = mirror->policerIs("m", 1, 2, 3, 4);
      bool answered = false;
      Reaction const answer(own, [&] {
        if (whileApplied && !std::exchange(answered, true)) mirror->policerIs("p", 1, 2, 3, 38);
      });
      RelinkOf<Qos::ClassAction> relink(source, mirror);
      relink.link(Access::writable, limit);
      if (!whileApplied) {
        relink.forwardUntil(creating(policerId));
        mirror->policerIs("p", 1, 2, 3, 38);
        answered = true;
      }
      ASSERT_EQ(relink.settle(), "");
      ASSERT_TRUE(answered);
      ASSERT_TRUE(source->policer());
      EXPECT_EQ(std::string(source->policer()->name().view()), "p");
      EXPECT_EQ(difference(source, mirror), "");
      outcome[limit] = std::to_string(source->policer()->be());
    });
    EXPECT_EQ(outcome[Wire::smallest], outcome[Kiv::NboAttrLog::Out::defaultLimit])
        << "the answer waits / is written at once";
    if (!whileApplied) {
      EXPECT_EQ(outcome[Wire::smallest], "38");
    }
  }
}

// The smallest history of a mirror's new statement that holds a value of its own, and the source's
// answer to its creation about the same value, with every record carried as soon as it is written.
// The mirror made the value before it heard the answer, and the source answered before it had seen
// the value: the two cross, and the mirror's value is the later, as it is where the log has room
// and the value follows the creation at once. An answer about a value that the mirror never set
// stands. None of it may depend on whether the new statement waited behind a full log.
struct AnswerToOwnValue {
  char const* name;
  std::function<void(Qos::ClassMapMatch&)> atMirror;
  std::function<void(MapConfig&)> answer;
  /// What both ends hold of the statement once quiet, as `held` tells it.
  std::string expected;
};

void PrintTo(AnswerToOwnValue const& c, std::ostream* out) { *out << c.name; }

/// The entries under 5 and 6 (0 for none) and the number of a statement.
std::string held(Qos::ClassMapMatch const& m) {
  std::string all;
  for (Kiv::U32 key : {5U, 6U}) {
    all += std::to_string(key) + "=" + std::to_string(m.intColl(key)) + " ";
  }
  return all + "int " + std::to_string(m.intValue());
}

class MirrorsNewChildWithAValue : public testing::TestWithParam<AnswerToOwnValue> {};

TEST_P(MirrorsNewChildWithAValue, FaresAlikeWaitingOrWrittenAtOnce) {
  AnswerToOwnValue const& c = GetParam();
  std::map<std::size_t, std::string> outcome;
  eitherLimit([&](std::size_t limit) {
    Ptr<MapConfig> const source = Traits<MapConfig>::make();
    Ptr<MapConfig> const mirror = Traits<MapConfig>::make();
    Wire wire(source, mirror, limit, Access::writable);
    wire.settle();
    Traits<MapConfig>::fill(*mirror);
    c.atMirror(*mirror->matchIs(vlan));
    bool answered = false;
    auto const answer = answering<MapConfig>(source, matchId, [&](MapConfig& s) {
      answered = true;
      c.answer(s);
    });
    wire.settle();
    ASSERT_TRUE(answered);
    EXPECT_EQ(difference(source, mirror), "");
    for (auto const& end : {source, mirror}) {
      SCOPED_TRACE(end == source ? "source" : "mirror");
      ASSERT_TRUE(end->match(vlan));
      EXPECT_EQ(held(*end->match(vlan)), c.expected);
    }
    outcome[limit] = held(*source->match(vlan));
  });
  EXPECT_EQ(outcome[Wire::smallest], outcome[Kiv::NboAttrLog::Out::defaultLimit])
      << "waiting / written at once";
}

INSTANTIATE_TEST_SUITE_P(
    , MirrorsNewChildWithAValue,
    testing::Values(
        AnswerToOwnValue{"Scalar", [](Qos::ClassMapMatch& m) { m.intValueIs(5); },
                         [](MapConfig& s) { s.match(vlan)->intValueIs(9); }, "5=0 6=0 int 5"},
        AnswerToOwnValue{"EntryOfAMap", [](Qos::ClassMapMatch& m) { m.intCollIs(5, 50); },
                         [](MapConfig& s) { s.match(vlan)->intCollIs(5, 77); }, "5=50 6=0 int 0"},
        AnswerToOwnValue{"AnotherEntryOfAMap", [](Qos::ClassMapMatch& m) { m.intCollIs(5, 50); },
                         [](MapConfig& s) { s.match(vlan)->intCollIs(6, 77); }, "5=50 6=77 int 0"}),
    [](testing::TestParamInfo<AnswerToOwnValue> const& info) {
      return std::string(info.param.name);
    });

// The same for a child of the mirror's new child: the mirror makes a policer with a green action,
// behind a change that fills a log that one record fills, and the source answers the policer's
// creation by making a green action of the same type before it has seen the mirror's. The mirror's
// action was made first, and stands over the source's record for its place, as it does where the
// log has room and its creation follows the policer's at once.
TEST(ChildOfTheMirrorsNewChild, StandsOverTheSourcesAnswerWaitingOrWrittenAtOnce) {
  std::map<std::size_t, std::string> outcome;
  eitherLimit([&](std::size_t limit) {
    Ptr<Qos::ClassAction> const source = Qos::classActionFactory("web");
    Ptr<Qos::ClassAction> const mirror = Qos::classActionFactory("web");
    Wire wire(source, mirror, limit, Access::writable);
    wire.settle();
    mirror->policyActionIs(Qos::actionSetShape);
    mirror->policerIs("p", 1, 2, 3, 4)->greenActionsIs(Qos::actionSetCos)->valueIs(50);
    bool answered = false;
    Answering const answer(source, policerId, [&] {
      if (answered || !source->policer()) return;
      answered = true;
      source->policer()->greenActionsIs(Qos::actionSetCos)->valueIs(77);
    });
    wire.settle();
    ASSERT_TRUE(answered);
    EXPECT_EQ(difference(source, mirror), "");
    for (auto const& end : {source, mirror}) {
      SCOPED_TRACE(end == source ? "source" : "mirror");
      ASSERT_TRUE(end->policer());
      Ptr<Qos::Action const> const green = end->policer()->greenActions(Qos::actionSetCos);
      ASSERT_TRUE(green);
      EXPECT_EQ(green->value(), 50U);
    }
    outcome[limit] = std::to_string(source->policer()->greenActions(Qos::actionSetCos)->value());
  });
  EXPECT_EQ(outcome[Wire::smallest], outcome[Kiv::NboAttrLog::Out::defaultLimit])
      << "waiting / written at once";
}
// ---- A link made anew

// The source changes the children while there is no link; on the new link the mirror makes its
// change once the root is mounted, once the source's walk of the statements has opened, or once
// its first statement has arrived. The mirror's change is later than the source's walk.
struct Anew {
  char const* name;
  std::function<void(MapConfig&)> before;
  std::function<void(MapConfig&)> apart;
  std::function<void(MapConfig&)> atMirror;
  std::function<void(MapConfig&)> expected;
  Answer<MapConfig> sourceAnswers = nullptr;
};

void PrintTo(Anew const& c, std::ostream* out) { *out << c.name; }

class ChildrenOnALinkMadeAnew : public testing::TestWithParam<Anew> {};

TEST_P(ChildrenOnALinkMadeAnew, TheMirrorsChangeStands) {
  Anew const& c = GetParam();
  struct Moment {
    char const* name;
    LastRecord last;
  };
  std::vector<Moment> const moments{{"mounted", isRootArrival},
                                    {"walk opened", opening(matchId)},
                                    {"a statement came", creating(matchId)}};
  std::string failures;
  int runs = 0;
  for (std::size_t const limit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    for (int const way : {0, 1, 2, 3}) {
      bool const fills = way & 1;
      bool const upFirst = way & 2;
      for (Moment const& moment : moments) {
        RelinkOf<MapConfig> relink(Traits<MapConfig>::make(), Traits<MapConfig>::make());
        c.before(*relink.source);
        c.before(*relink.mirror);
        relink.linkAnew(limit, c.apart);
        try {
          relink.forwardUntil(moment.last);
        } catch (std::runtime_error const&) {
          continue;  // The source sends no statement.
        }
        ++runs;
        if (fills) Traits<MapConfig>::fill(*relink.mirror);
        c.atMirror(*relink.mirror);
        std::unique_ptr<Answering> const answer =
            answering(relink.source, matchId, c.sourceAnswers);
        // The mirror's records may reach the source before the rest of its walk reaches the mirror.
        if (upFirst) relink.wire->backward();
        std::string amiss = relink.settle();
        Ptr<MapConfig> const expected = Traits<MapConfig>::make();
        c.before(*expected);
        c.apart(*expected);
        if (fills) Traits<MapConfig>::fill(*expected);
        c.expected(*expected);
        std::string const lost = difference(expected, relink.source);
        std::string const apart = difference(relink.source, relink.mirror);
        if (!lost.empty()) amiss += "source: " + lost + "; ";
        if (!apart.empty()) amiss += "apart: " + apart + "; ";
        if (!amiss.empty()) {
          failures += std::string(limit == Wire::smallest ? "full" : "room") +
                      (fills ? " fills" : "") + (upFirst ? " up first" : "") + ", " + moment.name +
                      ": " + amiss + "\n";
        }
      }
    }
  }
  EXPECT_EQ(failures, "");
  // The moment of the mount comes in every one.
  EXPECT_GE(runs, 8);
}

INSTANTIATE_TEST_SUITE_P(
    , ChildrenOnALinkMadeAnew,
    testing::Values(
        Anew{"MirrorRemakesWhatTheSourceRemoved", made(1), removed(), remade(5), remade(5)},
        Anew{"MirrorMakesWhereTheSourceMade", nothing, made(1), made(5), made(5)},
        Anew{"MirrorRemakesWhatTheSourceRemade", made(1), all(remade(2), text("apart")), remade(5),
             remade(5)},
        Anew{"MirrorRemakesWithAnOperand", operand("a", 1), nothing,
             all(remade(5), operand("m", 2)), all(remade(5), operand("m", 2))},
        Anew{"MirrorMakesWithAnOperandWhereTheSourceMade", nothing, made(1),
             all(remade(5), operand("m", 2)), all(remade(5), operand("m", 2))},
        Anew{"MirrorRemovesWhatTheSourceChanged", made(1), made(2), removed(), removed()},
        Anew{"SourceRemovesTheMirrorsNewChild", nothing, made(1, dscp), made(5), removed(),
             removed()},
        Anew{"SourceReplacesTheMirrorsNewChild", nothing, made(1, dscp), made(5),
             all(made(0), text("answer")), all(removed(), made(0), text("answer"))}),
    [](testing::TestParamInfo<Anew> const& info) { return std::string(info.param.name); });

// The smallest history of `SourceChangesTheMirrorsNewChild`, with every record carried as soon as
// it is written: the source's observer answers the mirror's creation by setting a string of the new
// child. The mirror never set that string; the record of it that follows the creation only tells
// what a new child holds, and the answer is the later change, whether the new child's creation and
// its change wait behind a full log or not.
TEST(SourcesAnswerToTheMirrorsNewChild, StandsAtBothEnds) {
  for (bool const full : {false, true}) {
    SCOPED_TRACE(full ? "the new child waits" : "the log has room");
    Ptr<MapConfig> const source = Traits<MapConfig>::make();
    Ptr<MapConfig> const mirror = Traits<MapConfig>::make();
    Wire wire(source, mirror, full ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit,
              Access::writable);
    wire.settle();
    if (full) mirror->cpTypeIs(Qos::cmapCpDynamic);
    mirror->matchIs(vlan)->intValueIs(5);
    auto const answer = answering<MapConfig>(source, matchId, text("answer"));
    wire.settle();
    for (auto const& end : {source, mirror}) {
      Ptr<Qos::ClassMapMatch> const match = end->match(vlan);
      ASSERT_TRUE(match);
      EXPECT_EQ(match->intValue(), 5U);
      EXPECT_EQ(std::string(match->strValue().view()), "answer");
    }
  }
}

// On a link made anew, the mirror makes a statement once the root is mounted, behind a change that
// fills a log that one record fills; so its creation may still wait when the source's walk of the
// statements opens and puts it in doubt, and the mirror then changes its number. The source answers
// the creation by changing an attribute that holds what a new statement holds and that the
// mirror never changed: the answer is later than the creation, and stands at both ends, whether the
// creation waited or was written at once.
struct AnswerToInitial {
  char const* name;
  std::function<void(MapConfig&)> answer;
  /// The answered attribute of the statement, as text.
  std::function<std::string(Qos::ClassMapMatch const&)> read;
  std::string answered;
};

void PrintTo(AnswerToInitial const& c, std::ostream* out) { *out << c.name; }

class MirrorsNewChildInDoubt : public testing::TestWithParam<AnswerToInitial> {};

TEST_P(MirrorsNewChildInDoubt, TheSourcesAnswerToAnInitialAttributeStands) {
  AnswerToInitial const& c = GetParam();
  eitherLimit([&](std::size_t limit) {
    RelinkOf<MapConfig> relink(Traits<MapConfig>::make(), Traits<MapConfig>::make());
    relink.linkAnew(limit);
    relink.forwardUntil(isRootArrival);
    Traits<MapConfig>::fill(*relink.mirror);
    made(5)(*relink.mirror);
    relink.forwardUntil(opening(matchId));
    relink.mirror->match(vlan)->intValueIs(6);
    bool answered = false;
    auto const answer = answering<MapConfig>(relink.source, matchId, [&](MapConfig& source) {
      answered = true;
      c.answer(source);
    });
    ASSERT_EQ(relink.settle(), "");
    ASSERT_TRUE(answered);
    for (auto const& end : {relink.source, relink.mirror}) {
      SCOPED_TRACE(end == relink.source ? "source" : "mirror");
      Ptr<Qos::ClassMapMatch> const match = end->match(vlan);
      ASSERT_TRUE(match);
      EXPECT_EQ(c.read(*match), c.answered);
      EXPECT_EQ(match->intValue(), 6U);
    }
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
  });
}

INSTANTIATE_TEST_SUITE_P(
    , MirrorsNewChildInDoubt,
    testing::Values(
        AnswerToInitial{
            "Enumeration", builtIn(),
            [](Qos::ClassMapMatch const& m) { return std::to_string(m.builtInClassMatchValue()); },
            std::to_string(Qos::matchLldp)},
        AnswerToInitial{
            "EmptyString", text("answer"),
            [](Qos::ClassMapMatch const& m) { return std::string(m.strValue().view()); }, "answer"},
        AnswerToInitial{"AbsentSingleChild",
                        [](MapConfig& m) { m.match(vlan)->vlanValueIs("s", 7, 0xfff); },
                        [](Qos::ClassMapMatch const& m) {
                          return m.vlanValue() ? std::string(m.vlanValue()->name().view()) : "none";
                        },
                        "s"}),
    [](testing::TestParamInfo<AnswerToInitial> const& info) {
      return std::string(info.param.name);
    });

// The history of `OperandInsideTheMirrorsRemadeChild` on one link, in every order of six steps:
// one record fills each log. The mirror replaces a statement that both ends know, and makes an
// operand inside the new one while its creation still waits behind the removal; the source, or the
// mirror, may have a change of its own on its log first. The source may have seen the new statement
// when it sends it back, but not the operand, which the mirror made and has yet to write: the
// operand stands.
TEST(MirrorsOperandInsideItsWaitingChild, StandsOverTheSourcesResentState) {
  std::string failures;
  for (int fills = 0; fills < 4; ++fills) {
    for (int code = 0; code < 4096; ++code) {
      std::vector<int> schedule;
      for (int each = 0; each < 6; ++each) schedule.push_back(code >> (2 * each) & 3);
      Ptr<MapConfig> const source = Traits<MapConfig>::make();
      Ptr<MapConfig> const mirror = Traits<MapConfig>::make();
      made(1)(*source);
      made(1)(*mirror);
      Wire wire(source, mirror, Wire::smallest, Access::writable);
      wire.settle();
      if (fills & 1) Traits<MapConfig>::fillOther(*source);
      if (fills & 2) mirror->cpTypeIs(Qos::cmapCpDynamic);
      remade(5)(*mirror);
      operand("m", 2)(*mirror);
      for (int which : schedule) step(wire, which);
      wire.settle();
      for (auto const& end : {source, mirror}) {
        Ptr<Qos::ClassMapMatch> const match = end->match(vlan);
        bool const stands = match && match->intValue() == 5 && match->vlanValue() &&
                            std::string(match->vlanValue()->name().view()) == "m";
        if (!stands && failures.size() < 2000) {
          failures += "fills " + std::to_string(fills) + ", order " + std::to_string(code) + "; ";
        }
      }
    }
  }
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace Testing
