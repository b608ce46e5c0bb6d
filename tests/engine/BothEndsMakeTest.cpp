// Both ends of a writable link make a child under one key before either hears of the other's.
// Making a child under a key that holds one keeps that child, so the ends must end as one process
// would after both hosts' changes in either order: one child, with what each end set on it.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;

struct Order {
  char const* name;
  /// Carries the two ends' records of their changes: which goes first, and how far.
  void (*carry)(Wire&);
};

void PrintTo(Order const& order, std::ostream* out) { *out << order.name; }

class BothEndsMake : public testing::TestWithParam<Order> {};

TEST_P(BothEndsMake, OneChildThatHoldsWhatEachEndSet) {
  Qos::EcnDelayThreshold const delay(Qos::ecnDelayThresholdNs, Qos::EcnDelayThresholdValue(500));
  Ptr<Qos::Config> const source = Qos::configFactory("config");
  Ptr<Qos::Config> const mirror = Qos::configFactory("config");
  Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
  wire.settle();

  Ptr<Qos::IntfConfig> const mine = source->intfConfigIs("Ethernet5");
  mine->defaultCosIs(1);
  queueIs(*mine, 2, 40)->ecnDelayThresholdIs(delay);
  Ptr<Qos::IntfConfig> const theirs = mirror->intfConfigIs("Ethernet5");
  theirs->defaultDscpIs(7);
  queueIs(*theirs, 2, 40)->delayEcnEnabledIs(true);
  queueIs(*theirs, 3, 50);
  GetParam().carry(wire);
  wire.settle();

  // Each host goes on with the child that it made, which is still the one in its tree.
  EXPECT_EQ(source->intfConfig("Ethernet5"), mine);
  EXPECT_EQ(mirror->intfConfig("Ethernet5"), theirs);
  mine->trustModeIs(Qos::dscp);
  wire.settle();

  Ptr<Qos::Config> const expected = Qos::configFactory("config");
  Ptr<Qos::IntfConfig> const intf = expected->intfConfigIs("Ethernet5");
  intf->defaultCosIs(1);
  intf->defaultDscpIs(7);
  intf->trustModeIs(Qos::dscp);
  Ptr<Qos::TxQueueConfig> const queue = queueIs(*intf, 2, 40);
  queue->ecnDelayThresholdIs(delay);
  queue->delayEcnEnabledIs(true);
  queueIs(*intf, 3, 50);
  EXPECT_EQ(difference(expected, source), "");
  EXPECT_EQ(difference(source, mirror), "");
}

INSTANTIATE_TEST_SUITE_P(, BothEndsMake,
                         testing::Values(Order{"SourceFirst",
                                               [](Wire& wire) {
                                                 wire.forward();
                                                 wire.backward();
                                               }},
                                         Order{"MirrorFirst",
                                               [](Wire& wire) {
                                                 wire.backward();
                                                 wire.forward();
                                               }},
                                         Order{"RecordByRecord",
                                               [](Wire& wire) {
                                                 while (wire.forward(24) + wire.backward(24) > 0) {
                                                 }
                                               }}),
                         [](testing::TestParamInfo<Order> const& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace Testing
