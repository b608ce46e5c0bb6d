// Links made anew between trees that were mirrored before: each end brings its tree into step in
// place, and a change that the rules keep is not lost on the way.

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

using Relink = RelinkOf<Kiv::Entity>;

using Change = std::function<void(Kiv::Entity&)>;

template <class T>
Change on(std::function<void(T&)> change) {
  return [change](Kiv::Entity& entity) { change(dynamic_cast<T&>(entity)); };
}

Change const nothing = [](Kiv::Entity&) {};

/// Two interfaces, the second with a queue, and entries of a map and an array.
Ptr<Config> twoInterfaces() {
  Ptr<Config> const config = Qos::Input::configFactory("input");
  config->configPriorityIs(3);
  config->agentNameIs("source");
  config->cosToTcMapIs(1, 1);
  config->hwMonitoredPriIs(1, true);
  config->hwMonitoredPriIs(2, true);
  config->intfConfigIs("Ethernet1")->defaultCosIs(1);
  Ptr<Qos::IntfConfig> const second = config->intfConfigIs("Ethernet2");
  second->defaultCosIs(2);
  addQueue(*second, 0);
  return config;
}

/// Queues 3 and 4, and slot 4 naming queue 3.
Ptr<Qos::HwStatus> twoQueues() {
  Ptr<Qos::HwStatus> const status = Qos::hwStatusFactory("hardware");
  status->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  status->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  status->hwTxQueueIs(4, status->cliTxQueueToHwTxQueue(multicastQueue(3)));
  return status;
}

Ptr<Kiv::Entity> blankConfig() { return Qos::Input::configFactory("input"); }
Ptr<Kiv::Entity> blankStatus() { return Qos::hwStatusFactory("hardware"); }

/// A source of `make`, and its writable mirror, which starts blank: a first link brings them into
/// step, and the link between them is then made anew.
struct Relinked : Relink {
  Relinked(std::function<Ptr<Kiv::Entity>()> const& make,
           std::function<Ptr<Kiv::Entity>()> const& blank, std::size_t limit)
      : Relink(make(), blank()) {
    linkAnew(limit);
  }
};

// ---- A writable mirror's change while the source's walk of a link made anew is under way

struct DuringTheWalk {
  char const* name;
  std::function<Ptr<Kiv::Entity>()> make;
  std::function<Ptr<Kiv::Entity>()> blank;
  /// The last of the source's records that the mirror has applied when it changes.
  std::function<bool(Record const&)> after;
  Change change;
};

void PrintTo(DuringTheWalk const& c, std::ostream* out) { *out << c.name; }

class WritableMirrorOnALinkMadeAnew : public testing::TestWithParam<DuringTheWalk> {};

// The link is up and the mirror's end has the root, so the change is the later of the two: as if
// the log had taken it at once, the source applies it, and both ends hold the source's tree with
// it.
TEST_P(WritableMirrorOnALinkMadeAnew, KeepsAChangeMadeWhileTheWalkIsUnderWay) {
  DuringTheWalk const& during = GetParam();
  eitherLimit([&](std::size_t limit) {
    Relinked relink(during.make, during.blank, limit);
    relink.forwardUntil(during.after);
    during.change(*relink.mirror);
    relink.settle();

    Ptr<Kiv::Entity> const expected = during.make();
    during.change(*expected);
    EXPECT_EQ(difference(expected, relink.mirror), "");
    EXPECT_EQ(difference(relink.source, relink.mirror), "");
  });
}

/// Ethernet2 is the first child that the source sends again, and takes the second id.
constexpr Kiv::U64 queuesOfEthernet2 = Kiv::EntityId::own(2).value();

Ptr<Kiv::Entity> makeConfig() { return twoInterfaces(); }
Ptr<Kiv::Entity> makeStatus() { return twoQueues(); }

INSTANTIATE_TEST_SUITE_P(
    , WritableMirrorOnALinkMadeAnew,
    testing::Values(DuringTheWalk{"RootScalar", makeConfig, blankConfig, isRootArrival,
                                  on<Config>([](Config& c) { c.configPriorityIs(7); })},
                    DuringTheWalk{"RootString", makeConfig, blankConfig, isRootArrival,
                                  on<Config>([](Config& c) { c.agentNameIs("mirror"); })},
                    DuringTheWalk{"Slot", makeConfig, blankConfig, opening(263, rootId),
                                  on<Config>([](Config& c) { c.cosToTcMapIs(1, 6); })},
                    DuringTheWalk{"Entries", makeConfig, blankConfig, opening(280, rootId),
                                  on<Config>([](Config& c) {
                                    c.hwMonitoredPriIs(1, false);
                                    c.hwMonitoredPriDel(2);
                                    c.hwMonitoredPriIs(3, true);
                                  })},
                    DuringTheWalk{"NewChild", makeConfig, blankConfig, opening(260, rootId),
                                  on<Config>([](Config& c) {
                                    c.intfConfigIs("Ethernet3")->defaultCosIs(3);
                                  })},
                    DuringTheWalk{"RemovedChild", makeConfig, blankConfig, opening(260, rootId),
                                  on<Config>([](Config& c) { c.intfConfigDel("Ethernet1"); })},
                    // A child in doubt goes, and a new one takes its key. Where one record fills
                    // the log, the second record waits; after a change of the root, both wait.
                    DuringTheWalk{"ChildMadeAgain", makeConfig, blankConfig, opening(260, rootId),
                                  on<Config>([](Config& c) {
                                    c.intfConfigDel("Ethernet2");
                                    c.intfConfigIs("Ethernet2")->trustModeIs(Qos::dscp);
                                  })},
                    DuringTheWalk{"ChildMadeAgainAfterARootScalar", makeConfig, blankConfig,
                                  opening(260, rootId), on<Config>([](Config& c) {
                                    c.configPriorityIs(8);
                                    c.intfConfigDel("Ethernet2");
                                    c.intfConfigIs("Ethernet2")->trustModeIs(Qos::dscp);
                                  })},
                    // The reference names a queue that the source has not sent again.
                    DuringTheWalk{"ReferenceToAChildInDoubt", makeStatus, blankStatus,
                                  opening(291, rootId), on<Qos::HwStatus>([](Qos::HwStatus& s) {
                                    s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueue(multicastQueue(4)));
                                  })},
                    DuringTheWalk{"ReferenceToAChildSentAgain", makeStatus, blankStatus,
                                  opening(292, rootId), on<Qos::HwStatus>([](Qos::HwStatus& s) {
                                    s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueue(multicastQueue(4)));
                                  })}),
    [](testing::TestParamInfo<DuringTheWalk> const& info) { return std::string(info.param.name); });

// A change of an entity that the source has not sent again on the new link, nor the entity above
// it: the source's records for the entity, when they come, do not overwrite it.
INSTANTIATE_TEST_SUITE_P(
    ToAnEntityNotYetSentAgain, WritableMirrorOnALinkMadeAnew,
    testing::Values(
        // Each child is in doubt: its collection is open, and the source has not sent it again.
        DuringTheWalk{"ScalarOfAChildInDoubt", makeConfig, blankConfig, opening(260, rootId),
                      on<Config>([](Config& c) {
                        c.intfConfig("Ethernet1")->defaultCosIs(5);
                        c.intfConfig("Ethernet2")->defaultCosIs(6);
                      })},
        // One child has been sent again; the other is still in doubt.
        DuringTheWalk{"ScalarOfEitherChild", makeConfig, blankConfig, creating(260),
                      on<Config>([](Config& c) {
                        c.intfConfig("Ethernet1")->defaultCosIs(5);
                        c.intfConfig("Ethernet2")->defaultCosIs(6);
                      })},
        // The root has come, and the collection of the child has not opened yet.
        DuringTheWalk{"ScalarOfAChildBeforeItsCollectionOpens", makeConfig, blankConfig,
                      isRootArrival, on<Config>([](Config& c) {
                        c.intfConfig("Ethernet2")->defaultCosIs(6);
                        c.intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
                      })},
        DuringTheWalk{"ScalarOfAQueueOfAChildInDoubt", makeConfig, blankConfig,
                      opening(260, rootId), on<Config>([](Config& c) {
                        c.intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
                      })},
        DuringTheWalk{"ScalarOfAQueueInDoubt", makeConfig, blankConfig,
                      opening(263, queuesOfEthernet2), on<Config>([](Config& c) {
                        c.intfConfig("Ethernet2")->txQueueConfig(multicastQueue(0))->bandwidthIs(9);
                      })}),
    [](testing::TestParamInfo<DuringTheWalk> const& info) { return std::string(info.param.name); });

// A chain: the source, its writable mirror, which publishes its tree on, and a writable mirror of
// that. The first link is made anew; while its walk is under way, the last mirror makes the change
// over a link that has stayed up. The middle applies it, and it flows on to the source as a change
// of the middle's own.
TEST_P(WritableMirrorOnALinkMadeAnew, KeepsAChangeMadeFurtherDownAChain) {
  DuringTheWalk const& during = GetParam();
  eitherLimit([&](std::size_t limit) {
    Relinked first(during.make, during.blank, limit);
    Ptr<Kiv::Entity> const last = during.blank();
    Wire second(first.mirror, last, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    second.settle();
    ASSERT_EQ(difference(first.mirror, last), "");

    first.forwardUntil(during.after);
    during.change(*last);
    second.settle();
    first.settle();
    second.settle();

    Ptr<Kiv::Entity> const expected = during.make();
    during.change(*expected);
    EXPECT_EQ(difference(expected, first.source), "");
    EXPECT_EQ(difference(first.source, first.mirror), "");
    EXPECT_EQ(difference(first.mirror, last), "");
  });
}

// ---- What changed while there was no link

struct Apart {
  char const* name;
  std::function<Ptr<Kiv::Entity>()> make;
  /// What the source holds before the first link.
  Change before;
  /// The first link ends once the mirror has applied such a record of the source's; with null,
  /// once it has come to rest.
  std::function<bool(Record const&)> cutAfter;
  /// A change of the source while the link is down.
  Change atSource;
  /// A read-only mirror's own change, made while linked or not, which a link made anew undoes.
  Change atMirror;
};

void PrintTo(Apart const& c, std::ostream* out) { *out << c.name; }

class LinkMadeAnew : public testing::TestWithParam<Apart> {};

// The source's changes while apart stand at both ends, however far the first link had come, and a
// read-only mirror's own change, refused while it was linked, is undone. The mirror publishes its
// tree on, over a link that stays up, and the mirror there follows.
TEST_P(LinkMadeAnew, BringsTheMirrorIntoStepWithTheSource) {
  Apart const& apart = GetParam();
  for (Access const access : {Access::readOnly, Access::writable}) {
    SCOPED_TRACE(access == Access::writable ? "writable" : "read-only");
    eitherLimit([&](std::size_t limit) {
      Relink relink(apart.make(), apart.make());
      Ptr<Kiv::Entity> const onward = apart.make();
      Wire second(relink.mirror, onward);
      apart.before(*relink.source);
      relink.link(access, limit);
      if (apart.cutAfter) {
        relink.forwardUntil(apart.cutAfter);
      } else {
        relink.settle();
        if (access == Access::readOnly) apart.atMirror(*relink.mirror);
      }
      second.settle();
      relink.cut();
      apart.atSource(*relink.source);
      relink.link(access, limit);
      relink.settle();
      second.settle();

      Ptr<Kiv::Entity> const expected = apart.make();
      apart.before(*expected);
      apart.atSource(*expected);
      EXPECT_EQ(difference(expected, relink.source), "");
      EXPECT_EQ(difference(expected, relink.mirror), "");
      EXPECT_EQ(difference(expected, onward), "");
    });
  }
}

Change const interfaces = on<Config>([](Config& c) {
  c.configPriorityIs(3);
  c.intfConfigIs("Ethernet1")->defaultCosIs(1);
  c.intfConfigIs("Ethernet2")->defaultCosIs(2);
  addQueue(*c.intfConfig("Ethernet2"), 0);
});

/// Queues 3 and 4, and slot 4 naming queue 3.
Change const queues = on<Qos::HwStatus>([](Qos::HwStatus& s) {
  s.cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
  s.cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
  s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueue(multicastQueue(3)));
});

INSTANTIATE_TEST_SUITE_P(
    , LinkMadeAnew,
    testing::Values(
        Apart{"ScalarOfAChild", blankConfig, interfaces, nullptr,
              on<Config>([](Config& c) { c.intfConfig("Ethernet1")->defaultCosIs(4); }),
              on<Config>([](Config& c) { c.intfConfig("Ethernet1")->defaultCosIs(5); })},
        // The new child holds what a new one holds, where the mirror's old one held more.
        Apart{"ChildMadeAgain", blankConfig, interfaces, nullptr, on<Config>([](Config& c) {
                c.intfConfigDel("Ethernet2");
                c.intfConfigIs("Ethernet2");
              }),
              on<Config>([](Config& c) { c.intfConfig("Ethernet2")->trustModeIs(Qos::dscp); })},
        Apart{"ChildRemoved", blankConfig, interfaces, nullptr,
              on<Config>([](Config& c) { c.intfConfigDel("Ethernet1"); }),
              on<Config>([](Config& c) { c.intfConfigIs("Ethernet3"); })},
        Apart{"ChildAdded", blankConfig, interfaces, nullptr,
              on<Config>([](Config& c) { addQueue(*c.intfConfigIs("Ethernet4"), 2); }),
              on<Config>([](Config& c) { c.intfConfigDel("Ethernet2"); })},
        Apart{"SingleChild", blankConfig, interfaces, nullptr, on<Config>([](Config& c) {
                c.intfConfig("Ethernet1")->pfcPortConfigIs("pfc", true);
              }),
              on<Config>([](Config& c) {
                c.intfConfig("Ethernet2")->pfcPortConfigIs("other", false);
              })},
        Apart{"Entries", blankConfig, interfaces, nullptr, on<Config>([](Config& c) {
                c.cosToTcMapIs(1, 3);
                c.hwMonitoredPriIs(2, false);
              }),
              on<Config>([](Config& c) {
                c.cosToTcMapIs(2, 4);
                c.hwMonitoredPriIs(5, true);
              })},
        Apart{"Strings", blankConfig, interfaces, nullptr, on<Config>([](Config& c) {
                c.agentNameIs(std::string(70'000, 'b'));
                c.watchdogTimeoutIs(2.5);
              }),
              on<Config>([](Config& c) { c.agentNameIs("mirror"); })},
        // The first link ends with the collection open and one child sent again.
        Apart{"WalkHalfWay", blankConfig, interfaces, creating(260), on<Config>([](Config& c) {
                c.intfConfigDel("Ethernet1");
                c.intfConfigIs("Ethernet5")->defaultCosIs(5);
              }),
              nothing},
        // The first link ends with one piece of a long string delivered.
        Apart{"StringHalfWay", blankConfig, on<Config>([](Config& c) {
                c.agentNameIs(std::string(70'000, 'a'));
                c.intfConfigIs("Ethernet1");
              }),
              [](Record const& record) {
                return record.attribute == 258 && record.body.bytes.size() > 1;
              },
              on<Config>([](Config& c) { c.agentNameIs(std::string(40'000, 'b')); }), nothing},
        Apart{"ReferenceMoved", blankStatus, queues, nullptr,
              on<Qos::HwStatus>([](Qos::HwStatus& s) {
                s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueue(multicastQueue(4)));
              }),
              on<Qos::HwStatus>([](Qos::HwStatus& s) {
                s.hwTxQueueIs(5, s.cliTxQueueToHwTxQueue(multicastQueue(4)));
              })},
        // The slot names the queue made again, which has a new id.
        Apart{"ReferencedChildMadeAgain", blankStatus, queues, nullptr,
              on<Qos::HwStatus>([](Qos::HwStatus& s) {
                s.cliTxQueueToHwTxQueueDel(multicastQueue(3));
                s.hwTxQueueIs(4, s.cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
              }),
              nothing},
        Apart{"ReferencedChildRemoved", blankStatus, queues, nullptr,
              on<Qos::HwStatus>([](Qos::HwStatus& s) {
                s.hwTxQueueIs(4, nullptr);
                s.cliTxQueueToHwTxQueueDel(multicastQueue(3));
              }),
              nothing}),
    [](testing::TestParamInfo<Apart> const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Testing
