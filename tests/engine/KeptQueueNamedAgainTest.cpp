// A queue that the source keeps for a writable mirror's slots, once a slot of the mirror's has
// found it: against what the source's host puts in its own slots meanwhile, and as its observers
// hear of its last reference while a read-only link carries it too.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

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
using Hardware = Qos::HwStatus;

constexpr int slotsAttribute = 292;
constexpr int queuesAttribute = 291;

/// The record that sets a slot of the hardware's references.
LastRecord settingSlot(Kiv::U8 slot) {
  return [slot](Record const& record) {
    return record.attribute == slotsAttribute && !record.body.bytes.empty() &&
           static_cast<Kiv::U8>(record.body.bytes.front()) == slot;
  };
}

/// The record that takes a queue out of the collection of queues.
bool isRemoval(Record const& record) { return record.attribute == -queuesAttribute; }

// The mirror's host sets slots 1 and 2 to queue 3 as the source takes it away. Before the mirror's
// slot 2 reaches the source, with or without its slot 1 ahead of it, the source's host sets its
// slot 2 to a queue of another tree's, built like queue 3 and never carried by this link. The
// mirror's slot 2 came later and stands, so both slots keep the one queue that the source took
// away, at both ends, and the host's queue is named by neither.
TEST(KeptQueueNamedAgain, TheMirrorsLaterSlotStandsAgainstTheHostsQueueBuiltAlike) {
  for (bool const firstCame : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(firstCame ? "once slot 1 came" : "before the mirror's slots came");
      Ptr<Hardware> const source = hardwareWithQueues();
      Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
      Wire wire(source, mirror, limit, Access::writable);
      wire.settle();
      Ptr<Hardware> const elsewhere = hardwareWithQueues();
      Ptr<Qos::HwTxQueue> const alike = hardwareQueue(*elsewhere, 3);
      elsewhere->cliTxQueueToHwTxQueueDel(multicastQueue(3));

      mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 3));
      mirror->hwTxQueueIs(2, hardwareQueue(*mirror, 3));
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      std::string pending;
      if (firstCame) deliverUntil(wire.far, wire.near, pending, settingSlot(1));
      source->hwTxQueueIs(2, alike);
      wire.near.receive(pending);

      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(firstTwoSlots(*source), "3=3");
      EXPECT_EQ(firstTwoSlots(*mirror), "3=3");
      EXPECT_NE(source->hwTxQueue(2), alike);
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

// A chain with a writable middle. The source's host holds queue 3 and the source takes it away; the
// middle hears of that, and then of the last's slot 1, which its host set to the queue before it
// heard of the removal. The slot names, at the source, the very queue that its host holds, as the
// slot of a single link does.
TEST(KeptQueueNamedAgain, AtTheTopOfAChainTheSlotNamesTheQueueThatTheHostHolds) {
  eitherLimit([](std::size_t limit) {
    ChainOf<Hardware> chain([] { return Qos::hwStatusFactory("hardware"); }, Access::writable,
                            limit, Access::writable, limit);
    for (Kiv::U8 id = 1; id <= 3; ++id) {
      chain.source->cliTxQueueToHwTxQueueIs(id, multicastQueue(id), 1);
    }
    ASSERT_EQ(chain.settle(), "");
    Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 3);
    Reaction const copy(hardwareQueue(*chain.middle, 3));
    chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 3));
    chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    chain.first->forward();
    chain.first->backward();
    chain.second->backward();
    chain.second->forward();
    ASSERT_EQ(chain.settle(), "");
    for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
      EXPECT_EQ(namedIn(*end, 1), "3");
    }
    EXPECT_EQ(chain.source->hwTxQueue(1), held);
    EXPECT_EQ(chain.lacks(chain.source), "");
    EXPECT_EQ(chain.middle->hwTxQueue(1).ptr(), copy.rawNotifier());
    // Once no slot names it, the middle lets go of its copy.
    chain.last->hwTxQueueIs(1, nullptr);
    ASSERT_EQ(chain.settle(), "");
    EXPECT_EQ(chain.source->hwTxQueue(1), nullptr);
    EXPECT_EQ(copy.rawNotifier(), nullptr);
  });
}

// The mirror's slot 1 kept the queue that the source took away, and came back with it. The source's
// host then clears slot 1 as the mirror's sets slot 2 to what slot 1 names, having heard of the
// removal or of the answer too: the mirror's change comes after the source's, at both ends.
TEST(KeptQueueNamedAgain, TheMirrorNamesItAgainAsTheSourceLetsGoOfIt) {
  enum Heard { nothing, theRemoval, theAnswer };
  for (Heard const heard : {nothing, theRemoval, theAnswer}) {
    for (int order = 0; order < 3; ++order) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(heard == nothing      ? "the mirror heard nothing"
                     : heard == theRemoval ? "the mirror heard of the removal"
                                           : "the mirror heard the answer");
        SCOPED_TRACE(order);
        Ptr<Hardware> const source = hardwareWithQueues();
        Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
        Wire wire(source, mirror, limit, Access::writable);
        wire.settle();
        mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 3));
        source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        while (wire.backward() > 0) {
        }
        std::string pending;
        if (heard == theRemoval) deliverUntil(wire.near, wire.far, pending, isRemoval);
        if (heard == theAnswer) {
          while (wire.forward() > 0) {
          }
        }
        ASSERT_EQ(hardwareQueue(*mirror, 3) == nullptr, heard != nothing);
        ASSERT_NE(mirror->hwTxQueue(1), nullptr);
        mirror->hwTxQueueIs(2, mirror->hwTxQueue(1));
        source->hwTxQueueDel(1);
        wire.far.receive(pending);
        carry(wire, order);
        ASSERT_EQ(wire.settled(), "");
        EXPECT_EQ(firstTwoSlots(*source), "none-3");
        EXPECT_EQ(firstTwoSlots(*mirror), "none-3");
        EXPECT_EQ(difference(source, mirror), "");
      });
    }
  }
}

// Queue 3 leaves the source's tree, and a second writable mirror, yet to see that, keeps it there.
// The first has seen the removal and answered, and its host holds its copy. The source's host then
// sets slot 1 to a queue of another tree's, built like queue 3, behind a change of slot 2 that may
// fill a one-record log, and the first mirror's host sets slot 1 to its copy. The mirror's slot is
// the later and stands: at the source it names the queue that left, which the mirror's host holds,
// not the one built alike.
TEST(KeptQueueNamedAgain, OnceSeenTheMirrorsSlotNamesTheKeptQueueNotOneBuiltAlike) {
  for (bool const behind : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(behind ? "behind a change of slot 2" : "at once");
      TwoMirrors mirrors(limit);
      auto& [source, mirror, other, wire, toOther] = mirrors;
      Ptr<Hardware> const elsewhere = hardwareWithQueues();
      Ptr<Qos::HwTxQueue> const alike = hardwareQueue(*elsewhere, 3);
      elsewhere->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      Reaction const left(hardwareQueue(*source, 3));
      Ptr<Qos::HwTxQueue> const copy = hardwareQueue(*mirror, 3);
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      ASSERT_EQ(wire.settled(), "");
      mirror->hwTxQueueIs(4, hardwareQueue(*mirror, 1));
      ASSERT_EQ(wire.settled(), "");
      ASSERT_NE(left.rawNotifier(), nullptr);

      if (behind) source->hwTxQueueIs(2, hardwareQueue(*source, 1));
      source->hwTxQueueIs(1, alike);
      mirror->hwTxQueueIs(1, copy);
      wire.backward();
      ASSERT_EQ(mirrors.settled(), "");
      EXPECT_EQ(source->hwTxQueue(1).ptr(), left.rawNotifier());
      EXPECT_EQ(mirror->hwTxQueue(1), copy);
      EXPECT_EQ(difference(source, mirror), "");
      EXPECT_EQ(difference(source, other), "");
    });
  }
}

// A read-only link and a writable one carry the queue, made in either order. Its observers, the
// one registered before the links and the one after, hear of its last reference once, when the
// writable link lets go of it, and not as the source takes it away.
TEST(KeptQueueNamedAgain, ObserversHearOnceWhenAReadOnlyLinkCarriesItToo) {
  for (bool const writableFirst : {true, false}) {
    SCOPED_TRACE(writableFirst ? "the writable link first" : "the read-only link first");
    Ptr<Hardware> const source = hardwareWithQueues();
    Ptr<Hardware> const readOnly = Qos::hwStatusFactory("hardware");
    Ptr<Hardware> const writable = Qos::hwStatusFactory("hardware");
    auto const before = Ptr<LastReference>(new LastReference(hardwareQueue(*source, 3)));
    std::unique_ptr<Wire> links[2];
    links[writableFirst ? 0 : 1] =
        std::make_unique<Wire>(source, writable, Wire::smallest, Access::writable);
    links[writableFirst ? 1 : 0] =
        std::make_unique<Wire>(source, readOnly, Wire::smallest, Access::readOnly);
    for (auto& link : links) link->settle();
    auto const after = Ptr<LastReference>(new LastReference(hardwareQueue(*source, 3)));

    source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    for (auto& link : links) link->settle();
    EXPECT_EQ(before->heard, 0);
    EXPECT_EQ(after->heard, 0);
    EXPECT_NE(after->notifier(), nullptr);

    writable->hwTxQueueIs(2, hardwareQueue(*writable, 1));
    // Twice: the source passes the writable mirror's slot on to the read-only one.
    for (int round = 0; round < 2; ++round) {
      for (auto& link : links) ASSERT_EQ(link->settled(), "");
    }
    EXPECT_EQ(before->heard, 1);
    EXPECT_EQ(after->heard, 1);
    EXPECT_EQ(after->notifier(), nullptr);
    EXPECT_EQ(difference(source, readOnly), "");
    EXPECT_EQ(difference(source, writable), "");
  }
}

}  // namespace
}  // namespace Testing
