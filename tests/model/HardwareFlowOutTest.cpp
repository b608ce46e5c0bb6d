// How the hardware's record waits while its log cannot take a change, and what it sends later.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;

// The first change that must wait makes the FlowOut and has it stand on that attribute. A later
// change that waits while the FlowOut is pending only marks itself: a scalar or an array by its
// bit, a map entry by its key. The FlowOut stays where it stood.
TEST(HardwareFlowOut, ALaterChangeThatWaitsLeavesTheFlowOutWhereItStood) {
  Tap tap(Qos::hwStatusFactory("hardware"));
  struct Change {
    char const* what;
    std::function<void(Qos::HwStatus&)> make;
  };
  std::vector<Change> const later{
      {"a scalar", [](Qos::HwStatus& hw) { hw.numTcSupportedIs(8); }},
      {"a slot of an array",
       [](Qos::HwStatus& hw) { hw.defaultCosToTcMapIs(Qos::Cos(3), Qos::TrafficClass(5)); }},
      {"an entry of a map", [](Qos::HwStatus& hw) { hw.isSchGroupConfigurableIs(4, true); }},
  };
  {
    Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                 true);
    tap.source->hwInitializedIs(true);
    ASSERT_TRUE(tap.sender().flowOut());
    EXPECT_EQ(tap.sender().flowOut()->attrId(), 258);
    for (Change const& each : later) {
      each.make(*tap.source);
      EXPECT_EQ(tap.sender().flowOut()->attrId(), 258) << each.what;
    }
  }

  // The map was never to be sent whole, and the FlowOut does not stand on it: its own writer has
  // nothing to do, and its key waits for the flow-out.
  Kiv::NboAttrLog::Out const& out = *tap.near.demuxer().out();
  U64 const before = out.recordCount();
  EXPECT_TRUE(tap.sender().kivHandleIsSchGroupConfigurableSerializeColl());
  EXPECT_EQ(out.recordCount(), before);

  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

}  // namespace
}  // namespace Testing
