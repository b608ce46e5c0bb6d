// Chains of writable mirrors, where a queue that the source takes out of its collection is kept by
// a middle for a writable mirror further down, whose slot names it before it has heard of the
// removal. As in one process, the slot names, at every end, the queue that the source holds.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Chain.h"
#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Hardware = Qos::HwStatus;

Ptr<Hardware> blankHardware() { return Qos::hwStatusFactory("hardware"); }

/// A chain of writable mirrors whose source holds queues 1 to 3; and a read-only mirror of the
/// middle, where a test asks for it. Both links take the one limit unless the second is given.
struct QueueChain : ChainOf<Hardware> {
  explicit QueueChain(std::size_t limit, bool watched = false)
      : QueueChain(limit, limit, watched) {}
  QueueChain(std::size_t limit, std::size_t secondLimit, bool watched = false)
      : ChainOf(blankHardware, Access::writable, limit, Access::writable, secondLimit),
        limit(limit),
        secondLimit(secondLimit) {
    if (watched) {
      watcher = blankHardware();
      watching = std::make_unique<Wire>(middle, watcher, limit, Access::readOnly);
    }
    for (Kiv::U8 id = 1; id <= 3; ++id) {
      source->cliTxQueueToHwTxQueueIs(id, multicastQueue(id), 1);
    }
  }

  /// Closes the link below the source or the one below the middle, and makes it anew.
  void relink(bool below) {
    std::unique_ptr<Wire>& wire = below ? second : first;
    wire.reset();
    wire = std::make_unique<Wire>(below ? middle : source, below ? last : middle,
                                  below ? secondLimit : limit, Access::writable);
  }

  /// Carries everything, to the read-only mirror too, until nothing moves; returns what is amiss.
  std::string settle() {
    std::string amiss = ChainOf::settle();
    if (!watching) return amiss;
    amiss += watching->settled();
    if (!watching->near.quiet() || !watching->far.quiet()) amiss += "an end is not quiet; ";
    return amiss + ChainOf::settle();
  }

  /// Where the ends differ; empty if all is well.
  std::string apart() const { return lacks(source) + (watcher ? difference(middle, watcher) : ""); }

  /// The removal goes down to the middle, and then the last's slot goes up to the source.
  void removalDownSlotUp(std::function<void()> const& asTheRemovalCame = {}) {
    first->forward();
    if (asTheRemovalCame) asTheRemovalCame();
    second->backward();
    first->backward();
  }

  std::size_t limit;
  std::size_t secondLimit;
  Ptr<Hardware> watcher;
  std::unique_ptr<Wire> watching;
};

/// What sets a history of `expectTheHeldQueueNamed` apart from the plainest.
enum class Twist {
  none,
  /// A read-only mirror of the middle stands beside the last.
  watched,
  /// The link below the source or the one below the middle was made anew before: the copy's
  /// adapter on that link is then the newest of its notifiees.
  firstMadeAnew,
  secondMadeAnew,
  /// The middle's host holds its copy as the removal comes, and lets go of it before the last's
  /// slot comes.
  middleHolds,
};

struct Shape {
  char const* what;
  Twist twist;
};

/// The source's host holds queue 3 and takes it away; the last end's host sets slot 1 to it
/// before it has heard of that. Every end names queue 3, the source the one that its host holds,
/// and once the source's host names it in slot 2 too, each end holds one queue 3 in both slots.
void expectTheHeldQueueNamed(Shape const& shape) {
  eitherLimit([&](std::size_t limit) {
    SCOPED_TRACE(shape.what);
    QueueChain chain(limit, shape.twist == Twist::watched);
    ASSERT_EQ(chain.settle(), "");
    if (shape.twist == Twist::firstMadeAnew || shape.twist == Twist::secondMadeAnew) {
      chain.relink(shape.twist == Twist::secondMadeAnew);
      ASSERT_EQ(chain.settle(), "");
    }
    Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 3);
    Ptr<Qos::HwTxQueue> copy =
        shape.twist == Twist::middleHolds ? hardwareQueue(*chain.middle, 3) : nullptr;
    chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 3));
    chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    chain.removalDownSlotUp([&] { copy = nullptr; });
    ASSERT_EQ(chain.settle(), "");
    for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()})
      EXPECT_EQ(namedIn(*end, 1), "3");
    if (chain.watcher) {
      EXPECT_EQ(namedIn(*chain.watcher, 1), "3");
    }
    EXPECT_EQ(chain.source->hwTxQueue(1), held);
    EXPECT_EQ(chain.apart(), "");
    // The source's host names the queue in slot 2: both slots name the one queue, at every end.
    chain.source->hwTxQueueIs(2, held);
    ASSERT_EQ(chain.settle(), "");
    for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()})
      EXPECT_EQ(firstTwoSlots(*end), "3=3");
  });
}

// On three ends; with either link made anew before, so that the copy's adapter on the link to the
// source stands before or after the one on the link to the last; with a read-only mirror of the
// middle too; and where the middle's host held the copy as the removal came, and let go of it
// before the slot came.
TEST(ChainKeptQueue, TheSlotNamesTheQueueThatTheSourcesHostHolds) {
  for (Shape const& shape :
       {Shape{"three ends", Twist::none},
        Shape{"the first link made anew before", Twist::firstMadeAnew},
        Shape{"the second link made anew before", Twist::secondMadeAnew},
        Shape{"a read-only mirror of the middle too", Twist::watched},
        Shape{"the middle's host held its copy as the removal came", Twist::middleHolds}}) {
    expectTheHeldQueueNamed(shape);
  }
}

// While the middle keeps its copy for the last, under the source's id, the source's host names the
// queue that it holds in slot 2, after the last's slot 1 names the queue or with no slot of the
// last's. Each end holds one queue 3, in every slot that names it.
TEST(ChainKeptQueue, TheSourceNamesItsHeldQueueWhileTheMiddleKeepsItsCopy) {
  for (bool const lastNames : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(lastNames ? "the last names it too" : "the last names nothing");
      QueueChain chain(limit);
      ASSERT_EQ(chain.settle(), "");
      Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 3);
      if (lastNames) chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 3));
      chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      chain.first->forward();
      chain.first->backward();
      chain.source->hwTxQueueIs(2, held);
      chain.first->forward();
      chain.second->backward();
      chain.second->forward();
      ASSERT_EQ(chain.settle(), "");
      for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
        EXPECT_EQ(firstTwoSlots(*end), lastNames ? "3=3" : "none-3");
      }
      EXPECT_EQ(chain.source->hwTxQueue(2), held);
      EXPECT_EQ(chain.apart(), "");
    });
  }
}

// The source's host makes queue 3 anew under its key, with another scheduling group, before the
// removal leaves, before the last's slot reaches the middle, or after. The last's slot keeps the
// queue that went, and the collection holds the new one, at every end.
TEST(ChainKeptQueue, AQueueMadeAnewUnderTheKeyIsAnother) {
  for (int const when : {0, 1, 2}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(when);
      QueueChain chain(limit);
      ASSERT_EQ(chain.settle(), "");
      Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 3);
      auto anew = [&](int now) {
        if (now == when) chain.source->cliTxQueueToHwTxQueueIs(3, multicastQueue(3), 2);
      };
      chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 3));
      chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      anew(0);
      chain.first->forward();
      anew(1);
      chain.second->backward();
      anew(2);
      ASSERT_EQ(chain.settle(), "");
      for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
        ASSERT_NE(end->hwTxQueue(1), nullptr);
        ASSERT_NE(hardwareQueue(*end, 3), nullptr);
        EXPECT_EQ(end->hwTxQueue(1)->schGroupId(), 1);
        EXPECT_EQ(hardwareQueue(*end, 3)->schGroupId(), 2);
      }
      EXPECT_EQ(chain.source->hwTxQueue(1), held);
      EXPECT_EQ(chain.apart(), "");
    });
  }
}

// Logs that one record fills. The source's host names queue 1 in slot 6, which fills the middle's
// log to the last, and takes queue 2 away, which it holds: the middle's removal waits behind slot
// 6. Then the host names the queue in slot 1, which the middle, whose copy has left its tree,
// passes on ahead of the removal; and the last's host, having heard of slot 1, sets slot 2 to its
// own queue 2, which its collection still holds. As in one process, both slots name one queue at
// every end: at the source the queue that its host holds, at the last the one that its host named.
TEST(ChainKeptQueue, ASlotSetAheadOfTheWaitingRemovalNamesTheLastsOwnCopy) {
  QueueChain chain(Wire::smallest);
  ASSERT_EQ(chain.settle(), "");
  Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 2);
  chain.source->hwTxQueueIs(6, hardwareQueue(*chain.source, 1));
  chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(2));
  while (chain.first->forward() != 0) {
  }
  chain.second->forward();
  chain.source->hwTxQueueIs(1, held);
  while (chain.first->forward() != 0) {
  }
  chain.second->forward();
  Ptr<Qos::HwTxQueue> const lastsOwn = hardwareQueue(*chain.last, 2);
  ASSERT_NE(lastsOwn, nullptr);
  chain.last->hwTxQueueIs(2, lastsOwn);
  chain.second->backward();
  ASSERT_EQ(chain.settle(), "");
  for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
    EXPECT_EQ(firstTwoSlots(*end), "2=2");
  }
  EXPECT_EQ(chain.source->hwTxQueue(1), held);
  EXPECT_EQ(chain.last->hwTxQueue(2), lastsOwn);
  EXPECT_EQ(chain.apart(), "");
}

/// Acts as it hears that slot 5 has changed.
struct OnSlotFive : Hardware::Notifiee {
  OnSlotFive(Ptr<Hardware> const& hardware, std::function<void()> act) : act(std::move(act)) {
    notifierIs(hardware);
    isRegisteredNotifieeIs(true);
  }
  void onHwTxQueue(Qos::TxQueueId slot) override {
    if (slot.value() == 5) act();
  }
  std::function<void()> act;
};

// The middle's host takes queue 3 away while the last's host sets slot 1 to it: at once, as it
// hears of the source's slot 5, or at once while it holds the queue, which it lets go of as it
// hears of slot 5. The source's host may hold the queue too. In every order of delivery, each end
// keeps the source's slot 5 and the last's slot 1, and no end's collection holds queue 3.
TEST(ChainKeptQueue, TheMiddlesOwnRemovalInEveryOrder) {
  enum Way { atOnce, asItHears, heldUntilItHears };
  for (Way const way : {atOnce, asItHears, heldUntilItHears}) {
    for (bool const holds : {false, true}) {
      std::vector<int> order = {0, 1, 2, 3};
      do {
        eitherLimit([&](std::size_t limit) {
          SCOPED_TRACE(way == atOnce      ? "at once"
                       : way == asItHears ? "as it hears the source"
                                          : "held until it hears the source");
          SCOPED_TRACE(holds ? "the source's host holds it" : "no host holds it");
          SCOPED_TRACE(::testing::PrintToString(order));
          QueueChain chain(limit);
          ASSERT_EQ(chain.settle(), "");
          Ptr<Qos::HwTxQueue> const held = holds ? hardwareQueue(*chain.source, 3) : nullptr;
          Ptr<Qos::HwTxQueue> copy = hardwareQueue(*chain.middle, 3);
          Hardware& middle = *chain.middle;
          auto const observer = Ptr<OnSlotFive>(new OnSlotFive(chain.middle, [&] {
            if (way == asItHears) middle.cliTxQueueToHwTxQueueDel(multicastQueue(3));
            copy = nullptr;
          }));
          if (way == atOnce) copy = nullptr;
          chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 3));
          chain.source->hwTxQueueIs(5, hardwareQueue(*chain.source, 1));
          if (way != asItHears) chain.middle->cliTxQueueToHwTxQueueDel(multicastQueue(3));
          for (int const which : order) chain.step(which);
          ASSERT_EQ(chain.settle(), "");
          for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
            EXPECT_EQ(namedIn(*end, 1), "3");
            EXPECT_EQ(namedIn(*end, 5), "1");
            EXPECT_EQ(hardwareQueue(*end, 3), nullptr);
          }
          EXPECT_EQ(chain.lacks(chain.source), "");
        });
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
}

// The middle's copy, kept for the last's slot, goes once the slot names another queue; its
// observers, one at the middle, hear of its last reference once, then.
TEST(ChainKeptQueue, TheMiddlesObserverHearsOnceAsTheCopyGoes) {
  eitherLimit([](std::size_t limit) {
    QueueChain chain(limit);
    ASSERT_EQ(chain.settle(), "");
    auto const word = Ptr<LastReference>(new LastReference(hardwareQueue(*chain.middle, 3)));
    chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 3));
    chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    chain.removalDownSlotUp();
    ASSERT_EQ(chain.settle(), "");
    EXPECT_EQ(word->heard, 0);
    chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 2));
    ASSERT_EQ(chain.settle(), "");
    EXPECT_EQ(word->heard, 1);
    EXPECT_EQ(word->notifier(), nullptr);
  });
}

// A chain whose last never writes: the middle does not hold every queue that ever left, nor the
// source, however many the source takes away.
TEST(ChainKeptQueue, ALastThatNeverWritesLetsThemGo) {
  eitherLimit([](std::size_t limit) {
    QueueChain chain(limit);
    ASSERT_EQ(chain.settle(), "");
    std::vector<std::unique_ptr<Reaction>> atSource, atMiddle;
    for (int round = 0; round < 3000; ++round) {
      atSource.push_back(std::make_unique<Reaction>(
          chain.source->cliTxQueueToHwTxQueueIs(9, multicastQueue(9), 1)));
      ASSERT_EQ(chain.settle(), "");
      atMiddle.push_back(std::make_unique<Reaction>(hardwareQueue(*chain.middle, 9)));
      chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(9));
      ASSERT_EQ(chain.settle(), "");
    }
    for (auto const* kept : {&atSource, &atMiddle}) {
      std::size_t held = 0;
      for (auto const& each : *kept) held += each->rawNotifier() != nullptr;
      EXPECT_LE(held, 1024u);
      EXPECT_EQ(kept->front()->rawNotifier(), nullptr);
    }
  });
}

// The source's slot 2 names queue 1 as the source takes it away and makes a queue anew under its
// key; the last's host, having heard of none of it, sets slot 1 to queue 1. The source fills a
// first log that one record fills with another removal, which the middle may have heard of. Both
// slots name the queue that went, one queue at each end, and the collection holds the new one.
TEST(ChainKeptQueue, TwoSlotsKeepTheQueueThatWentAsAnotherIsMadeUnderItsKey) {
  for (bool const firstCame : {false, true}) {
    eitherLimit([&](std::size_t limit) {
      SCOPED_TRACE(firstCame ? "the middle heard of the first removal"
                             : "the middle heard nothing");
      QueueChain chain(limit, Kiv::NboAttrLog::Out::defaultLimit);
      ASSERT_EQ(chain.settle(), "");
      chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(2));
      chain.source->hwTxQueueIs(2, hardwareQueue(*chain.source, 1));
      chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(1));
      chain.source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 2);
      if (firstCame) chain.first->forward();
      chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 1));
      ASSERT_EQ(chain.settle(), "");
      for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
        ASSERT_NE(end->hwTxQueue(1), nullptr);
        EXPECT_EQ(end->hwTxQueue(1)->schGroupId(), 1);
        EXPECT_EQ(firstTwoSlots(*end), "1=1");
        ASSERT_NE(hardwareQueue(*end, 1), nullptr);
        EXPECT_EQ(hardwareQueue(*end, 1)->schGroupId(), 2);
      }
      EXPECT_EQ(chain.lacks(chain.source), "");
    });
  }
}

// The source's host holds queue 3 and takes it away, and the last's host sets slot 2 to it before
// it has heard of that. As the removal reaches the middle, a slot of the middle's names the queue,
// and lets go of it before the last's slot comes: slot 1, which the source had set to it and the
// last to another queue before either heard of the other's change, or slot 3, which the middle's
// host sets to it and then, once it has heard of the removal, to another. No host at the middle
// holds the queue. The last's slot names at the source the queue that the source's host holds.
TEST(ChainKeptQueue, TheMiddlesSlotLetsGoOfItsCopyBeforeTheLastsSlotComes) {
  for (bool const crossing : {true, false}) {
    SCOPED_TRACE(crossing ? "the last's slot 1 crosses the source's" : "the middle's slot 3");
    QueueChain chain(Kiv::NboAttrLog::Out::defaultLimit);
    ASSERT_EQ(chain.settle(), "");
    Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 3);
    if (crossing) {
      chain.last->hwTxQueueIs(1, hardwareQueue(*chain.last, 1));
      chain.source->hwTxQueueIs(1, held);
    } else {
      chain.middle->hwTxQueueIs(3, hardwareQueue(*chain.middle, 3));
    }
    chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    if (!crossing) {
      chain.first->forward();
      ASSERT_EQ(hardwareQueue(*chain.middle, 3), nullptr);
      chain.middle->hwTxQueueIs(3, hardwareQueue(*chain.middle, 2));
    }
    chain.last->hwTxQueueIs(2, hardwareQueue(*chain.last, 3));
    ASSERT_EQ(chain.settle(), "");
    for (Hardware* end : {chain.source.ptr(), chain.middle.ptr(), chain.last.ptr()}) {
      EXPECT_EQ(namedIn(*end, 2), "3");
    }
    EXPECT_EQ(chain.source->hwTxQueue(2), held);
    EXPECT_EQ(chain.apart(), "");
  }
}

// The source's host holds queue 3 and names it in slot 1: just before it takes the queue away,
// behind a change of slot 2 that fills a one-record log, so that the slot waits until the queue has
// left; just after; or once every end has heard of the removal. The last's host, or that of a
// read-only mirror of the middle, holds its copy of queue 3: the slot names that copy there, as in
// one process, and the held queue at the source.
TEST(ChainKeptQueue, ASlotFromTheSourceNamesTheCopyThatALowerHostHolds) {
  enum When { before, atOnce, onceHeard };
  for (bool const watched : {false, true}) {
    for (When const when : {before, atOnce, onceHeard}) {
      eitherLimit([&](std::size_t limit) {
        SCOPED_TRACE(watched ? "the read-only mirror's host holds it" : "the last's host holds it");
        SCOPED_TRACE(when == before   ? "named before"
                     : when == atOnce ? "named after"
                                      : "once heard");
        QueueChain chain(limit, watched);
        ASSERT_EQ(chain.settle(), "");
        Ptr<Qos::HwTxQueue> const held = hardwareQueue(*chain.source, 3);
        Hardware& lower = watched ? *chain.watcher : *chain.last;
        Ptr<Qos::HwTxQueue> const copy = hardwareQueue(lower, 3);
        if (when == before) {
          chain.source->hwTxQueueIs(2, hardwareQueue(*chain.source, 1));
          chain.source->hwTxQueueIs(1, held);
        }
        chain.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        if (when == onceHeard) {
          ASSERT_EQ(chain.settle(), "");
          ASSERT_EQ(hardwareQueue(lower, 3), nullptr);
        }
        if (when != before) chain.source->hwTxQueueIs(1, held);
        ASSERT_EQ(chain.settle(), "");
        EXPECT_EQ(chain.source->hwTxQueue(1), held);
        EXPECT_EQ(namedIn(lower, 1), "3");
        EXPECT_EQ(lower.hwTxQueue(1), copy);
        EXPECT_EQ(chain.apart(), "");
      });
    }
  }
}

}  // namespace
}  // namespace Testing
