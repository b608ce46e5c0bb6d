// A writable mirror's state of an attribute, sent again, that crosses the source's later change of
// it: the state is older, and gives way, whether the attribute is a scalar, an entry of a map or a
// slot of an array.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using Config = Qos::Config;

constexpr auto writable = Kiv::Endpoint::Access::writable;

/// One attribute of the root, which holds `before` at both ends when the case begins; the source
/// then changes it to `after`.
struct Held {
  char const* what;
  Kiv::AttributeId id;
  std::function<void(Config&, Kiv::U8)> set;
  std::function<Kiv::U8(Config const&)> get;
  /// The mirror's record of the attribute holding `value`, under the mirror's spelling of `root`.
  std::function<Record(U64 root, Kiv::U8 value)> record;
};

constexpr Kiv::U8 before = 2;
constexpr Kiv::U8 after = 5;

std::vector<Held> const attributes{
    {"scalar", 265, [](Config& c, Kiv::U8 v) { c.watchdogNonDisruptivePrioritiesIs(v); },
     [](Config const& c) { return c.watchdogNonDisruptivePriorities(); },
     [](U64 root, Kiv::U8 v) { return fixedRecord(root, 265, Body().u8(v)); }},
    // The entry holds true for `before`, false for `after`.
    {"entry of a map", 266, [](Config& c, Kiv::U8 v) { c.hwMonitoredPriIs(3, v == before); },
     [](Config const& c) { return c.hwMonitoredPri(3) ? before : after; },
     [](U64 root, Kiv::U8 v) { return fixedRecord(root, 266, Body().u8(3).u8(v == before)); }},
    {"slot of an array", 267, [](Config& c, Kiv::U8 v) { c.cosToTcMapIs(3, v); },
     [](Config const& c) { return Kiv::U8(c.cosToTcMap(3).value()); },
     [](U64 root, Kiv::U8 v) {
       return Record{root, 267, Body().u8(3).u8(v)};
     }},
};

/// A source and its writable mirror, in step, with the attribute holding `before`. With a full
/// log, the source's change that follows waits to be sent; otherwise it is under way, and the
/// mirror has not seen it.
struct Crossing {
  Crossing(Held const& attribute, bool fullLog)
      : tap(Qos::configFactory("config"), fullLog ? Wire::smallest : roomy, writable),
        held(attribute) {
    held.set(*tap.source, before);
    tap.settle();
    EXPECT_EQ(held.get(*tap.copy), before);
    // One record fills the log: another change goes first, and the attribute's waits behind it.
    if (fullLog) tap.source->ecnAllowNonEctIs(true);
    held.set(*tap.source, after);
    Records const underWay = decodeRecords(tap.near.output());
    bool const written = std::ranges::any_of(
        underWay, [&](Record const& each) { return each.attribute == held.id; });
    EXPECT_EQ(written, !fullLog);
  }

  /// The mirror's spelling of the root's id.
  U64 mirrorsRoot() const { return Kiv::EntityId(tap.id).turned().value(); }

  /// Both ends hold the source's change once quiet.
  void expectTheChangeStands() {
    tap.settle();
    EXPECT_EQ(held.get(*tap.source), after);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    EXPECT_TRUE(tap.near.quiet());
    EXPECT_TRUE(tap.far.quiet());
  }

  static constexpr std::size_t roomy = Kiv::NboAttrLog::Out::defaultLimit;
  Tap<Config> tap;
  Held const& held;
};

// A peer of another make that mirrors the root sends its state again, each record marked as no
// change of its own, as the link's "state" record says. It had not seen the source's change, or
// the source has yet to send it.
TEST(MirrorsStateSentAgain, FromAPeerGivesWayToTheSourcesLaterChange) {
  for (Held const& attribute : attributes) {
    for (bool const fullLog : {false, true}) {
      SCOPED_TRACE(std::string(attribute.what) + (fullLog ? ", the change waits" : ", under way"));
      Crossing crossing(attribute, fullLog);
      Record const state{1, Kiv::RuntimeId::state};
      crossing.tap.near.receive(state.framed() +
                                attribute.record(crossing.mirrorsRoot(), before).framed());
      crossing.expectTheChangeStands();
    }
  }
}

// The same where this library's own end of the link sends the attribute again: no host call
// does, so the test asks the mirror's adapter itself, as the engine asks a source's.
TEST(MirrorsStateSentAgain, FromThisLibrarysMirrorGivesWayToTheSourcesLaterChange) {
  for (Held const& attribute : attributes) {
    for (bool const fullLog : {false, true}) {
      SCOPED_TRACE(std::string(attribute.what) + (fullLog ? ", the change waits" : ", under way"));
      Crossing crossing(attribute, fullLog);
      adapterAt(crossing.tap.far, crossing.tap.copy).resend(attribute.id);
      // The mirror's records reach the source before anything of the source's reaches the mirror,
      // and hold the mirror's state as the peer's above does.
      Records const sent = carryAll(crossing.tap.far, crossing.tap.near);
      EXPECT_NE(std::ranges::find(sent, attribute.record(crossing.mirrorsRoot(), before)),
                sent.end())
          << testing::PrintToString(sent);
      crossing.expectTheChangeStands();
    }
  }
}

// A slot of references likewise: the mirror's state names the queue that the source's later change
// replaced in the slot.
TEST(MirrorsStateSentAgain, OfAReferenceGivesWayToTheSourcesLaterChange) {
  for (bool const fromPeer : {true, false}) {
    for (bool const fullLog : {false, true}) {
      SCOPED_TRACE(std::string(fromPeer ? "from a peer" : "from this library's mirror") +
                   (fullLog ? ", the change waits" : ", under way"));
      Tap tap(Qos::hwStatusFactory("hardware"),
              fullLog ? Wire::smallest : Kiv::NboAttrLog::Out::defaultLimit, writable);
      Ptr<Qos::HwTxQueue> const first =
          tap.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(3), 1);
      Ptr<Qos::HwTxQueue> const second =
          tap.source->cliTxQueueToHwTxQueueIs(2, multicastQueue(4), 1);
      tap.source->hwTxQueueIs(4, first);
      tap.settle();
      ASSERT_EQ(tap.copy->hwTxQueue(4)->txQueue(), multicastQueue(3));
      if (fullLog) tap.source->forceQosConfigIs(true);
      tap.source->hwTxQueueIs(4, second);

      Record const stateOfTheSlot{
          Kiv::EntityId(tap.id).turned().value(), 292,
          Body().u8(4).u64(Kiv::EntityId(tap.idOf(first)).turned().value())};
      if (fromPeer) {
        tap.near.receive(Record{1, Kiv::RuntimeId::state}.framed() + stateOfTheSlot.framed());
      } else {
        adapterAt(tap.far, tap.copy).resend(292);
        Records const sent = carryAll(tap.far, tap.near);
        EXPECT_NE(std::ranges::find(sent, stateOfTheSlot), sent.end())
            << testing::PrintToString(sent);
      }
      tap.settle();
      EXPECT_EQ(tap.source->hwTxQueue(4)->txQueue().id(), second->txQueue().id());
      EXPECT_EQ(difference(tap.source, tap.copy), "");
      EXPECT_TRUE(tap.near.quiet());
      EXPECT_TRUE(tap.far.quiet());
    }
  }
}

}  // namespace
}  // namespace Testing
