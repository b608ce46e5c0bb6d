// The scheduled flow-out of the slice status roots, the counter tree and the request time stamps:
// where a resumed flow-out starts, and what one pass over a collection finishes.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

#include "support/Records.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using Kiv::AttributeId;
using Kiv::Ptr;
using Kiv::U64;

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

TEST(FlowOutResume, TheWalkBeginsAtTheStartIdAndNothingLiesBeyondTheLastAttribute) {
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

  using Counter = Qos::SliceHwCounter::KivNboAttrLogSa::FlowOut;
  expectResumed<Qos::SliceHwCounter>(
      Qos::sliceHwCounterFactory("Linecard1"),
      {"slice counter, past the last id", 300, 0, {}, {258}},
      {{258, [](Qos::SliceHwCounter& e) { e.counterUpdateTimeIs(5.0); }}},
      [](Counter const& pending, int) { return pending.kivIsCounterUpdateTimeDirty(); });

  using Slice = Qos::SliceHwStatus::KivNboAttrLogSa::FlowOut;
  expectResumed<Qos::SliceHwStatus>(
      Qos::sliceHwStatusFactory("slice"), {"slice status, past the last id", 267, 0, {}, {258}},
      {{258, [](Qos::SliceHwStatus& e) { e.hwInitializedIs(true); }}},
      [](Slice const& pending, int) { return pending.kivIsHwInitializedDirty(); });

  using AclSlice = Qos::AclSliceHwStatus::KivNboAttrLogSa::FlowOut;
  expectResumed<Qos::AclSliceHwStatus>(
      Qos::aclSliceHwStatusFactory("slice"),
      {"policy slice status, past the last id", 264, 0, {}, {258}},
      {{258, [](Qos::AclSliceHwStatus& e) { e.hwInitializedIs(true); }}},
      [](AclSlice const& pending, int) { return pending.kivIsHwInitializedDirty(); });
}

// ---- One pass over a collection

/// A collection walked whole, with the key of a child that was deleted while its record waited.
template <class T>
void expectPassDrainsDeletedKey(Ptr<T> const& root, AttributeId collection,
                                std::function<void(T&)> const& addAndDelete,
                                Body const& deletedKey) {
  Tap<T> tap(root);
  deferred(tap, [&] { addAndDelete(*tap.source); });
  auto& pending = *tap.sender().flowOut();
  // The collection is owed whole.
  pending.markFrom(collection);

  EXPECT_EQ(tap.sender().handleAttrFlowOut(collection), 0);
  Records const records = ofEntity(unsent(tap), tap.id);
  ASSERT_GE(records.size(), 3U);
  EXPECT_EQ(records.front(), markerRecord(tap.id, collection, Marker::open));
  EXPECT_EQ(records[records.size() - 2], markerRecord(tap.id, collection, Marker::close));
  EXPECT_EQ(records.back(), (Record{tap.id, -collection, deletedKey}));
  EXPECT_FALSE(pending.hasDirtyAttributes());
}

TEST(FlowOutPass, AWholePassAlsoSendsTheKeysStillDirtyAfterItsClosingMarker) {
  {
    SCOPED_TRACE("chips of a slice counter");
    Ptr<Qos::SliceHwCounter> const slice = Qos::sliceHwCounterFactory("Linecard1");
    slice->perChipCountIs("Chip0");
    slice->perChipCountIs("Chip1");
    expectPassDrainsDeletedKey<Qos::SliceHwCounter>(
        slice, 259,
        [](Qos::SliceHwCounter& e) {
          e.perChipCountIs("Chip9");
          e.perChipCountDel("Chip9");
        },
        Body().string("Chip9"));
  }
  {
    SCOPED_TRACE("slices of a shadow");
    Ptr<Qos::Shadow> const shadow = new Qos::Shadow("shadow");
    shadow->newSliceStatusBase("slice0");
    expectPassDrainsDeletedKey<Qos::Shadow>(
        shadow, 258,
        [](Qos::Shadow& e) {
          e.newSliceStatusBase("slice9");
          e.sliceStatusBaseDel("slice9");
        },
        Body().string("slice9"));
  }
}

}  // namespace
}  // namespace Testing
