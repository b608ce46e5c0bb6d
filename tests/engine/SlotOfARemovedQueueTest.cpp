// A writable mirror names a queue in a slot of references, and the source takes the queue out of
// its collection, before or after it has heard of the slot. As in one process, the slot keeps the
// queue, which no collection holds any more, at both ends. When the source then changes the slot,
// having seen the mirror's, and the mirror's host changes nothing more, the source's change stands.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Relink.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Hardware = Qos::HwStatus;

/// What the first slot names: the hardware number of its queue, or "none".
std::string named(Hardware const& end) { return namedIn(end, 1); }

struct Later {
  char const* what;
  std::function<void(Hardware&)> change;
  char const* named;
};

Later const laters[] = {
    {"names another queue",
     [](Hardware& h) { h.hwTxQueueIs(1, h.cliTxQueueToHwTxQueue(multicastQueue(2))); }, "2"},
    {"clears the slot", [](Hardware& h) { h.hwTxQueueDel(1); }, "none"},
};

/// Both ends hold queues 1 to 3, and the first slot names queue 1.
struct Queues {
  explicit Queues(std::size_t limit) {
    source->hwTxQueueIs(1, source->cliTxQueueToHwTxQueue(multicastQueue(1)));
    wire.emplace(source, mirror, limit, Access::writable);
    wire->settle();
  }
  Ptr<Hardware> const source = hardwareWithQueues();
  Ptr<Hardware> const mirror = Qos::hwStatusFactory("hardware");
  std::optional<Wire> wire;
};

TEST(SlotOfARemovedQueue, KeepsItAtBothEndsUntilTheSourcesLaterChange) {
  for (bool const removalCrosses : {true, false}) {
    for (Later const& later : laters) {
      SCOPED_TRACE(std::string(removalCrosses
                                   ? "the removal crosses the slot"
                                   : "the source takes the queue away after the slot came") +
                   ", and then " + later.what);
      eitherLimit([&](std::size_t limit) {
        Queues ends(limit);
        Hardware& source = *ends.source;
        Wire& wire = *ends.wire;

        ends.mirror->hwTxQueueIs(1, ends.mirror->cliTxQueueToHwTxQueue(multicastQueue(3)));
        if (removalCrosses) source.cliTxQueueToHwTxQueueDel(multicastQueue(3));
        // The mirror's slot reaches the source, and nothing of the source's the mirror.
        while (wire.backward() > 0) {
        }
        if (!removalCrosses) source.cliTxQueueToHwTxQueueDel(multicastQueue(3));
        EXPECT_EQ(named(source), "3") << "the source took the mirror's slot";
        EXPECT_EQ(source.cliTxQueueToHwTxQueue(multicastQueue(3)), nullptr);
        ASSERT_EQ(wire.settled(), "");
        EXPECT_EQ(named(*ends.mirror), "3");
        EXPECT_EQ(difference(ends.source, ends.mirror), "");

        // Made once the source had seen the mirror's slot.
        later.change(source);
        ASSERT_EQ(wire.settled(), "");
        EXPECT_EQ(named(source), later.named);
        EXPECT_EQ(named(*ends.mirror), later.named);
        EXPECT_EQ(difference(ends.source, ends.mirror), "");
      });
    }
  }
}

// The source answers the mirror's slot with the kept queue as an orphan; before that answer comes,
// the mirror's host changes the slot again: the mirror's later change stands, as the answer only
// tells what it had set before.
TEST(SlotOfARemovedQueue, GivesWayToTheMirrorsLaterChangeAgainstTheAnswer) {
  for (Later const& later : laters) {
    for (bool const removalCrosses : {true, false}) {
      SCOPED_TRACE(later.what);
      SCOPED_TRACE(removalCrosses ? "the removal crosses the slot" : "the slot came first");
      eitherLimit([&](std::size_t limit) {
        Queues ends(limit);
        Hardware& mirror = *ends.mirror;
        mirror.hwTxQueueIs(1, mirror.cliTxQueueToHwTxQueue(multicastQueue(3)));
        if (removalCrosses) ends.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        while (ends.wire->backward() > 0) {
        }
        if (!removalCrosses) ends.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
        later.change(mirror);
        ASSERT_EQ(ends.wire->settled(), "");
        EXPECT_EQ(named(*ends.source), later.named);
        EXPECT_EQ(named(mirror), later.named);
        EXPECT_EQ(difference(ends.source, ends.mirror), "");
      });
    }
  }
}

// The mirror's slot waits for room on its log, behind another slot of its own, as the source takes
// the queue away; the source, once it has taken the mirror's slot, changes it, and that stands.
TEST(SlotOfARemovedQueue, GivesWayToTheSourcesLaterChangeWhenTheMirrorsSlotWaited) {
  for (int order = 0; order < 3; ++order) {
    for (Later const& later : laters) {
      SCOPED_TRACE(order);
      SCOPED_TRACE(later.what);
      Queues ends(Wire::smallest);
      Hardware& mirror = *ends.mirror;
      mirror.hwTxQueueIs(5, mirror.cliTxQueueToHwTxQueue(multicastQueue(1)));
      mirror.hwTxQueueIs(1, mirror.cliTxQueueToHwTxQueue(multicastQueue(3)));
      ends.source->cliTxQueueToHwTxQueueDel(multicastQueue(3));
      carry(*ends.wire, order);
      ASSERT_EQ(ends.wire->settled(), "");
      EXPECT_EQ(named(*ends.source), "3");
      later.change(*ends.source);
      ASSERT_EQ(ends.wire->settled(), "");
      EXPECT_EQ(named(*ends.source), later.named);
      EXPECT_EQ(named(mirror), later.named);
      EXPECT_EQ(difference(ends.source, ends.mirror), "");
    }
  }
}

}  // namespace
}  // namespace Testing
