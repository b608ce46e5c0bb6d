// A child goes ahead of its parent's turn: a host streams it through its parent's type, or it goes
// with a reference that names it, while the parent still owes it to the peer. The creation record
// that goes then stands for no more than it carries: what else the parent owed of the child still
// goes, and a later change of either end stands.

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

/// Carries all that one end has to send, the source's or the mirror's, before the other's, and then
/// settles the link; tells what ended it, or nothing.
std::string drainedFirst(Wire& wire, bool sourceFirst) {
  while ((sourceFirst ? wire.forward() : wire.backward()) > 0) {
  }
  return wire.settled();
}

/// Streams `child` on `end`'s log as its parent's child under `attribute`, as a host would.
void streamAsChild(Kiv::KivType const* type, int attribute, Ptr<Kiv::Entity> const& child,
                   Kiv::Endpoint& end) {
  type->childAttrLogIs(type->attrWithId(attribute), child, end.demuxer().out());
}

// The mirror has lost a queue's single child, and the source is asked to send that child again: the
// child goes with its state, for the peer may no longer hold the child that it knows by its id.
// Before the source's turn, its host streams the child through the queue's type. That creation
// record names the child and nothing of its state, so the resend still owes the state.
TEST(ChildStreamedByItsType, ASingleChildSentAgainStillGoesWithItsState) {
  for (bool const streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "the host streams the child" : "the host does nothing");
    eitherLimit([&](std::size_t limit) {
      Tap tap(Qos::txQueueConfigFactory("q", multicastQueue(0), Qos::priorityStrict, 40, {}, {}),
              limit);
      Ptr<Qos::EcnWredConfig> const ecn = tap.source->ecnConfigIs(1, 2, Qos::kbytes, 3);
      ecn->weightIs(9);
      tap.settle();
      ASSERT_EQ(tap.copy->ecnConfig()->weight(), Qos::Weight(9));
      // The mirror loses the child.
      tap.forge({fixedRecord(tap.id, -262)});
      ASSERT_EQ(tap.copy->ecnConfig(), nullptr);
      tap.sender().resend(262);
      if (streamed) streamAsChild(Qos::TxQueueConfig::_fwkType(), 262, ecn, tap.near);
      EXPECT_EQ(tap.settled(), "");
      ASSERT_NE(tap.copy->ecnConfig(), nullptr);
      EXPECT_EQ(tap.copy->ecnConfig()->weight(), Qos::Weight(9));
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    });
  }
}

// A writable mirror makes a class action, and a change of it, while its log is full. The source
// then sends its class actions whole, and its walk opens at the mirror before the source has heard
// of the mirror's class action, which the opening puts in doubt. The mirror's host streams the
// class action through the policy map's type before the walk's close arrives. The mirror's
// creation is the later change: the close leaves the class action alone, and what the mirror
// changes of it, then and later, reaches the source.
TEST(ChildStreamedByItsType, AChildInDoubtThatGoesDuringTheSourcesWalkOutlivesItsClose) {
  for (bool const streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "the host streams the class action" : "the host does nothing");
    Tap tap(Qos::policyMapConfigFactory("policy", Qos::mapQos), Wire::smallest, Access::writable);
    tap.source->classActionIs("a");
    tap.settle();
    // The first change fills the mirror's log; the class action and its change wait.
    tap.copy->sharedIs(true);
    Ptr<Qos::ClassAction> const made = tap.copy->classActionIs("m");
    made->countIs(true);
    ASSERT_FALSE(tap.far.output().empty());
    tap.sender().resend(260);
    auto const closes = [](Record const& record) {
      return record.attribute == Kiv::RuntimeId::transaction &&
             record.body == Body().u32(260).u32(Kiv::StreamAdapter::transactionClose).u32(0);
    };
    // Hands the mirror the source's records up to the walk's close, which stays under way.
    for (bool closed = false; !closed;) {
      std::string const bytes(tap.near.output());
      ASSERT_FALSE(bytes.empty()) << "the walk never closed";
      std::size_t upTo = 0;
      while (upTo < bytes.size()) {
        std::size_t const size = firstRecordSize(std::string_view(bytes).substr(upTo));
        ASSERT_GT(size, 0U);
        closed = closes(decodeRecords(bytes.substr(upTo, size)).front());
        if (closed) break;
        upTo += size;
      }
      tap.near.consumeOutput(upTo);
      tap.far.receive(bytes.substr(0, upTo));
    }
    if (streamed) streamAsChild(Qos::PolicyMapConfig::_fwkType(), 260, made, tap.far);
    // The close comes first.
    carryOnce(tap.near, tap.far);
    EXPECT_EQ(tap.copy->classAction("m"), made);
    EXPECT_EQ(tap.settled(), "");
    ASSERT_NE(tap.source->classAction("m"), nullptr);
    EXPECT_TRUE(tap.source->classAction("m")->count());
    EXPECT_EQ(difference(tap.source, tap.copy), "");
    // The mirror's host changes the class action that it made, which reaches the source.
    made->countIs(false);
    EXPECT_EQ(tap.settled(), "");
    EXPECT_FALSE(tap.source->classAction("m")->count());
  }
}

// Along a chain of writable mirrors, the middle or the last makes a queue and names it; with a full
// log the queue goes with the reference. An observer at another end takes the queue away as soon as
// it arrives there. That removal is later than the creation, so the queue stays away at every end,
// whatever the limits of the two links and the order of delivery.
TEST(ReferenceAlongAChain, AQueueMadeAndNamedStaysTakenAwayByAnotherEnd) {
  enum End { source, middle, last };
  struct Case {
    End maker;
    End remover;
  };
  char const* const names[] = {"the source", "the middle", "the last"};
  Qos::TxQueue const key = multicastQueue(5);
  std::string failures;
  for (Case const each :
       {Case{middle, source}, Case{middle, last}, Case{last, source}, Case{last, middle}}) {
    for (std::size_t const firstLimit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
      for (std::size_t const secondLimit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
        for (int code = 0; code < 256; ++code) {
          ChainOf<Qos::HwStatus> chain([] { return Qos::hwStatusFactory("hardware"); },
                                       Access::writable, firstLimit, Access::writable, secondLimit);
          Ptr<Qos::HwStatus> const ends[] = {chain.source, chain.middle, chain.last};
          Qos::HwStatus& maker = *ends[each.maker];
          Qos::HwStatus& remover = *ends[each.remover];
          bool removed = false;
          Reaction const observer(ends[each.remover], [&] {
            if (!removed && remover.cliTxQueueToHwTxQueue(key)) {
              removed = true;
              remover.cliTxQueueToHwTxQueueDel(key);
            }
          });
          // With a full log the first change fills it and the queue's creation waits; the log has
          // room again when the queue is named.
          maker.hwInitializedIs(true);
          Ptr<Qos::HwTxQueue> const made = maker.cliTxQueueToHwTxQueueIs(5, key, 1);
          if (each.maker == middle) {
            chain.step(1);
            chain.step(2);
          } else {
            chain.step(3);
          }
          maker.hwTxQueueIs(16, made);
          for (int which : {code & 3, code >> 2 & 3, code >> 4 & 3, code >> 6 & 3}) {
            chain.step(which);
          }
          std::string amiss = chain.settle();
          if (!removed) amiss += "never removed; ";
          for (int end = 0; end < 3; ++end) {
            if (ends[end]->cliTxQueueToHwTxQueue(key))
              amiss += std::string(names[end]) + " holds it; ";
          }
          std::string const a = difference(chain.source, chain.middle);
          std::string const b = difference(chain.middle, chain.last);
          if (!a.empty() || !b.empty()) amiss += "apart: " + a + " | " + b;
          if (!amiss.empty() && failures.size() < 3000) {
            failures += std::string(names[each.maker]) + " makes, " + names[each.remover] +
                        " removes, limits " + std::to_string(firstLimit) + "/" +
                        std::to_string(secondLimit) + ", order " + std::to_string(code) + ": " +
                        amiss + "\n";
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, "");
}

/// What the end that does not replace the queue does meanwhile, under the queue's key.
struct Crossing {
  char const* what;
  std::function<void(Qos::HwStatus&, Qos::TxQueue const&)> act;
};

/// Both ends hold queue 1 under a key. Then the other end does each of `crossings`, and the one
/// that replaces, the mirror or the source, takes that queue away, makes queue 7 under the same
/// key, fills its log on the way, and names the new queue in slot 16. All of one end's records
/// reach the other first, the source's or the mirror's, before the link settles; `check` is given
/// the link, the key and the new queue. Each runs with room and with a full log.
void afterEachCrossing(bool byMirror, std::initializer_list<Crossing> crossings,
                       std::function<void(Tap<Qos::HwStatus>&, Qos::TxQueue const&,
                                          Ptr<Qos::HwTxQueue> const&)> const& check) {
  Qos::TxQueue const key = multicastQueue(3);
  for (Crossing const& each : crossings) {
    for (bool const sourceFirst : {false, true}) {
      SCOPED_TRACE(std::string(each.what) + (sourceFirst ? ", the source's first" : ""));
      eitherLimit([&](std::size_t limit) {
        Tap tap(Qos::hwStatusFactory("hardware"), limit, Access::writable);
        tap.source->cliTxQueueToHwTxQueueIs(1, key, 1);
        tap.settle();
        Qos::HwStatus& replacer = byMirror ? *tap.copy : *tap.source;
        each.act(byMirror ? *tap.source : *tap.copy, key);
        replacer.hwInitializedIs(true);
        replacer.cliTxQueueToHwTxQueueDel(key);
        Ptr<Qos::HwTxQueue> const made = replacer.cliTxQueueToHwTxQueueIs(7, key, 2);
        if (byMirror) {
          carryOnce(tap.far, tap.near);
        } else {
          carryOnce(tap.near, tap.far);
        }
        replacer.hwTxQueueIs(16, made);
        EXPECT_EQ(drainedFirst(tap, sourceFirst), "");
        check(tap, key, made);
      });
    }
  }
}

void leaveIt(Qos::HwStatus&, Qos::TxQueue const&) {}
void removeIt(Qos::HwStatus& end, Qos::TxQueue const& key) { end.cliTxQueueToHwTxQueueDel(key); }

// A writable mirror replaces a queue that both ends know by a new one under the same key, and
// names the new one; with a full log it goes with the reference, in place of the key's mark. Before
// the source hears of it, the source leaves the key alone, removes the queue, or replaces it too.
// The mirror's replacement is the later change, and its queue stands at both ends, named in the
// slot.
TEST(ReferenceIntoAReplacedEntry, TheMirrorsNewQueueStandsUnderTheKey) {
  afterEachCrossing(
      true,
      {{"the source leaves it", leaveIt},
       {"the source removes it", removeIt},
       {"the source replaces it",
        [](Qos::HwStatus& source, Qos::TxQueue const& key) {
          source.cliTxQueueToHwTxQueueDel(key);
          source.cliTxQueueToHwTxQueueIs(9, key, 3);
        }}},
      [](Tap<Qos::HwStatus>& tap, Qos::TxQueue const& key, Ptr<Qos::HwTxQueue> const&) {
        for (Ptr<Qos::HwStatus> const& end : {tap.source, tap.copy}) {
          Ptr<Qos::HwTxQueue const> const held = end->cliTxQueueToHwTxQueue(key);
          ASSERT_NE(held, nullptr);
          EXPECT_EQ(held->hwId(), Qos::TxQueueId(7));
          EXPECT_EQ(end->hwTxQueue(16), held);
        }
        EXPECT_EQ(difference(tap.source, tap.copy), "");
      });
}

// The source replaces a queue by a new one under the same key and names the new one; with a full
// log its creation goes with the reference, in place of the key's mark. The writable mirror takes
// the old queue away before it hears of that, or names it, or does nothing. Both ends settle on
// what the source holds once it has applied the mirror's change.
TEST(ReferenceIntoAReplacedEntry, TheSourcesNewQueueSettlesWithTheMirrorsCrossingChange) {
  afterEachCrossing(
      false,
      {{"the mirror does nothing", leaveIt},
       {"the mirror removes it", removeIt},
       {"the mirror names it",
        [](Qos::HwStatus& mirror, Qos::TxQueue const& key) {
          mirror.hwTxQueueIs(5, mirror.cliTxQueueToHwTxQueue(key));
        }}},
      [](Tap<Qos::HwStatus>& tap, Qos::TxQueue const&, Ptr<Qos::HwTxQueue> const& made) {
        EXPECT_EQ(tap.source->hwTxQueue(16), made);
        EXPECT_EQ(difference(tap.source, tap.copy), "");
      });
}

// With a full log an interface's queues wait, each under its key, at the source or at a writable
// mirror. The host streams one of them through the interface's type: the others still go, and so
// does what changed of the one streamed.
TEST(ChildStreamedByItsType, TheParentsOtherWaitingEntriesStillGo) {
  for (bool const atMirror : {false, true}) {
    SCOPED_TRACE(atMirror ? "at the writable mirror" : "at the source");
    eitherLimit([&](std::size_t limit) {
      Tap tap(interfaceWithQueues(1), limit, Access::writable);
      Qos::IntfConfig& maker = atMirror ? *tap.copy : *tap.source;
      Kiv::Endpoint& end = atMirror ? tap.far : tap.near;
      maker.defaultCosIs(2);
      for (Kiv::U8 id = 1; id <= 3; ++id) addQueue(maker, id);
      Ptr<Qos::TxQueueConfig> const streamed = maker.txQueueConfig(multicastQueue(2));
      streamed->delayEcnEnabledIs(true);
      streamAsChild(Qos::IntfConfig::_fwkType(), 263, streamed, end);
      EXPECT_EQ(tap.settled(), "");
      for (Kiv::U8 id = 0; id <= 3; ++id) {
        EXPECT_NE(tap.source->txQueueConfig(multicastQueue(id)), nullptr) << int(id);
      }
      ASSERT_NE(tap.source->txQueueConfig(multicastQueue(2)), nullptr);
      EXPECT_TRUE(tap.source->txQueueConfig(multicastQueue(2))->delayEcnEnabled());
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    });
  }
}

}  // namespace
}  // namespace Testing
