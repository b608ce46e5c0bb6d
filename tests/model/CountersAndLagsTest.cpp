// The counter tree, the request time stamps and the membership of link aggregation groups.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Transcript.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Ovrix::IntfId;

TEST(CounterTree, AMirrorGetsAllSixtyFourBitsOfACountAndItsReset) {
  auto const counters = Qos::hwCounterFactory("counters");
  auto const chip = counters->sliceHwCounterIs("Linecard1")->perChipCountIs("Chip0");
  Wire wire(counters);
  wire.settle();
  auto const mirrored =
      wire.mirror<Qos::HwCounter>()->sliceHwCounter("Linecard1")->perChipCount("Chip0");
  EXPECT_EQ(mirrored->name(), "Chip0");

  for (Kiv::U64 const count : {1ULL << 32, ~0ULL, 0ULL}) {
    chip->ecnCountIs(count);
    wire.settle();
    EXPECT_EQ(mirrored->ecnCount(), count);
  }
}

TEST(CounterTree, ReflectiveInstantiationWantsExactlyOneName) {
  auto const slice = Qos::sliceHwCounterFactory("Linecard1");
  auto const instantiate = [&](auto const&... names) {
    return apply(handleOf(slice), "perChipCount", Op::set, nullptr,
                 Kiv::argumentList(Kiv::Name(names)...));
  };
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { instantiate(); }), "name");
  EXPECT_EQ(thrown<Kiv::UnknownArgException>([&] { instantiate("a", "b"); }), "perChipCount");
  EXPECT_TRUE(slice->perChipCount().empty());

  auto const unnamed = entityOf(instantiate(""));
  EXPECT_EQ(slice->perChipCount("").ptr(), unnamed.ptr());
}

TEST(RequestTimes, AnyOtherTimeIsARequestEvenAnEarlierOne) {
  auto const requests = Qos::counterConfigFactory("requests");
  Wire wire(requests);
  wire.settle();
  auto const heard = Transcript::of(wire.mirror<Qos::CounterConfig>());

  requests->clearCoppCountersRequestTimeIs(100.25);
  requests->clearPdpCountersRequestTimeIs(100.25);
  requests->clearPdpCountersRequestTimeIs(100.25);
  requests->clearCoppCountersRequestTimeIs(100.125);
  wire.settle();
  EXPECT_THAT(heard->take(),
              testing::ElementsAre("clearCoppCountersRequestTime", "clearPdpCountersRequestTime",
                                   "clearCoppCountersRequestTime"));
}

TEST(LagMembership, APortWithoutAnEntryHasTheEmptyInterfaceId) {
  auto const lags = Qos::intfToLagMapFactory("lags");
  IntfId const port = "Ethernet1";
  lags->portToLagIs(port, "Port-Channel10");
  EXPECT_EQ(lags->portToLagDel(port), IntfId("Port-Channel10"));

  EXPECT_EQ(lags->portToLag(port), IntfId(""));
  EXPECT_EQ(lags->portToLagDel(port), IntfId(""));
  for (int const code : {Op::get, Op::del}) {
    Handle const lag = apply(handleOf(lags), "portToLag", code, Kiv::handleOn(port));
    EXPECT_EQ(Kiv::valueOf<IntfId>(lag), IntfId(""));
  }
}

TEST(LagMembership, ResynchronisingAMirrorAnnouncesOnlyTheDifferences) {
  auto const source = Qos::intfToLagMapFactory("lags");
  auto const mirror = Qos::intfToLagMapFactory("lags");
  for (IntfId const port : {"Ethernet1", "Ethernet2"}) mirror->portToLagIs(port, "Port-Channel1");
  for (IntfId const port : {"Ethernet1", "Ethernet3"}) source->portToLagIs(port, "Port-Channel1");
  auto const heard = Transcript::of(mirror);

  Wire(source, mirror).settle();
  EXPECT_THAT(heard->take(),
              testing::ElementsAre("portToLag['Ethernet3']", "portToLag['Ethernet2']"));
  EXPECT_EQ(difference(source, mirror), "");
}

}  // namespace
}  // namespace Testing
