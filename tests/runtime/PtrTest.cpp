#include <Qos/Qos.h>
#include <gtest/gtest.h>

namespace Testing {
namespace {

#ifndef NDEBUG
// A lookup of a missing entry gives null, and a host that uses it at once is the commonest slip:
// with assertions on it stops with a message, not at an address.
TEST(PtrDeathTest, UsingANullOneStopsWithAMessage) {
  Kiv::Ptr<Qos::Config> const config = Qos::configFactory("config");
  Kiv::Ptr<Qos::IntfConfig> const missing = config->intfConfig("Ethernet1");
  EXPECT_DEATH((void)missing->trustMode(), "a null Kiv::Ptr is used");
  EXPECT_DEATH((void)(*missing).trustMode(), "a null Kiv::Ptr is used");
}
#endif

}  // namespace
}  // namespace Testing
