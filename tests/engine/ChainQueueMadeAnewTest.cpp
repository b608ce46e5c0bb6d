// A chain whose middle and last are writable: the middle names a queue in a slot while the last,
// before it hears of that, takes the queue out of the collection and makes one anew under its key.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <string>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using Hardware = Qos::HwStatus;

/// Whether slot 1 names a queue that the collection no longer holds.
bool firstNamesAnOrphan(Hardware const& end) {
  Ptr<Qos::HwTxQueue const> const one = end.hwTxQueue(1);
  return one && !one->parent();
}

// On the second hop the last's changes come after the middle's slot, which they crossed: the slot
// keeps the queue that the last took out of the collection, as a slot does in one process, and the
// last's slot 2 names the queue made anew. The middle's changes, its slot and what it took from the
// last, reach the source after the source's own, so each of the three holds two queues 3: the one
// that went, in slot 1, and the one in the collection, in slot 2.
TEST(ChainQueueMadeAnew, TheMiddlesSlotKeepsTheQueueThatTheLastTookAwayAtTheSourceToo) {
  for (std::size_t const limit : {Wire::smallest, Kiv::NboAttrLog::Out::defaultLimit}) {
    SCOPED_TRACE(limit == Wire::smallest ? "one record fills the first log" : "the logs have room");
    Ptr<Hardware> const source = hardwareWithQueues();
    Ptr<Hardware> const middle = Qos::hwStatusFactory("hardware");
    Ptr<Hardware> const last = Qos::hwStatusFactory("hardware");
    Wire first(source, middle, limit, Access::writable);
    first.settle();
    Wire second(middle, last, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    second.settle();

    middle->hwTxQueueIs(1, hardwareQueue(*middle, 3));
    last->cliTxQueueToHwTxQueueDel(multicastQueue(3));
    last->cliTxQueueToHwTxQueueIs(3, multicastQueue(3), 1);
    // The middle hears of the removal and of the new queue before the last hears of its slot.
    second.backward();
    last->hwTxQueueIs(2, hardwareQueue(*last, 3));
    for (int round = 0; round < 100; ++round) {
      if (first.forward() + first.backward() + second.forward() + second.backward() == 0) break;
    }
    ASSERT_EQ(first.settled(), "");
    ASSERT_EQ(second.settled(), "");

    for (Ptr<Hardware> const& end : {source, middle, last}) {
      SCOPED_TRACE(end == source ? "source" : end == middle ? "middle" : "last");
      EXPECT_EQ(firstTwoSlots(*end), "3-3");
      EXPECT_TRUE(firstNamesAnOrphan(*end));
      EXPECT_EQ(end->hwTxQueue(2), hardwareQueue(*end, 3));
    }
    EXPECT_EQ(difference(source, middle), "");
    EXPECT_EQ(difference(middle, last), "");
  }
}

}  // namespace
}  // namespace Testing
