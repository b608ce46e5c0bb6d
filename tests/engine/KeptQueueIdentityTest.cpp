// A slot that a writable peer sets to a queue which the source takes out of its collection at the
// same time. As in one process, every slot that names the queue names one entity, at each end,
// which is not the queue that the collection may hold under the same key since.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <string>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Hardware = Qos::HwStatus;

struct Order {
  char const* what;
  int order;
};
Order const orders[] = {{"the source's first", 0}, {"the mirror's first", 1}, {"by turns", 2}};

/// A source that holds queues 1 to 3, as `before` leaves it, and its writable mirror, in step.
struct Link {
  explicit Link(std::size_t limit, void (*before)(Hardware&) = nullptr)
      : source(made(before)), wire(source, mirror, limit, Access::writable) {
    wire.settle();
  }
  static Ptr<Hardware> made(void (*before)(Hardware&)) {
    Ptr<Hardware> const made = hardwareWithQueues();
    if (before) before(*made);
    return made;
  }
  /// Carries all, and checks that the link has come to rest in step, with the first two slots
  /// naming at both ends what `named` says.
  void settlesOn(std::string const& named) {
    ASSERT_EQ(wire.settled(), "");
    EXPECT_EQ(firstTwoSlots(*source), named);
    EXPECT_EQ(firstTwoSlots(*mirror), named);
    EXPECT_EQ(difference(source, mirror), "");
  }
  Ptr<Hardware> source;
  Ptr<Hardware> mirror = Qos::hwStatusFactory("hardware");
  Wire wire;
};

/// The source's slot 2 names queue 3.
void sourceNamesQueue3(Hardware& source) { source.hwTxQueueIs(2, hardwareQueue(source, 3)); }

// The source's slot 2 names queue 3. The mirror's host sets slot 1 to queue 3, and the source takes
// queue 3 away, neither having heard of the other: both slots keep the one queue. The mirror may
// have set another slot just before, which fills its log, so that slot 1 waits to be written.
TEST(KeptQueueIdentity, TheSourcesSlotAndTheMirrorsNameOneQueue) {
  for (Order const& order : orders) {
    for (bool const mirrorsLogFull : {false, true}) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(order.what);
        SCOPED_TRACE(mirrorsLogFull ? "the mirror wrote another slot first" : "");
        Link link(limit, sourceNamesQueue3);
        auto& [source, mirror, wire] = link;
        if (mirrorsLogFull) mirror->hwTxQueueIs(5, hardwareQueue(*mirror, 1));
        mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 3));
        source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        carry(wire, order.order);
        link.settlesOn("3=3");
        EXPECT_EQ(hardwareQueue(*mirror, 3), nullptr);
      });
    }
  }
}

// The mirror's host sets slot 1 to queue 3 as the source takes it away, and slot 2 to queue 3 too:
// at once, or to what slot 1 keeps once the mirror has heard of the removal, before or after the
// source's answer to slot 1 has come. Both slots keep the one queue, at both ends.
TEST(KeptQueueIdentity, TwoSlotsOfTheMirrorsNameOneQueue) {
  enum When { atOnce, onceTheRemovalCame, onceTheAnswerCame };
  for (When const when : {atOnce, onceTheRemovalCame, onceTheAnswerCame}) {
    for (Order const& order : orders) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(when == atOnce               ? "at once"
                     : when == onceTheRemovalCame ? "once the removal came"
                                                  : "once the answer came");
        SCOPED_TRACE(order.what);
        Link link(limit);
        auto& [source, mirror, wire] = link;
        mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 3));
        if (when == atOnce) mirror->hwTxQueueIs(2, hardwareQueue(*mirror, 3));
        source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        if (when != atOnce) {
          wire.forward();
          if (when == onceTheAnswerCame) {
            wire.backward();
            wire.forward();
          }
          ASSERT_EQ(hardwareQueue(*mirror, 3), nullptr);
          mirror->hwTxQueueIs(2, mirror->hwTxQueue(1));
        }
        carry(wire, order.order);
        link.settlesOn("3=3");
      });
    }
  }
}

// The source empties the collection at once as the mirror's host sets two slots to two queues:
// each slot keeps its own queue, at both ends.
TEST(KeptQueueIdentity, EachSlotKeepsItsQueueWhenTheCollectionIsEmptied) {
  for (Order const& order : orders) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(order.what);
      Link link(limit);
      auto& [source, mirror, wire] = link;
      mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 1));
      mirror->hwTxQueueIs(2, hardwareQueue(*mirror, 2));
      source->cliTxQueueToHwTxQueueDelAll();
      carry(wire, order.order);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(firstTwoSlots(*source), "1-2");
      EXPECT_EQ(firstTwoSlots(*mirror), "1-2");
      EXPECT_EQ(mirror->cliTxQueueToHwTxQueue().size(), 0u);
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

// The hosts of both ends hold queue 3, which the source takes away. The mirror's host names it in
// a slot, at once or once it has heard of the removal: the slot names the very queue that the
// source's host holds.
TEST(KeptQueueIdentity, AQueueThatTheHostsHoldIsTheOneNamed) {
  for (bool const heard : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(heard ? "once the mirror has heard of the removal" : "as the source removes");
      Link link(limit);
      auto& [source, mirror, wire] = link;
      Ptr<Qos::HwTxQueue> const held = hardwareQueue(*source, 3);
      Ptr<Qos::HwTxQueue> const copy = hardwareQueue(*mirror, 3);
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      if (heard) {
        ASSERT_EQ(wire.settled(), "");
      }
      mirror->hwTxQueueIs(1, copy);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(source->hwTxQueue(1), held);
      EXPECT_EQ(mirror->hwTxQueue(1), copy);
      EXPECT_EQ(difference(source, mirror), "");
    });
  }
}

// The source's slot 2 names queue 3, and the mirror's host takes the queue away and names it in
// slot 1, before or after it takes it away: both slots keep the one queue, at both ends.
TEST(KeptQueueIdentity, TheMirrorTakesTheQueueAwayAndNamesIt) {
  for (bool const namesFirst : {true, false}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(namesFirst ? "names it, then takes it away" : "takes it away, then names it");
      Link link(limit, sourceNamesQueue3);
      auto& [source, mirror, wire] = link;
      Ptr<Qos::HwTxQueue> const copy = hardwareQueue(*mirror, 3);
      if (namesFirst) mirror->hwTxQueueIs(1, copy);
      mirror->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      if (!namesFirst) mirror->hwTxQueueIs(1, copy);
      link.settlesOn("3=3");
      EXPECT_EQ(hardwareQueue(*source, 3), nullptr);
    });
  }
}

// Queue 3 is taken away, made anew under its key and taken away again. The mirror's slot 1 names
// the first, and its slot 2 the second, as the source takes the second away: two queues, at both
// ends.
TEST(KeptQueueIdentity, TwoQueuesThatLeftUnderOneKeyStayTwo) {
  for (Order const& order : orders) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(order.what);
      Link link(limit);
      auto& [source, mirror, wire] = link;
      mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 3));
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      carry(wire, order.order);
      ASSERT_EQ(wire.settled(), "");
      // Made anew alike in all, the queue is still another than the one that the slot keeps.
      source->cliTxQueueToHwTxQueueIs(3, multicastQueue(3), 1);
      ASSERT_EQ(wire.settled(), "");
      ASSERT_NE(hardwareQueue(*mirror, 3), nullptr);
      EXPECT_NE(source->hwTxQueue(1), hardwareQueue(*source, 3));
      EXPECT_NE(mirror->hwTxQueue(1), hardwareQueue(*mirror, 3));
      mirror->hwTxQueueIs(2, hardwareQueue(*mirror, 3));
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      carry(wire, order.order);
      link.settlesOn("3-3");
      EXPECT_EQ(hardwareQueue(*mirror, 3), nullptr);
    });
  }
}

// A chain with a writable middle. The source's slot 2 names queue 3; the middle's host or the
// last's sets slot 1 to it, and an end above the one that sets takes the queue away, none having
// heard of the others.
TEST(KeptQueueIdentity, OneQueueAtEachEndOfAChain) {
  struct Case {
    char const* what;
    int sets;
    int removes;
  };
  Case const cases[] = {{"the last sets, the source removes", 2, 0},
                        {"the last sets, the middle removes", 2, 1},
                        {"the middle sets, the source removes", 1, 0}};
  for (Case const& each : cases) {
    for (int order = 0; order < 3; ++order) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(each.what);
        SCOPED_TRACE(order);
        ChainOf<Hardware> chain([] { return Qos::hwStatusFactory("hardware"); }, Access::writable,
                                limit, Access::writable, limit);
        Hardware* const ends[] = {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()};
        for (int id = 1; id <= 3; ++id) {
          chain.source->cliTxQueueToHwTxQueueIs(id, multicastQueue(id), 1);
        }
        chain.source->hwTxQueueIs(2, hardwareQueue(*chain.source, 3));
        ASSERT_EQ(chain.settle(), "");
        ends[each.sets]->hwTxQueueIs(1, hardwareQueue(*ends[each.sets], 3));
        ends[each.removes]->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        // The second hop first, then the first; the first first; or by turns.
        int const steps[3][4] = {{3, 2, 1, 0}, {0, 1, 3, 2}, {3, 0, 2, 1}};
        for (int step : steps[order]) chain.step(step);
        ASSERT_EQ(chain.settle(), "");
        for (Hardware* end : ends) EXPECT_EQ(firstTwoSlots(*end), "3=3");
        EXPECT_EQ(hardwareQueue(*chain.source, 3), nullptr);
        EXPECT_EQ(chain.lacks(chain.source), "");
      });
    }
  }
}

// The link ends while the mirror's slot and the source's removal are under way, and is made anew.
// The source had taken the mirror's slot where it came before the end; either way both ends come
// into step, and a slot of the source's that named the queue keeps naming what the other does.
TEST(KeptQueueIdentity, ALinkMadeAnewWhileTheSlotIsUnderWay) {
  enum Cut { beforeTheSlotCame, afterTheSlotCame, afterTheSourcesAnswer };
  for (Cut const cut : {beforeTheSlotCame, afterTheSlotCame, afterTheSourcesAnswer}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(cut);
      RelinkOf<Hardware> ends(hardwareWithQueues(), Qos::hwStatusFactory("hardware"));
      ends.source->hwTxQueueIs(2, hardwareQueue(*ends.source, 3));
      ends.link(Access::writable, limit);
      ASSERT_EQ(ends.settle(), "");
      ends.mirror->hwTxQueueIs(1, hardwareQueue(*ends.mirror, 3));
      ends.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      if (cut != beforeTheSlotCame) {
        while (ends.wire->backward() > 0) {
        }
      }
      if (cut == afterTheSourcesAnswer) {
        while (ends.wire->forward() > 0) {
        }
      }
      ends.cut();
      ends.link(Access::writable, limit);
      ASSERT_EQ(ends.settle(), "");
      EXPECT_EQ(difference(ends.source, ends.mirror), "");
      EXPECT_EQ(firstTwoSlots(*ends.source), firstTwoSlots(*ends.mirror));
      EXPECT_EQ(hardwareQueue(*ends.mirror, 3), nullptr);
      if (cut != beforeTheSlotCame) {
        EXPECT_EQ(firstTwoSlots(*ends.source), "3=3");
      }
    });
  }
}

// The same link carries a tree of the mirror's process back, writable. The source's slot 2 names a
// queue of that tree, and its slot 1 comes to name it as the peer takes it away: the two slots
// name one queue at each end, the peer's own at the peer.
TEST(KeptQueueIdentity, SlotsIntoThePeersTreeNameOneQueue) {
  for (Order const& order : orders) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(order.what);
      Ptr<Hardware> const source = Qos::hwStatusFactory("hardware");
      Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
      Ptr<Hardware> const other = hardwareWithQueues();
      Ptr<Hardware> const otherMirror = Qos::hwStatusFactory("other");
      Wire wire(source, mirror, limit, Access::writable);
      wire.near.mirror("back", otherMirror);
      wire.far.publish("back", other, Access::writable);
      wire.settle();
      Ptr<Qos::HwTxQueue> const peers = hardwareQueue(*other, 3);
      source->hwTxQueueIs(2, hardwareQueue(*otherMirror, 3));
      wire.settle();
      ASSERT_EQ(mirror->hwTxQueue(2), peers);
      source->hwTxQueueIs(1, hardwareQueue(*otherMirror, 3));
      other->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      carry(wire, order.order);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(firstTwoSlots(*source), "3=3");
      EXPECT_EQ(firstTwoSlots(*mirror), "3=3");
      EXPECT_EQ(mirror->hwTxQueue(2), peers);
      EXPECT_EQ(difference(source, mirror), "");
      EXPECT_EQ(difference(other, otherMirror), "");
    });
  }
}

// The other way round: the mirror's host sets slot 1 to a queue of the tree that its process sends
// back, as the source's process, which mirrors that tree writably, takes the queue away.
TEST(KeptQueueIdentity, TheMirrorsSlotIntoItsOwnTreeCrossesThePeersRemoval) {
  for (Order const& order : orders) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(order.what);
      Ptr<Hardware> const source = Qos::hwStatusFactory("hardware");
      Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
      Ptr<Hardware> const other = hardwareWithQueues();
      Ptr<Hardware> const otherMirror = Qos::hwStatusFactory("other");
      Wire wire(source, mirror, limit, Access::writable);
      wire.near.mirror("back", otherMirror);
      wire.far.publish("back", other, Access::writable);
      wire.settle();
      Ptr<Qos::HwTxQueue> const peers = hardwareQueue(*other, 3);
      mirror->hwTxQueueIs(1, peers);
      otherMirror->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      carry(wire, order.order);
      ASSERT_EQ(wire.settled(), "");
      EXPECT_EQ(mirror->hwTxQueue(1), peers);
      EXPECT_EQ(hardwareQueue(*other, 3), nullptr);
      ASSERT_NE(source->hwTxQueue(1), nullptr);
      EXPECT_EQ(source->hwTxQueue(1)->hwId().value(), 3);
      EXPECT_EQ(difference(source, mirror), "");
      EXPECT_EQ(difference(other, otherMirror), "");
    });
  }
}

// Two writable mirrors each set a slot to queue 3 as the source takes it away: the two slots name
// one queue at each of the three ends.
TEST(KeptQueueIdentity, TwoMirrorsSlotsNameOneQueue) {
  for (Order const& order : orders) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(order.what);
      Ptr<Hardware> const source = hardwareWithQueues();
      Ptr<Hardware> const mirrors[] = {Qos::hwStatusFactory("hardware"),
                                       Qos::hwStatusFactory("hardware")};
      Wire first(source, mirrors[0], limit, Access::writable);
      Wire second(source, mirrors[1], limit, Access::writable);
      first.settle();
      second.settle();
      mirrors[0]->hwTxQueueIs(1, hardwareQueue(*mirrors[0], 3));
      mirrors[1]->hwTxQueueIs(2, hardwareQueue(*mirrors[1], 3));
      source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      carry(first, order.order);
      carry(second, order.order);
      while (first.forward() + first.backward() + second.forward() + second.backward() > 0) {
      }
      ASSERT_EQ(first.settled(), "");
      ASSERT_EQ(second.settled(), "");
      EXPECT_EQ(firstTwoSlots(*source), "3=3");
      EXPECT_EQ(firstTwoSlots(*mirrors[0]), "3=3");
      EXPECT_EQ(firstTwoSlots(*mirrors[1]), "3=3");
      EXPECT_EQ(difference(source, mirrors[0]), "");
      EXPECT_EQ(difference(source, mirrors[1]), "");
    });
  }
}

// A writable mirror sets slot 1 to queue 3 as the source takes it away, and another mirror of the
// source, read-only or writable, whose host holds its copy of queue 3, hears of both: its slot 1
// names the copy that its host holds, as it would in one process. A writable one may have told the
// source that it has heard of the removal before the slot comes to the source.
TEST(KeptQueueIdentity, AnotherMirrorsSlotNamesTheCopyThatItsHostHolds) {
  struct Other {
    char const* what;
    Access access;
    bool tellsFirst;
  };
  Other const others[] = {{"the other is read-only", Access::readOnly, false},
                          {"the other writes", Access::writable, false},
                          {"the other tells what it has seen first", Access::writable, true}};
  for (Other const& each : others) {
    for (Order const& order : orders) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(each.what);
        SCOPED_TRACE(order.what);
        TwoMirrors mirrors(limit, each.access);
        auto& [source, writer, other, toWriter, toOther] = mirrors;
        Ptr<Qos::HwTxQueue> const copy = hardwareQueue(*other, 3);
        writer->hwTxQueueIs(1, hardwareQueue(*writer, 3));
        source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        carry(toOther, order.order);
        if (each.tellsFirst) {
          // A mirror tells what it has seen as it writes.
          other->hwTxQueueIs(5, hardwareQueue(*other, 1));
          ASSERT_EQ(toOther.settled(), "");
        }
        carry(toWriter, order.order);
        ASSERT_EQ(mirrors.settled(), "");
        EXPECT_EQ(namedIn(*other, 1), "3");
        EXPECT_EQ(other->hwTxQueue(1), copy);
        EXPECT_EQ(difference(source, writer), "");
        EXPECT_EQ(difference(source, other), "");
      });
    }
  }
}

// A writable mirror's host announces queue 3, which sends it back under its id, as the source takes
// it away: the mirror's change is the later, so the source makes the queue anew under that id,
// while a second writable mirror keeps the one that left until it has seen the removal. That one's
// host may set slot 2 to its copy of the queue that left, before it hears of the removal. The first
// then names its queue 3 in slot 1: as in one process, slot 1 names at every end the queue in the
// tree, and slot 2 another, the one that left.
TEST(KeptQueueIdentity, AQueueSentBackUnderItsIdIsNamedAsTheOneInTheTree) {
  for (bool const otherNamesTheOld : {false, true}) {
    for (Order const& order : orders) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(otherNamesTheOld ? "the other names the old one" : "");
        SCOPED_TRACE(order.what);
        TwoMirrors mirrors(limit);
        auto& [source, mirror, other, wire, toOther] = mirrors;
        if (otherNamesTheOld) other->hwTxQueueIs(2, hardwareQueue(*other, 3));
        mirror->cliTxQueueToHwTxQueueNotify(multicastQueue(3));
        source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        carry(wire, order.order);
        // The other's slot reaches the source first; without it, the other hears nothing yet.
        if (otherNamesTheOld) carry(toOther, order.order);
        ASSERT_EQ(wire.settled(), "");
        ASSERT_NE(hardwareQueue(*source, 3), nullptr);
        mirror->hwTxQueueIs(1, hardwareQueue(*mirror, 3));
        ASSERT_EQ(mirrors.settled(), "");
        for (Hardware* end : {source.ptr(), mirror.ptr(), other.ptr()}) {
          EXPECT_EQ(end->hwTxQueue(1), hardwareQueue(*end, 3));
          EXPECT_EQ(firstTwoSlots(*end), otherNamesTheOld ? "3-3" : "3-none");
        }
        EXPECT_EQ(difference(source, mirror), "");
        EXPECT_EQ(difference(source, other), "");
      });
    }
  }
}

// Two writable mirrors hold their copies of queue 3 as the source takes it away, and each has
// seen that. The second has seen all that the source wrote since, the first not yet, as the
// source's host lets go of the queue. The first then names its copy in slot 1: the second's slot 1
// names the copy that its host holds, as in one process.
TEST(KeptQueueIdentity, AMirrorThatHasSeenAllGetsTheCopyThatItsHostHolds) {
  eitherLimit([](std::size_t limit) {
    TwoMirrors mirrors(limit);
    auto& [source, first, second, toFirst, toSecond] = mirrors;
    Ptr<Qos::HwTxQueue> held = hardwareQueue(*source, 3);
    Ptr<Qos::HwTxQueue> const firstCopy = hardwareQueue(*first, 3);
    Ptr<Qos::HwTxQueue> const secondCopy = hardwareQueue(*second, 3);
    source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    toFirst.settle();
    toSecond.settle();
    // The first hears of this only after it has named its copy; the second tells that it has
    // seen it as it writes.
    source->hwTxQueueIs(6, hardwareQueue(*source, 1));
    toSecond.settle();
    second->hwTxQueueIs(5, hardwareQueue(*second, 2));
    ASSERT_EQ(toSecond.settled(), "");
    held = nullptr;
    first->hwTxQueueIs(1, firstCopy);
    ASSERT_EQ(mirrors.settled(), "");
    EXPECT_EQ(namedIn(*second, 1), "3");
    EXPECT_EQ(second->hwTxQueue(1), secondCopy);
    EXPECT_EQ(difference(source, first), "");
    EXPECT_EQ(difference(source, second), "");
  });
}

}  // namespace
}  // namespace Testing
