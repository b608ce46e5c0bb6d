// How a policy-map status container sends its children again, while the log is short of room.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;

Ptr<Qos::Status> statusWithPolicies(std::initializer_list<char const*> names) {
  Ptr<Qos::Status> status = Qos::statusFactory("status");
  Ptr<Qos::PolicyMapTypeStatus> const container = status->pmapTypeIs(Qos::mapQos);
  for (char const* name : names) container->pmapIs(name);
  return status;
}

/// Moves what the source's end has written to the mirror's, without running its flow-outs, and
/// returns the records of `entity`.
Records moveWritten(Tap<Qos::Status>& tap, U64 entity) {
  std::string const bytes(tap.near.demuxer().out()->pending());
  tap.near.consumeOutput(bytes.size());
  tap.far.receive(bytes);
  Records records = decodeRecords(bytes);
  std::erase_if(records, [&](Record const& each) { return each.entity != entity; });
  return records;
}

// The flow-out writes the entry that it stands on, and asks for room only after it: a log that
// one record fills takes the opening marker and the first child in one turn.
TEST(PolicyMapTypeStatusFlowOut, AWholePassWritesAnEntryBeforeItAsksForRoom) {
  Tap<Qos::Status> tap(statusWithPolicies({"c", "a", "b"}), Wire::smallest);
  Ptr<Qos::PolicyMapTypeStatus> const container = tap.source->pmapType(Qos::mapQos);
  U64 const id = tap.idOf(container);
  auto& sender =
      dynamic_cast<Qos::PolicyMapTypeStatus::KivNboAttrLogSa&>(adapterAt(tap.near, container));
  auto const announce = [&](char const* name) {
    return creationRecord(id, 259, Body().string(name), tap.idOf(container->pmap(name)));
  };
  sender.needFlowOut();
  sender.flowOut()->kivPmapHasSyncedIs(false);

  EXPECT_EQ(sender.handleAttrFlowOut(259), 259);
  EXPECT_EQ(moveWritten(tap, id), (Records{markerRecord(id, 259, Marker::open), announce("a")}));
  EXPECT_EQ(sender.handleAttrFlowOut(259), 259);
  EXPECT_EQ(moveWritten(tap, id), (Records{announce("b")}));
  EXPECT_EQ(sender.handleAttrFlowOut(259), 0);
  EXPECT_EQ(moveWritten(tap, id), (Records{announce("c"), markerRecord(id, 259, Marker::close)}));
  EXPECT_TRUE(sender.flowOut()->kivPmapHasSynced());
  tap.settle();
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

}  // namespace
}  // namespace Testing
