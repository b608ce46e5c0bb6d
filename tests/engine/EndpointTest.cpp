// What the host of an endpoint sees: the roots that arrived.

#include <gmock/gmock.h>

#include "support/Records.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;

/// All that the end has to send.
std::string outputOf(Kiv::Endpoint& end) {
  std::string bytes;
  for (std::string_view next = end.output(); !next.empty(); next = end.output()) {
    bytes += next;
    end.consumeOutput(next.size());
  }
  return bytes;
}

// ---- Roots

TEST(EndpointRoots, ThoseThatArriveWithNoMirrorAskedForAreListed) {
  auto const config = Qos::configFactory("config");
  auto const status = Qos::statusFactory("status");
  config->watchdogTimeoutIs(5);
  Ptr<Qos::Config> const misspelt = Qos::configFactory("config");
  Ptr<Qos::Status> const mirror = Qos::statusFactory("status");
  Kiv::Endpoint source("mirror");
  Kiv::Endpoint copy("source");
  copy.mirror("qos/confg", misspelt);
  copy.mirror("qos/status", mirror);
  EXPECT_THAT(copy.unaskedRoots(), IsEmpty());

  source.publish("qos/status", status);
  source.publish("qos/config", config);
  source.publish("qos/more", Qos::statusFactory("more"));
  copy.receive(outputOf(source));

  EXPECT_THAT(copy.unaskedRoots(), ElementsAre("qos/config", "qos/more"));
  EXPECT_EQ(difference(config, copy.mirror("qos/config")), "");
  EXPECT_EQ(misspelt->watchdogTimeout(), 0);
  EXPECT_EQ(copy.mirror("qos/status"), mirror);
}

}  // namespace
}  // namespace Testing
