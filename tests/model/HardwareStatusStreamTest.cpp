// The flow-out of the hardware's policy-map status: a flow-out that starts at an attribute sends
// nothing of the attributes before it.

#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/Records.h"

namespace Testing {

/// Leaves a change waiting on a full log, empties the log, and resumes the flow-out at `start`.
template <class T>
void expectNothingBeforeTheStart(Kiv::Ptr<T> const& root, std::function<void(T&)> const& wait,
                                 Kiv::AttributeId start) {
  Tap<T> tap(root, Wire::smallest);
  wait(*tap.source);
  ASSERT_TRUE(tap.sender().flowOut());
  tap.forward();
  ASSERT_TRUE(tap.sender().flowOut());
  ASSERT_TRUE(tap.near.demuxer().out()->pending().empty());

  EXPECT_EQ(tap.sender().handleAttrFlowOut(start), 0);
  EXPECT_EQ(decodeRecords(tap.near.demuxer().out()->pending()), Records{});
}

namespace {

TEST(HardwareStatusFlowOut, AStartPastTheLastAttributeSendsNothingOfTheClassStatus) {
  expectNothingBeforeTheStart<Qos::ClassMapHwStatus>(
      Qos::classMapHwStatusFactory("cm"),
      [](Qos::ClassMapHwStatus& status) {
        status.tcPrgmdIs(true);  // fills the log
        status.dropCountIs(5);   // waits
      },
      271);
}

TEST(HardwareStatusFlowOut, AStartAfterAWaitingChangeLeavesItWaitingInTheClassStatus) {
  expectNothingBeforeTheStart<Qos::ClassMapHwStatus>(
      Qos::classMapHwStatusFactory("cm"),
      [](Qos::ClassMapHwStatus& status) {
        status.tcPrgmdIs(true);
        status.dropCountIs(5);
      },
      264);
}

TEST(HardwareStatusFlowOut, AStartPastTheLastAttributeSendsNothingOfThePolicyMapStatus) {
  expectNothingBeforeTheStart<Qos::PolicyMapHwStatus>(
      Kiv::Ptr<Qos::PolicyMapHwStatus>(new Qos::PolicyMapHwStatus({Qos::output, "pm"})),
      [](Qos::PolicyMapHwStatus& status) {
        status.versionIs(3);         // fills the log
        status.typeIs(Qos::mapPdp);  // waits
      },
      264);
}

}  // namespace
}  // namespace Testing
