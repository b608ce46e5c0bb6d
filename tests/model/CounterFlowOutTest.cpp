// Where a resumed flow-out of the request time stamps starts, and what it leaves waiting.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

#include "support/Records.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::AttributeId;
using Kiv::Ptr;

/// What the source's end has written and not yet carried.
Records unsent(Wire const& wire) { return decodeRecords(wire.near.demuxer().out()->pending()); }

/// Runs `change` while every change of the root waits for the flow-out.
template <class T>
void deferred(Tap<T>& tap, std::function<void()> const& change) {
  Kiv::StreamAdapter::FlagAnchor const waiting(tap.sender(), Kiv::StreamAdapter::alwaysDefer, true);
  change();
}

// ---- Where a resumed flow-out starts

struct Resumed {
  char const* what;
  AttributeId start;
  AttributeId expected;
  /// The attributes, in id order, that the flow-out at `start` writes.
  std::vector<int> written;
  /// Those that are still to be written after it.
  std::vector<int> stillDirty;
};

/// Defers a change of each scalar of `changes`, then runs the flow-out at `start`.
template <class T>
void expectResumed(Ptr<T> const& root, Resumed const& each,
                   std::vector<std::pair<int, std::function<void(T&)>>> const& changes,
                   std::function<bool(typename T::KivNboAttrLogSa::FlowOut const&, int)> isDirty) {
  SCOPED_TRACE(each.what);
  Tap<T> tap(root);
  deferred(tap, [&] {
    for (auto const& [id, change] : changes) change(*tap.source);
  });
  EXPECT_EQ(tap.sender().handleAttrFlowOut(each.start), each.expected);

  std::vector<int> written;
  for (Record const& record : ofEntity(unsent(tap), tap.id)) written.push_back(record.attribute);
  EXPECT_EQ(written, each.written);
  std::vector<int> dirty;
  for (auto const& [id, change] : changes) {
    if (isDirty(*tap.sender().flowOut(), id)) dirty.push_back(id);
  }
  EXPECT_EQ(dirty, each.stillDirty);
}

TEST(FlowOutResume, AFlowOutSendsNothingBeforeItsStart) {
  using Requests = Qos::CounterConfig::KivNboAttrLogSa::FlowOut;
  auto const requestIsDirty = [](Requests const& pending, int id) {
    return id == 258 ? pending.kivIsPmapCounterUpdateRequestTimeDirty()
                     : pending.kivIsClearPolicyQosCountersRequestTimeDirty();
  };
  std::vector<std::pair<int, std::function<void(Qos::CounterConfig&)>>> const requests{
      {258, [](Qos::CounterConfig& e) { e.pmapCounterUpdateRequestTimeIs(1.0); }},
      {260, [](Qos::CounterConfig& e) { e.clearPolicyQosCountersRequestTimeIs(2.0); }}};
  for (Resumed const& each : {
           Resumed{"requests, past the last id", 262, 0, {}, {258, 260}},
           Resumed{"requests, resumed at a later dirty time", 260, 0, {260}, {258}},
           Resumed{"requests, resumed between the two", 259, 0, {260}, {258}},
       }) {
    expectResumed<Qos::CounterConfig>(Qos::counterConfigFactory("requests"), each, requests,
                                      requestIsDirty);
  }
}

}  // namespace
}  // namespace Testing
