// A writable mirror whose record of state the log refuses, after it has marked it as state. The
// mark must not fall on the mirror's next record, which is a change of its own.

#include <gtest/gtest.h>

#include <string>

#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Access = Kiv::Endpoint::Access;
using MapConfig = Qos::ClassMapConfig;

constexpr Qos::ClassMapMatchOption vlan = Qos::matchVlan;

/// The map's kind of control-plane class, and its static class.
std::string held(MapConfig const& m) {
  return std::to_string(int(m.cpType())) + " " + std::to_string(int(m.cpStaticType()));
}

// Both ends hold a statement with a long text. The mirror sets the kind, and then sends the text
// again, but its log refuses the record; the mirror then sets the static class. Before hearing
// either, the source sets the static class and then the kind. Made one after the other in one
// process, the kind ends as the mirror left it only where the mirror's static class came after the
// source's as well: never the mirror's kind with the source's static class.
TEST(StrandedStateMark, FallsOnNoChangeOfTheMirrors) {
  for (bool const refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    Ptr<MapConfig> const source = Qos::classMapConfigFactory("map", Qos::mapQos);
    Ptr<MapConfig> const mirror = Qos::classMapConfigFactory("map", Qos::mapQos);
    Wire wire(source, mirror, Kiv::NboAttrLog::Out::defaultLimit, Access::writable);
    source->matchIs(vlan)->strValueIs(std::string(200, 'x'));
    source->cpTypeIs(Qos::cmapCpNone);
    source->cpStaticTypeIs(Qos::cmapCpStaticBpdu);
    wire.settle();
    ASSERT_EQ(mirror->match(vlan)->strValue().view(), std::string(200, 'x'));

    source->cpStaticTypeIs(Qos::cmapCpStaticLacp);
    source->cpTypeIs(Qos::cmapCpStatic);
    mirror->cpTypeIs(Qos::cmapCpDynamic);
    {
      auto& statement = dynamic_cast<Qos::ClassMapMatch::KivNboAttrLogSa&>(
          adapterAt(wire.far, mirror->match(vlan)));
      statement.resend(259);
      if (refused) {
        wire.far.demuxer().out()->bodyLimitIs(40);
        EXPECT_THROW(statement.handleAttrFlowOut(0), Kiv::AttrLogRecordException);
        wire.far.demuxer().out()->bodyLimitIs(Wire::all);
      } else {
        statement.handleAttrFlowOut(0);
      }
    }
    mirror->cpStaticTypeIs(Qos::cmapCpStaticLldp);
    wire.settle();

    EXPECT_EQ(difference(source, mirror), "");
    std::string const ends = held(*source);
    // Kind dynamic (1) with the source's static class, Lacp (2), follows from no serial order.
    EXPECT_NE(ends, "1 2");
    // Each change of the mirror's crossed the source's, and is the later.
    EXPECT_EQ(ends, "1 3");
  }
}

}  // namespace
}  // namespace Testing
