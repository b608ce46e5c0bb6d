// Attributes of type double are compared as numbers, not as bits.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <cmath>

#include "support/Transcript.h"
#include "support/Wire.h"

namespace Testing {
namespace {

// By their bits -0.0 and 0.0 differ, but as numbers they are equal, so the setter stores nothing
// and the sign stays clear.
TEST(DoubleAttribute, TheOtherZeroIsNoChange) {
  auto const requests = Qos::hwConfigFactory("requests");
  requests->configVersionUpdateTimeIs(-0.0);
  EXPECT_FALSE(std::signbit(requests->configVersionUpdateTime()));
  EXPECT_EQ(requests->changeCount(), 0u);
}

// NaN is unequal even to itself, so setting it twice makes two changes. A mirror that sent back
// what it received would cause yet another change at the source; exactly two on each side rule
// that out.
TEST(DoubleAttribute, NanIsAlwaysAChangeAndIsNotEchoedByAWritableMirror) {
  auto const requests = Qos::hwConfigFactory("requests");
  Wire wire(requests, nullptr, Kiv::NboAttrLog::Out::defaultLimit, Kiv::Endpoint::Access::writable);
  wire.settle();
  auto const atSource = Transcript::of(requests);
  auto const atMirror = Transcript::of(wire.mirror<Qos::HwConfig>());

  requests->configVersionUpdateTimeIs(NAN);
  requests->configVersionUpdateTimeIs(NAN);
  wire.settle();

  EXPECT_EQ(requests->changeCount(), 2u);
  EXPECT_EQ(atSource->take().size(), 2u);
  EXPECT_EQ(atMirror->take().size(), 2u);
  EXPECT_TRUE(std::isnan(wire.mirror<Qos::HwConfig>()->configVersionUpdateTime()));
}

}  // namespace
}  // namespace Testing
