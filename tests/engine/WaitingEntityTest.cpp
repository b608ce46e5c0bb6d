// A writable mirror on a link made anew, while the source's walk is under way: a change that the
// mirror's host makes to an entity that the source has not sent again is the later of the two, and
// stands at both ends, as it would had the log taken it at once. Whatever else happens to the
// entity meanwhile, both ends come to rest, agree, and the link stays open.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Config = Qos::Input::Config;
using Change = std::function<void(Config&)>;

using Relink = RelinkOf<Config>;

/// Two interfaces, the first with a port of its own, the second with a queue; a single child of
/// the root; entries of an array and a map.
Ptr<Config> makeTree() {
  Ptr<Config> const config = Qos::Input::configFactory("input");
  config->configPriorityIs(3);
  config->cosToTcMapIs(1, 1);
  config->hwMonitoredPriIs(1, true);
  config->globalEcnConfigIs(10, 20, Qos::kbytes, 50)->weightIs(2);
  Ptr<Qos::IntfConfig> const first = config->intfConfigIs("Ethernet1");
  first->defaultCosIs(1);
  first->pfcPortConfigIs("pfc", false);
  Ptr<Qos::IntfConfig> const second = config->intfConfigIs("Ethernet2");
  second->defaultCosIs(2);
  addQueue(*second, 0);
  return config;
}

Ptr<Config> blank() { return Qos::Input::configFactory("input"); }

/// A source and its writable mirror, brought into step over a first link, which ends. Then the
/// source makes its change while apart, and the link is made anew.
std::unique_ptr<Relink> relinked(Change const& apart, std::size_t limit,
                                 Ptr<Config> const& mirror = blank()) {
  auto relink = std::make_unique<Relink>(makeTree(), mirror);
  relink->linkAnew(limit, apart);
  return relink;
}

Change const nothing = [](Config&) {};

struct History {
  char const* name;
  /// The source's change while there is no link.
  Change apart;
  /// The last of the source's records on the new link that the mirror has applied when it changes.
  LastRecord after;
  /// The mirror's change, which must tolerate what `apart` did.
  Change change;
};

void PrintTo(History const& c, std::ostream* out) { *out << c.name; }

class WritableMirrorOnANewLink : public testing::TestWithParam<History> {};

// The source ends with its tree as it was, its change while apart, and then the mirror's change;
// the mirror ends with the same.
TEST_P(WritableMirrorOnANewLink, KeepsTheChangeOfAnEntityNotYetSentAgain) {
  History const& history = GetParam();
  eitherLimit([&](std::size_t limit) {
    std::unique_ptr<Relink> const relink = relinked(history.apart, limit);
    relink->forwardUntil(history.after);
    history.change(*relink->mirror);
    EXPECT_EQ(relink->settle(), "");

    Ptr<Config> const expected = makeTree();
    history.apart(*expected);
    history.change(*expected);
    EXPECT_EQ(difference(expected, relink->source), "");
    EXPECT_EQ(difference(relink->source, relink->mirror), "");
  });
}

INSTANTIATE_TEST_SUITE_P(
    , WritableMirrorOnANewLink,
    testing::Values(
        // The port is a type that the platform streams itself, under an interface in doubt.
        History{"EnabledOfAPortOfAChildInDoubt", nothing, opening(260),
                [](Config& c) { c.intfConfig("Ethernet1")->pfcPortConfig()->enabledIs(true); }},
        // No collection stands above the root's single child: nothing opens before it is sent.
        History{"WeightOfTheRootsSingleChild", nothing, isRootArrival,
                [](Config& c) { c.globalEcnConfig()->weightIs(9); }},
        History{"QueueRemovedUnderAChildInDoubt", nothing, opening(260),
                [](Config& c) { c.intfConfig("Ethernet2")->txQueueConfigDel(multicastQueue(0)); }},
        History{"QueueAddedUnderAChildInDoubt", nothing, opening(260),
                [](Config& c) {
                  addQueue(*c.intfConfig("Ethernet2"), 5)->delayEcnEnabledIs(true);
                  c.intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
                }},
        // A single child under an entity in doubt is replaced: the source's record of its own,
        // which crosses the change, is dropped.
        History{"PortReplacedUnderAChildInDoubt", nothing, opening(260),
                [](Config& c) { c.intfConfig("Ethernet1")->pfcPortConfigIs("other", true); }},
        History{"SingleChildOfAQueueUnderAChildInDoubt", nothing, opening(260),
                [](Config& c) {
                  c.intfConfig("Ethernet2")
                      ->txQueueConfig(multicastQueue(0))
                      ->ecnConfigIs(1, 2, Qos::kbytes, 3)
                      ->weightIs(4);
                }},
        // The mirror makes Ethernet2 again, with a queue of its own, before the collection opens:
        // the source's record of its Ethernet2 crosses that, and is dropped.
        History{"ChildMadeAgainWithAQueueBeforeTheCollectionOpens", nothing, isRootArrival,
                [](Config& c) {
                  c.intfConfigDel("Ethernet2");
                  addQueue(*c.intfConfigIs("Ethernet2"), 7)->delayEcnEnabledIs(true);
                }},
        History{"ChildMadeAgainWithAQueueWhileInDoubt", nothing, opening(260),
                [](Config& c) {
                  c.intfConfigDel("Ethernet2");
                  addQueue(*c.intfConfigIs("Ethernet2"), 7)->delayEcnEnabledIs(true);
                }},
        // The source's Ethernet2 is a new one, with no queue; the mirror's old one has a queue.
        History{"ScalarOfAChildThatTheSourceMadeAgain",
                [](Config& c) {
                  c.intfConfigDel("Ethernet2");
                  c.intfConfigIs("Ethernet2")->defaultCosIs(4);
                },
                opening(260), [](Config& c) { c.intfConfig("Ethernet2")->trustModeIs(Qos::dscp); }},
        // The closing marker removes the child, and the change goes with it.
        History{"ScalarOfAChildThatTheSourceRemoved",
                [](Config& c) { c.intfConfigDel("Ethernet1"); }, opening(260),
                [](Config& c) {
                  if (Ptr<Qos::IntfConfig> const gone = c.intfConfig("Ethernet1")) {
                    gone->defaultCosIs(5);
                  }
                }}),
    [](testing::TestParamInfo<History> const& info) { return std::string(info.param.name); });

// The host keeps the mirror in a directory of its own, as a root may stand. A change of a child
// in doubt fares as it does where the mirror stands alone.
TEST(WritableMirrorInADirectoryOnANewLink, KeepsTheChangeOfAChildInDoubt) {
  for (bool const inDirectory : {false, true}) {
    SCOPED_TRACE(inDirectory ? "in a directory" : "standing alone");
    eitherLimit([&](std::size_t limit) {
      Ptr<Kiv::Dir> const dir = new Kiv::Dir("mirrors");
      Ptr<Config> const mirror =
          inDirectory ? dynamicPtrCast<Config>(dir->newEntity("Qos::Input::Config", "input"))
                      : blank();
      ASSERT_NE(mirror, nullptr);
      std::unique_ptr<Relink> const relink = relinked(nothing, limit, mirror);
      relink->forwardUntil(opening(260));
      mirror->intfConfig("Ethernet1")->defaultCosIs(5);
      EXPECT_EQ(relink->settle(), "");

      EXPECT_EQ(relink->source->intfConfig("Ethernet1")->defaultCos(), 5);
      EXPECT_EQ(difference(relink->source, relink->mirror), "");
    });
  }
}

// The link ends again while the entities of the mirror wait for the source's walk, and one of them
// holds a change that has not gone. A third link brings both ends into step, and rests.
TEST(NewLinkToAWritableMirror, ComesToRestWhenTheLinkEndsWhileEntitiesWait) {
  eitherLimit([&](std::size_t limit) {
    std::unique_ptr<Relink> const relink = relinked(nothing, limit);
    relink->forwardUntil(opening(260));
    relink->mirror->intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
    relink->mirror->intfConfig("Ethernet1")->defaultCosIs(6);
    relink->link(Access::writable, limit);
    // The entities that waited on the link that ended hear this change, and nothing takes it.
    relink->mirror->intfConfig("Ethernet2")->defaultCosIs(7);
    relink->forwardUntil(opening(260));
    relink->mirror->intfConfig("Ethernet1")->trustModeIs(Qos::dscp);
    EXPECT_EQ(relink->settle(), "");

    EXPECT_EQ(relink->source->intfConfig("Ethernet1")->trustMode(), Qos::dscp);
    EXPECT_EQ(difference(relink->source, relink->mirror), "");
  });
}

// A first link to a writable mirror that the host has given a tree of its own: the source's tree
// replaces it, but for the change that the mirror makes while the walk is under way.
TEST(NewLinkToAWritableMirror, KeepsAChangeOfAGivenTreeMadeDuringTheFirstWalk) {
  eitherLimit([&](std::size_t limit) {
    Ptr<Config> const given = makeTree();
    given->intfConfig("Ethernet1")->defaultCosIs(6);
    given->intfConfig("Ethernet2")->trustModeIs(Qos::dscp);
    addQueue(*given->intfConfigIs("Ethernet3"), 1);
    Relink relink(makeTree(), given);
    relink.link(Access::writable, limit);
    relink.forwardUntil(opening(260));
    given->intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
    given->intfConfig("Ethernet1")->trustModeIs(Qos::dscp);
    EXPECT_EQ(relink.settle(), "");

    Ptr<Config> const expected = makeTree();
    expected->intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
    expected->intfConfig("Ethernet1")->trustModeIs(Qos::dscp);
    EXPECT_EQ(difference(expected, relink.source), "");
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
  });
}

// The mirror names a queue that waits for the source's walk, and that the source removed while
// apart: the closing marker takes it out of the mirror's collection, and the slot keeps it. The
// reference then goes as an entity of its own, and both ends come to rest and agree.
TEST(NewLinkToAWritableMirror, ComesToRestWhenAReferenceNamesAQueueThatTheSourceRemoved) {
  eitherLimit([&](std::size_t limit) {
    auto const makeStatus = [] {
      Ptr<Qos::HwStatus> const status = Qos::hwStatusFactory("hardware");
      status->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
      status->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
      status->hwTxQueueIs(4, status->cliTxQueueToHwTxQueue(multicastQueue(3)));
      return status;
    };
    RelinkOf<Qos::HwStatus> relink(makeStatus(), Qos::hwStatusFactory("hardware"));
    relink.link(Access::writable);
    ASSERT_EQ(relink.settle(), "");
    relink.cut();
    relink.source->cliTxQueueToHwTxQueueDel(multicastQueue(4));
    relink.link(Access::writable, limit);
    relink.forwardUntil(opening(291));
    Ptr<Qos::HwTxQueue> const named = relink.mirror->cliTxQueueToHwTxQueue(multicastQueue(4));
    ASSERT_NE(named, nullptr);
    relink.mirror->hwTxQueueIs(5, named);
    EXPECT_EQ(relink.settle(), "");

    EXPECT_EQ(relink.mirror->cliTxQueueToHwTxQueue(multicastQueue(4)), nullptr);
    EXPECT_NE(relink.source->hwTxQueue(5), nullptr);
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
  });
}

/// Answers the removal of an interface by making it again.
struct MakesAgain : Config::Notifiee {
  MakesAgain(Ptr<Config> const& config) {
    isRegisteredNotifieeIs(true);
    notifierIs(config);
  }
  void onIntfConfig(Ovrix::IntfId id) override {
    Ptr<Config> const config = const_cast<Config*>(notifier().ptr());
    if (config->intfConfig(id) || std::exchange(answered, true)) return;
    config->intfConfigIs(id)->defaultCosIs(5);
  }
  bool answered = false;
};

// The source removed Ethernet1 while apart, and the closing marker removes it from the mirror,
// whose observer answers by making it again. That is the mirror's change, the later one.
TEST(NewLinkToAWritableMirror, KeepsAChildThatAnObserverMakesAgainWhenTheSweepRemovesIt) {
  eitherLimit([&](std::size_t limit) {
    Change const apart = [](Config& c) { c.intfConfigDel("Ethernet1"); };
    std::unique_ptr<Relink> const relink = relinked(apart, limit);
    MakesAgain const answer(relink->mirror);
    EXPECT_EQ(relink->settle(), "");
    EXPECT_TRUE(answer.answered);

    Ptr<Config> const expected = makeTree();
    apart(*expected);
    expected->intfConfigIs("Ethernet1")->defaultCosIs(5);
    EXPECT_EQ(difference(expected, relink->source), "");
    EXPECT_EQ(difference(relink->source, relink->mirror), "");
  });
}

/// Answers the first `defaultCos` that it hears of its interface, which is a record being applied,
/// with a change of another interface.
struct Answer : Qos::IntfConfig::Notifiee {
  Answer(Ptr<Qos::IntfConfig> const& intf, std::function<void()> then) : reaction(std::move(then)) {
    isRegisteredNotifieeIs(true);
    notifierIs(intf);
  }
  void onDefaultCos() override {
    if (!std::exchange(answered, true)) reaction();
  }
  std::function<void()> reaction;
  bool answered = false;
};

// The source sends Ethernet1 again with what it changed while apart; an observer of the mirror
// answers by changing Ethernet2, which the source has not sent again yet. The answer is a change of
// the mirror's own, made after the source's, and stands at both ends.
TEST(NewLinkToAWritableMirror, KeepsAnObserversAnswerToAnEntityNotYetSentAgain) {
  eitherLimit([&](std::size_t limit) {
    Change const apart = [](Config& c) { c.intfConfig("Ethernet1")->defaultCosIs(3); };
    std::unique_ptr<Relink> const relink = relinked(apart, limit);
    Ptr<Config> const mirror = relink->mirror;
    Answer const answer(mirror->intfConfig("Ethernet1"),
                        [mirror] { mirror->intfConfig("Ethernet2")->defaultCosIs(7); });
    EXPECT_EQ(relink->settle(), "");
    EXPECT_TRUE(answer.answered);

    Ptr<Config> const expected = makeTree();
    apart(*expected);
    expected->intfConfig("Ethernet2")->defaultCosIs(7);
    EXPECT_EQ(difference(expected, relink->source), "");
    EXPECT_EQ(difference(relink->source, relink->mirror), "");
  });
}

}  // namespace
}  // namespace Testing
