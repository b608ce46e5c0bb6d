#include <Bridging/VlanId.h>
#include <Ovrix/IntfId.h>
#include <gmock/gmock.h>

#include "support/StreamForm.h"

namespace Testing {
namespace {

using Bridging::VlanId;
using Kiv::RangeException;
using Ovrix::IntfId;

TEST(InterfaceId, KeepsItsNameAndOrdersByKindThenByNumber) {
  char const* const ascending[] = {"",
                                   "Ethernet0",
                                   "Ethernet2",
                                   "Ethernet2.0",
                                   "Ethernet2.100",
                                   "Ethernet2/1",
                                   "Ethernet2/1/4.7",
                                   "Ethernet2/10",
                                   "Ethernet10",
                                   "Ethernet262142/4094/2046.131070",
                                   "Port-Channel10",
                                   "Port-Channel10.5",
                                   "Vlan4094",
                                   "Management1/1",
                                   "Loopback0",
                                   "Cpu"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    IntfId const id(ascending[i]);
    EXPECT_EQ(id.stringValue(), ascending[i]);
    EXPECT_EQ(fromStreamForm<IntfId>(streamFormOf(id)), id);
    if (i > 0) {
      EXPECT_LT(IntfId(ascending[i - 1]), id);
    }
  }
  EXPECT_EQ(IntfId(), IntfId(""));
}

TEST(InterfaceId, RefusesWhatItCouldNotPrintBack) {
  for (char const* name :
       {"eth0", "ethernet1", "Ethernet", "Ethernet01", "Ethernet-1", "Ethernet1 ", " Ethernet1",
        "Ethernet1/", "Ethernet1.", "Ethernet1.2/3", "Ethernet1/2/3/4", "Ethernet262143",
        "Ethernet1/4095", "Ethernet4294967297", "Port-Channel1/2", "Vlan1.1", "Cpu0", "1"}) {
    EXPECT_THROW(IntfId{name}, RangeException) << name;
  }
}

// The literal 0 or a null pointer is no name: either would otherwise be taken for a null text,
// which the name is read through, as in `intfConfigIs(0)`.
template <class Id>
constexpr bool madeFromZero = requires(void (*take)(Id const&)) { take(0); };
template <class Id>
constexpr bool madeFromNull = requires(void (*take)(Id const&)) { take(nullptr); };
template <class Id>
constexpr bool madeFromText = requires(void (*take)(Id const&)) { take("Ethernet1"); };

TEST(InterfaceId, IsMadeFromNoLiteralZeroAndNoNullPointer) {
  EXPECT_FALSE(madeFromZero<Ovrix::IntfId>);
  EXPECT_FALSE(madeFromNull<Ovrix::IntfId>);
  EXPECT_TRUE(madeFromText<Ovrix::IntfId>);
}

// Eight bytes, most significant first: the index of the kind in the top six bits (Ethernet 1,
// Port-Channel 2), then each number plus one from bits 40, 28 and 17 up, and the subinterface plus
// one in the lowest 17; a part that the name lacks is 0.
TEST(InterfaceId, HasTheSameBytesInEveryProcess) {
  EXPECT_EQ(streamFormOf(IntfId("Ethernet3/1")), "0400040020000000");
  EXPECT_EQ(streamFormOf(IntfId("Port-Channel10.5")), "08000b0000000006");
}

TEST(InterfaceId, RefusesBytesThatAreNoName) {
  for (char const* bytes : {
           "fc00010000000000",  // an unknown kind
           "0400000000000000",  // Ethernet without a number
           "0400010000020000",  // a third number without a second
           "0c00010000000001",  // a VLAN with a subinterface
           "0000010000000000",  // the empty name with a number
       }) {
    EXPECT_THROW(fromStreamForm<IntfId>(bytes), RangeException) << bytes;
  }
}

TEST(VlanIdentifier, IsFrom1To4094HoweverItIsMade) {
  EXPECT_EQ(streamFormOf(VlanId(4094)), "0ffe");
  EXPECT_EQ(fromStreamForm<VlanId>("0001"), Kiv::strepToValue<VlanId>("1"));
  for (Kiv::U16 const number : {0, 4095}) {
    EXPECT_THROW(VlanId{number}, RangeException);
    EXPECT_THROW(fromStreamForm<VlanId>(streamFormOf(number)), RangeException);
  }
  for (char const* text : {"0", "4095", "-1", "65537"}) {
    EXPECT_THROW(Kiv::strepToValue<VlanId>(text), RangeException) << text;
  }
}

}  // namespace
}  // namespace Testing
