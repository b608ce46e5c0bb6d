// Where a resumed flow-out of the request time stamps starts, and what it leaves waiting.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Wire.h"

namespace Testing {
namespace {

/// What the source's end has written and not yet carried.
Records unsent(Wire const& wire) { return decodeRecords(wire.near.demuxer().out()->pending()); }

TEST(FlowOutResume, AFlowOutSendsNothingBeforeItsStart) {
  struct Resumed {
    char const* what;
    Kiv::AttributeId start;
    /// The attributes, in id order, that the flow-out at `start` writes.
    std::vector<int> written;
    /// Those that are still to be written after it.
    std::vector<int> stillDirty;
  };
  for (Resumed const& each : {
           Resumed{"past the last id", 262, {}, {258, 260}},
           Resumed{"resumed at the later time", 260, {260}, {258}},
           Resumed{"resumed between the two", 259, {260}, {258}},
       }) {
    SCOPED_TRACE(each.what);
    Tap tap(Qos::counterConfigFactory("requests"));
    {
      Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer,
                                                   true);
      tap.source->pmapCounterUpdateRequestTimeIs(1.0);       // 258
      tap.source->clearPolicyQosCountersRequestTimeIs(2.0);  // 260
    }
    EXPECT_EQ(tap.sender().handleAttrFlowOut(each.start), 0);

    std::vector<int> written;
    for (Record const& record : ofEntity(unsent(tap), tap.id)) written.push_back(record.attribute);
    EXPECT_EQ(written, each.written);
    auto const& pending = *tap.sender().flowOut();
    std::vector<int> dirty;
    if (pending.kivIsPmapCounterUpdateRequestTimeDirty()) dirty.push_back(258);
    if (pending.kivIsClearPolicyQosCountersRequestTimeDirty()) dirty.push_back(260);
    EXPECT_EQ(dirty, each.stillDirty);
  }
}

}  // namespace
}  // namespace Testing
