// What an end owes a host that writes only when asked, as one that polls does, once a change that
// waited may go.

#include <gmock/gmock.h>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;

/// A hardware root, and at the source's end a mirror of a tree that the peer publishes only later:
/// a reference into it waits until the peer has sent its entity.
struct HardwareWithLater {
  HardwareWithLater() {
    wire.near.mirror("later", here);
    wire.settle();
    copy = wire.mirror<Qos::HwStatus>();
  }
  Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
  Ptr<Qos::HwStatus> const here = Qos::hwStatusFactory("later");
  Ptr<Qos::HwStatus> const there = Qos::hwStatusFactory("later");
  Wire wire{source, nullptr};
  Ptr<Qos::HwStatus> copy;
};

// A reference that waited for the peer's entity asks to be written once that entity has arrived:
// a host that writes only when asked, as one that polls does, sends it.
TEST(HostThatPolls, AReferenceThatWaitedForThePeersEntityAsksToBeWrittenOnceItHasArrived) {
  HardwareWithLater hardware;
  ASSERT_TRUE(hardware.copy);
  Ptr<Qos::HwTxQueue> const queue = hardware.here->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  hardware.there->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
  hardware.source->hwTxQueueIs(1, queue);
  hardware.wire.settle();
  ASSERT_FALSE(hardware.wire.near.hasOutput());
  ASSERT_FALSE(hardware.wire.near.quiet());
  hardware.wire.far.publish("later", hardware.there);
  hardware.wire.backward();
  bool const asks = hardware.wire.near.hasOutput();
  EXPECT_FALSE(hardware.wire.near.output().empty()) << "the reference can go now";
  EXPECT_TRUE(asks);
  hardware.wire.settle();
  EXPECT_EQ(hardware.copy->hwTxQueue(1), hardware.there->cliTxQueueToHwTxQueue(multicastQueue(3)));
  EXPECT_TRUE(hardware.wire.near.quiet());
}

/// Carries both ways for as long as either end says that it has output, as a host that polls
/// does, and returns how many rounds it took.
int carryWhileAsked(Wire& wire) {
  int rounds = 0;
  while ((wire.near.hasOutput() || wire.far.hasOutput()) && rounds < 100'000) {
    wire.forward();
    wire.backward();
    ++rounds;
  }
  return rounds;
}

// A pass over an array that goes past a slot waiting for good, and that the log then stops, waits
// only for room: once the host has written what the log held, the end asks to write the rest.
TEST(HostThatPolls, APassThatWentPastAWaitingSlotAsksToGoOnOnceThereIsRoom) {
  for (bool const firstWalk : {true, false}) {
    SCOPED_TRACE(firstWalk ? "in the first walk" : "in a pass sent again");
    Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
    Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
    Ptr<Qos::HwTxQueue> const queue = source->cliTxQueueToHwTxQueueIs(1, multicastQueue(1), 1);
    Ptr<Qos::HwTxQueue> const unpublished =
        elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2);
    Wire wire(source, nullptr, Wire::smallest);
    wire.near.mirror("elsewhere", elsewhere);
    if (!firstWalk) wire.settle();
    source->hwTxQueueIs(1, unpublished);
    source->hwTxQueueIs(5, queue);
    if (!firstWalk) adapterAt(wire.near, source).resend(292);
    carryWhileAsked(wire);
    auto const copy = wire.mirror<Qos::HwStatus>();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
    EXPECT_EQ(copy->hwTxQueue(5), copy->cliTxQueueToHwTxQueue(multicastQueue(1)));
    EXPECT_TRUE(wire.near.isOpen()) << wire.near.error();
    // The end said it had nothing to write; asked all the same, it writes the rest of the pass.
    EXPECT_EQ(wire.near.output().size(), 0U);
  }
}

// A reference into a tree that the peer never publishes waits for good, and holds back nothing
// else of its entity: a later change goes to a host that writes only when asked, too.
TEST(HostThatPolls, AReferenceThatWaitsForGoodHoldsBackNoLaterChangeFromAHostThatPolls) {
  for (std::size_t const limit : {Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest}) {
    SCOPED_TRACE(limit == Wire::smallest ? "over the smallest log" : "over a log with room");
    Ptr<Qos::HwStatus> const source = Qos::hwStatusFactory("hardware");
    Ptr<Qos::HwStatus> const elsewhere = Qos::hwStatusFactory("elsewhere");
    Wire wire(source, nullptr, limit);
    wire.near.mirror("elsewhere", elsewhere);
    wire.settle();
    auto const copy = wire.mirror<Qos::HwStatus>();
    ASSERT_TRUE(copy);
    source->hwTxQueueIs(1, elsewhere->cliTxQueueToHwTxQueueIs(7, multicastQueue(3), 2));
    carryWhileAsked(wire);
    source->hwInitializedIs(true);
    source->numTcSupportedIs(4);
    carryWhileAsked(wire);
    EXPECT_TRUE(copy->hwInitialized());
    EXPECT_EQ(copy->numTcSupported(), 4);
  }
}

}  // namespace
}  // namespace Testing
